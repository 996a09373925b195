#!/usr/bin/env python3
"""Writes the unit icons and activity lamps of the resource library (resources/icons/<id>.png): 16x16 images, each a
coloured disc with a darker ring, so that every unit kind is told apart at a glance."""
import os
import struct
import sys
import zlib

SIZE = 16
# icon id -> (red, green, blue) of the disc
ICONS = {
    113: (128, 128, 128),  # unknown unit
    118: (30, 110, 220),   # radio modes 2, 6, 5, 7, 1 in this order
    119: (40, 170, 60),
    120: (230, 150, 20),
    123: (150, 60, 200),
    121: (200, 40, 40),
    191: (20, 160, 160),
    192: (90, 90, 200),
    193: (160, 120, 60),
    194: (220, 90, 150),
    195: (100, 180, 220),
    196: (170, 170, 40),
    197: (60, 60, 60),
    252: (240, 200, 0),
    259: (0, 130, 90),
    260: (180, 0, 120),
    # activity lamps of the main window: off is grey, on is a colour per state
    221: (150, 150, 150),  # serial logging off
    222: (40, 190, 70),    # serial logging on
    232: (150, 150, 150),  # foreign-AP detection off
    233: (220, 50, 40),    # foreign-AP detection: foreign access points seen
    234: (40, 190, 70),    # foreign-AP detection running
    256: (40, 120, 230),   # device management busy
    257: (150, 150, 150),  # device management off
    258: (40, 190, 70),    # device management on
    261: (240, 160, 20),   # device management waiting
}


def png(pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)
    raw = b''.join(b'\x00' + bytes(row) for row in pixels)
    header = struct.pack('>IIBBBBB', SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 9))
            + chunk(b'IEND', b''))


def icon(colour):
    rows = []
    centre = (SIZE - 1) / 2
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            d = ((x - centre) ** 2 + (y - centre) ** 2) ** 0.5
            if d <= 5.5:
                row += [*colour, 255]
            elif d <= 7.0:
                row += [c // 2 for c in colour] + [255]
            else:
                row += [0, 0, 0, 0]
        rows.append(row)
    return png(rows)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'resources', 'icons')
    os.makedirs(out, exist_ok=True)
    for ident, colour in ICONS.items():
        with open(os.path.join(out, f'{ident}.png'), 'wb') as f:
            f.write(icon(colour))


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""Reader of the image files a unit takes by upload, as the radios read them.

An image is a 72-byte header and a body. The reader checks the header CRC and the body CRC (the
register form for configuration and combo images, the complemented form over the enciphered body for
override images), deciphers an override body with RC4 under the header's first 68 bytes with the
shared constant in the CRC field, and splits a combo image into the images it carries.

The shared constant is the machine-wide setting "OverrideKey" (32-bit) of the key that holds
"SendTimeout": the file "Vardent/Wavimorph QV Zurazuz.ini", group [General], in the first folder of
$XDG_CONFIG_DIRS (default /etc/xdg); without it the lab's value.

    imagefile.py FILE [--key 0x...]      prints what the image holds as JSON
"""

import argparse
import configparser
import json
import os
import struct
import sys

HEADER_SIZE = 72
CRC_SPAN = 68
IDENTIFIER = b'ImageStr'
TYPE_COMBO, TYPE_CONFIG, TYPE_OVERRIDE = 5, 6, 7
LAB_OVERRIDE_KEY = 0x1AB0C0DE
OVERRIDE_BODY_MAX = 512
NVM_HEADER_SIZE = 48


def _make_table():
    table = []
    for n in range(256):
        c = n
        for _ in range(8):
            c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
        table.append(c)
    return table


_TABLE = _make_table()


def crc_register(data, reg=0xFFFFFFFF):
    """Reflected CRC-32 of IEEE 802.3 from 0xFFFFFFFF without the final complement."""
    for b in data:
        reg = _TABLE[(reg ^ b) & 0xFF] ^ (reg >> 8)
    return reg


def crc_complemented(data):
    return crc_register(data) ^ 0xFFFFFFFF


def rc4(data, key):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 0xFF
        s[i], s[j] = s[j], s[i]
    out = bytearray(data)
    i = j = 0
    for n in range(len(out)):
        i = (i + 1) & 0xFF
        j = (j + s[i]) & 0xFF
        s[i], s[j] = s[j], s[i]
        out[n] ^= s[(s[i] + s[j]) & 0xFF]
    return bytes(out)


def override_key(environ=None):
    """The shared constant from the machine-wide setting, else the lab's value."""
    environ = os.environ if environ is None else environ
    dirs = environ.get('XDG_CONFIG_DIRS') or '/etc/xdg'
    path = os.path.join(dirs.split(':')[0], 'Vardent', 'Wavimorph QV Zurazuz.ini')
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    try:
        parser.read(path, encoding='utf-8')
        text = parser.get('General', 'OverrideKey')
    except (configparser.Error, OSError, UnicodeDecodeError):
        return LAB_OVERRIDE_KEY
    # A 32-bit value is kept as its decimal digits; anything else is not the setting.
    if text.isdigit() and len(text) <= 10 and int(text) <= 0xFFFFFFFF:
        return int(text)
    return LAB_OVERRIDE_KEY


def read_header(data):
    """The header fields of the first 72 bytes, or None when there are fewer."""
    if len(data) < HEADER_SIZE:
        return None
    (ident, header_length, type_byte, flags, version, option_mask, image_length, dram, image_crc,
     default_config, override_length, file_name, header_crc) = struct.unpack_from(
        '<8sHBB4sIIIIII28sI', data, 0)
    return {
        'identifier_ok': ident == IDENTIFIER,
        'header_length': header_length,
        'type': type_byte & 0x0F,
        'platform': type_byte >> 4,
        'flags': flags,
        'version': list(version),
        'option_mask': option_mask,
        'image_length': image_length,
        'dram_location': dram,
        'image_crc': image_crc,
        'default_config_offset': default_config,
        'override_length': override_length,
        'file_name': file_name.split(b'\0', 1)[0].decode('latin-1'),
        'file_name_bytes': file_name,
        'header_crc': header_crc,
        'header_crc_ok': crc_register(data[:CRC_SPAN]) == header_crc,
    }


def cipher_key(header_bytes, constant):
    key = bytearray(header_bytes[:CRC_SPAN])
    key[28:32] = struct.pack('<I', constant)
    return bytes(key)


def parse_override_body(plain):
    """The KEY value lines of a deciphered override body, in order; None when it is malformed."""
    if not plain.endswith(b'\n'):
        return None
    lines = plain[:-1].split(b'\r')
    if lines[-1] != b'':
        return None
    values = []
    for line in lines[:-1]:
        key, sep, value = line.partition(b' ')
        if not sep or not key:
            return None
        values.append((key.decode('latin-1'), value.decode('latin-1')))
    return values


def split_combo(body):
    """The images a combo body carries, each with its offset in the body; bytes that are no image
    (a firmware combo's own body may hold other data) are skipped up to the next image header whose
    CRC checks out."""
    parts = []
    pos = 0
    while pos + HEADER_SIZE <= len(body):
        header = read_header(body[pos:pos + HEADER_SIZE])
        if header['identifier_ok'] and header['header_crc_ok']:
            end = pos + HEADER_SIZE + header['image_length']
            if end > len(body):
                break
            parts.append({'offset': pos, 'bytes': body[pos:end]})
            pos = end + (-end % 4)
            continue
        nxt = body.find(IDENTIFIER, pos + 1)
        if nxt < 0:
            break
        pos = nxt
    return parts


def read_image(data, key=None):
    """Everything the image says and whether it checks out, as a unit would read it."""
    header = read_header(data)
    if header is None:
        return {'ok': False, 'error': 'header too short'}
    body = data[HEADER_SIZE:]
    result = {'header': header, 'ok': True, 'errors': []}

    def fault(text):
        result['ok'] = False
        result['errors'].append(text)

    if not header['identifier_ok']:
        fault('identifier')
    if header['header_length'] != CRC_SPAN:
        fault('header length')
    if not header['header_crc_ok']:
        fault('header crc')
    if header['image_length'] != len(body):
        fault('image length %d, body %d' % (header['image_length'], len(body)))
        body = body[:header['image_length']]
    if header['type'] == TYPE_OVERRIDE:
        if crc_complemented(body) != header['image_crc']:
            fault('body crc')
        if header['override_length'] != len(body) or len(body) > OVERRIDE_BODY_MAX:
            fault('override length')
        constant = override_key() if key is None else key
        plain = rc4(body, cipher_key(data, constant))
        result['plain'] = plain
        result['override'] = parse_override_body(plain)
        if result['override'] is None:
            fault('override body')
    else:
        if crc_register(body) != header['image_crc']:
            fault('body crc')
        if header['type'] == TYPE_CONFIG:
            result['config'] = body
        elif header['type'] == TYPE_COMBO:
            result['parts'] = [read_image(p['bytes'], key) for p in split_combo(body)]
            for n, part in enumerate(result['parts']):
                if not part['ok']:
                    fault('part %d: %s' % (n, ', '.join(part['errors'])))
    return result


def unit_upload(data, key=None):
    """What a unit takes from an uploaded image: its configuration file and override values (the
    last of each in a combo), or None with the reasons when the image does not check out."""
    image = read_image(data, key)
    if not image['ok']:
        return None, image.get('errors') or [image.get('error')]
    parts = image.get('parts', [image])
    taken = {'config': None, 'override': None}
    for part in parts:
        if 'config' in part:
            taken['config'] = part['config']
        if part.get('override') is not None:
            taken['override'] = part['override']
    return taken, []


def _summary(image):
    out = {k: v for k, v in image.items() if k not in ('plain', 'config', 'parts', 'header')}
    if 'header' in image:
        out['header'] = {k: v for k, v in image['header'].items() if k != 'file_name_bytes'}
    if 'config' in image:
        out['config_bytes'] = len(image['config'])
    if 'parts' in image:
        out['parts'] = [_summary(p) for p in image['parts']]
    return out


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('file')
    parser.add_argument('--key', type=lambda t: int(t, 0), help='the shared constant (default: the setting)')
    args = parser.parse_args(argv)
    with open(args.file, 'rb') as f:
        image = read_image(f.read(), args.key)
    json.dump(_summary(image), sys.stdout, indent=2)
    print()
    return 0 if image['ok'] else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))

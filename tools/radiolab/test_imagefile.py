#!/usr/bin/env python3
"""Checks of the simulator's image reader, and of the program's golden images read with it: a second
implementation of the image layout, so a field written to the wrong place by either shows."""

import os
import struct
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True     # keeps the source tree clean when ctest runs this
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import imagefile as img  # noqa: E402

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'imaging', 'golden')
PLAIN_AP1 = b'AP_NAME AP1\rIP_ADDRESS c0.a8.01.0a\r\n'
VER_NAME = b'__VER__' + bytes(21)


def golden(name):
    with open(os.path.join(GOLDEN, name), 'rb') as f:
        return f.read()


class PrimitivesTest(unittest.TestCase):
    def test_crc_in_both_forms(self):
        self.assertEqual(img.crc_register(b'abc'), 0xCADBBE3D)
        self.assertEqual(img.crc_complemented(b'abc'), 0x352441C2)
        self.assertEqual(img.crc_register(b'c', img.crc_register(b'ab')), 0xCADBBE3D)

    def test_rc4_published_vector(self):
        self.assertEqual(img.rc4(b'Plaintext', b'Key').hex(), 'bbf316e8d940af0ad3')
        self.assertEqual(img.rc4(img.rc4(b'Plaintext', b'Key'), b'Key'), b'Plaintext')

    def test_override_key_from_the_machine_setting(self):
        with tempfile.TemporaryDirectory() as root:
            env = {'XDG_CONFIG_DIRS': root + ':/nonexistent'}
            self.assertEqual(img.override_key(env), img.LAB_OVERRIDE_KEY)
            os.makedirs(os.path.join(root, 'Vardent'))
            path = os.path.join(root, 'Vardent', 'Wavimorph QV Zurazuz.ini')
            for text, want in [('16909060', 0x01020304), ('sz:16909060', img.LAB_OVERRIDE_KEY),
                               ('4294967296', img.LAB_OVERRIDE_KEY), ('0', 0)]:
                with open(path, 'w') as f:
                    f.write('[General]\nSendTimeout=120\nOverrideKey=%s\n' % text)
                self.assertEqual(img.override_key(env), want, text)


class GoldenImagesTest(unittest.TestCase):
    def expect_unit_header(self, data, type_byte, flags, version, length):
        self.assertEqual(data[0:8], b'ImageStr')
        self.assertEqual(data[8:10], b'\x44\x00')
        self.assertEqual(data[10], type_byte)
        self.assertEqual(data[11], flags)
        self.assertEqual(list(data[12:16]), version)
        self.assertEqual(struct.unpack_from('<I', data, 16)[0], 1991)
        self.assertEqual(struct.unpack_from('<I', data, 20)[0], length)
        self.assertEqual(data[24:28], bytes(4))
        self.assertEqual(data[32:36], bytes(4))
        self.assertEqual(struct.unpack_from('<I', data, 68)[0], img.crc_register(data[:68]))
        self.assertEqual(len(data), 72 + length)

    def test_configuration_image(self):
        data, config = golden('config.img'), golden('config.bin')
        self.expect_unit_header(data, 0x86, 0x21, [0, 0, 4, 0], len(config))
        self.assertEqual(struct.unpack_from('<I', data, 28)[0], img.crc_register(config))
        self.assertEqual(data[36:40], bytes(4))
        self.assertEqual(data[40:68], VER_NAME)
        self.assertEqual(data[72:], config)
        self.assertTrue(img.read_image(data)['ok'])

    def test_override_image(self):
        data = golden('override.img')
        self.expect_unit_header(data, 0x87, 0x27, [0, 0, 4, 0], 36)
        self.assertEqual(struct.unpack_from('<I', data, 36)[0], 36)
        self.assertEqual(struct.unpack_from('<I', data, 28)[0], img.crc_complemented(data[72:]))
        self.assertEqual(data[40:68], VER_NAME)
        image = img.read_image(data, img.LAB_OVERRIDE_KEY)
        self.assertTrue(image['ok'], image['errors'])
        self.assertEqual(image['plain'], PLAIN_AP1)
        self.assertEqual(image['override'], [('AP_NAME', 'AP1'), ('IP_ADDRESS', 'c0.a8.01.0a')])
        self.assertNotEqual(img.read_image(data, img.LAB_OVERRIDE_KEY ^ 1)['plain'], PLAIN_AP1)

    def test_unit_image_is_the_two_images_padded(self):
        data = golden('unit.img')
        config_img, override_img = golden('config.img'), golden('override.img')
        body = config_img + bytes(2) + override_img
        self.expect_unit_header(data, 0x85, 0x21, [0, 0, 4, 0], len(body))
        self.assertEqual(struct.unpack_from('<I', data, 28)[0], img.crc_register(body))
        self.assertEqual(data[72:], body)
        taken, errors = img.unit_upload(data, img.LAB_OVERRIDE_KEY)
        self.assertEqual(errors, [])
        self.assertEqual(taken['config'], golden('config.bin'))
        self.assertEqual(taken['override'], [('AP_NAME', 'AP1'), ('IP_ADDRESS', 'c0.a8.01.0a')])

    def test_firmware_combo_with_configuration(self):
        data, firmware = golden('unit_fw.img'), golden('firmware.img')
        old_length = struct.unpack_from('<I', firmware, 20)[0]
        old_crc = struct.unpack_from('<I', firmware, 28)[0]
        self.assertEqual(old_crc, img.crc_register(firmware[72:]))
        appended = golden('config.img') + bytes(-(old_length + 150) % 4) + golden('override.img') + bytes(4)
        self.assertEqual(data[72:], firmware[72:72 + old_length] + appended)
        self.assertEqual(data[12:16], bytes([firmware[12], firmware[13], 4, firmware[15]]))
        self.assertEqual(struct.unpack_from('<I', data, 20)[0], old_length + len(appended))
        self.assertEqual(struct.unpack_from('<I', data, 28)[0], img.crc_register(appended, old_crc))
        self.assertEqual(data[40:68], firmware[40:68])
        self.assertEqual(struct.unpack_from('<I', data, 68)[0], img.crc_register(data[:68]))
        image = img.read_image(data, img.LAB_OVERRIDE_KEY)
        self.assertTrue(image['ok'], image['errors'])
        self.assertEqual(image['header']['file_name'], '5.79.1')
        self.assertEqual([p['header']['type'] for p in image['parts']], [6, 7])

    def test_damaged_images_are_refused(self):
        for name, offset in [('config.img', 100), ('override.img', 80), ('unit.img', 300), ('unit.img', 10),
                             ('unit_fw.img', 50)]:
            data = bytearray(golden(name))
            data[offset] ^= 0x01
            taken, errors = img.unit_upload(bytes(data), img.LAB_OVERRIDE_KEY)
            self.assertIsNone(taken, (name, offset))
            self.assertTrue(errors, (name, offset))
        self.assertEqual(img.read_image(golden('config.img')[:71])['ok'], False)
        self.assertFalse(img.read_image(golden('config.img')[:-1])['ok'])


if __name__ == '__main__':
    unittest.main()

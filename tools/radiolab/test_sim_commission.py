#!/usr/bin/env python3
"""Checks of the simulated units' commissioning: what a unit takes from the program's golden images,
the uncommissioned start, and a unit applying an upload and restarting commissioned."""

import os
import struct
import sys
import unittest

sys.dont_write_bytecode = True     # keeps the source tree clean when ctest runs this
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import imagefile as img  # noqa: E402
import radiosim  # noqa: E402
import sim_commission as sc  # noqa: E402

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'imaging', 'golden')


def golden(name):
    with open(os.path.join(GOLDEN, name), 'rb') as f:
        return f.read()


class FakeSim:
    """As much of the simulator as applying an upload uses (the address stays, so no socket moves)."""

    class _Lab:
        def changed(self):
            pass

    def __init__(self, units):
        self.units = units
        self.lab = self._Lab()
        self.logs = []
        self.timers = []

    def log(self, text):
        self.logs.append(text)

    def after(self, seconds, action):
        self.timers.append((seconds, action))


class CommissionTest(unittest.TestCase):
    def test_values_of_the_golden_images(self):
        config_version = struct.unpack_from('<I', golden('config.bin'), sc.NVM_CONFIG_VERSION)[0]
        values, errors = sc.upload_values(golden('unit.img'), img.LAB_OVERRIDE_KEY)
        self.assertEqual(errors, [])
        self.assertEqual(values, {'config_signature': config_version, 'name': 'AP1', 'ip': '192.168.1.10'})
        values, _ = sc.upload_values(golden('unit_fw.img'), img.LAB_OVERRIDE_KEY)
        self.assertEqual(values['image_ver'], '5.79.1')
        self.assertEqual(values['name'], 'AP1')
        damaged = bytearray(golden('unit.img'))
        damaged[300] ^= 1
        values, errors = sc.upload_values(bytes(damaged), img.LAB_OVERRIDE_KEY)
        self.assertIsNone(values)
        self.assertTrue(errors)
        self.assertEqual(sc.hex_address('0a.00.00.65'), '10.0.0.101')
        self.assertIsNone(sc.hex_address('10.0.0'))

    def test_override_values_read_the_channel_and_power_as_hexadecimal(self):
        cases = [
            ([('DS_CHANNEL', '95')], {'channel': 149}),
            ([('DS_CHANNEL', 'b')], {'channel': 11}),
            ([('DS_CHANNEL', '6'), ('TX_POWER_LIMIT', '1e')], {'channel': 6, 'tx_pwr_lmt': 30}),
            ([('DS_CHANNEL', 'zz'), ('AP_NAME', 'ap1')], {'name': 'ap1'}),
        ]
        for pairs, expected in cases:
            with self.subTest(pairs=pairs):
                self.assertEqual(sc.override_values(pairs), expected)

    def test_firmware_alone_changes_what_the_unit_runs_but_not_its_commissioning(self):
        units = radiosim.load_units({'units': [
            {'ip': '192.168.1.10', 'name': 'new', 'uncommissioned': True, 'software': '05.78.00.00.0a.00'}]})
        unit = units[0]
        sim = FakeSim(units)
        taken = sc.apply_upload_and_restart(sim, unit, golden('firmware.img'), img.LAB_OVERRIDE_KEY)
        self.assertEqual(taken['image_ver'], '5.79.1')
        self.assertEqual(unit.fields['image_ver'], '5.79.1')
        self.assertEqual(unit.fields['software'], '05.79.01.00.0a.00')
        self.assertEqual(unit.fields['flags'] & sc.FLAG_UNCOMMISSIONED, sc.FLAG_UNCOMMISSIONED)
        self.assertEqual(sc.software_after_firmware('5.x', '05.78.00.00.0a.00'), None)

    def test_uncommissioned_unit_applies_an_upload_and_restarts_commissioned(self):
        units = radiosim.load_units({'units': [
            {'ip': '192.168.1.10', 'name': 'new', 'uncommissioned': True},
            {'ip': '192.168.1.11', 'name': 'old'}]})
        unit, other = units
        self.assertEqual(unit.fields['flags'] & sc.FLAG_UNCOMMISSIONED, sc.FLAG_UNCOMMISSIONED)
        self.assertEqual(unit.fields['flags'] & sc.FLAG_COMMISSIONED, 0)
        self.assertEqual(other.fields['flags'] & sc.FLAG_UNCOMMISSIONED, 0)
        boot = list(unit.fields['boot_id'])
        sim = FakeSim(units)
        taken = sc.apply_upload_and_restart(sim, unit, golden('unit.img'), img.LAB_OVERRIDE_KEY)
        self.assertEqual(taken['name'], 'AP1')
        self.assertEqual(unit.name, 'AP1')
        self.assertEqual(unit.fields['flags'] & sc.FLAG_UNCOMMISSIONED, 0)
        self.assertEqual(unit.fields['flags'] & sc.FLAG_COMMISSIONED, sc.FLAG_COMMISSIONED)
        self.assertNotEqual(unit.fields['boot_id'], boot)     # a restart
        self.assertLess(unit.uptime_now(), 5)
        self.assertEqual(len(unit.uploads), 1)
        self.assertEqual(len(sim.timers), 1)                  # the announcement after the boot
        # An image that does not check out changes nothing.
        self.assertIsNone(sc.apply_upload_and_restart(sim, other, b'junk', img.LAB_OVERRIDE_KEY))
        self.assertEqual(other.name, 'old')
        self.assertEqual(other.uploads, [])


if __name__ == '__main__':
    unittest.main()

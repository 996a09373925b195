#!/usr/bin/env python3
"""Checks of the simulated production-test bench: channel following and per-channel readings."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import radiosim  # noqa: E402
import sim_prodtest  # noqa: E402
import unitreplies as ur  # noqa: E402


class FakeSim:
    reply_port = 800

    def __init__(self, lab):
        self.lab = lab

    def log(self, text):
        pass


def make_lab(master_extra=None):
    rows = [{'unit': 'uut', 'tlv16': 160, 'tlv59': 50, 'tlv60': 50, 'tlv61': 50,
             'per_channel': {'64': {'tlv59': 40, 'tlv16': 150}}}]
    master = {'name': 'master', 'ip': '10.213.1.10', 'mac': '02:5a:04:00:00:01', 'mode': 2, 'channel': 6,
              'addr_table': rows}
    master.update(master_extra or {})
    uut = {'name': 'uut', 'ip': '10.213.1.11', 'mac': '02:5a:04:00:00:02', 'mode': 1, 'channel': 6,
           'follow_channel': 'master', 'channel_fields': {'64': {'rssi': 55}}}
    ref = {'name': 'ref', 'ip': '10.213.1.12', 'mac': '02:5a:04:00:00:03', 'mode': 1, 'channel': 6}
    units = [radiosim.Unit(i, cfg, {}) for i, cfg in enumerate((master, uut, ref))]
    return radiosim.Lab(units)


def change_channel(sim, unit, channel):
    request = bytearray(radiosim.HEADER_LEN) + bytes([channel, 0, 0, 1])
    request[4] = radiosim.CLASS_REQUEST
    request[5] = ur.TYPE_CHANGECHNL
    return radiosim.answer(sim, unit, bytes(request), ('10.213.1.1', 800), unit.unit_time())


class SimProdTestTest(unittest.TestCase):
    def test_followers_take_the_masters_channel_and_its_fields(self):
        lab = make_lab()
        sim = FakeSim(lab)
        for name in ('master', 'uut'):
            lab.by_name[name].info_cache = (0, b'built on channel 6')
        self.assertIsNotNone(change_channel(sim, lab.by_name['master'], 64))
        self.assertEqual(lab.by_name['master'].fields['channel'], 64)
        self.assertEqual(lab.by_name['uut'].fields['channel'], 64)
        self.assertEqual(lab.by_name['uut'].fields['rssi'], 55)
        self.assertEqual(lab.by_name['ref'].fields['channel'], 6)   # follows nobody
        # The info messages are built anew: a cached one would still tell the old channel.
        self.assertIsNone(lab.by_name['uut'].info_cache)
        self.assertIsNone(lab.by_name['master'].info_cache)

    def test_a_master_that_ignores_the_change_stays_and_answers_nothing(self):
        lab = make_lab({'ignore_types': [ur.TYPE_CHANGECHNL]})
        self.assertIsNone(change_channel(FakeSim(lab), lab.by_name['master'], 64))
        self.assertEqual(lab.by_name['uut'].fields['channel'], 6)

    def test_address_rows_carry_the_readings_of_the_channel(self):
        lab = make_lab()
        master = lab.by_name['master']
        rows = radiosim.addr_rows(lab, master)
        on6 = sim_prodtest.channel_rows(master, rows, 6)[0]
        on64 = sim_prodtest.channel_rows(master, rows, 64)[0]
        self.assertEqual((on6['tlv16'], on6['tlv59'], on6['tlv60']), (160, 50, 50))
        self.assertEqual((on64['tlv16'], on64['tlv59'], on64['tlv60']), (150, 40, 50))
        self.assertNotIn('per_channel', on64)

    def test_bad_configuration_is_refused(self):
        with self.assertRaises(radiosim.ConfigError):
            radiosim.Unit(0, {'ip': '10.0.0.1', 'channel_fields': {'6': 3}}, {})


if __name__ == '__main__':
    unittest.main()

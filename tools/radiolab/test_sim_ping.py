#!/usr/bin/env python3
"""Checks of the simulated units' ping pattern: answered, dropped and late sequences."""

import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import radiosim  # noqa: E402
import sim_ping  # noqa: E402


class FakeSim:
    reply_port = 800

    def __init__(self):
        self.later = []
        self.sent = []

    def after(self, seconds, action):
        self.later.append((seconds, action))

    def send(self, unit, data, dest):
        self.sent.append((unit.name, data, dest))


def make_unit(**keys):
    cfg = {'name': 'u1', 'ip': '10.213.1.10', 'mac': '02:5a:04:00:00:01'}
    cfg.update(keys)
    return radiosim.Unit(0, cfg, {})


def ping(sim, unit, sequence, session=7):
    request = radiosim.build_ping_request(bytes(6), session, sequence, 20)
    return radiosim.answer(sim, unit, request, ('10.213.1.1', 800), unit.unit_time())


class SimPingTest(unittest.TestCase):
    def test_drop_late_and_answer(self):
        sim = FakeSim()
        unit = make_unit(ping_drop=[2], ping_drop_every=10, ping_late=[4], ping_late_ms=1500)
        answered = [s for s in range(21) if ping(sim, unit, s) is not None]
        # 2 and 9, 19 (every tenth) dropped; 4 held back.
        self.assertEqual(answered, [0, 1, 3, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20])
        self.assertEqual(len(sim.later), 1)
        seconds, action = sim.later[0]
        self.assertEqual(seconds, 1.5)
        action()
        name, data, dest = sim.sent[0]
        self.assertEqual(struct.unpack_from('<II', data, 20), (7, 4))
        self.assertEqual(data[4], radiosim.CLASS_REPLY)
        self.assertEqual(data[28:34], unit.mac)
        self.assertEqual(dest, ('10.213.1.1', 800))
        state = sim_ping.describe(unit)
        self.assertEqual((state['heard'], state['answered'], state['dropped'], state['late']), (21, 17, 3, 1))
        self.assertEqual(state['last_sequence'], 20)

    def test_bad_values_are_refused(self):
        for keys in ({'ping_drop': 5}, {'ping_late': ['x']}, {'ping_late_ms': -1}, {'ping_drop_every': True}):
            with self.assertRaises(radiosim.ConfigError):
                make_unit(**keys)


if __name__ == '__main__':
    unittest.main()

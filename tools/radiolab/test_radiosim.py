#!/usr/bin/env python3
"""Checks of the simulator's info message builder against the wire layout, byte by byte, and of the
units a lab config makes."""

import argparse
import os
import sys
import unittest

sys.dont_write_bytecode = True     # keeps the source tree clean when ctest runs this
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import radiosim  # noqa: E402

# One value per field, each distinct, so a field written to the wrong place shows.
VALUES = {
    'mac': '00:11:22:33:44:55', 'ip': '10.213.1.77', 'mask': '255.255.252.0', 'port': 800,
    'name': 'north-mast', 'gateway': '10.213.1.1',
    'server_version': '01.02.03.04', 'feature_mask': 0xA1B2C3D4, 'bootver': 0x0B0C,
    'software': '05.79.01.02.0a.05', 'boot_id': [0x11223344, 0x55667788],
    'mode': 7, 'conn_state': 4, 'connection_mode': 2, 'signal_code': 30, 'ssid': 'plant-net',
    'hops': 3, 'parent': '02:aa:bb:cc:dd:ee', 'associations': 0x0102, 'bridges': 0x0304,
    'tx_throughput': 0x0506, 'rx_throughput': 0x0708, 'status_bits': 0x15, 'channel': 149,
    'security': 0x30, 'rssi': 61, 'word122': 0xCAFEBABE,
    'server_flag': 1, 'network_name': 'TRAIN-EAST', 'car': 0x00000107,
    'channel_width': 40, 'retries': 9, 'legacy_tx_rate': 54, 'ntx_rate': 15, 'nss_tx_rate': 2,
    'flags': 0x20000500, 'uptime': 5000, 'link_time': 4000, 'product': 'WMX2-5000-DE',
    'image_ver': 'img-5.79.1', 'msg_version': 3, 'msg_opt_version': 4, 'temperature': 0x0152,
    'tx_pkt_thput': 0x01020304, 'rx_pkt_thput': 0x05060708, 'tx_pwr_lmt': 17,
    'config_signature': 0xDEADBEEF,
}

BASIC = [(0, '78563412' '01' '01'), (6, '001122334455'), (12, '0ad5014d'), (16, 'fffffc00'),
         (20, '2003'), (22, b'north-mast'.hex() + '00'), (55, '0ad50101')]
RADIO = [(59, '07'), (60, '24'), (61, '1e'), (62, b'plant-net'.hex() + '00'), (95, '03'),
         (96, '02aabbccddee'), (102, '0201' '0403' '0605' '0807'), (110, '057901020a05'),
         (116, '0c0b'), (118, '15' '95' '30')]


def expect(test, msg, table):
    for offset, hexbytes in table:
        want = bytes.fromhex(hexbytes)
        test.assertEqual(msg[offset:offset + len(want)].hex(), want.hex(), 'offset %d' % offset)


class InfoMessageTest(unittest.TestCase):
    def test_length_of_every_level(self):
        for level, length in {1: 59, 2: 95, 3: 121, 4: 122, 5: 130, 6: 140, 7: 210, 8: 244}.items():
            self.assertEqual(len(radiosim.build_info(level, VALUES)), length, level)

    def test_basic_level_carries_only_the_basic_part(self):
        msg = radiosim.build_info(1, VALUES)
        expect(self, msg, BASIC)
        self.assertEqual(msg[32:55], bytes(23))

    def test_utility_level(self):
        msg = radiosim.build_info(2, VALUES)
        expect(self, msg, BASIC + [(59, '0000'), (61, '01020304'), (65, 'd4c3b2a1'), (69, '0c0b'),
                                   (71, '057901020a05'), (77, '44332211' '88776655'),
                                   (85, '00' * 10)])

    def test_ext_levels_3_4_5(self):
        ext = radiosim.build_info(3, VALUES)
        expect(self, ext, BASIC + RADIO)
        ext2 = radiosim.build_info(4, VALUES)
        expect(self, ext2, BASIC + RADIO + [(121, '3d')])
        ext3 = radiosim.build_info(5, VALUES)
        expect(self, ext3, BASIC + RADIO + [(121, '3d'), (122, 'bebafeca'), (126, 'd4c3b2a1')])

    def test_train_level(self):
        msg = radiosim.build_info(6, VALUES)
        expect(self, msg, BASIC + RADIO + [(121, '3d'), (122, '01'), (123, '00'),
                                           (124, b'TRAIN-EAST'.hex() + '0000'), (136, '07010000')])

    def test_ext5_level_every_field(self):
        msg = radiosim.build_info(8, VALUES)
        expect(self, msg, BASIC + RADIO + [
            (121, '3d'), (122, 'bebafeca'), (126, 'd4c3b2a1'), (130, '28' '09' '36'),
            (133, '4f'), (134, '00050020'), (138, '88130000'), (142, 'a00f0000'),
            (146, b'WMX2-5000-DE'.hex() + '00' * 20), (178, b'img-5.79.1'.hex() + '00' * 18),
            (206, '03' '04'), (208, '5201'), (210, '0000'), (212, '04030201'), (216, '08070605'),
            (220, '00' * 12), (232, '11'), (233, '000000'), (236, 'efbeadde'), (240, '00000000')])

    def test_texts_are_cut_to_their_fields(self):
        values = dict(VALUES, name='n' * 40, product='p' * 40, image_ver='i' * 40)
        msg = radiosim.build_info(8, values)
        self.assertEqual(msg[22:55], b'n' * 32 + b'\0')        # the name keeps its terminator
        self.assertEqual(msg[146:178], b'p' * 32)               # the product may fill its field
        self.assertEqual(msg[178:206], b'i' * 28)

    def test_raw_bytes_and_length_make_malformed_messages(self):
        msg = radiosim.build_info(8, VALUES, raw={'22': '41' * 33}, length=60)
        self.assertEqual(len(msg), 60)
        self.assertEqual(msg[22:55], b'A' * 33)
        padded = radiosim.build_info(1, VALUES, length=64)
        self.assertEqual(padded[59:], bytes(5))

    def test_bad_values_are_refused(self):
        for field, value in [('mode', 256), ('port', -1), ('mac', '00:11'), ('ip', '10.1'),
                             ('software', '05.79'), ('boot_id', [1]), ('conn_state', 16)]:
            with self.assertRaises(radiosim.ConfigError, msg=field):
                radiosim.build_info(8 if field != 'boot_id' else 2, dict(VALUES, **{field: value}))


class UnitsTest(unittest.TestCase):
    def test_parents_by_name_and_repeat(self):
        config = {'units': [
            {'name': 'a', 'ip': '10.213.1.10', 'parent': 'b', 'mode': 1},
            {'name': 'b', 'ip': '10.213.1.11', 'parent': 'a', 'mode': 1},
            {'name': 'r', 'ip': '10.213.1.20', 'mac': '02:00:00:00:00:fe', 'repeat': 3, 'level': 1},
        ]}
        units = radiosim.load_units(config)
        self.assertEqual([u.name for u in units], ['a', 'b', 'r1', 'r2', 'r3'])
        self.assertEqual([u.ip for u in units[2:]], ['10.213.1.20', '10.213.1.21', '10.213.1.22'])
        self.assertEqual(units[4].mac.hex(), '020000000100')
        by_name = {u.name: u for u in units}
        a = radiosim.build_info(8, units[0].current_fields(lambda v: radiosim.resolve_mac(by_name, v)))
        self.assertEqual(a[96:102], units[1].mac)
        self.assertEqual(units[0].fields['hops'], 2)

    def test_config_errors(self):
        for units in ([{'name': 'x'}], [{'ip': '10.213.1.10', 'colour': 1}],
                      [{'ip': '10.213.1.10', 'level': 9}],
                      [{'ip': '10.213.1.10'}, {'ip': '10.213.1.10'}]):
            with self.assertRaises((radiosim.ConfigError, KeyError, ValueError), msg=units):
                radiosim.load_units({'units': units})

    def test_restart_gives_a_new_boot_identity_and_uptime(self):
        unit = radiosim.load_units({'units': [{'ip': '10.213.1.10', 'level': 2, 'uptime': 900}]})[0]
        before = radiosim.build_info(2, unit.current_fields(lambda v: v))
        unit.restart()
        after = radiosim.build_info(2, unit.current_fields(lambda v: v))
        self.assertNotEqual(before[77:85], after[77:85])
        self.assertLess(unit.current_fields(lambda v: v)['uptime'], 900)


class ManyUnitsTest(unittest.TestCase):
    """Thousands of units from one entry and one process: the info message kept between broadcasts
    must be the message a fresh build gives, and the children index must follow changes."""

    def sim(self, config):
        args = argparse.Namespace(port=800, reply_port=0, control=None, record=None, record_sent=False)
        sim = radiosim.Simulator.__new__(radiosim.Simulator)
        sim.units = radiosim.load_units(config)
        sim.lab = radiosim.Lab(sim.units)
        sim.by_name = sim.lab.by_name
        sim.args = args
        return sim

    def test_kept_info_message_equals_a_fresh_build(self):
        sim = self.sim({'units': [{'name': 'u', 'ip': '10.213.16.10', 'mac': '02:5b:00:00:00:01', 'mode': 1,
                                   'repeat': 300},
                                  {'name': 'low', 'ip': '10.213.18.10', 'level': 5, 'uptime': 10}]})
        self.assertEqual((sim.units[299].name, sim.units[299].ip, sim.units[299].mac.hex()),
                         ('u300', '10.213.17.53', '025b0000012c'))
        for unit in (sim.units[0], sim.units[299], sim.units[300]):
            first = sim.info_message(unit)
            unit.started -= 5       # five seconds later: only the uptime moved
            again = sim.info_message(unit)
            fresh = radiosim.build_info(unit.level, unit.current_fields(sim.resolve_mac))
            self.assertEqual(again, fresh, unit.name)
            if unit.level >= 7:
                self.assertEqual(radiosim.struct.unpack_from('<I', again, radiosim.UPTIME_OFFSET)[0],
                                 radiosim.struct.unpack_from('<I', first, radiosim.UPTIME_OFFSET)[0] + 5)

    def test_changes_reach_the_kept_message_and_the_children(self):
        sim = self.sim({'units': [{'name': 'ap', 'ip': '10.213.1.10', 'mode': 6},
                                  {'name': 'cl', 'ip': '10.213.1.11', 'mode': 1, 'repeat': 3}]})
        ap, cl1 = sim.units[0], sim.units[1]
        self.assertEqual(sim.lab.children(ap), [])
        sim.info_message(cl1)
        sim.set_field(cl1, 'parent', 'ap')
        self.assertEqual(sim.info_message(cl1)[96:102], ap.mac)
        self.assertEqual(sim.lab.children(ap), [cl1])
        sim.set_field(ap, 'ssid', 'other')
        self.assertIn(b'other', sim.info_message(ap))



if __name__ == '__main__':
    unittest.main()

#!/usr/bin/env python3
"""Checks of the simulator's message builders against the wire layouts, byte by byte."""

import argparse
import json
import os
import re
import shutil
import socket
import struct
import sys
import tempfile
import threading
import time
import unittest

sys.dont_write_bytecode = True     # keeps the source tree clean when ctest runs this
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import radiosim  # noqa: E402
import unitreplies as ur  # noqa: E402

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


class FloodTest(unittest.TestCase):
    def test_junk_is_never_a_device_message(self):
        rng = radiosim.random.Random(1)
        for _ in range(2000):
            data = radiosim.junk_datagram(rng)
            self.assertTrue(8 <= len(data) <= 300)
            self.assertNotEqual(struct.unpack_from('<I', data)[0], radiosim.MAGIC)

    def test_spoofed_info_messages_each_have_a_new_mac_and_name(self):
        spoofer = radiosim.Spoofer('10.213.1.2', first=7)
        a, b = spoofer.message(), spoofer.message()
        self.assertEqual(len(a), radiosim.INFO_LENGTHS[8])
        self.assertEqual(a[:6].hex(), '785634120101')
        self.assertEqual((a[6:12].hex(), b[6:12].hex()), ('02f100000007', '02f100000008'))
        self.assertEqual(a[22:29], b'spoof7\0')
        self.assertEqual(a[12:16], socket.inet_aton('10.213.1.2'))
        self.assertEqual(a[59], 1)      # a client: listed in the status log

    def test_targets_outside_the_lab_are_refused(self):
        self.assertTrue(radiosim.flood_target_allowed('127.0.0.1'))
        if not radiosim.in_lab_netns():
            for ip in ('10.213.1.1', '192.0.2.1', '8.8.8.8'):
                self.assertFalse(radiosim.flood_target_allowed(ip), ip)
        self.assertEqual(radiosim.flood_main(['junk', '--to', '192.0.2.1', '--seconds', '1']), 2)

    def test_requests_to_the_spoofed_address_land_in_the_sink_not_the_wildcard(self):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as wild:
            wild.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)    # as the simulator opens it
            wild.bind(('0.0.0.0', 0))
            port = wild.getsockname()[1]
            wild.settimeout(0.2)
            with radiosim.open_request_sink('127.0.0.1', port) as sink, \
                    socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as tx:
                sink.settimeout(1.0)
                tx.sendto(b'request', ('127.0.0.1', port))
                self.assertEqual(sink.recv(64), b'request')
                with self.assertRaises(socket.timeout):
                    wild.recv(64)

    def test_a_flood_on_loopback_is_bounded(self):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as rx:
            rx.bind(('127.0.0.1', 0))
            args = argparse.Namespace(rate=2000.0, seconds=5.0, count=300, source=None)
            start = time.monotonic()
            result = radiosim.flood_datagrams(args, rx.getsockname(), lambda: b'x' * 20)
            self.assertEqual(result['sent'], 300)
            self.assertLess(time.monotonic() - start, 1.0)     # the count ends it, not the time


class RequestHandlersTest(unittest.TestCase):
    class Sim:
        def log(self, text):
            self.logged = text

    def setUp(self):
        self.unit = radiosim.load_units({'units': [{'ip': '10.213.1.10', 'mac': '02:5a:00:00:00:09',
                                                    'event_last_seq': 41}]})[0]
        self.sim = self.Sim()

    def test_ping_answer_differs_in_class_and_mac_only(self):
        request = radiosim.build_ping_request(bytes(6), handle=7, sequence=9, filler_len=30)
        self.assertEqual(len(request), 64)
        self.assertEqual(request[34:], b'abcdefghijklmnopqrstuvwabcdefg')
        reply = radiosim.handle_ping(self.sim, self.unit, request, ('10.213.1.1', 800), (0, 0))
        self.assertEqual(reply[:4] + reply[5:28] + reply[34:], request[:4] + request[5:28] + request[34:])
        self.assertEqual(reply[4], 1)
        self.assertEqual(reply[28:34].hex(), '025a00000009')
        self.assertIsNone(radiosim.handle_ping(self.sim, self.unit, request[:33], ('1.2.3.4', 800), (0, 0)))

    def test_event_answer_without_records(self):
        request = radiosim.build_event_request(first_seq=42, byte_limit=1000, t1=0x0102030405060708)
        reply = radiosim.handle_event(self.sim, self.unit, request, ('10.213.1.1', 800), (100, 200))
        self.assertEqual(len(reply), 64)
        self.assertEqual(reply[4], 1)
        self.assertEqual(struct.unpack_from('<HIIHH', reply, 6), (0, 0, 0, 0, 44))
        self.assertEqual(struct.unpack_from('<III', reply, 20), (0, 41, 41))
        self.assertEqual(reply[32:40].hex(), '0403020108070605')
        self.assertEqual(struct.unpack_from('<II', reply, 40), (100, 200))
        self.assertEqual(struct.unpack_from('<I', reply, 56)[0], 0xFFFEFFFF)

    def test_event_answer_with_zero_marker_keeps_the_request(self):
        request = radiosim.build_event_request(first_seq=5, marker=0)
        reply = radiosim.handle_event(self.sim, self.unit, request, ('10.213.1.1', 800), (1, 2))
        self.assertEqual(reply[20:32], request[20:32])
        self.assertIsNone(radiosim.handle_event(self.sim, self.unit, request[:63], ('1.2.3.4', 800), (0, 0)))

    def test_discovery_must_be_exact(self):
        self.assertEqual(len(radiosim.handle_discovery(_InfoSim(), self.unit, radiosim.DISCOVERY,
                                                       ('10.213.1.1', 800), (0, 0))), 244)
        self.assertIsNone(radiosim.handle_discovery(self.sim, self.unit, radiosim.DISCOVERY + b'\0',
                                                    ('10.213.1.1', 800), (0, 0)))


class _InfoSim:
    def info_message(self, unit):
        return radiosim.build_info(unit.level, unit.current_fields(lambda v: v))


# ---------------------------------------------------------------------------------------------
# Per-unit requests. The checks read replies the way the program reads them (offsets, counts,
# the template parse bound and the settings decode rule), so a reply the program could not take fails here.

SOURCE = ('10.213.1.1', 800)
BUILT_IN_TEMPLATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'src', 'model',
                                 'BuiltInTemplate.cpp')

LAB = {'defaults': {'ssid': 'plant', 'gateway': '10.213.1.1'},
       'units': [
           {'name': 'ap', 'ip': '10.213.1.10', 'mac': '02:5a:00:00:00:01', 'mode': 6, 'channel': 44},
           {'name': 'rep', 'ip': '10.213.1.11', 'mac': '02:5a:00:00:00:02', 'mode': 7, 'parent': 'ap',
            'rssi': 55},
           {'name': 'cl', 'ip': '10.213.1.12', 'mac': '02:5a:00:00:00:03', 'mode': 1, 'parent': 'rep',
            'rssi': 70},
           {'name': 'other', 'ip': '10.213.1.13', 'mac': '02:5a:00:00:00:04', 'mode': 2, 'ssid': 'office'},
           {'name': 'pc', 'ip': '10.213.1.14', 'level': 2},
       ]}


class FakeSim:
    def __init__(self, config):
        self.units = radiosim.load_units(config)
        self.lab = radiosim.Lab(self.units)
        self.logged = []

    def log(self, text):
        self.logged.append(text)

    def info_message(self, unit):
        return radiosim.build_info(unit.level, unit.current_fields(self.lab.resolve_mac))

    def unit(self, name):
        return self.lab.by_name[name]

    def ask(self, name, request):
        unit = self.unit(name)
        return radiosim.answer(self, unit, request, SOURCE, unit.unit_time())


def lab_with(name, **keys):
    config = json.loads(json.dumps(LAB))
    for unit in config['units']:
        if unit['name'] == name:
            unit.update(keys)
    return FakeSim(config)


def head(reply):
    """(class, type, status, handle, flag, count, payload length)"""
    return struct.unpack_from('<BBHIIHH', reply, 4)


def parse_addr_records(reply):
    out, at, end = [], ur.ADDR_RECORDS_AT, 20 + ur.u16(reply, 18)
    while at < end:
        mac, length = reply[at:at + 6], ur.u16(reply, at + 6)
        tlvs, t = [], at + 8
        while t < at + 8 + length:
            tlvs.append((reply[t], reply[t + 2:t + 2 + reply[t + 1]]))
            t += 2 + reply[t + 1]
        out.append((mac.hex(), tlvs))
        at += 8 + length
    return out


def parse_event_records(data):
    out, at = [], 0
    while at < len(data):
        checksum, marker, words, etype, _, seq = struct.unpack_from('<HBBHHI', data, at)
        size = 20 + 4 * words
        assert marker == 0x55 and checksum == sum(data[at + 2:at + size]) & 0xFFFF, data[at:at + size].hex()
        out.append((etype, seq))
        at += size
    return out


def parse_template(reply):
    """Definitions by id as the program's template parse takes them, and how many records it read."""
    payload, records, defs, offset, read = ur.u16(reply, 18), reply[24:], {}, 0, 0
    while offset + 12 < payload:
        rid, rtype, attr, plen = struct.unpack_from('<HHIH', records, offset)
        n = records[offset + 10]
        enum = None
        if rtype == ur.T_ENUM:
            count, length = records[offset + 11 + n], records[offset + 12 + n]
            names = [x for x in records[offset + 13 + n:offset + 13 + n + length].decode().split(',') if x]
            enum = names if len(names) == count else []
        defs[rid] = (records[offset + 11:offset + 11 + n].decode(), rtype, attr, enum)
        offset += plen + 10
        read += 1
    return defs, read


VALUE_SIZES = {1: 1, 2: 2, 3: 4, 4: 1, 5: 4, 7: 1, 8: 0, 9: 6, 10: 4}


def decode_settings(blob, defs):
    """[(id, attribute word, value bytes)] of the records the program keeps, and how many it counted."""
    kept, offset, last, counted = [], 0, 0, 0
    while offset + 6 < len(blob):
        rid, attr, length = struct.unpack_from('<HHH', blob, offset)
        d = defs.get(rid)
        if d is None:
            size = length
        else:
            size = blob[offset + 6] + 1 if d[1] == ur.T_STR else VALUE_SIZES[d[1]]
            level = d[2] & 7
            if level <= last + 1:
                last = level
                kept.append((rid, attr, blob[offset + 6:offset + 6 + size]))
        offset += size + 6
        counted += 1
    return kept, counted


class AddressTableTest(unittest.TestCase):
    def test_children_are_clients_with_the_asked_tlvs_in_order(self):
        sim = FakeSim(LAB)
        request = ur.build_request(ur.TYPE_ADDR, handle=0xABCD, mask=2, ids=[40, 21, 51, 41, 99])
        reply = sim.ask('rep', request)
        self.assertEqual(head(reply)[:5], (1, 2, 0, 0xABCD, 0))
        self.assertEqual(reply[32], 2)
        self.assertEqual(head(reply)[6], len(reply) - 20)
        self.assertEqual(parse_addr_records(reply), [
            ('025a00000003', [(40, b'\x02'), (21, bytes(4)), (51, bytes([10, 213, 1, 12])), (41, b'\xe2')])])

    def test_configured_rows_filtered_by_mask_and_raw_bytes(self):
        rows = [{'mac': '02:00:00:00:00:10', 'type': 'ethernet', 'ip': '10.213.1.50', 'age': 300},
                {'unit': 'cl', 'signal': -40, 'tlv15': 0x0140, 'tlv59': 7},
                {'mac': 'other', 'type': 2, 'raw': '6301ff'}]
        sim = lab_with('ap', addr_table=rows)
        full = ur.build_request(ur.TYPE_ADDR, mask=3, ids=[40, 21, 15, 16, 59, 60, 61], full=True)
        reply = sim.ask('ap', full)
        self.assertEqual(head(reply)[4], 1)                     # the full request's flag echoed
        recs = parse_addr_records(reply)
        self.assertEqual([m for m, _ in recs], ['020000000010', '025a00000003', '025a00000004'])
        self.assertEqual(dict(recs[0][1])[21], struct.pack('<I', 300))
        self.assertEqual(dict(recs[1][1])[15], struct.pack('<H', 0x0140))
        self.assertEqual(recs[2][1][-1], (99, b'\xff'))         # raw TLV bytes follow the asked ones
        ethernet_only = sim.ask('ap', ur.build_request(ur.TYPE_ADDR, mask=1))
        self.assertEqual([m for m, _ in parse_addr_records(ethernet_only)], ['020000000010'])
        self.assertEqual(dict(parse_addr_records(ethernet_only)[0][1])[41], b'\x00')

    def test_bad_rows_are_refused_at_load(self):
        for rows in ([{'type': 2}], [{'mac': 'nobody'}], [{'mac': 'cl', 'colour': 1}], [{'unit': 'cl', 'signal': 200}]):
            with self.assertRaises(radiosim.ConfigError, msg=rows):
                lab_with('ap', addr_table=rows)


class ScanAndPortTest(unittest.TestCase):
    def test_scan_entries_naming_units_and_auto(self):
        sim = lab_with('cl', scan_list=[{'unit': 'ap', 'rssi': -48}, {'bssid': '02:00:00:00:00:99', 'cost': 0x7FFF}])
        reply = sim.ask('cl', ur.build_request(ur.TYPE_SCAN))
        self.assertEqual(head(reply)[5:], (2, 2 * 92))
        rec = reply[20:112]
        self.assertEqual(rec[0:6].hex(), '025a00000001')
        self.assertEqual((rec[32], struct.unpack_from('<b', rec, 35)[0]), (44, -48))
        self.assertEqual((rec[40:45], rec[72], rec[73], rec[74], rec[75]), (b'plant', 5, 1, 1, 3))
        self.assertEqual(struct.unpack_from('<H', reply, 112 + 78)[0], 0x7FFF)
        auto = lab_with('cl', scan_list='auto').ask('cl', ur.build_request(ur.TYPE_SCAN))
        self.assertEqual([auto[20 + 92 * i:26 + 92 * i].hex() for i in range(head(auto)[5])],
                         ['025a00000001', '025a00000002'])     # 'other' has another SSID

    def test_derived_ports_follow_the_parents(self):
        sim = FakeSim(LAB)
        reply = sim.ask('rep', ur.build_request(ur.TYPE_PORT))
        self.assertEqual(head(reply)[5:], (3, 3 * 44))
        ports = [reply[20 + 44 * i:64 + 44 * i] for i in range(3)]
        self.assertEqual([(p[6], p[7], p[8]) for p in ports], [(1, 4, 2), (2, 4, 1), (3, 4, 2)])
        self.assertEqual(ports[1][10:16].hex(), '025a00000001')       # root port towards the parent
        self.assertEqual(ports[2][10:16].hex(), '025a00000003')       # a child port
        self.assertEqual(ports[0][20:28].hex(), '8000025a00000001')  # the root of the tree
        ap = sim.ask('ap', ur.build_request(ur.TYPE_PORT))
        self.assertNotIn(1, [ap[28 + 44 * i] for i in range(head(ap)[5])])   # no root port: root bridge
        self.assertEqual(head(sim.ask('pc', ur.build_request(ur.TYPE_PORT)) or b'\0' * 20)[5], 0)

    def test_configured_ports_by_name(self):
        sim = lab_with('ap', port_table=[{'port_num': 'child', 'state': 'blocking', 'role': 'alternate',
                                          'peer_mac': 'rep', 'path_cost': 1000, 'desig_root': 'rep',
                                          'desig_bridge': '80:00:02:5a:00:00:00:09'}])
        port = sim.ask('ap', ur.build_request(ur.TYPE_PORT))[20:]
        self.assertEqual((port[0:6].hex(), port[6], port[7], port[8]), ('025a00000001', 3, 1, 4))
        self.assertEqual(struct.unpack_from('<I', port, 16)[0], 1000)
        self.assertEqual((port[20:28].hex(), port[32:40].hex()), ('8000025a00000002', '8000025a00000009'))


class ParamTest(unittest.TestCase):
    def test_asked_ids_in_order_with_their_lengths(self):
        sim = lab_with('rep', params={'138': 1, '139': ['ap', '02:00:00:00:00:07'], '145': 2, '300': 'a1b2'})
        reply = sim.ask('rep', ur.build_request(ur.TYPE_PARAM, handle=9, params=[145, 139, 138, 77, 300]))
        self.assertEqual(head(reply)[5], 4)
        body = reply[20:]
        self.assertEqual(body, struct.pack('<HHB', 145, 1, 2) + struct.pack('<HH', 139, 12)
                         + bytes.fromhex('025a00000001020000000007') + struct.pack('<HHB', 138, 1, 1)
                         + struct.pack('<HH', 300, 2) + b'\xa1\xb2')
        plain = FakeSim(LAB).ask('rep', ur.build_request(ur.TYPE_PARAM))
        self.assertEqual(plain[20:], struct.pack('<HHBHHHHB', 138, 1, 0, 139, 0, 145, 1, 0))


class EventLogTest(unittest.TestCase):
    def event(self, sim, name, first, limit=30720):
        return sim.ask(name, ur.build_request(ur.TYPE_EVENT, first_seq=first, limit=limit))

    def test_a_long_log_in_parts_with_status_9(self):
        sim = lab_with('ap', events=150)
        seqs, first, replies = [], 0, 0
        while True:
            reply = self.event(sim, 'ap', first)
            replies += 1
            status, count = head(reply)[2], head(reply)[5]
            recs = parse_event_records(reply[64:])
            self.assertEqual((len(recs), head(reply)[6], ur.u32(reply, 20)),
                             (count, len(reply) - 20, len(reply) - 64))
            self.assertLessEqual(len(reply), 1472)
            self.assertEqual((ur.u32(reply, 24), ur.u32(reply, 28)), (recs[0][1], recs[-1][1]))
            seqs += [s for _, s in recs]
            if status == 0:
                break
            self.assertEqual(status, 9)
            first = recs[-1][1] + 1
        self.assertEqual(seqs, list(range(1, 151)))
        self.assertGreater(replies, 2)
        # The request's own byte limit counts too; past the end: no records, the last sequence number.
        self.assertEqual(head(self.event(sim, 'ap', 1, limit=100))[2], 9)
        after = self.event(sim, 'ap', 151)
        self.assertEqual((head(after)[2], head(after)[5], ur.u32(after, 24), ur.u32(after, 28)), (0, 0, 150, 150))
        self.assertEqual(head(self.event(sim, 'ap', 1, limit=10))[2], 1)    # not even one record fits

    def test_wrap_and_reset(self):
        sim = lab_with('ap', events=6, event_last_seq=2)
        reply = self.event(sim, 'ap', 0xFFFFFFFD)
        self.assertEqual([s for _, s in parse_event_records(reply[64:])],
                         [0xFFFFFFFD, 0xFFFFFFFE, 0xFFFFFFFF, 0, 1, 2])
        self.assertEqual([s for _, s in parse_event_records(self.event(sim, 'ap', 0)[64:])], [0, 1, 2])
        self.assertEqual(len(parse_event_records(self.event(sim, 'ap', 5)[64:])), 0)       # ahead: none
        self.assertEqual(len(parse_event_records(self.event(sim, 'ap', 0xFFFFFFF0)[64:])), 6)  # dropped: all
        unit = sim.unit('ap')
        unit.events.reset(1)
        empty = self.event(sim, 'ap', 3)
        self.assertEqual((head(empty)[5], ur.u32(empty, 24), ur.u32(empty, 28)), (0, 0, 0))
        unit.add_event(12)
        self.assertEqual(parse_event_records(self.event(sim, 'ap', 0)[64:]), [(12, 1)])

    def test_clock_fields_and_record_types(self):
        sim = lab_with('ap', events=3, event_types=[4, {'type': 0, 'data': '41424300'}, 19], clock_base=5000)
        request = bytearray(ur.build_request(ur.TYPE_EVENT, handle=0x77))
        struct.pack_into('<II', request, 32, 0x01020304, 0x05060708)
        reply = sim.ask('ap', bytes(request))
        self.assertEqual(reply[32:40], request[32:40])
        self.assertEqual(reply[56:64], request[56:64])
        self.assertGreaterEqual(ur.u32(reply, 40), 5000)
        self.assertGreaterEqual(ur.u32(reply, 48), ur.u32(reply, 40))
        self.assertEqual([t for t, _ in parse_event_records(reply[64:])], [4, 0, 19])
        self.assertEqual(reply[84:90].hex(), '025a00000001')                 # type 4: the MAC
        with self.assertRaises(radiosim.ConfigError):
            lab_with('ap', events=2, event_types='x')


class AuthTest(unittest.TestCase):
    CHALLENGE = bytes(range(32))

    def test_answer_of_a_password(self):
        # The first stage is the digest of the password; of an empty password, the digest of nothing.
        self.assertEqual(ur.md5_hex(b''), b'd41d8cd98f00b204e9800998ecf8427e')
        self.assertEqual(ur.auth_answer('', b''), ur.md5_hex(b'd41d8cd98f00b204e9800998ecf8427e'))

    def test_challenge_then_right_wrong_replayed_and_without_session(self):
        sim = lab_with('ap', auth_password='s3cret', auth_challenge=self.CHALLENGE.hex())
        unit = sim.unit('ap')
        no_session = sim.ask('ap', ur.sniff_request(1, 4, 's3cret', self.CHALLENGE))
        self.assertEqual((len(no_session), head(no_session)[2]), (128, 11))
        challenge = sim.ask('ap', ur.build_request(ur.TYPE_AUTH, handle=5))
        self.assertEqual(len(challenge), 58)
        self.assertEqual(head(challenge)[:4], (1, 9, 0, 5))
        self.assertEqual((challenge[24:56], challenge[57]), (self.CHALLENGE, 1))
        session = ur.u32(challenge, 20)
        wrong = sim.ask('ap', ur.sniff_request(1, 4, 'guess', self.CHALLENGE))
        self.assertEqual(head(wrong)[2], 10)
        right = sim.ask('ap', ur.sniff_request(2, 4, 's3cret', self.CHALLENGE, handle=5))
        self.assertEqual(head(right)[:4], (1, 10, 0, 5))
        self.assertTrue(unit.auth['confirmed'])
        self.assertEqual(head(sim.ask('ap', ur.sniff_request(2, 4, 's3cret', self.CHALLENGE)))[2], 10)
        again = sim.ask('ap', ur.build_request(ur.TYPE_AUTH))
        self.assertEqual(ur.u32(again, 20), session + 1)                   # a new session
        unit.restart()
        self.assertEqual(head(sim.ask('ap', ur.sniff_request(3, 4, 's3cret', self.CHALLENGE)))[2], 11)

    def test_refusal_and_failure_status_from_config(self):
        sim = lab_with('ap', auth_status=12, auth_fail_status=12)
        refused = sim.ask('ap', ur.build_request(ur.TYPE_AUTH))
        self.assertEqual((len(refused), head(refused)[2], refused[57]), (58, 12, 0))
        sim.unit('ap').data['auth_status'] = 0
        challenge = sim.ask('ap', ur.build_request(ur.TYPE_AUTH))[24:56]
        self.assertEqual(head(sim.ask('ap', ur.sniff_request(1, 4, 'nope', challenge)))[2], 12)
        self.assertEqual(head(sim.ask('ap', ur.sniff_request(2, 4, 'radiolab', challenge)))[2], 0)


class SnifferTest(unittest.TestCase):
    CHALLENGE = bytes(range(32))

    def request(self, counter, mode, body=None):
        return ur.sniff_request(counter, mode, 'radiolab', self.CHALLENGE, body=body)

    def test_start_suspend_resume_close_behind_confirmed_requests(self):
        sim = lab_with('ap', auth_challenge=self.CHALLENGE.hex(), sniff_rate=1000)
        sim.ask('ap', ur.build_request(ur.TYPE_AUTH))
        status = sim.ask('ap', self.request(1, 4))
        # Idle, offering every option, tuned to 20 MHz on 5180 MHz.
        self.assertEqual((status[57], ur.u16(status, 58), ur.u16(status, 60)), (0, 7, 29756))
        body = bytearray(128)
        struct.pack_into('<HH', body, 60, 2 * 8192 + 2437, 1)
        body[68:74] = bytes.fromhex('0a0b0c0d0e0f')
        start = sim.ask('ap', self.request(2, 1, bytes(body)))
        self.assertEqual((start[56], start[57], ur.u16(start, 60), ur.u16(start, 62), start[68:74].hex()),
                         (1, 1, 2 * 8192 + 2437, 1, '0a0b0c0d0e0f'))
        time.sleep(0.05)
        running = sim.ask('ap', self.request(3, 4))
        self.assertEqual(running[57], 1)
        self.assertGreater(ur.u32(running, 120), 0)
        suspended = sim.ask('ap', self.request(4, 2))
        self.assertEqual(suspended[57], 2)
        time.sleep(0.05)
        held = sim.ask('ap', self.request(5, 4))
        self.assertEqual(ur.u32(held, 120), ur.u32(suspended, 120))   # no counting while suspended
        self.assertEqual(sim.ask('ap', self.request(6, 3))[57], 1)
        self.assertEqual(sim.ask('ap', self.request(7, 0))[57], 0)
        # A request that is not confirmed moves nothing.
        refused = sim.ask('ap', ur.sniff_request(8, 1, 'guess', self.CHALLENGE))
        self.assertEqual((head(refused)[2], sim.unit('ap').sniffer['state']), (10, 0))
        self.assertEqual(sim.unit('ap').sniffer['modes'], [4, 1, 4, 2, 4, 3, 0])

    def test_a_bandwidth_the_radio_cannot_use_leaves_the_sniffer_idle(self):
        sim = lab_with('ap', auth_challenge=self.CHALLENGE.hex(), sniff_bandwidths=[3])
        sim.ask('ap', ur.build_request(ur.TYPE_AUTH))
        for counter, (bandwidth, state) in enumerate([(4, 0), (3, 1)], start=1):
            body = bytearray(128)
            struct.pack_into('<HH', body, 60, bandwidth * 8192 + 5180, 0)
            start = sim.ask('ap', self.request(counter, 1, bytes(body)))
            self.assertEqual((head(start)[2], start[56], start[57]), (0, 1, state))


class TemplateAndSettingsTest(unittest.TestCase):
    def test_version_templatever_and_file_signatures(self):
        sim = lab_with('ap', web_version='web 9.9', kernel_date='k' * 200, file_signatures=[1, 2, 3])
        version = sim.ask('ap', ur.build_request(ur.TYPE_VERSION, handle=3))
        self.assertEqual((len(version), head(version)[:4]), (276, (1, 11, 0, 3)))
        self.assertEqual(version[20:148], b'k' * 127 + b'\0')
        self.assertEqual(version[148:169], b'wpa_supplicant v2.10\0')
        self.assertEqual(version[212:220], b'web 9.9\0')
        templatever = sim.ask('ap', ur.build_request(ur.TYPE_TEMPLATEVER))
        self.assertEqual((len(templatever), ur.u32(templatever, 20)), (24, 5))
        sigs = sim.ask('ap', ur.build_request(ur.TYPE_FILESIGNATURES))
        self.assertEqual((len(sigs), sigs[20:32]), (100, struct.pack('<III', 1, 2, 3)))
        default = FakeSim(LAB).ask('rep', ur.build_request(ur.TYPE_FILESIGNATURES))
        self.assertEqual(default[44:48], bytes(4))              # no user defaults saved
        self.assertNotEqual(default[20:24], bytes(4))

    def test_settings_decode_with_the_template_of_their_version(self):
        for version in (4, 5, 6):
            sim = lab_with('rep', template_version=version, settings={'Channel': 149, '0x0322': 'WEP',
                                                                     'Syslog Port': 1514} if version > 4 else {})
            template = sim.ask('rep', ur.build_request(ur.TYPE_CONFIGTEMPLATE))
            self.assertEqual(ur.u32(template, 20), version)
            defs, read = parse_template(template)
            self.assertEqual((read, head(template)[6]), (head(template)[5], len(template) - 20))
            self.assertTrue(all(d[3] != [] for d in defs.values()), 'every enumeration keeps its names')
            settings = sim.ask('rep', ur.build_request(ur.TYPE_CONFIGSETTINGS))
            kept, counted = decode_settings(settings[20:], defs)
            self.assertEqual((counted, len(kept)), (head(settings)[5], head(settings)[5]), version)
            values = {(rid, attr): value for rid, attr, value in kept}
            self.assertEqual(values[(0x03E6, 0)], b'\x03rep')
            self.assertEqual(values[(0x0163, 0)].hex(), '025a00000001')     # the parent list's row
            self.assertEqual(values[(0x03E3, 0)], bytes([10, 213, 1, 11]))
            self.assertEqual(values[(0x01F4, 0)], b'\x01')                   # a repeater
            if version > 4:
                self.assertEqual((values[(0x0004, 0)], values[(0x0322, 0)]), (b'\x95', b'\x04'))
                self.assertEqual(values[(0x0203, 0)], struct.pack('<H', 1514))
        self.assertGreater(len(FakeSim(LAB).ask('ap', ur.build_request(ur.TYPE_CONFIGTEMPLATE))), 1472)

    def test_settings_overrides_lists_and_count(self):
        sim = lab_with('ap', settings={'Radio Name': None, 'Trusted Server': ['10.0.0.1', '10.0.0.2']},
                       settings_count=99, settings_extra='e70300000100ff')
        settings = sim.ask('ap', ur.build_request(ur.TYPE_CONFIGSETTINGS))
        self.assertEqual(head(settings)[5], 99)
        defs, _ = parse_template(sim.ask('ap', ur.build_request(ur.TYPE_CONFIGTEMPLATE)))
        kept, counted = decode_settings(settings[20:], defs)
        ids = [(rid, attr) for rid, attr, _ in kept]
        self.assertNotIn((0x03E6, 0), ids)
        self.assertEqual(ids[-2:], [(0x020A, 0), (0x020A, 1)])
        self.assertEqual(counted, len(kept) + 1)                 # the unknown id is skipped by its length
        for settings in ({'Colour': 1}, {'Channel': 300}, {'WMX2 Mode': 'Boss'}, {'Channel': [1, 2]}):
            with self.assertRaises(radiosim.ConfigError, msg=settings):
                lab_with('ap', settings=settings)

    @unittest.skipUnless(os.path.exists(BUILT_IN_TEMPLATE), 'the program source is not beside the lab')
    def test_version_4_rows_are_those_of_the_programs_built_in_template(self):
        with open(BUILT_IN_TEMPLATE) as f:
            text = f.read()
        rates = ur.RATES
        program = []
        for m in re.finditer(r'\{"((?:[^"\\]|\\.)*)",\s*(0x[0-9A-Fa-f]+),\s*(kSetting\w+),\s*(0x[0-9A-Fa-f]+),\s*'
                             r'(nullptr|kRateNames|(?:"[^"]*"\s*)+)', text):
            enum = m.group(5)
            enum = None if enum == 'nullptr' else rates if enum == 'kRateNames' else ''.join(
                re.findall(r'"([^"]*)"', enum))
            program.append((m.group(1), int(m.group(2), 16), m.group(3), int(m.group(4), 16), enum))
        self.assertEqual(len(program), 159)
        kinds = {'kSettingU8': 1, 'kSettingU16': 2, 'kSettingS32': 3, 'kSettingS8': 4, 'kSettingS32b': 5,
                 'kSettingString': 6, 'kSettingEnum': 7, 'kSettingGroup': 8, 'kSettingMac': 9, 'kSettingIp': 10}
        positions = []
        for since, name, rid, rtype, attr, enum, _ in ur.TEMPLATE_ROWS:
            matches = [i for i, row in enumerate(program) if row[1] == rid]
            if since > 4:
                self.assertEqual(matches, [], 'a newer row must not reuse id 0x%x' % rid)
                continue
            self.assertEqual(len(matches), 1, name)
            row = program[matches[0]]
            self.assertEqual((row[0], kinds[row[2]], row[3], row[4]), (name, rtype, attr, enum), name)
            positions.append(matches[0])
        self.assertEqual(positions, sorted(positions), 'the rows keep the built-in order')


class OverridesTest(unittest.TestCase):
    def test_status_length_ignored_types_and_the_utility_unit(self):
        sim = lab_with('ap', reply_status={'16': 12, '11': 4}, reply_length={'11': 275}, ignore_types=[20])
        self.assertEqual(head(sim.ask('ap', ur.build_request(ur.TYPE_TEMPLATEVER)))[2], 12)
        version = sim.ask('ap', ur.build_request(ur.TYPE_VERSION))
        self.assertEqual((len(version), head(version)[2]), (275, 4))
        self.assertIsNone(sim.ask('ap', ur.build_request(ur.TYPE_FILESIGNATURES)))
        self.assertIsNone(sim.ask('pc', ur.build_request(ur.TYPE_TEMPLATEVER)))
        self.assertEqual(len(sim.ask('pc', ur.build_request(ur.TYPE_EVENT))), 64)

    def test_control_bytes_are_kept_without_a_reply(self):
        sim = FakeSim(LAB)
        for code in (0x48, 0x88, 0xB7):
            self.assertIsNone(sim.ask('rep', ur.build_request(ur.TYPE_CONTROL, code=code)))
        self.assertEqual([c['code'] for c in sim.unit('rep').controls], [0x48, 0x88, 0xB7])
        self.assertIsNone(sim.ask('rep', ur.build_request(ur.TYPE_CONTROL)[:20]))
        change = sim.ask('rep', ur.build_request(ur.TYPE_CHANGECHNL, channel=149))
        self.assertEqual((head(change)[5:], change[20]), ((1, 4), 149))
        self.assertEqual(sim.unit('rep').fields['channel'], 149)

    def test_describe_gives_the_fields_of_requests_and_replies(self):
        self.assertEqual(ur.describe(ur.build_request(ur.TYPE_PARAM, handle=4)),
                         {'class': 3, 'type': 6, 'type_name': 'param', 'status': 0, 'handle': 4, 'flag': 0,
                          'count': 3, 'payload': 12, 'ids': [138, 139, 145]})
        self.assertEqual(ur.describe(ur.build_request(ur.TYPE_CONTROL, code=0x18))['code'], 0x18)
        self.assertEqual(ur.describe(radiosim.DISCOVERY), {'class': 3, 'type': 1, 'type_name': 'info'})
        self.assertEqual(ur.describe(b'\x00\x01'), {})


# ---------------------------------------------------------------------------------------------
# A loopback exchange with the simulator itself: UDP requests, a reply over TCP, the record and
# the control socket. Only 127.0.0.x is used.

def free_port(kind):
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


@unittest.skipUnless(shutil.which('ip'), "the simulator reads the interfaces with 'ip'")
class LoopbackTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.port, self.reply_port = free_port(socket.SOCK_DGRAM), free_port(socket.SOCK_STREAM)
        config = {'units': [{'name': 'lo-ap', 'ip': '127.0.0.2', 'mac': '02:5a:00:00:00:21', 'events': 60,
                             'auth_password': 'pw'}]}
        args = argparse.Namespace(port=self.port, reply_port=self.reply_port, control=self.work + '/ctl.sock',
                                  record=self.work + '/rx.jsonl', record_sent=False)
        self.sim = radiosim.Simulator(radiosim.load_units(config), args)
        try:
            self.sim.setup()
        except (OSError, radiosim.ConfigError) as e:
            self.sim.close()
            shutil.rmtree(self.work)
            self.skipTest('no loopback simulator here: %s' % e)
        self.thread = threading.Thread(target=self.sim.run, daemon=True)
        self.thread.start()
        self.udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.udp.bind(('127.0.0.1', self.reply_port))
        self.udp.settimeout(3)
        self.tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.tcp.bind(('127.0.0.1', self.reply_port))
        self.tcp.listen(2)
        self.tcp.settimeout(3)

    def tearDown(self):
        self.sim.running = False
        self.thread.join(5)
        self.sim.close()
        self.udp.close()
        self.tcp.close()
        shutil.rmtree(self.work)

    def request(self, data):
        self.udp.sendto(data, ('127.0.0.2', self.port))
        return self.udp.recvfrom(65535)[0]

    def test_requests_replies_record_and_control(self):
        templatever = self.request(ur.build_request(ur.TYPE_TEMPLATEVER, handle=0x42))
        self.assertEqual((head(templatever)[3], ur.u32(templatever, 20)), (0x42, 5))
        self.udp.sendto(ur.build_request(ur.TYPE_CONFIGTEMPLATE), ('127.0.0.2', self.port))
        conn, _ = self.tcp.accept()
        data = b''
        with conn:
            conn.settimeout(3)
            while True:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                data += chunk
        self.assertEqual(len(data), head(data)[6] + 20)
        first = self.request(ur.build_request(ur.TYPE_EVENT, first_seq=0))
        self.assertEqual(head(first)[2], 9)
        challenge = self.request(ur.build_request(ur.TYPE_AUTH))[24:56]
        self.assertEqual(head(self.request(ur.sniff_request(1, 4, 'pw', challenge)))[2], 0)
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as ctl:
            ctl.connect(self.work + '/ctl.sock')
            f = ctl.makefile('rwb')
            for line, check in (('event-reset lo-ap 1', lambda r: r[0]['count'] == 0),
                                ('auth lo-ap', lambda r: r['confirmed'] and r['last']['verdict'] == 'confirmed'),
                                ('set lo-ap template_version 7', lambda r: r is None),
                                ('reply lo-ap 16', lambda r: ur.u32(bytes.fromhex(r), 20) == 7),
                                ('set lo-ap settings {"Colour": 1}', None)):
                f.write((line + '\n').encode())
                f.flush()
                reply = json.loads(f.readline())
                self.assertEqual(reply['ok'], check is not None, (line, reply))
                if check:
                    self.assertTrue(check(reply['result']), (line, reply))
        empty = self.request(ur.build_request(ur.TYPE_EVENT, first_seq=61))
        self.assertEqual((head(empty)[5], ur.u32(empty, 28)), (0, 0))
        deadline = time.monotonic() + 3
        while True:
            with open(self.work + '/rx.jsonl') as f:
                rec = [json.loads(line) for line in f]
            if len([r for r in rec if r['dir'] == 'out']) >= 6 or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        seen = [(r['dir'], r['proto'], r['type_name']) for r in rec]
        self.assertEqual(seen[:4], [('in', 'udp', 'templatever'), ('out', 'udp', 'templatever'),
                                    ('in', 'udp', 'configtemplate'), ('out', 'tcp', 'configtemplate')])
        self.assertEqual(rec[1]['version'], 5)
        sniff = [r for r in rec if r['dir'] == 'out' and r['type_name'] == 'sniff']
        self.assertEqual((sniff[0]['status'], sniff[0]['auth']), (0, 'confirmed'))


if __name__ == '__main__':
    unittest.main()

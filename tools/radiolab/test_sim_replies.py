#!/usr/bin/env python3
"""Checks of the simulated units' answers on port 800, per request type, read the way the program
reads them (offsets, counts, the template parse bound and the settings decode rule), so a reply the
program could not take fails here."""

import json
import os
import re
import struct
import sys
import time
import unittest

sys.dont_write_bytecode = True     # keeps the source tree clean when ctest runs this
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import radiosim  # noqa: E402
import unitreplies as ur  # noqa: E402
from readreplies import (decode_settings, head, parse_addr_records, parse_event_records,  # noqa: E402
                         parse_template)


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
# Per-unit requests, in a lab of five units.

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



if __name__ == '__main__':
    unittest.main()

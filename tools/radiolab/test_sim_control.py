#!/usr/bin/env python3
"""Checks of the simulator's flood tool and of the running simulator on loopback: UDP requests, a
reply over TCP, the record and the control socket."""

import argparse
import json
import os
import random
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
from readreplies import head  # noqa: E402
from recordfile import read_records  # noqa: E402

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

    def test_invalid_and_oversize_floods(self):
        bad = radiosim.Spoofer('10.213.1.2', mode=radiosim.INVALID_MODE)
        a, b = bad.message(), bad.message()
        self.assertEqual(len(a), radiosim.INFO_LENGTHS[8])     # the right length: read as a unit
        self.assertNotEqual(a[6:12], b[6:12])
        self.assertEqual(a[59], radiosim.INVALID_MODE)
        rng = random.Random(1)
        sizes = [len(radiosim.oversize_datagram(rng)) for _ in range(200)]
        self.assertGreater(min(sizes), radiosim.LARGEST_MESSAGE)
        self.assertLessEqual(max(sizes), 65507)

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
            rec = read_records(self.work + '/rx.jsonl')  # the simulator may be writing its last line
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

"""`radiosim.py flood`: junk datagrams, spoofed units or idle TCP connections towards the program."""

import argparse
import ipaddress
import json
import random
import resource
import selectors
import socket
import struct
import sys
import time

from sim_info import DEVICE_PORT, FEATURES_RADIO, FIELD_DEFAULTS, FIELD_KINDS, INFO_FIELDS, MAGIC, build_info
from sim_net import IP_FREEBIND, LOOPBACK_NET, in_lab_netns, local_interfaces

# Flood mode: a misbehaving host on the plant network, for tests of the program's limits. Every
# flood is bounded in count and time, stops by itself, and sends only to an address of a subnet
# this namespace is on (inside a lab namespace) or to loopback.

FLOOD_KINDS = ('junk', 'spoofed', 'invalid', 'oversize', 'idle-tcp')
FLOOD_MAX_SECONDS = 600
FLOOD_MAX_RATE = 100000          # datagrams (or connections) per second
FLOOD_MAX_COUNT = 10000000       # datagrams in one flood
FLOOD_MAX_CONNECTIONS = 20000
SPOOF_MAC_BASE = 0x02F100000000  # locally administered; far from the MACs the lab's units use
INVALID_MODE = 9                 # no radio role: a new unit in this mode fails validation
LARGEST_MESSAGE = 1504           # the longest datagram the program takes; every oversize one is longer
OVERSIZE_MAX = 2000


def flood_target_allowed(ip):
    """Loopback always; otherwise only inside a lab namespace and on one of its own subnets."""
    addr = ipaddress.IPv4Address(ip)
    if addr in LOOPBACK_NET:
        return True
    if not in_lab_netns():
        return False
    return any(addr in iface.network and addr != iface.network.broadcast_address
               for _, _, iface in local_interfaces())


def junk_datagram(rng):
    """Bytes that are no device message: random, never starting with the message magic."""
    data = bytearray(rng.randbytes(rng.randint(8, 300)))
    if struct.unpack_from('<I', data)[0] == MAGIC:
        data[0] ^= 0xFF
    return bytes(data)


def oversize_datagram(rng):
    """Bytes longer than any device message, the head of one: each is refused whole as a
    receive error."""
    data = bytearray(rng.randbytes(rng.randint(LARGEST_MESSAGE + 1, OVERSIZE_MAX)))
    struct.pack_into('<I', data, 0, MAGIC)
    return bytes(data)


class Spoofer:
    """Info messages of level 8, each from a MAC not seen before (a client, as the status log
    lists them); built once and patched per message, so ten thousand a second cost little. With
    `mode` INVALID_MODE every one of them fails the program's validation."""

    NAME_OFFSET = next(off for name, off, _, _, _ in INFO_FIELDS if name == 'name')
    NAME_SIZE = FIELD_KINDS['name'][1]

    def __init__(self, ip, first=0, mode=1):
        fields = dict(FIELD_DEFAULTS, mac='00:00:00:00:00:00', ip=ip, mask='255.255.255.0',
                      name='', mode=mode, hops=2, feature_mask=FEATURES_RADIO, boot_id=[0x5EEDF000, 1])
        self.template = build_info(8, fields)
        self.next = first

    def message(self):
        msg = bytearray(self.template)
        msg[6:12] = (SPOOF_MAC_BASE + self.next).to_bytes(6, 'big')
        name = ('spoof%d' % self.next).encode()[:self.NAME_SIZE - 1]
        msg[self.NAME_OFFSET:self.NAME_OFFSET + len(name)] = name
        self.next += 1
        return bytes(msg)


def open_request_sink(ip, port=DEVICE_PORT):
    """A socket on the address the spoofed units claim, never read: the program's requests to
    those units end here and are dropped once it is full, as a foreign host would ignore them.
    Without it they reach the simulator's wildcard socket, fill it, and crowd out the discovery
    broadcasts the lab's real units must hear (the units would count misses they never had)."""
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)    # beside the simulator's wildcard
    s.setsockopt(socket.IPPROTO_IP, IP_FREEBIND, 1)
    s.bind((ip, port))
    return s


def flood_datagrams(args, dest, make):
    """Sends make() to dest at args.rate a second until args.seconds or args.count is reached."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        if args.source:
            s.setsockopt(socket.IPPROTO_IP, IP_FREEBIND, 1)
            s.bind((args.source, 0))
        s.setblocking(False)
        start = time.monotonic()
        end = start + args.seconds
        sent = errors = 0
        while sent + errors < args.count:
            now = time.monotonic()
            if now >= end:
                break
            due = min(args.count, int((now - start) * args.rate) + 1)
            while sent + errors < due:
                try:
                    s.sendto(make(), dest)
                    sent += 1
                except (BlockingIOError, InterruptedError, OSError):
                    errors += 1
            time.sleep(0.002)
        return {'sent': sent, 'errors': errors, 'seconds': round(time.monotonic() - start, 3)}


def flood_idle_tcp(args, dest):
    """Opens args.count connections at args.rate a second, sends nothing on them, and holds them
    until args.seconds have passed; then closes them all."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    want = args.count + 64
    if soft < want:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, want), hard))
    sel = selectors.DefaultSelector()
    conns = []
    start = time.monotonic()
    end = start + args.seconds
    opened = connected = failed = closed_by_peer = 0
    try:
        while time.monotonic() < end:
            due = min(args.count, int((time.monotonic() - start) * args.rate) + 1)
            while opened < due:
                opened += 1
                c = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                if args.source:
                    c.setsockopt(socket.IPPROTO_IP, IP_FREEBIND, 1)
                    c.bind((args.source, 0))
                c.setblocking(False)
                rc = c.connect_ex(dest)
                if rc not in (0, 115):      # 115: in progress
                    failed += 1
                    c.close()
                    continue
                conns.append(c)
                sel.register(c, selectors.EVENT_WRITE | selectors.EVENT_READ, 'connecting')
            for key, events in sel.select(0.005):
                c = key.fileobj
                if key.data == 'connecting':
                    err = c.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR)
                    if err:
                        failed += 1
                        sel.unregister(c)
                        continue
                    connected += 1
                    sel.modify(c, selectors.EVENT_READ, 'open')
                else:
                    try:
                        data = c.recv(4096)
                    except OSError:
                        data = b''
                    if not data:
                        closed_by_peer += 1
                        sel.unregister(c)
            if opened >= args.count and not sel.get_map():
                time.sleep(min(0.05, max(0.0, end - time.monotonic())))
    finally:
        for c in conns:
            c.close()
        sel.close()
    return {'opened': opened, 'connected': connected, 'failed': failed,
            'closed_by_peer': closed_by_peer, 'seconds': round(time.monotonic() - start, 3)}


def flood_main(argv):
    parser = argparse.ArgumentParser(prog='radiosim.py flood',
                                     description='A bounded flood towards the program, inside the lab only.')
    parser.add_argument('kind', choices=FLOOD_KINDS)
    parser.add_argument('--to', required=True, help='ip[:port] of the program (port 800)')
    parser.add_argument('--rate', type=float, default=10000.0, help='datagrams or connections a second')
    parser.add_argument('--seconds', type=float, default=60.0, help='how long the flood lasts')
    parser.add_argument('--count', type=int, default=None,
                        help='at most this many datagrams (default rate x seconds) or connections (2000)')
    parser.add_argument('--source', help='address to send from (default: the kernel picks)')
    parser.add_argument('--seed', type=int, default=16, help='seed of the junk bytes')
    parser.add_argument('--first', type=int, default=0, help='index of the first spoofed MAC')
    args = parser.parse_args(argv)
    host, _, port = args.to.partition(':')
    dest = (str(ipaddress.IPv4Address(host)), int(port) if port else DEVICE_PORT)
    if not flood_target_allowed(dest[0]):
        sys.stderr.write('radiosim flood: %s is not on a lab subnet here (run it with lab.sh exec)\n' % dest[0])
        return 2
    if not (0 < args.seconds <= FLOOD_MAX_SECONDS and 0 < args.rate <= FLOOD_MAX_RATE):
        sys.stderr.write('radiosim flood: seconds must be 0..%d and rate 0..%d\n' % (FLOOD_MAX_SECONDS, FLOOD_MAX_RATE))
        return 2
    if args.kind == 'idle-tcp':
        args.count = min(args.count or 2000, FLOOD_MAX_CONNECTIONS)
        result = flood_idle_tcp(args, dest)
    else:
        args.count = min(args.count or int(args.rate * args.seconds), FLOOD_MAX_COUNT)
        if args.kind == 'junk':
            rng = random.Random(args.seed)
            result = flood_datagrams(args, dest, lambda: junk_datagram(rng))
        elif args.kind == 'oversize':
            rng = random.Random(args.seed)
            result = flood_datagrams(args, dest, lambda: oversize_datagram(rng))
        else:
            source = args.source
            if not source:
                with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
                    probe.connect(dest)      # no packet: only the route's source address is looked up
                    source = probe.getsockname()[0]
            spoofer = Spoofer(source, args.first, INVALID_MODE if args.kind == 'invalid' else 1)
            with open_request_sink(source):
                result = flood_datagrams(args, dest, spoofer.message)
    result['kind'] = args.kind
    print(json.dumps(result), flush=True)
    return 0

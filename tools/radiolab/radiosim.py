#!/usr/bin/env python3
"""Simulated radio units for the radio lab.

One process plays any number of units described by a JSON config. Each unit owns a UDP socket and
a TCP listener (one-shot messages) on port 800 of its own address; one wildcard socket takes the
broadcasts. Every message received is recorded as a JSON line, requests are answered by the
handlers in HANDLERS, and a control socket changes the units while they run.

    radiosim.py --config units.json [--record rx.jsonl] [--control ctl.sock] [--ready-file F]
    radiosim.py ctl ctl.sock <command> [args...]

Run it inside the lab's units namespace (lab.sh exec <lab> units -- ...). In the caller's own
network namespace it only serves loopback addresses and sends only to loopback.

This file is the simulator's sockets, timers and main loop, and the command line. Beside it:
sim_info.py (the info message and the config's value parsers), sim_units.py (a unit's state and
the lab), sim_replies.py (the answers on port 800; their bytes in unitreplies.py), sim_control.py
(the control socket and `ctl`), sim_flood.py (`flood`), sim_net.py (namespace and interfaces), and
the per-tool parts sim_ping, sim_setip, sim_console (telnet), sim_commission (FTP/TFTP uploads),
sim_prodtest and ftpresponder (`ftp`).
"""

import argparse
import heapq
import ipaddress
import json
import os
import random
import resource
import selectors
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True     # the helper modules below are imported from the source tree
import unitreplies as ur  # noqa: E402
import sim_commission  # noqa: E402
import sim_setip  # noqa: E402
import sim_console  # noqa: E402
# The simulator's parts; the names the lab's tests use are reached through this module too.
from sim_info import (CLASS_REPLY, CLASS_REQUEST, DEVICE_PORT, DISCOVERY, HEADER_LEN,  # noqa: E402,F401
                      INFO_LENGTHS, LEVEL_BLOCKS, MAGIC, UPTIME_OFFSET, EXT4, ConfigError, build_info)
from sim_units import Lab, Unit, load_units, resolve_mac  # noqa: E402,F401
from sim_replies import (HANDLERS, addr_rows, answer, build_event_request,  # noqa: E402,F401
                         build_ping_request, handle_discovery, handle_event, handle_ping)
from sim_control import ControlChannel, ctl_main  # noqa: E402
from sim_flood import (Spoofer, flood_datagrams, flood_main, flood_target_allowed,  # noqa: E402,F401
                       junk_datagram, open_request_sink, oversize_datagram, INVALID_MODE, LARGEST_MESSAGE)
from sim_net import (IP_FREEBIND, IP_PKTINFO, LOOPBACK_NET, SO_BINDTODEVICE,  # noqa: E402
                     in_lab_netns, local_interfaces)

MAX_UDP_REPLY = 1472        # the largest reply that fits one Ethernet frame; longer ones go over TCP
TCP_CONNECT_TIMEOUT = 3.0   # seconds; the lab is one hop, so a peer that does not accept is not there
RECV_BUFFER = 65535
TCP_MESSAGE_MAX = 65536     # a one-shot TCP message longer than this is not a device message; dropped


# ---------------------------------------------------------------------------------------------
# The simulator

class TcpStream:
    """One connection a peer opened to a unit: it sends one message and closes."""

    def __init__(self, unit, peer):
        self.unit = unit
        self.peer = peer
        self.data = bytearray()
        self.dropped = False


class Simulator(ControlChannel):
    def __init__(self, units, args):
        self.units = units
        self.args = args
        self.port = args.port
        self.reply_port = args.reply_port or args.port
        self.by_ip = {u.ip: u for u in units}
        self.lab = Lab(units)
        self.by_name = self.lab.by_name
        self.sel = selectors.DefaultSelector()
        self.timers = []
        self.timer_seq = 0
        self.running = True
        self.record = open(args.record, 'a', buffering=1) if args.record else None
        self.record_lock = threading.Lock()
        self.loopback_only = not in_lab_netns()
        self.wild = None
        self.ctl = None
        self.ifaces = []
        # Replies to a broadcast are spread evenly over this time (0: one burst), as units that
        # answer after a random back-off would.
        self.spread = max(0.0, float(getattr(args, 'spread_ms', 0) or 0)) / 1000.0
        # Counters for benchmarks ('ctl stats'): cheap enough to keep always.
        self.stats = {'broadcasts': 0, 'first_broadcast': None, 'last_broadcast': None,
                      'requests': {}, 'sent': 0, 'send_errors': 0}

    # -- output -------------------------------------------------------------------------------
    def log(self, text):
        sys.stderr.write('radiosim: %s\n' % text)
        sys.stderr.flush()

    def write_record(self, entry):
        if not self.record:
            return
        with self.record_lock:
            self.record.write(json.dumps(entry) + '\n')

    def record_datagram(self, direction, proto, src, dst, unit, data, dev=None):
        if not self.record:
            return      # decoding every message costs more than sending it: only for a record
        entry = {'time': round(time.time(), 6), 'dir': direction, 'proto': proto,
                 'from': '%s:%d' % src, 'to': '%s:%d' % dst,
                 'unit': unit.name if unit else None, 'dev': dev, 'len': len(data)}
        entry.update(ur.describe(data))
        if unit is not None and entry.get('type') == ur.TYPE_SNIFF and entry.get('class') == CLASS_REPLY \
                and unit.auth['last']:
            entry['auth'] = unit.auth['last']['verdict']
        entry['hex'] = data.hex()
        self.write_record(entry)

    # -- set-up -------------------------------------------------------------------------------
    def setup(self):
        if self.loopback_only:
            for unit in self.units:
                if ipaddress.IPv4Address(unit.ip) not in LOOPBACK_NET:
                    raise ConfigError('outside a lab namespace only loopback units are served '
                                      '(unit %s has %s); run it with lab.sh exec' % (unit.name, unit.ip))
        self.ifaces = local_interfaces()
        self.place_addresses()
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        want = 2 * len(self.units) + 64      # a datagram socket and a listener per unit
        if soft < want:
            resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(want, soft)), hard))
        for unit in self.units:
            if sim_setip.unplaced(unit):
                continue    # served by the wildcard socket
            unit.sock = self.open_udp(unit.ip)
            self.sel.register(unit.sock, selectors.EVENT_READ, (self.on_udp, unit))
            unit.listener = self.open_tcp(unit.ip)
            self.sel.register(unit.listener, selectors.EVENT_READ, (self.on_tcp_accept, unit))
        self.wild = self.open_udp('0.0.0.0')
        self.sel.register(self.wild, selectors.EVENT_READ, (self.on_udp, None))
        sim_setip.attach_unplaced(self)
        self.consoles = sim_console.ConsoleService(self)
        self.consoles.setup()
        for unit in self.units:
            self.info_message(unit)      # built now, so the first broadcast is answered in a burst too
        sim_commission.start(self)
        if self.args.control:
            try:
                os.unlink(self.args.control)
            except FileNotFoundError:
                pass
            self.ctl = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.ctl.bind(self.args.control)
            self.ctl.listen(8)
            self.ctl.setblocking(False)
            self.sel.register(self.ctl, selectors.EVENT_READ, (self.on_ctl_accept, None))

    def place_addresses(self):
        """Puts each unit's address on the interface of its subnet (or its 'dev')."""
        present = {str(i.ip) for _, _, i in self.ifaces}
        batch = []
        for unit in self.units:
            if sim_setip.unplaced(unit):
                sim_setip.place_unplaced(self, unit)
                continue
            ip = ipaddress.IPv4Address(unit.ip)
            match = None
            for ifname, ifindex, iface in self.ifaces:
                if (unit.dev and ifname == unit.dev) or (not unit.dev and ip in iface.network):
                    match = (ifname, ifindex, iface)
                    break
            if match is None:
                raise ConfigError('unit %s: no interface here for %s%s' % (
                    unit.name, unit.ip, ' on ' + unit.dev if unit.dev else ''))
            unit.dev, unit.ifindex, iface = match
            if not unit.mask_given:
                unit.fields['mask'] = str(iface.netmask)
            if ip in LOOPBACK_NET or unit.ip in present:
                continue
            batch.append('addr add %s/%d dev %s\n' % (unit.ip, iface.network.prefixlen, unit.dev))
            unit.added_addr = (unit.ip, iface.network.prefixlen, unit.dev)
        if batch:
            subprocess.run(['ip', '-batch', '-'], input=''.join(batch), text=True, check=True)

    def remove_addresses(self):
        batch = ['addr del %s/%d dev %s\n' % u.added_addr for u in self.units if u.added_addr]
        if batch:
            subprocess.run(['ip', '-force', '-batch', '-'], input=''.join(batch), text=True,
                           capture_output=True)

    def open_udp(self, ip):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
        s.setsockopt(socket.IPPROTO_IP, IP_FREEBIND, 1)
        s.setsockopt(socket.IPPROTO_IP, IP_PKTINFO, 1)
        if self.loopback_only:
            # Outside the lab the wildcard socket must not hear the real network.
            s.setsockopt(socket.SOL_SOCKET, SO_BINDTODEVICE, b'lo')
        s.bind((ip, self.port))
        s.setblocking(False)
        return s

    def open_tcp(self, ip):
        """A unit's listening socket: messages too long for one datagram arrive over TCP."""
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.setsockopt(socket.IPPROTO_IP, IP_FREEBIND, 1)
        if self.loopback_only:
            s.setsockopt(socket.SOL_SOCKET, SO_BINDTODEVICE, b'lo')
        s.bind((ip, self.port))
        s.listen(16)
        s.setblocking(False)
        return s

    # -- sending ------------------------------------------------------------------------------
    def destination_allowed(self, ip):
        if self.loopback_only:
            return ipaddress.IPv4Address(ip) in LOOPBACK_NET
        return True     # inside the lab there is no route out

    def send(self, unit, data, dest):
        if not self.destination_allowed(dest[0]):
            self.log('refused to send to %s outside the lab' % dest[0])
            return
        if len(data) > MAX_UDP_REPLY:
            threading.Thread(target=self.send_tcp, args=(unit, data, dest), daemon=True).start()
            return
        try:
            unit.sock.sendto(data, dest)
        except OSError as e:
            self.stats['send_errors'] += 1
            self.log('%s: send to %s:%d failed: %s' % (unit.name, dest[0], dest[1], e))
            return
        self.stats['sent'] += 1
        self.record_datagram('out', 'udp', (unit.ip, self.port), dest, unit, data)

    def send_tcp(self, unit, data, dest):
        """A reply too long for one datagram goes over a one-shot TCP connection."""
        try:
            with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
                s.setsockopt(socket.IPPROTO_IP, IP_FREEBIND, 1)
                s.bind((unit.ip, 0))
                s.settimeout(TCP_CONNECT_TIMEOUT)
                s.connect(dest)
                s.sendall(data)
                # Recorded before the close that ends the message, so the record keeps the order
                # in which the peer can act on it.
                self.record_datagram('out', 'tcp', s.getsockname(), dest, unit, data)
        except OSError as e:
            self.log('%s: TCP send to %s:%d failed: %s' % (unit.name, dest[0], dest[1], e))

    def info_message(self, unit):
        """The unit's info message now. Between changes only the uptime moves, so the message of a
        unit is built once and then has its uptime written in: thousands of units answer one
        broadcast in a burst."""
        uptime = unit.uptime_now()
        cached = unit.info_cache
        if cached is not None and cached[0] == uptime:
            return cached[1]
        if cached is not None and EXT4 in LEVEL_BLOCKS[unit.level] and not unit.raw and unit.length is None:
            msg = bytearray(cached[1])
            struct.pack_into('<I', msg, UPTIME_OFFSET, uptime)
            msg = bytes(msg)
        else:
            msg = build_info(unit.level, unit.current_fields(self.resolve_mac), unit.raw, unit.length)
        unit.info_cache = (uptime, msg)
        return msg

    def resolve_mac(self, value):
        return resolve_mac(self.by_name, value)

    # -- receiving ----------------------------------------------------------------------------
    def on_udp(self, sock, unit):
        try:
            data, ancdata, _, source = sock.recvmsg(RECV_BUFFER, socket.CMSG_SPACE(12))
        except (BlockingIOError, InterruptedError):
            return
        except OSError as e:
            self.log('receive failed: %s' % e)
            return
        if source[0] in self.by_ip:
            return      # a unit hearing its own or another unit's broadcast
        ifindex, dst_ip = None, unit.ip if unit else '0.0.0.0'
        for level, ctype, cdata in ancdata:
            if level == socket.IPPROTO_IP and ctype == IP_PKTINFO and len(cdata) >= 12:
                ifindex, _, dst = struct.unpack_from('<i4s4s', cdata)
                dst_ip = socket.inet_ntoa(dst)
        dev = next((name for name, idx, _ in self.ifaces if idx == ifindex), None)
        self.record_datagram('in', 'udp', source, (dst_ip, self.port), unit, data, dev)
        if unit is not None:
            targets = [unit]
        elif self.is_broadcast(dst_ip):
            targets = [u for u in self.units if u.ifindex == ifindex]
            now = round(time.time(), 6)
            self.stats['broadcasts'] += 1
            self.stats['first_broadcast'] = self.stats['first_broadcast'] or now
            self.stats['last_broadcast'] = now
        else:
            return
        step = self.spread / len(targets) if unit is None and targets else 0.0
        for i, target in enumerate(targets):
            try:
                self.dispatch(target, data, source, i * step)
            except Exception as e:     # a bad datagram must never stop the simulator
                self.log('%s: request from %s not handled (%s: %s): %s' % (
                    target.name, source[0], type(e).__name__, e, data.hex()))

    def on_tcp_accept(self, sock, unit):
        try:
            conn, peer = sock.accept()
        except OSError:
            return
        conn.setblocking(False)
        self.sel.register(conn, selectors.EVENT_READ, (self.on_tcp_data, TcpStream(unit, peer)))

    def on_tcp_data(self, conn, stream):
        """Collects the stream until the peer closes; then it is one message, recorded and served."""
        try:
            chunk = conn.recv(RECV_BUFFER)
        except (BlockingIOError, InterruptedError):
            return
        except OSError:
            chunk = b''
        if chunk:
            if not stream.dropped and len(stream.data) + len(chunk) > TCP_MESSAGE_MAX:
                self.log('%s: TCP message from %s longer than %d bytes dropped' % (
                    stream.unit.name, stream.peer[0], TCP_MESSAGE_MAX))
                stream.dropped = True
                stream.data = bytearray()
            if not stream.dropped:
                stream.data += chunk
            return
        self.sel.unregister(conn)
        conn.close()
        if stream.dropped or not stream.data:
            return
        data = bytes(stream.data)
        unit = stream.unit
        self.record_datagram('in', 'tcp', stream.peer, (unit.ip, self.port), unit, data, unit.dev)
        try:
            self.dispatch(unit, data, stream.peer)
        except Exception as e:     # a bad message must never stop the simulator
            self.log('%s: TCP request from %s not handled (%s: %s)' % (
                unit.name, stream.peer[0], type(e).__name__, e))

    def is_broadcast(self, ip):
        if ip == '255.255.255.255':
            return True
        return any(str(iface.network.broadcast_address) == ip for _, _, iface in self.ifaces)

    def dispatch(self, unit, data, source, spread=0.0):
        if len(data) < 6 or struct.unpack_from('<I', data)[0] != MAGIC:
            self.log('%s: not a device message from %s: %s' % (unit.name, source[0], data[:32].hex()))
            return
        if (data[4], data[5]) not in HANDLERS:
            return      # replies to requests sent from here, and what the units do not serve
        requests = self.stats['requests']
        requests[data[5]] = requests.get(data[5], 0) + 1
        if not unit.answering or time.monotonic() < unit.mute_until:
            return
        reply = answer(self, unit, data, source, unit.unit_time())
        if reply is None:
            return
        dest = (source[0], self.reply_port)
        delay_ms = unit.reply_delay_ms + random.uniform(0, unit.reply_jitter_ms) + spread * 1000.0
        if delay_ms > 0:
            self.after(delay_ms / 1000.0, lambda: self.send(unit, reply, dest))
        else:
            self.send(unit, reply, dest)

    # -- timers -------------------------------------------------------------------------------
    def after(self, seconds, action):
        self.timer_seq += 1
        heapq.heappush(self.timers, (time.monotonic() + seconds, self.timer_seq, action))

    def run_timers(self):
        now = time.monotonic()
        while self.timers and self.timers[0][0] <= now:
            _, _, action = heapq.heappop(self.timers)
            try:
                action()
            except Exception as e:
                self.log('timer action failed: %s' % e)

    # -- main loop ----------------------------------------------------------------------------
    def run(self):
        while self.running:
            timeout = None
            if self.timers:
                timeout = max(0.0, self.timers[0][0] - time.monotonic())
            for key, _ in self.sel.select(timeout if timeout is not None else 1.0):
                callback, context = key.data
                try:
                    callback(key.fileobj, context)
                except Exception as e:     # one bad input must not end the simulation
                    self.log('%s failed: %s: %s' % (callback.__name__, type(e).__name__, e))
            self.run_timers()

    def close(self):
        for key in list(self.sel.get_map().values()):
            key.fileobj.close()
        self.sel.close()
        if self.args.control:
            try:
                os.unlink(self.args.control)
            except OSError:
                pass
        self.remove_addresses()
        if self.record:
            self.record.close()


# ---------------------------------------------------------------------------------------------
# Command line

def main(argv):
    if argv and argv[0] == 'ctl':
        return ctl_main(argv[1:])
    if argv and argv[0] == 'flood':
        return flood_main(argv[1:])
    if argv and argv[0] == 'ftp':
        import ftpresponder
        return ftpresponder.ftp_main(argv[1:], in_lab_netns)
    parser = argparse.ArgumentParser(description='Simulated radio units for the radio lab.')
    parser.add_argument('--config', required=True, help='JSON file with the units')
    parser.add_argument('--record', help='append every received datagram to this file (JSON lines)')
    parser.add_argument('--record-sent', action='store_true',
                        help='accepted for older scripts: what the units send is always recorded')
    parser.add_argument('--control', help='UNIX socket for control commands')
    parser.add_argument('--ready-file', help='created once every socket is open')
    parser.add_argument('--port', type=int, default=DEVICE_PORT, help='port the units listen on')
    parser.add_argument('--reply-port', type=int, default=0,
                        help='port replies go to (default: the listen port)')
    parser.add_argument('--spread-ms', type=float, default=0.0,
                        help='spread the replies to one broadcast evenly over this time (default: one burst)')
    args = parser.parse_args(argv)
    try:
        with open(args.config) as f:
            config = json.load(f)
        units = load_units(config)
    except (OSError, ValueError, ConfigError, KeyError) as e:
        sys.stderr.write('radiosim: bad config %s: %s\n' % (args.config, e))
        return 2
    sim = Simulator(units, args)
    stop = lambda *_: setattr(sim, 'running', False)
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    try:
        sim.setup()
        if args.ready_file:
            with open(args.ready_file, 'w') as f:
                f.write('%d\n' % os.getpid())
        print('radiosim: %d units ready' % len(units), flush=True)
        sim.run()
    except (ConfigError, OSError, subprocess.CalledProcessError) as e:
        sys.stderr.write('radiosim: %s\n' % e)
        return 1
    finally:
        sim.close()
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))

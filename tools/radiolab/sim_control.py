"""The lab's control socket: the commands a test sends to the running simulator (status, stop and
start, restart, set, send, discover, ping, event, the event log's commands, reply, quit, ...), as
the Simulator's ControlChannel part, and `radiosim.py ctl`, which sends one command and prints the
answer. The commands are listed in README.md."""

import ipaddress
import json
import selectors
import socket
import sys
import time

import unitreplies as ur
import sim_ping
import sim_prodtest
from unitreplies import ReplyError
from sim_info import (DISCOVERY, FIELD_KINDS, INFO_LENGTHS, TYPE_INFO, TYPE_PING, ConfigError, build_info,
                      encode_field, parse_int, parse_mac)
from sim_replies import DEFAULT_EVENT_TYPES, answer, build_event_request, build_ping_request, check_replies
from sim_units import EVENT_KEYS, REPLY_KEYS

CTL_LINE_MAX = 65536        # a control command longer than this is refused rather than buffered


class ControlChannel:
    """The control commands of a Simulator (a part of it: it reads and changes the simulator's units)."""

    def on_ctl_accept(self, sock, _):
        try:
            conn, _ = sock.accept()
        except OSError:
            return
        conn.setblocking(False)
        self.sel.register(conn, selectors.EVENT_READ, (self.on_ctl_data, bytearray()))

    def on_ctl_data(self, conn, buf):
        try:
            chunk = conn.recv(4096)
        except (BlockingIOError, InterruptedError):
            return
        except OSError:
            chunk = b''
        if not chunk:
            self.sel.unregister(conn)
            conn.close()
            return
        buf += chunk
        while b'\n' in buf:
            line, _, rest = bytes(buf).partition(b'\n')
            buf[:] = rest
            reply = self.control(line.decode('utf-8', 'replace'))
            try:
                conn.setblocking(True)
                conn.sendall((json.dumps(reply) + '\n').encode())
                conn.setblocking(False)
            except OSError:
                break
        if len(buf) > CTL_LINE_MAX:
            self.sel.unregister(conn)
            conn.close()

    def find_unit(self, key):
        if key in self.by_name:
            return self.by_name[key]
        if key in self.by_ip:
            return self.by_ip[key]
        try:
            mac = parse_mac(key)
        except ConfigError:
            mac = None
        for unit in self.units:
            if mac is not None and unit.mac == mac:
                return unit
        raise ConfigError('no unit %r' % key)

    def select_units(self, key):
        return list(self.units) if key in ('*', 'all') else [self.find_unit(key)]

    def control(self, line):
        words = line.split()
        if not words:
            return {'ok': False, 'error': 'empty command'}
        try:
            result = self.command(words[0], words[1:])
            return {'ok': True, 'result': result}
        except IndexError:
            return {'ok': False, 'error': 'missing argument for %r' % words[0]}
        except Exception as e:
            return {'ok': False, 'error': '%s: %s' % (type(e).__name__, e)}

    def command(self, cmd, args):
        if cmd == 'stats':
            result = dict(self.stats)
            result['requests'] = {ur.TYPE_NAMES.get(t, str(t)): n for t, n in sorted(self.stats['requests'].items())}
            result['units'] = len(self.units)
            return result
        if cmd == 'status':
            units = self.select_units(args[0]) if args else self.units
            return [u.describe(self.resolve_mac) for u in units]
        if cmd == 'info':
            return self.info_message(self.find_unit(args[0])).hex()
        if cmd == 'console':
            return self.consoles.command(args)
        if cmd in ('stop', 'start'):
            for unit in self.select_units(args[0]):
                unit.answering = cmd == 'start'
                unit.mute_until = 0.0
            return None
        if cmd == 'restart':
            down = float(args[1]) if len(args) > 1 else 0.0
            for unit in self.select_units(args[0]):
                unit.restart()
                unit.mute_until = time.monotonic() + down
            return None
        if cmd == 'set':
            unit_key, field = args[0], args[1]
            text = ' '.join(args[2:])
            try:
                value = json.loads(text)
            except ValueError:
                value = text
            for unit in self.select_units(unit_key):
                self.set_field(unit, field, value)
            return None
        if cmd == 'send':
            unit = self.find_unit(args[0])
            dest = self.parse_dest(args[1])
            self.send(unit, bytes.fromhex(''.join(args[2:])), dest)
            return None
        if cmd == 'discover':
            unit = self.find_unit(args[0])
            self.send(unit, DISCOVERY, self.parse_dest(args[1]))
            return DISCOVERY.hex()
        if cmd == 'ping':
            unit = self.find_unit(args[0])
            seq = parse_int(args[2], 32) if len(args) > 2 else 0
            n = parse_int(args[3], 16) if len(args) > 3 else 0
            msg = build_ping_request(unit.mac, parse_int(args[4], 32) if len(args) > 4 else 0, seq, n)
            self.send(unit, msg, self.parse_dest(args[1]))
            return msg.hex()
        if cmd == 'event':
            unit = self.find_unit(args[0])
            first = parse_int(args[2], 32) if len(args) > 2 else 0
            limit = parse_int(args[3], 32) if len(args) > 3 else 30720
            marker = parse_int(args[4], 32) if len(args) > 4 else 0xFFFEFFFF
            secs, usecs = unit.unit_time()
            ticks = secs * 10000000 + usecs * 10
            msg = build_event_request(first, limit, 0, ticks, marker)
            self.send(unit, msg, self.parse_dest(args[1]))
            return msg.hex()
        if cmd == 'event-add':
            count = parse_int(args[1], 20) if len(args) > 1 else 1
            for unit in self.select_units(args[0]):
                spec = args[2] if len(args) > 2 else None
                for i in range(count):
                    types = unit.data.get('event_types', DEFAULT_EVENT_TYPES)
                    unit.add_event(spec if spec is not None else types[len(unit.events.records) % len(types)])
            return [u.events.describe() for u in self.select_units(args[0])]
        if cmd == 'event-wrap':
            before = parse_int(args[1], 32) if len(args) > 1 else 2
            count = parse_int(args[2], 20) if len(args) > 2 else 4
            for unit in self.select_units(args[0]):
                unit.events.next_seq = (ur.SEQ_MOD - before) % ur.SEQ_MOD
                for i in range(count):
                    unit.add_event(12)
            return [u.events.describe() for u in self.select_units(args[0])]
        if cmd == 'event-reset':
            next_seq = parse_int(args[1], 32) if len(args) > 1 else 1
            for unit in self.select_units(args[0]):
                unit.events.reset(next_seq)
            return [u.events.describe() for u in self.select_units(args[0])]
        if cmd == 'pings':
            return sim_ping.describe(self.find_unit(args[0]))
        if cmd == 'events':
            return self.find_unit(args[0]).events.describe()
        if cmd == 'controls':
            return self.find_unit(args[0]).controls
        if cmd == 'auth':
            return self.find_unit(args[0]).describe(self.resolve_mac)['auth']
        if cmd == 'sniffer':
            return self.find_unit(args[0]).describe(self.resolve_mac)['sniffer']
        if cmd == 'reply':
            unit = self.find_unit(args[0])
            rtype = parse_int(args[1], 8)
            if rtype in (ur.TYPE_AUTH, ur.TYPE_SNIFF):
                raise ConfigError('authentication replies are made by a real exchange only')
            if len(args) > 2:
                request = bytes.fromhex(''.join(args[2:]))
            elif rtype == TYPE_INFO:
                request = DISCOVERY
            elif rtype == TYPE_PING:
                request = build_ping_request(bytes(6))
            else:
                request = ur.build_request(rtype)
            reply = answer(self, unit, request, ('0.0.0.0', 0), unit.unit_time())
            return reply.hex() if reply is not None else None
        if cmd == 'quit':
            self.running = False
            return None
        if cmd == 'swap-readings':
            return sim_prodtest.swap_readings(self.lab, self.find_unit(args[0]), self.find_unit(args[1]))
        raise ConfigError('unknown command %r' % cmd)

    def parse_dest(self, text):
        host, _, port = text.partition(':')
        return str(ipaddress.IPv4Address(host)), int(port) if port else self.reply_port

    def set_field(self, unit, field, value):
        if field == 'level':
            level = parse_int(value, 8)
            if level not in INFO_LENGTHS:
                raise ConfigError('level %r is not 1..8' % (value,))
            unit.level = level
        elif field == 'answering':
            unit.answering = bool(value)
        elif field in ('reply_delay_ms', 'reply_jitter_ms'):
            setattr(unit, field, float(value))
        elif field == 'raw':
            unit.raw = dict(value or {})
        elif field == 'length':
            unit.length = None if value is None else parse_int(value, 16)
        elif field == 'uptime':
            unit.started = time.monotonic()
            unit.uptime_base = parse_int(value, 32)
        elif field in ('ip', 'name'):
            raise ConfigError('%s cannot change while running' % field)
        elif field in sim_ping.PING_KEYS:
            try:
                unit.data[field] = sim_ping.check(field, value)
            except ValueError as e:
                raise ConfigError('%s: %s' % (field, e)) from None
        elif field in REPLY_KEYS + EVENT_KEYS:
            old = dict(unit.data)
            unit.data[field] = value
            try:
                if field in EVENT_KEYS and field != 'event_reply_bytes':
                    unit.reset_events()
                check_replies(self.lab, unit)
            except (ReplyError, ConfigError, ValueError, TypeError, KeyError) as e:
                unit.data = old
                if field in EVENT_KEYS:
                    unit.reset_events()
                raise ConfigError('%s: %s' % (field, e)) from None
        elif field in FIELD_KINDS:
            kind, size = FIELD_KINDS[field]
            encode_field(kind, size, self.resolve_mac(value) if kind == 'mac' else value)
            unit.fields[field] = value
        else:
            raise ConfigError('unknown field %r' % field)
        self.lab.changed()
        for other in self.units:     # a field may name another unit (parent): every message anew
            other.info_cache = None
        # Refuses a change that would leave the unit without a valid message.
        build_info(unit.level, unit.current_fields(self.resolve_mac), unit.raw, unit.length)


def ctl_main(argv):
    if len(argv) < 2:
        sys.stderr.write('usage: radiosim.py ctl <socket> <command> [args...]\n')
        return 2
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.connect(argv[0])
        s.sendall((' '.join(argv[1:]) + '\n').encode())
        data = b''
        while not data.endswith(b'\n'):
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    reply = json.loads(data or b'{"ok": false, "error": "no answer"}')
    if not reply.get('ok'):
        sys.stderr.write('radiosim ctl: %s\n' % reply.get('error'))
        return 1
    if reply.get('result') is not None:
        print(json.dumps(reply['result'], indent=1))
    return 0

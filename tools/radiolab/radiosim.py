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

sys.dont_write_bytecode = True     # the helper module below is imported from the source tree
import unitreplies as ur  # noqa: E402
import sim_ping  # noqa: E402
import sim_commission  # noqa: E402
import sim_setip  # noqa: E402
import sim_console  # noqa: E402
import sim_prodtest  # noqa: E402
from unitreplies import ReplyError  # noqa: E402

MAGIC = 0x12345678
DEVICE_PORT = 800
CLASS_REPLY, CLASS_CONFIG, CLASS_REQUEST = 1, 2, 3
TYPE_INFO, TYPE_EVENT, TYPE_PING = 1, 7, 8
HEADER_LEN = 20
DISCOVERY = struct.pack('<IBB', MAGIC, CLASS_REQUEST, TYPE_INFO) + bytes([3, 0, 0, 0])
INFO_LENGTHS = {1: 59, 2: 95, 3: 121, 4: 122, 5: 130, 6: 140, 7: 210, 8: 244}
PING_MIN_LEN = 34           # header, handle, sequence and the MAC that the answer overwrites
EVENT_REQUEST_LEN = 64      # fixed head of an event request and of its answer
MAX_UDP_REPLY = 1472        # the largest reply that fits one Ethernet frame; longer ones go over TCP
TCP_CONNECT_TIMEOUT = 3.0   # seconds; the lab is one hop, so a peer that does not accept is not there
RECV_BUFFER = 65535
TCP_MESSAGE_MAX = 65536     # a one-shot TCP message longer than this is not a device message; dropped
CTL_LINE_MAX = 65536        # a control command longer than this is refused rather than buffered

# Linux socket options the Python module may not name.
IP_PKTINFO = getattr(socket, 'IP_PKTINFO', 8)
IP_FREEBIND = getattr(socket, 'IP_FREEBIND', 15)
SO_BINDTODEVICE = getattr(socket, 'SO_BINDTODEVICE', 25)

LOOPBACK_NET = ipaddress.ip_network('127.0.0.0/8')

# ---------------------------------------------------------------------------------------------
# The info message: every field, its place and the blocks (information levels) that carry it.

BASIC, UTIL, RADIO, EXT2, EXT3, TRAIN, EXT4, EXT5 = (
    'basic', 'utility', 'radio', 'ext2', 'ext3', 'train', 'ext4', 'ext5')

LEVEL_BLOCKS = {
    1: {BASIC},
    2: {BASIC, UTIL},
    3: {BASIC, RADIO},
    4: {BASIC, RADIO, EXT2},
    5: {BASIC, RADIO, EXT2, EXT3},
    6: {BASIC, RADIO, EXT2, TRAIN},
    7: {BASIC, RADIO, EXT2, EXT3, EXT4},
    8: {BASIC, RADIO, EXT2, EXT3, EXT4, EXT5},
}

# (config name, offset, kind, size, block). Kinds: u8/u16/u32 little-endian numbers; mac; ip (network
# order); cstr (zero-terminated within the field); text (fills the field, terminator optional);
# bytes (a version or other raw value); pair (two u32); ('bits', shift, width) part of one byte.
INFO_FIELDS = [
    ('mac', 6, 'mac', 6, BASIC),
    ('ip', 12, 'ip', 4, BASIC),
    ('mask', 16, 'ip', 4, BASIC),
    ('port', 20, 'u16', 2, BASIC),
    ('name', 22, 'cstr', 33, BASIC),
    ('gateway', 55, 'ip', 4, BASIC),
    ('server_version', 61, 'bytes', 4, UTIL),
    ('feature_mask', 65, 'u32', 4, UTIL),
    ('bootver', 69, 'u16', 2, UTIL),
    ('software', 71, 'bytes', 6, UTIL),
    ('boot_id', 77, 'pair', 8, UTIL),
    ('mode', 59, 'u8', 1, RADIO),
    ('conn_state', 60, ('bits', 0, 4), 1, RADIO),
    ('connection_mode', 60, ('bits', 4, 4), 1, RADIO),
    ('signal_code', 61, 'u8', 1, RADIO),
    ('ssid', 62, 'cstr', 33, RADIO),
    ('hops', 95, 'u8', 1, RADIO),
    ('parent', 96, 'mac', 6, RADIO),
    ('associations', 102, 'u16', 2, RADIO),
    ('bridges', 104, 'u16', 2, RADIO),
    ('tx_throughput', 106, 'u16', 2, RADIO),
    ('rx_throughput', 108, 'u16', 2, RADIO),
    ('software', 110, 'bytes', 6, RADIO),
    ('bootver', 116, 'u16', 2, RADIO),
    ('status_bits', 118, 'u8', 1, RADIO),
    ('channel', 119, 'u8', 1, RADIO),
    ('security', 120, 'u8', 1, RADIO),
    ('rssi', 121, 'u8', 1, EXT2),
    ('word122', 122, 'u32', 4, EXT3),
    ('feature_mask', 126, 'u32', 4, EXT3),
    ('server_flag', 122, 'u8', 1, TRAIN),
    ('network_name', 124, 'text', 12, TRAIN),
    ('car', 136, 'u32', 4, TRAIN),
    ('channel_width', 130, 'u8', 1, EXT4),
    ('retries', 131, 'u8', 1, EXT4),
    ('legacy_tx_rate', 132, 'u8', 1, EXT4),
    ('ntx_rate', 133, ('bits', 0, 5), 1, EXT4),
    ('nss_tx_rate', 133, ('bits', 5, 3), 1, EXT4),
    ('flags', 134, 'u32', 4, EXT4),
    ('uptime', 138, 'u32', 4, EXT4),
    ('link_time', 142, 'u32', 4, EXT4),
    ('product', 146, 'text', 32, EXT4),
    ('image_ver', 178, 'text', 28, EXT4),
    ('msg_version', 206, 'u8', 1, EXT4),
    ('msg_opt_version', 207, 'u8', 1, EXT4),
    ('temperature', 208, 'u16', 2, EXT4),
    ('tx_pkt_thput', 212, 'u32', 4, EXT5),
    ('rx_pkt_thput', 216, 'u32', 4, EXT5),
    ('tx_pwr_lmt', 232, 'u8', 1, EXT5),
    ('config_signature', 236, 'u32', 4, EXT5),
]
FIELD_KINDS = {}
for _name, _off, _kind, _size, _block in INFO_FIELDS:
    FIELD_KINDS.setdefault(_name, (_kind, _size))
UPTIME_OFFSET = next(off for name, off, _, _, _ in INFO_FIELDS if name == 'uptime')

DEFAULT_SOFTWARE = '05.79.00.00.0a.00'   # new enough for every request type
# The mask that software version announces, with packet sniffing (11) and authentication (12) on,
# so that a lab unit offers the unit tables (5-8), sniffing and authentication.
FEATURES_RADIO = 0x007FFFEF
FEATURES_UTILITY = 0x00000608            # what a PC running the program announces

# Field values a unit has unless its config says otherwise ('mac', 'name', 'mask' and the level
# dependent ones are filled per unit).
FIELD_DEFAULTS = {
    'port': DEVICE_PORT, 'gateway': '0.0.0.0',
    'server_version': '01.00.00.00', 'bootver': 0x0102, 'software': DEFAULT_SOFTWARE,
    'conn_state': 4, 'connection_mode': 0, 'signal_code': 10, 'ssid': 'radiolab',
    'parent': '00:00:00:00:00:00', 'associations': 0, 'bridges': 0,
    'tx_throughput': 0, 'rx_throughput': 0, 'status_bits': 0x04, 'channel': 36, 'security': 0x20,
    'rssi': 40, 'word122': 0, 'server_flag': 0, 'network_name': '', 'car': 0,
    'channel_width': 20, 'retries': 0, 'legacy_tx_rate': 54, 'ntx_rate': 7, 'nss_tx_rate': 1,
    'flags': 0x40000000, 'uptime': 3600, 'link_time': 3500, 'product': 'WMX2-5000-US',
    'image_ver': '5.79.0', 'msg_version': 3, 'msg_opt_version': 5, 'temperature': 45,
    'tx_pkt_thput': 0, 'rx_pkt_thput': 0, 'tx_pwr_lmt': 20, 'config_signature': 0,
}

# Unit settings that are not fields of the info message.
UNIT_SETTINGS = ('level', 'answering', 'reply_delay_ms', 'reply_jitter_ms', 'raw', 'length', 'clock_base',
                 'console')
# Commissioning (sim_commission.py): the folder a unit's uploads land in, and an uncommissioned start.
UNIT_SETTINGS += ('upload_dir', 'uncommissioned')

# What a unit answers to the per-unit requests (see unitreplies.py and the README); each key is
# optional, and the replies are built from it when a request comes.
REPLY_KEYS = ('addr_table', 'scan_list', 'port_table', 'params', 'kernel_date', 'supp_version', 'eip_version',
              'web_version', 'override_version', 'template_version', 'settings', 'settings_count',
              'settings_extra', 'file_signatures', 'auth_password', 'auth_status', 'auth_fail_status',
              'auth_challenge', 'reply_status', 'reply_length', 'ignore_types', 'sniff_options',
              'sniff_channel_code', 'sniff_rate', 'sniff_bandwidths', 'ignore_setip')
# The event log: its records are made from these when the unit starts and on 'set'.
EVENT_KEYS = ('events', 'event_last_seq', 'event_types', 'event_reply_bytes')

DEFAULT_TEMPLATE_VERSION = 5         # newer than the program's built-in template (4)
DEFAULT_AUTH_PASSWORD = 'radiolab'
# The simulated sniffer: what it offers (both capture options and the control flag), where it is
# tuned before anyone starts it (20 MHz on 5180 MHz) and how fast its counters rise while it runs.
DEFAULT_SNIFF_OPTIONS = 0x0007
DEFAULT_SNIFF_CHANNEL_CODE = 3 * 8192 + 5180
DEFAULT_SNIFF_RATE = 50              # packets a second on the first counter; half that on the second
SNIFF_IDLE, SNIFF_RUNNING, SNIFF_SUSPENDED = 0, 1, 2
SNIFF_CLOSE, SNIFF_START, SNIFF_STOP, SNIFF_RESUME, SNIFF_STATUS = 0, 1, 2, 3, 4
DEFAULT_EVENT_TYPES = [4, 12, 15, 19]
DEFAULT_EVENT_REPLY_BYTES = 1400     # record bytes per event reply: a longer log goes in parts
VERSION_DEFAULTS = {'kernel_date': '#1 PREEMPT Mon Mar 4 09:30:00 UTC 2024',
                    'supp_version': 'wpa_supplicant v2.10', 'eip_version': 'EIP 1.4.2',
                    'web_version': 'web 5.79.0', 'override_version': ''}
UTILITY_TYPES = (TYPE_INFO, TYPE_EVENT, TYPE_PING)   # all a PC running the program answers
WMX2_MODES = {6: 0, 2: 0, 7: 1, 1: 3, 5: 3}         # unit mode -> the settings' mode enumeration
SESSION_BASE = 0x1000                # first session number a unit hands out, plus 0x100 per unit


class ConfigError(Exception):
    pass


def parse_int(value, bits):
    if isinstance(value, bool):
        raise ConfigError('expected a number, got %r' % (value,))
    if isinstance(value, str):
        value = int(value, 0)
    if not isinstance(value, int) or value < 0 or value >= (1 << bits):
        raise ConfigError('%r is not an unsigned %d-bit value' % (value, bits))
    return value


def parse_mac(value):
    if isinstance(value, (bytes, bytearray)) and len(value) == 6:
        return bytes(value)
    text = str(value).replace('-', ':')
    parts = text.split(':')
    if len(parts) != 6:
        raise ConfigError('%r is not a MAC address' % (value,))
    try:
        return bytes(int(p, 16) for p in parts)
    except ValueError:
        raise ConfigError('%r is not a MAC address' % (value,)) from None


def parse_bytes(value, size):
    """A version or raw value: "05.79.00.00.0a.00", "0579...", or a list of byte values."""
    if isinstance(value, list):
        data = bytes(parse_int(v, 8) for v in value)
    elif isinstance(value, int):
        data = value.to_bytes(size, 'little')
    else:
        text = str(value)
        try:
            data = bytes(int(p, 16) for p in text.split('.')) if '.' in text else bytes.fromhex(text)
        except ValueError:
            raise ConfigError('%r is not a byte value' % (value,)) from None
    if len(data) != size:
        raise ConfigError('%r is not %d bytes' % (value, size))
    return data


def encode_field(kind, size, value):
    """The bytes of one field (for 'bits' the already shifted byte value)."""
    if isinstance(kind, tuple):
        _, shift, width = kind
        return parse_int(value, width) << shift
    if kind in ('u8', 'u16', 'u32'):
        return parse_int(value, size * 8).to_bytes(size, 'little')
    if kind == 'mac':
        return parse_mac(value)
    if kind == 'ip':
        try:
            return ipaddress.IPv4Address(value).packed
        except ValueError:
            raise ConfigError('%r is not an IPv4 address' % (value,)) from None
    if kind in ('cstr', 'text'):
        data = str(value).encode('latin-1')
        room = size - 1 if kind == 'cstr' else size   # a cstr keeps its terminator
        return data[:room].ljust(size, b'\0')
    if kind == 'bytes':
        return parse_bytes(value, size)
    if kind == 'pair':
        if not isinstance(value, (list, tuple)) or len(value) != 2:
            raise ConfigError('%r is not a pair of 32-bit values' % (value,))
        return struct.pack('<II', parse_int(value[0], 32), parse_int(value[1], 32))
    raise ConfigError('unknown field kind %r' % (kind,))


def build_info(level, fields, raw=None, length=None):
    """The info message of one unit at an information level.

    fields maps config names to values (every field the level carries must be present); raw maps
    offsets to hex bytes written over the result; length cuts or pads the message (for malformed ones).
    """
    if level not in INFO_LENGTHS:
        raise ConfigError('information level %r is not 1..8' % (level,))
    msg = bytearray(INFO_LENGTHS[level])
    struct.pack_into('<IBB', msg, 0, MAGIC, CLASS_REPLY, TYPE_INFO)
    blocks = LEVEL_BLOCKS[level]
    for name, offset, kind, size, block in INFO_FIELDS:
        if block not in blocks:
            continue
        try:
            encoded = encode_field(kind, size, fields[name])
        except ConfigError as e:
            raise ConfigError('field %s: %s' % (name, e)) from None
        if isinstance(encoded, int):
            msg[offset] |= encoded
        else:
            msg[offset:offset + size] = encoded
    if length is not None:
        length = parse_int(length, 16)
        msg = msg[:length].ljust(length, b'\0')
    for offset, hexbytes in (raw or {}).items():
        offset = int(offset, 0) if isinstance(offset, str) else int(offset)
        data = bytes.fromhex(str(hexbytes).replace(' ', ''))
        end = min(len(msg), offset + len(data))
        if offset < 0 or offset >= len(msg):
            continue
        msg[offset:end] = data[:end - offset]
    return bytes(msg)


# ---------------------------------------------------------------------------------------------
# Units

class Unit:
    def __init__(self, index, cfg, defaults):
        merged = dict(defaults)
        merged.update(cfg)
        self.index = index
        self.level = parse_int(merged.get('level', 8), 8)
        if self.level not in INFO_LENGTHS:
            raise ConfigError('unit %d: level %r is not 1..8' % (index, self.level))
        if 'ip' not in merged:
            raise ConfigError('unit %d has no ip' % index)
        self.ip = str(ipaddress.IPv4Address(merged['ip']))
        self.answering = bool(merged.get('answering', True))
        self.reply_delay_ms = float(merged.get('reply_delay_ms', 0))
        self.reply_jitter_ms = float(merged.get('reply_jitter_ms', 0))
        self.raw = dict(merged.get('raw', {}))
        self.length = merged.get('length')
        self.clock_base = parse_int(merged.get('clock_base', 1000000), 32)
        self.console_cfg = merged.get('console')     # a telnet console on port 23 (sim_console)
        self.data = {k: merged[k] for k in REPLY_KEYS + EVENT_KEYS + sim_ping.PING_KEYS + sim_prodtest.PRODTEST_KEYS
                     if k in merged}
        sim_ping.check_config(self.data, ConfigError)
        sim_prodtest.check_config(self.data, ConfigError)
        self.events = ur.EventLog()
        self.controls = []
        self.auth = {'session': None, 'challenge': None, 'counter': 0, 'confirmed': False,
                     'next_session': SESSION_BASE + 0x100 * index, 'last': None}
        self.sniffer = {'state': SNIFF_IDLE, 'channel_code': None, 'capture': 0, 'target': '00' * 6,
                        'running_s': 0.0, 'since': None, 'modes': []}
        self.mask_given = 'mask' in merged
        self.fields = dict(FIELD_DEFAULTS)
        self.fields['mask'] = '255.255.255.0'
        self.fields['mac'] = '02:5a:00:00:%02x:%02x' % (((index + 1) >> 8) & 0xff, (index + 1) & 0xff)
        self.fields['name'] = 'unit%d' % (index + 1)
        self.fields['feature_mask'] = FEATURES_UTILITY if self.level == 2 else FEATURES_RADIO
        self.fields['boot_id'] = [0x5EED0000 + index, 1]
        mode = merged.get('mode', 2)
        self.fields['mode'] = mode
        self.fields['hops'] = 2 if parse_int(mode, 8) in (1, 5, 7) else 1
        for key, value in merged.items():
            if key in FIELD_KINDS:
                self.fields[key] = value
            elif (key not in UNIT_SETTINGS + REPLY_KEYS + EVENT_KEYS + sim_ping.PING_KEYS + sim_prodtest.PRODTEST_KEYS
                  and key not in ('ip', 'dev')):
                raise ConfigError('unit %d: unknown key %r' % (index, key))
        self.fields['ip'] = self.ip
        sim_commission.setup_unit(self, merged)
        self.dev = merged.get('dev')      # interface to put the address on; found from the subnet if absent
        self.ifindex = None
        self.sock = None
        self.listener = None
        self.added_addr = None
        self.info_cache = None    # (uptime, info message) last built; see Simulator.info_message
        self.restart(self.fields['uptime'], new_boot_id=False)
        self.mute_until = 0.0

    @property
    def name(self):
        return str(self.fields['name'])

    @property
    def mac(self):
        return parse_mac(self.fields['mac'])

    def restart(self, uptime=0, new_boot_id=True):
        """A fresh boot: the uptime starts again and, when asked, the boot identity changes."""
        self.started = time.monotonic()
        self.uptime_base = parse_int(uptime, 32)
        if new_boot_id:
            first, second = self.fields['boot_id']
            self.fields['boot_id'] = [(parse_int(first, 32) + 0x10000) & 0xFFFFFFFF,
                                      (parse_int(second, 32) + 1) & 0xFFFFFFFF]
        # A boot ends the security session.
        self.auth.update(session=None, challenge=None, counter=0, confirmed=False)
        self.info_cache = None

    def reset_events(self):
        """The event log as the config describes it: 'events' records ending at 'event_last_seq'
        (default: numbered from 1), one second apart up to the unit's clock, their types cycling
        through 'event_types'."""
        count = parse_int(self.data.get('events', 0), 20)
        last = parse_int(self.data.get('event_last_seq', count), 32)
        types = self.data.get('event_types', DEFAULT_EVENT_TYPES)
        if not isinstance(types, list) or not types:
            raise ConfigError('event_types must be a list of event types')
        self.events = ur.EventLog(last + 1 - count)
        now = self.unit_time()[0]
        for i in range(count):
            self.add_event(types[i % len(types)], max(0, now - (count - i)), 0)

    def add_event(self, spec, secs=None, usecs=0):
        """One record: spec is a type (its arguments made up) or {"type": t, "data": "hex"}."""
        if secs is None:
            secs, usecs = self.unit_time()
        if isinstance(spec, dict):
            etype = parse_int(spec.get('type', 0), 16)
            data = ur.as_hex(spec.get('data', ''))
        else:
            etype = parse_int(spec, 16)
            gateway = self.fields.get('gateway', '0.0.0.0')
            data = ur.sample_event_data(etype, self.mac, self.ip, gateway, self.name, len(self.events.records))
        self.events.add(etype, secs, usecs, data)

    def unit_time(self):
        """The unit's own clock (seconds, microseconds): it starts again at every restart."""
        elapsed = time.monotonic() - self.started
        seconds = int(elapsed)
        return (self.clock_base + seconds) & 0xFFFFFFFF, int((elapsed - seconds) * 1e6)

    def uptime_now(self):
        return (self.uptime_base + int(time.monotonic() - self.started)) & 0xFFFFFFFF

    def current_fields(self, resolve_mac):
        values = dict(self.fields)
        values['uptime'] = self.uptime_now()
        values['parent'] = resolve_mac(values['parent'])
        return values

    def describe(self, resolve_mac):
        auth = {k: v for k, v in self.auth.items() if k != 'challenge'}
        auth['challenge'] = self.auth['challenge'].hex() if self.auth['challenge'] else None
        return {'name': self.name, 'ip': self.ip, 'level': self.level, 'answering': self.answering,
                'dev': self.dev, 'fields': self.current_fields(resolve_mac), 'replies': dict(self.data),
                'events': self.events.describe(), 'controls': list(self.controls), 'auth': auth,
                'sniffer': {k: v for k, v in self.sniffer.items() if k != 'since'},
                'uploads': list(self.uploads)}


def expand_units(config):
    """The unit entries of a config, with "repeat": N entries turned into N units in a row."""
    return [entry for entry, _ in expand_entries(config)]


def expand_entries(config):
    """[(unit entry, first of its entry)]: "repeat": N (a count) turns one entry into N units with
    consecutive addresses and MACs from the entry's own, so a lab of thousands of units is one line."""
    out = []
    for entry in config.get('units', []):
        if not isinstance(entry, dict):
            raise ConfigError('a unit entry is not an object')
        repeat = entry.get('repeat', 1)
        if repeat == 1:
            out.append((entry, True))
            continue
        first_ip = ipaddress.IPv4Address(entry['ip'])
        first_mac = int.from_bytes(parse_mac(entry['mac']), 'big') if 'mac' in entry else None
        for i in range(parse_int(repeat, 20)):
            unit = dict(entry)
            del unit['repeat']
            unit['ip'] = str(first_ip + i)
            if first_mac is not None:
                unit['mac'] = ':'.join('%02x' % b for b in (first_mac + i).to_bytes(6, 'big'))
            if 'name' in entry:
                unit['name'] = '%s%d' % (entry['name'], i + 1)
            out.append((unit, i == 0))
    return out


def resolve_mac(by_name, value):
    """A MAC field may name another unit instead of giving its MAC."""
    if isinstance(value, str) and value in by_name:
        return by_name[value].fields['mac']
    return value


def load_units(config):
    defaults = config.get('defaults', {})
    entries = expand_entries(config)
    units = [Unit(i, cfg, defaults) for i, (cfg, _) in enumerate(entries)]
    seen = {}
    for unit in units:
        for key in ('ip', 'name'):
            value = getattr(unit, key)
            if key == 'ip' and value == '0.0.0.0':
                continue    # units without an address yet (each names its 'dev'): any number of them
            if (key, value) in seen:
                raise ConfigError('two units have the %s %s' % (key, value))
            seen[(key, value)] = unit
    lab = Lab(units)
    for unit, (_, first) in zip(units, entries):
        # Builds every message once so that a bad field is found now, not at the first request.
        build_info(unit.level, unit.current_fields(lab.resolve_mac), unit.raw, unit.length)
        try:
            unit.reset_events()
            # The copies of a repeated entry share its reply keys: the first one's check holds for
            # them, and checking it once keeps the start of thousands of units short.
            if first:
                check_replies(lab, unit)
        except (ReplyError, ConfigError, ValueError, TypeError, KeyError) as e:
            raise ConfigError('unit %s: %s' % (unit.name, e)) from None
    return units


class Lab:
    """The units of one simulation and how they stand to each other (parents, children, names)."""

    def __init__(self, units):
        self.units = units
        self.by_name = {u.name: u for u in units}
        self.by_mac = {u.mac: u for u in units}
        self._children = None     # parent MAC -> [units]; built on first use, dropped on a change

    def changed(self):
        """A unit's MAC or parent may have changed: the lookups are built anew when next needed."""
        self.by_mac = {u.mac: u for u in self.units}
        self._children = None

    def resolve_mac(self, value):
        return resolve_mac(self.by_name, value)

    def mac_of(self, value):
        """A MAC given as text or by a unit's name, as 6 bytes."""
        return parse_mac(self.resolve_mac(value))

    def parent(self, unit):
        """The unit's parent: (its MAC, the unit with that MAC or None); (None, None) without one."""
        mac = self.mac_of(unit.fields['parent'])
        if mac == bytes(6):
            return None, None
        return mac, self.by_mac.get(mac)

    def children(self, unit):
        # An index rather than a walk per call: with thousands of units a walk per unit is quadratic.
        if self._children is None:
            index = {}
            for u in self.units:
                mac = self.parent(u)[0]
                if mac is not None:
                    index.setdefault(mac, []).append(u)
            self._children = index
        return [u for u in self._children.get(unit.mac, []) if u is not unit]

    def root(self, unit):
        """The top of the unit's chain of parents (itself when it has none), and how far up it is."""
        depth = 0
        while depth < len(self.units):
            _, parent = self.parent(unit)
            if parent is None:
                break
            unit, depth = parent, depth + 1
        return unit, depth


# ---------------------------------------------------------------------------------------------
# What a unit reports, from its config or, where the config says nothing, from the lab around it.

def bridge_of(unit):
    return '8000' + unit.mac.hex()


def field_int(unit, name, bits=8):
    return parse_int(unit.fields[name], bits)


def addr_rows(lab, unit):
    """Address-table rows: as configured ({"unit": name} fills in that unit's MAC and address), else
    every lab unit whose parent is this one, as a client."""
    rows = unit.data.get('addr_table')
    if rows is None:
        rows = [{'unit': c.name} for c in lab.children(unit)] if unit.level >= 3 else []
    out = []
    for row in rows:
        row = dict(row)
        other = lab.by_name.get(row.pop('unit', None))
        if other is not None:
            base = {'mac': other.mac, 'type': 2, 'ip': other.ip, 'age': 0,
                    'signal': max(-128, min(127, field_int(other, 'rssi') - 100))}
            base.update(row)
            row = base
        if 'mac' not in row:
            raise ReplyError('an address row without mac or unit')
        row['mac'] = lab.mac_of(row['mac'])
        out.append(row)
    return out


def scan_entries(lab, unit):
    """Scan records: as configured, an entry naming a unit ({"unit": name} or "bssid": name) taking
    that unit's MAC, SSID, channel and hop count; "auto" lists every other access point, master or
    repeater of the lab with this unit's SSID."""
    entries = unit.data.get('scan_list', [])
    if entries == 'auto':
        entries = [{'unit': u.name} for u in lab.units
                   if u is not unit and u.level >= 3 and field_int(u, 'mode') in (2, 6, 7)
                   and u.fields['ssid'] == unit.fields['ssid']]
    if not isinstance(entries, list):
        raise ReplyError('scan_list must be a list or "auto"')
    records = []
    for entry in entries:
        entry = dict(entry)
        name = entry.pop('unit', None)
        if name is None and entry.get('bssid') in lab.by_name:
            name = entry['bssid']
        values = {'ssid': unit.fields['ssid'], 'channel': field_int(unit, 'channel')}
        if name is not None:
            if name not in lab.by_name:
                raise ReplyError('scan entry names no unit %r' % name)
            other = lab.by_name[name]
            values.update(bssid=other.mac, ssid=other.fields['ssid'], channel=field_int(other, 'channel'),
                          hops=field_int(other, 'hops'), cost=100 * max(1, field_int(other, 'hops')))
        values.update(entry)
        values['bssid'] = lab.mac_of(values.get('bssid', '00:00:00:00:00:00'))
        records.append(ur.scan_record(values))
    return records


def port_entries(lab, unit):
    """Port records: as configured (MACs and bridge ids may name units), else the unit's spanning-tree
    view of the lab: its ethernet port, a root port towards its parent and a port per child."""
    rows = unit.data.get('port_table')
    if rows is None:
        rows = derived_ports(lab, unit) if unit.level >= 3 else []
    records = []
    for row in rows:
        row = dict(row)
        for key in ('port_mac', 'peer_mac'):
            if key in row:
                row[key] = lab.mac_of(row[key])
        row.setdefault('port_mac', unit.mac)
        for key in ('desig_root', 'desig_bridge'):
            if row.get(key) in lab.by_name:
                row[key] = bridge_of(lab.by_name[row[key]])
        records.append(ur.port_record(row))
    return records


def derived_ports(lab, unit):
    root, depth = lab.root(unit)
    common = {'port_mac': unit.mac, 'state': 4, 'peer_state': 4, 'path_cost': 100,
              'desig_root': bridge_of(root), 'desig_cost': 100 * depth}
    rows = [dict(common, port_num=1, role=2, peer_state=0, path_cost=19, desig_bridge=bridge_of(unit),
                 desig_port=0x8001)]
    parent_mac, parent = lab.parent(unit)
    if parent_mac is not None:
        rows.append(dict(common, port_num=2, role=1, peer_mac=parent_mac, desig_cost=100 * (depth - 1) if depth else 0,
                         desig_bridge=bridge_of(parent) if parent else '8000' + parent_mac.hex(),
                         desig_port=0x8003))
    for i, child in enumerate(lab.children(unit)):
        rows.append(dict(common, port_num=3 + i, role=2, peer_mac=child.mac, desig_bridge=bridge_of(unit),
                         desig_port=0x8003 + i))
    return rows


def param_values(lab, unit):
    """Parameters by id: 138 and 145 (one byte, default 0) and 139 (MACs or unit names, default none)
    always; any other configured id with a number (4 bytes) or hexadecimal bytes."""
    params = {138: 0, 139: [], 145: 0}
    for key, value in unit.data.get('params', {}).items():
        params[ur.as_int(key, 16)] = value
    return {pid: ur.param_value(pid, value, lab.resolve_mac) for pid, value in params.items()}


def template_version(unit):
    return ur.as_int(unit.data.get('template_version', DEFAULT_TEMPLATE_VERSION), 32)


def settings_blob(lab, unit):
    """The unit's settings for its template version: (blob, count in the header)."""
    parent_mac, _ = lab.parent(unit)
    values = {'name': unit.name, 'ssid': unit.fields['ssid'], 'channel': field_int(unit, 'channel'),
              'wmx2_mode': WMX2_MODES.get(field_int(unit, 'mode'), 0), 'ip': unit.ip,
              'mask': unit.fields['mask'], 'gateway': unit.fields['gateway'], 'mac': unit.mac,
              'parents': [parent_mac] if parent_mac else []}
    overrides = unit.data.get('settings', {})
    if not isinstance(overrides, dict):
        raise ReplyError('settings must map setting names or ids to values')
    blob, count = ur.build_settings_blob(template_version(unit), values, overrides)
    blob += ur.as_hex(unit.data.get('settings_extra', ''))
    return blob, ur.as_int(unit.data.get('settings_count', count), 16)


def version_texts(unit):
    texts = dict(VERSION_DEFAULTS)
    texts.update({k: unit.data[k] for k in VERSION_DEFAULTS if k in unit.data})
    return texts


def type_map(unit, key):
    """A config map keyed by message type ("16": value) with numeric keys."""
    value = unit.data.get(key, {})
    if not isinstance(value, dict):
        raise ReplyError('%s must map message types to values' % key)
    return {ur.as_int(k, 8): v for k, v in value.items()}


def check_replies(lab, unit):
    """Builds every reply the config shapes, so that a bad value is refused when it is given."""
    request = ur.build_request
    addr_rows_ = sim_prodtest.channel_rows(unit, addr_rows(lab, unit), field_int(unit, 'channel'))
    ur.build_addr_reply(request(ur.TYPE_ADDR, mask=0xFF, ids=sorted(ur.ADDR_TLVS)), addr_rows_)
    ur.build_scan_reply(request(ur.TYPE_SCAN), scan_entries(lab, unit))
    ur.build_port_reply(request(ur.TYPE_PORT), port_entries(lab, unit))
    param_values(lab, unit)
    ur.build_version_reply(request(ur.TYPE_VERSION), version_texts(unit))
    ur.build_template_reply(request(ur.TYPE_CONFIGTEMPLATE), template_version(unit))
    blob, count = settings_blob(lab, unit)
    ur.build_settings_reply(request(ur.TYPE_CONFIGSETTINGS), blob, count)
    ur.file_signatures(unit.data.get('file_signatures'), unit.index)
    str(unit.data.get('auth_password', DEFAULT_AUTH_PASSWORD)).encode('latin-1')
    if 'auth_challenge' in unit.data and len(ur.as_hex(unit.data['auth_challenge'])) != ur.DIGEST_LEN:
        raise ReplyError('auth_challenge must be 32 bytes')
    for key in ('auth_status', 'auth_fail_status'):
        ur.as_int(unit.data.get(key, 0), 16)
    for status in type_map(unit, 'reply_status').values():
        ur.as_int(status, 16)
    for length in type_map(unit, 'reply_length').values():
        ur.as_int(length, 16)
    ignored = unit.data.get('ignore_types', [])
    if not isinstance(ignored, list):
        raise ReplyError('ignore_types must be a list of message types')
    for rtype in ignored:
        ur.as_int(rtype, 8)
    ur.as_int(unit.data.get('event_reply_bytes', DEFAULT_EVENT_REPLY_BYTES), 32)


# ---------------------------------------------------------------------------------------------
# Message handlers: (class, type) -> handler(sim, unit, data, source, received) returning the reply
# or None; received is the unit's clock when the request arrived. sim.lab is the Lab of the units.

def handle_discovery(sim, unit, data, source, received):
    if data != DISCOVERY:
        sim.log('malformed discovery request from %s: %s' % (source[0], data.hex()))
        return None
    return sim.info_message(unit)


def handle_ping(sim, unit, data, source, received):
    if len(data) < PING_MIN_LEN:
        sim.log('short ping request (%d bytes) from %s' % (len(data), source[0]))
        return None
    reply = bytearray(data)
    reply[4] = CLASS_REPLY
    reply[28:34] = unit.mac
    return bytes(reply)


def handle_event(sim, unit, data, source, received):
    """The unit's event log from the asked sequence number, in parts when it is long."""
    if len(data) < EVENT_REQUEST_LEN:
        sim.log('short event request (%d bytes) from %s' % (len(data), source[0]))
        return None
    limit = ur.as_int(unit.data.get('event_reply_bytes', DEFAULT_EVENT_REPLY_BYTES), 32)
    return ur.build_event_reply(data, unit.events, received, unit.unit_time(), limit)


def handle_addr(sim, unit, data, source, received):
    rows = sim_prodtest.channel_rows(unit, addr_rows(sim.lab, unit), field_int(unit, 'channel'))
    return ur.build_addr_reply(data, rows)


def handle_scan(sim, unit, data, source, received):
    return ur.build_scan_reply(data, scan_entries(sim.lab, unit))


def handle_port(sim, unit, data, source, received):
    return ur.build_port_reply(data, port_entries(sim.lab, unit))


def handle_param(sim, unit, data, source, received):
    return ur.build_param_reply(data, param_values(sim.lab, unit))


def handle_auth(sim, unit, data, source, received):
    """A new security session: a session number and a challenge (or the configured refusal)."""
    status = ur.as_int(unit.data.get('auth_status', 0), 16)
    if status != ur.STATUS_OK:
        return ur.build_auth_reply(data, 0, bytes(ur.DIGEST_LEN), status)
    auth = unit.auth
    challenge = (ur.as_hex(unit.data['auth_challenge']) if 'auth_challenge' in unit.data
                 else os.urandom(ur.DIGEST_LEN))
    auth.update(session=auth['next_session'], challenge=challenge, counter=0, confirmed=False)
    auth['next_session'] = (auth['next_session'] + 1) & 0xFFFFFFFF
    return ur.build_auth_reply(data, auth['session'], challenge)


def handle_sniff(sim, unit, data, source, received):
    """An authenticated control request: status 0 when its digest proves the password within the
    open session and its counter is new, 'auth_fail_status' (10) when not, 11 without a session."""
    if len(data) < ur.SNIFF_LEN:
        sim.log('%s: short authenticated request (%d bytes)' % (unit.name, len(data)))
        return None
    auth = unit.auth
    counter = ur.u32(data, ur.SNIFF_COUNTER_AT)
    password = str(unit.data.get('auth_password', DEFAULT_AUTH_PASSWORD))
    if auth['challenge'] is None:
        verdict, status = 'no-session', ur.STATUS_NO_SESSION
    elif not ur.sniff_digest_ok(data, password, auth['challenge']):
        verdict, status = 'wrong-answer', ur.as_int(unit.data.get('auth_fail_status', ur.STATUS_AUTH_REJECTED), 16)
    elif counter <= auth['counter']:
        verdict, status = 'replayed', ur.as_int(unit.data.get('auth_fail_status', ur.STATUS_AUTH_REJECTED), 16)
    else:
        verdict, status = 'confirmed', ur.STATUS_OK
        auth.update(counter=counter, confirmed=True)
    auth['last'] = {'verdict': verdict, 'counter': counter, 'subtype': data[ur.SNIFF_SUBTYPE_AT]}
    reply = ur.build_sniff_reply(data, status)
    if status == ur.STATUS_OK:
        reply = run_sniffer(unit, data, reply)
    return reply


def run_sniffer(unit, request, reply):
    """A confirmed request drives the unit's sniffer by its mode (0 close, 1 start, 2 suspend,
    3 resume, 4 status); the reply reports the state, options, tuning, target and counters."""
    sniffer = unit.sniffer
    now = time.monotonic()
    if sniffer['channel_code'] is None:
        sniffer['channel_code'] = ur.as_int(unit.data.get('sniff_channel_code', DEFAULT_SNIFF_CHANNEL_CODE), 16)

    def pause():
        if sniffer['since'] is not None:
            sniffer['running_s'] += now - sniffer['since']
            sniffer['since'] = None

    mode = request[ur.SNIFF_SUBTYPE_AT]
    sniffer['modes'].append(mode)
    state = sniffer['state']
    code = struct.unpack_from('<H', request, 60)[0]
    usable = unit.data.get('sniff_bandwidths')
    if mode == SNIFF_START and usable is not None and (code >> 13) not in [int(b) for b in usable]:
        pass  # a bandwidth its radio cannot use: the sniffer stays idle
    elif mode == SNIFF_START and state == SNIFF_IDLE:
        sniffer.update(state=SNIFF_RUNNING, channel_code=code,
                       capture=struct.unpack_from('<H', request, 62)[0], target=request[68:74].hex(),
                       running_s=0.0, since=now)
    elif mode == SNIFF_STOP and state == SNIFF_RUNNING:
        pause()
        sniffer['state'] = SNIFF_SUSPENDED
    elif mode == SNIFF_RESUME and state == SNIFF_SUSPENDED:
        sniffer.update(state=SNIFF_RUNNING, since=now)
    elif mode == SNIFF_CLOSE:
        pause()
        sniffer['state'] = SNIFF_IDLE
    running = sniffer['running_s'] + (now - sniffer['since'] if sniffer['since'] is not None else 0.0)
    rate = float(unit.data.get('sniff_rate', DEFAULT_SNIFF_RATE))
    out = bytearray(reply)
    out[57] = sniffer['state']
    struct.pack_into('<HHH', out, 58, ur.as_int(unit.data.get('sniff_options', DEFAULT_SNIFF_OPTIONS), 16),
                     sniffer['channel_code'], sniffer['capture'])
    out[68:74] = bytes.fromhex(sniffer['target'])
    struct.pack_into('<II', out, 120, int(running * rate) & 0xFFFFFFFF, int(running * rate / 2) & 0xFFFFFFFF)
    return bytes(out)


def handle_version(sim, unit, data, source, received):
    return ur.build_version_reply(data, version_texts(unit))


def handle_changechnl(sim, unit, data, source, received):
    if len(data) > HEADER_LEN and data[HEADER_LEN]:
        unit.fields['channel'] = data[HEADER_LEN]
        sim_prodtest.channel_changed(sim.lab, unit, data[HEADER_LEN])
    return ur.build_changechnl_reply(data)


def handle_templatever(sim, unit, data, source, received):
    return ur.build_templatever_reply(data, template_version(unit))


def handle_configtemplate(sim, unit, data, source, received):
    return ur.build_template_reply(data, template_version(unit))


def handle_configsettings(sim, unit, data, source, received):
    blob, count = settings_blob(sim.lab, unit)
    return ur.build_settings_reply(data, blob, count)


def handle_filesignatures(sim, unit, data, source, received):
    return ur.build_filesig_reply(data, ur.file_signatures(unit.data.get('file_signatures'), unit.index))


def handle_control(sim, unit, data, source, received):
    """A one-byte indication: kept in the unit's list of control bytes; no reply."""
    if len(data) <= HEADER_LEN:
        sim.log('%s: control request without its byte' % unit.name)
        return None
    unit.controls.append({'time': round(time.time(), 6), 'code': data[HEADER_LEN]})
    return None


HANDLERS = {
    (CLASS_REQUEST, TYPE_INFO): handle_discovery,
    (CLASS_REQUEST, TYPE_PING): lambda sim, unit, data, source, received: sim_ping.shape_reply(
        sim, unit, data, source, handle_ping(sim, unit, data, source, received)),
    (CLASS_REQUEST, TYPE_EVENT): handle_event,
    (CLASS_REQUEST, ur.TYPE_ADDR): handle_addr,
    (CLASS_REQUEST, ur.TYPE_SCAN): handle_scan,
    (CLASS_REQUEST, ur.TYPE_PORT): handle_port,
    (CLASS_REQUEST, ur.TYPE_PARAM): handle_param,
    (CLASS_REQUEST, ur.TYPE_AUTH): handle_auth,
    (CLASS_REQUEST, ur.TYPE_SNIFF): handle_sniff,
    (CLASS_REQUEST, ur.TYPE_VERSION): handle_version,
    (CLASS_REQUEST, ur.TYPE_CHANGECHNL): handle_changechnl,
    (CLASS_REQUEST, ur.TYPE_TEMPLATEVER): handle_templatever,
    (CLASS_REQUEST, ur.TYPE_CONFIGTEMPLATE): handle_configtemplate,
    (CLASS_REQUEST, ur.TYPE_CONFIGSETTINGS): handle_configsettings,
    (CLASS_REQUEST, ur.TYPE_FILESIGNATURES): handle_filesignatures,
    (CLASS_REQUEST, ur.TYPE_CONTROL): handle_control,
    (CLASS_CONFIG, TYPE_INFO): sim_setip.handle_setip,
}


def answer(sim, unit, data, source, received):
    """The unit's reply to a request (None: no reply), with the config's overrides applied."""
    rtype = data[5]
    if unit.level == 2 and rtype not in UTILITY_TYPES:
        return None     # a PC running the program answers nothing else
    if rtype in [ur.as_int(t, 8) for t in unit.data.get('ignore_types', [])]:
        return None
    handler = HANDLERS.get((data[4], rtype))
    reply = handler(sim, unit, data, source, received) if handler else None
    if reply is None or rtype == TYPE_INFO:
        return reply
    reply = bytearray(reply)
    status = type_map(unit, 'reply_status').get(rtype)
    if status is not None and len(reply) >= HEADER_LEN:
        struct.pack_into('<H', reply, 6, ur.as_int(status, 16))
    length = type_map(unit, 'reply_length').get(rtype)
    if length is not None:
        reply = ur.cut_or_pad(reply, ur.as_int(length, 16))
    return bytes(reply)


def build_ping_request(mac, handle=0, sequence=0, filler_len=0, production=False):
    """A ping request as a unit or the PC sends it (for the control command 'ping')."""
    filler = bytes((ord('a') + i % 23) for i in range(filler_len))
    head = struct.pack('<IBBHIIHH', MAGIC, CLASS_REQUEST, TYPE_PING, 0, 0, 1 if production else 0,
                       0, filler_len)
    return head + struct.pack('<II', handle, sequence) + mac + filler


def build_event_request(first_seq=0, byte_limit=30720, flag_word=0, t1=0, marker=0xFFFEFFFF):
    msg = bytearray(EVENT_REQUEST_LEN)
    struct.pack_into('<IBBHIIHH', msg, 0, MAGIC, CLASS_REQUEST, TYPE_EVENT, 0, 0, 0, flag_word,
                     EVENT_REQUEST_LEN - HEADER_LEN)
    struct.pack_into('<III', msg, 20, byte_limit, first_seq, 0)
    struct.pack_into('<II', msg, 32, (t1 >> 32) & 0xFFFFFFFF, t1 & 0xFFFFFFFF)
    struct.pack_into('<I', msg, 56, marker)
    return bytes(msg)


# ---------------------------------------------------------------------------------------------
# The simulator

def in_lab_netns():
    """True inside a named network namespace (as lab.sh makes them) that has no default route."""
    try:
        named = subprocess.run(['ip', 'netns', 'identify', str(os.getpid())], capture_output=True,
                               text=True).stdout.strip()
        default = subprocess.run(['ip', '-4', 'route', 'show', 'default'], capture_output=True,
                                 text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return False
    return bool(named) and not default


def local_interfaces():
    """[(ifname, ifindex, IPv4Interface)] of this namespace."""
    out = subprocess.run(['ip', '-j', '-4', 'addr', 'show'], check=True, capture_output=True,
                         text=True).stdout
    result = []
    for link in json.loads(out or '[]'):
        for addr in link.get('addr_info', []):
            if addr.get('family') == 'inet':
                result.append((link['ifname'], link['ifindex'],
                               ipaddress.IPv4Interface('%s/%d' % (addr['local'], addr['prefixlen']))))
    return result


class TcpStream:
    """One connection a peer opened to a unit: it sends one message and closes."""

    def __init__(self, unit, peer):
        self.unit = unit
        self.peer = peer
        self.data = bytearray()
        self.dropped = False


class Simulator:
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

    # -- control channel ----------------------------------------------------------------------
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


# ---------------------------------------------------------------------------------------------
# Flood mode: a misbehaving host on the plant network, for tests of the program's limits. Every
# flood is bounded in count and time, stops by itself, and sends only to an address of a subnet
# this namespace is on (inside a lab namespace) or to loopback.

FLOOD_KINDS = ('junk', 'spoofed', 'idle-tcp')
FLOOD_MAX_SECONDS = 600
FLOOD_MAX_RATE = 100000          # datagrams (or connections) per second
FLOOD_MAX_COUNT = 10000000       # datagrams in one flood
FLOOD_MAX_CONNECTIONS = 20000
SPOOF_MAC_BASE = 0x02F100000000  # locally administered; far from the MACs the lab's units use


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


class Spoofer:
    """Info messages of level 8, each from a MAC not seen before (a client, as the status log
    lists them); built once and patched per message, so ten thousand a second cost little."""

    NAME_OFFSET = next(off for name, off, _, _, _ in INFO_FIELDS if name == 'name')
    NAME_SIZE = FIELD_KINDS['name'][1]

    def __init__(self, ip, first=0):
        fields = dict(FIELD_DEFAULTS, mac='00:00:00:00:00:00', ip=ip, mask='255.255.255.0',
                      name='', mode=1, hops=2, feature_mask=FEATURES_RADIO, boot_id=[0x5EEDF000, 1])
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
        else:
            source = args.source
            if not source:
                with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
                    probe.connect(dest)      # no packet: only the route's source address is looked up
                    source = probe.getsockname()[0]
            spoofer = Spoofer(source, args.first)
            with open_request_sink(source):
                result = flood_datagrams(args, dest, spoofer.message)
    result['kind'] = args.kind
    print(json.dumps(result), flush=True)
    return 0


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

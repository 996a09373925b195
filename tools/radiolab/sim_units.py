"""The simulated units and their lab: a unit's state (fields, the data its replies are made from,
event log, security session, sniffer, clock), the config's expansion into units, and the Lab that
knows how the units stand to each other."""

import ipaddress
import time

import unitreplies as ur
import sim_ping
import sim_commission
import sim_prodtest
from unitreplies import ReplyError
from sim_info import (FEATURES_RADIO, FEATURES_UTILITY, FIELD_DEFAULTS, FIELD_KINDS, INFO_LENGTHS, ConfigError,
                      build_info, parse_int, parse_mac)
from sim_replies import DEFAULT_EVENT_TYPES, SNIFF_IDLE, check_replies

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
SESSION_BASE = 0x1000                # first session number a unit hands out, plus 0x100 per unit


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

"""The simulated units' answers on port 800: what a unit reports (from its config or, where the
config says nothing, from the lab around it), a handler per request type, and answer(), which
applies the config's overrides. The reply bytes themselves are built by unitreplies.py."""

import os
import struct
import time

import unitreplies as ur
import sim_ping
import sim_setip
import sim_prodtest
from unitreplies import ReplyError
from sim_info import (CLASS_CONFIG, CLASS_REPLY, CLASS_REQUEST, DISCOVERY, HEADER_LEN, MAGIC, TYPE_EVENT,
                      TYPE_INFO, TYPE_PING, parse_int)

PING_MIN_LEN = 34           # header, handle, sequence and the MAC that the answer overwrites
EVENT_REQUEST_LEN = 64      # fixed head of an event request and of its answer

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

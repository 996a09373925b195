"""The simulated units' answers to per-unit requests, as pure functions of the request and the unit's data.

Every builder takes the request as received (its header's handle and flag word are echoed) and the
values to report, and returns the reply's bytes. radiosim.py gathers the values from the lab config
and sends what these functions build; test_sim_replies.py checks them byte by byte.

One file on purpose: every part is the byte layout of the per-unit messages, built on the same
header and offset constants; the request builders and describe() at the end are the same layouts
read from the other side (for tests, the control socket and the record), not a job of their own.
"""

import hashlib
import ipaddress
import struct

MAGIC = 0x12345678
CLASS_REPLY, CLASS_REQUEST = 1, 3
HEADER_LEN = 20

(TYPE_INFO, TYPE_ADDR, TYPE_SCAN, TYPE_PORT, TYPE_PARAM, TYPE_EVENT, TYPE_PING, TYPE_AUTH, TYPE_SNIFF,
 TYPE_VERSION, TYPE_CHANGECHNL, TYPE_TEMPLATEVER, TYPE_CONFIGTEMPLATE, TYPE_CONFIGSETTINGS,
 TYPE_FILESIGNATURES, TYPE_CONTROL) = (1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 15, 16, 17, 18, 20, 21)

TYPE_NAMES = {1: 'info', 2: 'addr', 4: 'scan', 5: 'port', 6: 'param', 7: 'event', 8: 'ping', 9: 'auth',
              10: 'sniff', 11: 'version', 15: 'changechnl', 16: 'templatever', 17: 'configtemplate',
              18: 'configsettings', 20: 'filesignatures', 21: 'control'}

STATUS_OK, STATUS_NO_ROOM, STATUS_MORE = 0, 1, 9
STATUS_AUTH_REJECTED, STATUS_NO_SESSION, STATUS_SECURITY_FAILURE = 10, 11, 12

MAX_PAYLOAD = 0xFFFF        # the header's payload length is 16 bits: no reply carries more
SCAN_RECORD_LEN = 92
PORT_RECORD_LEN = 44
ADDR_RECORDS_AT = 36        # station records start here; the payload length counts from offset 20
ADDR_MASK_AT = 32
ADDR_IDS_LEN_AT, ADDR_IDS_AT = 42, 44
EVENT_HEAD_LEN = 64
EVENT_FIXED_PAYLOAD = EVENT_HEAD_LEN - HEADER_LEN
EVENT_LIMIT_MAX = 65460     # the most record bytes one event reply may carry (payload stays 16-bit)
EVENT_MARKER_AT = 56
AUTH_LEN = 58
AUTH_CHALLENGE_FLAG_AT = 57
SNIFF_LEN = 128
SNIFF_COUNTER_AT, SNIFF_DIGEST_AT, SNIFF_SUBTYPE_AT = 20, 24, 56
DIGEST_LEN = 32             # an MD5 digest as lower-case hexadecimal characters
VERSION_LEN = 276
VERSION_TEXTS = (('kernel_date', 20, 128), ('supp_version', 148, 32), ('eip_version', 180, 32),
                 ('web_version', 212, 32), ('override_version', 244, 32))
TEMPLATEVER_LEN = 24
FILESIG_LEN = 100
FILESIG_BYTES = 80
SEQ_MOD = 1 << 32


class ReplyError(Exception):
    """A value in the config that no reply can carry."""


def u16(data, offset):
    return struct.unpack_from('<H', data, offset)[0] if len(data) >= offset + 2 else 0


def u32(data, offset):
    return struct.unpack_from('<I', data, offset)[0] if len(data) >= offset + 4 else 0


def reply_header(request, rtype, status=0, count=0, payload=0):
    """The 20-byte head of a reply: handle and flag word echoed from the request."""
    handle = u32(request, 8)
    flag = u32(request, 12)
    return struct.pack('<IBBHIIHH', MAGIC, CLASS_REPLY, rtype, status, handle, flag, count, payload)


def framed(request, rtype, body, count=0, status=0):
    if len(body) > MAX_PAYLOAD:
        raise ReplyError('a %s reply of %d payload bytes does not fit' % (TYPE_NAMES.get(rtype), len(body)))
    return reply_header(request, rtype, status, count, len(body)) + bytes(body)


def as_int(value, bits, signed=False):
    if isinstance(value, bool):
        raise ReplyError('expected a number, got %r' % (value,))
    if isinstance(value, str):
        try:
            value = int(value, 0)
        except ValueError:
            raise ReplyError('%r is not a number' % (value,)) from None
    if not isinstance(value, int):
        raise ReplyError('%r is not a number' % (value,))
    low, high = (-(1 << (bits - 1)), 1 << (bits - 1)) if signed else (0, 1 << bits)
    if not low <= value < high:
        raise ReplyError('%r does not fit %d bits' % (value, bits))
    return value


def as_mac(value):
    if isinstance(value, (bytes, bytearray)) and len(value) == 6:
        return bytes(value)
    parts = str(value).replace('-', ':').split(':')
    try:
        if len(parts) == 6:
            return bytes(int(p, 16) for p in parts)
    except ValueError:
        pass
    raise ReplyError('%r is not a MAC address' % (value,))


def as_ip(value):
    try:
        return ipaddress.IPv4Address(value).packed
    except ValueError:
        raise ReplyError('%r is not an IPv4 address' % (value,)) from None


def as_hex(value):
    try:
        return bytes.fromhex(str(value).replace(' ', '').replace(':', ''))
    except ValueError:
        raise ReplyError('%r is not hexadecimal bytes' % (value,)) from None


def text_field(value, size):
    """A zero-terminated text in a field of `size` bytes (cut to keep the terminator)."""
    return str(value).encode('latin-1')[:size - 1].ljust(size, b'\0')


def md5_hex(data):
    return hashlib.md5(data, usedforsecurity=False).hexdigest().encode()


def cut_or_pad(data, length):
    return bytes(data[:length]).ljust(length, b'\0')


# ---------------------------------------------------------------------------------------------
# Address table: one record per station, each a MAC and tag-length-value items.

# TLV id -> (value bytes, config key)
ADDR_TLVS = {15: (2, 'tlv15'), 16: (1, 'tlv16'), 21: (4, 'age'), 40: (1, 'type'), 41: (1, 'signal'),
             51: (4, 'ip'), 59: (1, 'tlv59'), 60: (1, 'tlv60'), 61: (1, 'tlv61')}
NODE_TYPES = {'ethernet': 1, 'client': 2}
ADDR_ROW_KEYS = {'mac', 'raw'} | {key for _, key in ADDR_TLVS.values()}


def addr_tlv(tid, value):
    size, _ = ADDR_TLVS[tid]
    if tid == 51:
        data = as_ip(value)
    elif tid == 41:
        data = struct.pack('<b', as_int(value, 8, signed=True))
    elif tid == 40 and isinstance(value, str) and value.lower() in NODE_TYPES:
        data = bytes([NODE_TYPES[value.lower()]])
    else:
        data = as_int(value, size * 8).to_bytes(size, 'little')
    return bytes([tid, size]) + data


def addr_record(row, ids):
    """One station record: the MAC, the TLV length and the TLVs of `ids` in that order, then any raw bytes."""
    unknown = set(row) - ADDR_ROW_KEYS
    if unknown:
        raise ReplyError('address row: unknown keys %s' % sorted(unknown))
    tlvs = b''.join(addr_tlv(tid, row.get(ADDR_TLVS[tid][1], 0)) for tid in ids)
    tlvs += as_hex(row.get('raw', ''))
    return as_mac(row['mac']) + struct.pack('<H', len(tlvs)) + tlvs


def node_type(row):
    value = row.get('type', 2)
    if isinstance(value, str) and value.lower() in NODE_TYPES:
        return NODE_TYPES[value.lower()]
    return as_int(value, 8)


def requested_tlvs(request):
    """The TLV ids the request asks for, known ones only, in its order (all of them for a bare request)."""
    if len(request) < ADDR_IDS_AT:
        return sorted(ADDR_TLVS)
    count = u16(request, ADDR_IDS_LEN_AT) // 2
    ids = [u16(request, ADDR_IDS_AT + 2 * i) for i in range(count) if ADDR_IDS_AT + 2 * i + 2 <= len(request)]
    out = []
    for tid in ids:
        if tid in ADDR_TLVS and tid not in out:
            out.append(tid)
    return out


def build_addr_reply(request, rows):
    """The stations whose node type shares a bit with the request's mask, with the TLVs it asks for."""
    mask = request[ADDR_MASK_AT] if len(request) > ADDR_MASK_AT else 0xFF
    ids = requested_tlvs(request)
    records = [addr_record(row, ids) for row in rows if node_type(row) & mask]
    body = bytearray(ADDR_RECORDS_AT - HEADER_LEN)
    body[ADDR_MASK_AT - HEADER_LEN] = mask
    for record in records:
        if len(body) + len(record) > MAX_PAYLOAD:
            break           # what does not fit one reply is left out, as a unit would
        body += record
    return framed(request, TYPE_ADDR, body, count=len(records))


# ---------------------------------------------------------------------------------------------
# Scan list and port table: fixed-size records.

# (config key, offset, format or kind, default)
SCAN_FIELDS = [
    ('bssid', 0, 'mac', '00:00:00:00:00:00'), ('beacon_period', 6, '<H', 100), ('timestamp', 8, '<Q', 0),
    ('local_timestamp', 16, '<Q', 0), ('entry_timer', 24, '<I', 0), ('entry_timeout_val', 28, '<I', 30),
    ('channel', 32, '<B', 36), ('band', 33, '<B', 1), ('station_basic_rate', 34, '<B', 12),
    ('rssi', 35, '<b', -55), ('sup_rates', 36, '<H', 0x0FFF), ('basic_rates', 38, '<H', 0x0150),
    ('ssid', 40, 'ssid', ''), ('hops', 73, '<B', 1), ('root_path', 74, '<B', 1), ('status', 75, '<B', 3),
    ('capability', 76, '<H', 0x0431), ('cost', 78, '<H', 100), ('encryption', 80, '<B', 0),
]
SCAN_KEYS = {name for name, _, _, _ in SCAN_FIELDS} | {'ssid_len', 'unit'}


def pack_fields(fields, size, values, what):
    unknown = set(values) - {name for name, _, _, _ in fields} - {'ssid_len', 'unit'}
    if unknown:
        raise ReplyError('%s: unknown keys %s' % (what, sorted(unknown)))
    record = bytearray(size)
    for name, offset, kind, default in fields:
        value = values.get(name, default)
        try:
            if kind == 'mac':
                record[offset:offset + 6] = as_mac(value)
            elif kind == 'ssid':
                data = str(value).encode('latin-1')[:32]
                record[offset:offset + 32] = data.ljust(32, b'\0')
                record[72] = as_int(values.get('ssid_len', len(data)), 8)
            elif kind == 'bridge':
                record[offset:offset + 8] = bridge_id(value)
            else:
                bits = struct.calcsize(kind) * 8
                struct.pack_into(kind, record, offset, as_int(value, bits, signed=kind[1].islower()))
        except (ReplyError, struct.error) as e:
            raise ReplyError('%s %s: %s' % (what, name, e)) from None
    return bytes(record)


def scan_record(values):
    return pack_fields(SCAN_FIELDS, SCAN_RECORD_LEN, values, 'scan entry')


def build_scan_reply(request, records):
    records = records[:MAX_PAYLOAD // SCAN_RECORD_LEN]
    return framed(request, TYPE_SCAN, b''.join(records), count=len(records))


PORT_NUMBERS = {'reserved': 0, 'ethernet': 1, 'parent': 2, 'child': 3}
PORT_STATES = {'disabled': 0, 'blocking': 1, 'listening': 2, 'learning': 3, 'forwarding': 4}
PORT_ROLES = {'regular': 0, 'root': 1, 'designated': 2, 'alternate': 4}
PORT_FIELDS = [
    ('port_mac', 0, 'mac', '00:00:00:00:00:00'), ('port_num', 6, '<B', 1), ('state', 7, '<B', 4),
    ('role', 8, '<B', 2), ('peer_state', 9, '<B', 4), ('peer_mac', 10, 'mac', '00:00:00:00:00:00'),
    ('path_cost', 16, '<I', 0), ('desig_root', 20, 'bridge', '00' * 8), ('desig_cost', 28, '<I', 0),
    ('desig_bridge', 32, 'bridge', '00' * 8), ('desig_port', 40, '<H', 0x8001), ('negot_state', 42, '<B', 0),
]


def bridge_id(value):
    """Eight bytes: priority and MAC, written "80:00:02:5a:00:00:00:01" or as 16 hexadecimal digits."""
    data = as_hex(value)
    if len(data) != 8:
        raise ReplyError('%r is not an 8-byte bridge id' % (value,))
    return data


def port_record(values):
    named = dict(values)
    for key, names in (('port_num', PORT_NUMBERS), ('state', PORT_STATES), ('role', PORT_ROLES)):
        value = named.get(key)
        if isinstance(value, str) and value.lower() in names:
            named[key] = names[value.lower()]
    return pack_fields(PORT_FIELDS, PORT_RECORD_LEN, named, 'port')


def build_port_reply(request, records):
    records = records[:MAX_PAYLOAD // PORT_RECORD_LEN]
    return framed(request, TYPE_PORT, b''.join(records), count=len(records))


# ---------------------------------------------------------------------------------------------
# Parameters by id.

def param_value(pid, value, resolve_mac=lambda v: v):
    """The bytes of one parameter: 138 and 145 one byte, 139 a list of MACs, others a number or hex."""
    if pid == 139 or isinstance(value, list):
        return b''.join(as_mac(resolve_mac(v)) for v in value)
    if pid in (138, 145):
        return bytes([as_int(value, 8)])
    if isinstance(value, int):
        return as_int(value, 32).to_bytes(4, 'little')
    return as_hex(value)


def requested_params(request):
    count = u16(request, 16)
    return [u16(request, HEADER_LEN + 4 * i) for i in range(count) if HEADER_LEN + 4 * i + 4 <= len(request)]


def build_param_reply(request, params):
    """A record {id, length, value} for every asked id the unit has, in the request's order."""
    body = b''
    count = 0
    for pid in requested_params(request):
        if pid in params:
            value = params[pid]
            body += struct.pack('<HH', pid, len(value)) + value
            count += 1
    return framed(request, TYPE_PARAM, body, count=count)


# ---------------------------------------------------------------------------------------------
# Event log.

def event_record(etype, seq, secs, usecs, data=b''):
    """One event record: checksum, marker 0x55, data words, type, sequence, time and the data."""
    data = bytes(data)
    data += bytes(-len(data) % 4)
    words = len(data) // 4
    if words > 255:
        raise ReplyError('event data of %d bytes is too long' % len(data))
    body = struct.pack('<BBHHIII', 0x55, words, etype, 0, seq % SEQ_MOD, secs & 0xFFFFFFFF,
                       usecs & 0xFFFFFFFF) + data
    return struct.pack('<H', sum(body) & 0xFFFF) + body


def record_seq(record):
    return u32(record, 8)


def sample_event_data(etype, mac, ip, peer_ip, name, index):
    """Arguments for the event types the simulated units log, packed as the records carry them."""
    if etype in (4, 5, 18):
        return mac                                            # m
    if etype in (6, 7, 8, 9, 10, 11):
        return mac + struct.pack('<I', 0)                     # m, then a status or reason
    if etype == 12:
        return struct.pack('<I', 0xE000 + index)              # d
    if etype in (15, 16, 17):
        return as_ip(peer_ip)                                 # i
    if etype == 19:
        return mac + as_ip(ip) + name.encode('latin-1')[:31] + b'\0'   # m i s
    return b''


class EventLog:
    """A unit's event log: records with consecutive sequence numbers (mod 2^32), the next number to give."""

    def __init__(self, next_seq=1):
        self.records = []
        self.next_seq = next_seq % SEQ_MOD

    @property
    def last_seq(self):
        return (self.next_seq - 1) % SEQ_MOD

    def add(self, etype, secs, usecs, data=b''):
        self.records.append(event_record(etype, self.next_seq, secs, usecs, data))
        self.next_seq = (self.next_seq + 1) % SEQ_MOD

    def reset(self, next_seq=1):
        self.records = []
        self.next_seq = next_seq % SEQ_MOD

    def start_index(self, seq):
        """Where a reply from `seq` starts: at that record, at the oldest when it was dropped, or at the end."""
        if not self.records:
            return 0
        first = record_seq(self.records[0])
        offset = (seq - first) % SEQ_MOD
        if offset < len(self.records):
            return offset
        ahead = (seq - self.next_seq) % SEQ_MOD
        return len(self.records) if ahead < SEQ_MOD // 2 else 0

    def describe(self):
        first = record_seq(self.records[0]) if self.records else self.next_seq
        return {'count': len(self.records), 'first_seq': first, 'last_seq': self.last_seq,
                'next_seq': self.next_seq}


def build_event_reply(request, log, received, sent, unit_limit=0):
    """The answer to a 64-byte event request: its head with the counts and times, then records from
    the asked sequence number as far as the request's byte limit and the unit's own limit allow.
    Status 9 when records remain; 1 when not even the first record fits."""
    reply = bytearray(request[:EVENT_HEAD_LEN])
    reply[4] = CLASS_REPLY
    if u32(reply, EVENT_MARKER_AT) != 0:
        limit = u32(request, 20)
        if limit == 0 or limit > EVENT_LIMIT_MAX:
            limit = EVENT_LIMIT_MAX
        if unit_limit:
            limit = min(limit, unit_limit)
        start = log.start_index(u32(request, 24))
        taken, size = [], 0
        for record in log.records[start:]:
            if size + len(record) > limit:
                break
            taken.append(record)
            size += len(record)
        remaining = len(log.records) - start - len(taken)
        status = STATUS_MORE if remaining and taken else STATUS_NO_ROOM if remaining else STATUS_OK
        first = record_seq(taken[0]) if taken else log.last_seq
        last = record_seq(taken[-1]) if taken else log.last_seq
        struct.pack_into('<H', reply, 6, status)
        struct.pack_into('<HH', reply, 16, len(taken), size + EVENT_FIXED_PAYLOAD)
        struct.pack_into('<III', reply, 20, size, first, last)
        reply += b''.join(taken)
    struct.pack_into('<II', reply, 40, *received)
    struct.pack_into('<II', reply, 48, *sent)
    return bytes(reply)


# ---------------------------------------------------------------------------------------------
# Authentication: a challenge, then an authenticated control request whose digest proves the password.

def auth_answer(password, challenge):
    """The answer a holder of the password makes: MD5 hex of (MD5 hex of the password, the challenge)."""
    return md5_hex(md5_hex(password.encode('latin-1')) + bytes(challenge))


def build_auth_reply(request, session, challenge, status=0):
    body = bytearray(AUTH_LEN - HEADER_LEN)
    if status == STATUS_OK:
        struct.pack_into('<I', body, 0, session)
        body[4:4 + DIGEST_LEN] = bytes(challenge)
        body[AUTH_CHALLENGE_FLAG_AT - HEADER_LEN] = 1
    return framed(request, TYPE_AUTH, body, status=status)


def sniff_digest_ok(request, password, challenge):
    """True when the request's digest is the MD5 hex of itself with the answer in the digest's place."""
    if len(request) < SNIFF_LEN:
        return False
    message = bytearray(request[:SNIFF_LEN])
    message[SNIFF_DIGEST_AT:SNIFF_DIGEST_AT + DIGEST_LEN] = auth_answer(password, challenge)
    return md5_hex(bytes(message)) == bytes(request[SNIFF_DIGEST_AT:SNIFF_DIGEST_AT + DIGEST_LEN])


def build_sniff_reply(request, status):
    reply = bytearray(cut_or_pad(request, SNIFF_LEN))
    reply[:HEADER_LEN] = reply_header(request, TYPE_SNIFF, status, 0, SNIFF_LEN - HEADER_LEN)
    return bytes(reply)


def sniff_request(session_counter, subtype, password, challenge, handle=0, body=None):
    """An authenticated control request as the program builds it (for tests and the control socket)."""
    msg = bytearray(body or bytes(SNIFF_LEN))
    msg[:HEADER_LEN] = struct.pack('<IBBHIIHH', MAGIC, CLASS_REQUEST, TYPE_SNIFF, 0, handle, 0, 0,
                                   SNIFF_LEN - HEADER_LEN)
    struct.pack_into('<I', msg, SNIFF_COUNTER_AT, session_counter)
    msg[SNIFF_SUBTYPE_AT] = subtype
    struct.pack_into('<I', msg, 64, 0x01000080)
    msg[SNIFF_DIGEST_AT:SNIFF_DIGEST_AT + DIGEST_LEN] = auth_answer(password, challenge)
    msg[SNIFF_DIGEST_AT:SNIFF_DIGEST_AT + DIGEST_LEN] = md5_hex(bytes(msg))
    return bytes(msg)


# ---------------------------------------------------------------------------------------------
# Versions, template version, file signatures, channel change.

def build_version_reply(request, texts):
    body = bytearray(VERSION_LEN - HEADER_LEN)
    for key, offset, size in VERSION_TEXTS:
        body[offset - HEADER_LEN:offset - HEADER_LEN + size] = text_field(texts.get(key, ''), size)
    return framed(request, TYPE_VERSION, body)


def build_templatever_reply(request, version):
    return framed(request, TYPE_TEMPLATEVER, struct.pack('<I', as_int(version, 32)))


def file_signatures(value, index=0):
    """80 bytes: a list of up to 20 words, hexadecimal bytes, or (None) the lab's default block, whose
    word at byte 24 (the user-defaults signature) is 0: no user defaults saved."""
    if value is None:
        words = [0x51A00000 + (index << 8) + i for i in range(FILESIG_BYTES // 4)]
        words[6] = 0
        value = words
    if isinstance(value, list):
        if len(value) > FILESIG_BYTES // 4:
            raise ReplyError('more than 20 signature words')
        data = b''.join(as_int(v, 32).to_bytes(4, 'little') for v in value)
    else:
        data = as_hex(value)
        if len(data) > FILESIG_BYTES:
            raise ReplyError('more than 80 signature bytes')
    return data.ljust(FILESIG_BYTES, b'\0')


def build_filesig_reply(request, signatures):
    return framed(request, TYPE_FILESIGNATURES, signatures)


def build_changechnl_reply(request):
    return framed(request, TYPE_CHANGECHNL, cut_or_pad(request[HEADER_LEN:], 4), count=u16(request, 16))


# ---------------------------------------------------------------------------------------------
# Settings template and settings. One table of rows serves both the version-4 subset (rows since 4,
# which match the program's built-in template) and the newer version-5 template (every row).

T_U8, T_U16, T_S32, T_S8, T_S32B, T_STR, T_ENUM, T_GROUP, T_MAC, T_IP = range(1, 11)
LIST_FLAG = 0x10000
RATES = ('1 Mb/s,2 Mb/s,5.5 Mb/s,11 Mb/s,6 Mb/s,9 Mb/s,12 Mb/s,18 Mb/s,24 Mb/s,36 Mb/s,48 Mb/s, 54 Mb/s,'
         + ','.join('MCS%d' % i for i in range(24)))
ON_OFF = 'Disabled,Enabled'

# (since, name, id, type, attribute word, enumeration names, default value). Defaults starting
# with '@' come from the unit: name, ssid, channel, wmx2_mode, ip, mask, gateway, parents, mac.
TEMPLATE_ROWS = [
    (4, 'Basic Settings', 0x8001, T_GROUP, 0x11, None, None),
    (4, 'Basic Wireless Settings', 0x8002, T_GROUP, 0x12, None, None),
    (4, 'Radio Name', 0x03E6, T_STR, 0x40003, None, '@name'),
    (4, 'Network SSID', 0x0006, T_STR, 0x3, None, '@ssid'),
    (4, '802.11 Mode', 0x0001, T_ENUM, 0x3,
     '802.11b,802.11g,802.11b/g,802.11a,802.11n (2.4 GHz),802.11n (5 GHz),802.11g/n,802.11a/n', 5),
    (4, 'Channel', 0x0004, T_U8, 0x3, None, '@channel'),
    (4, 'WMX2 Mode', 0x01F4, T_ENUM, 0x3, 'Master,Repeater,Bridging Client,Client', '@wmx2_mode'),
    (4, 'Client MAC Mode', 0x0060, T_ENUM, 0x3, 'Automatic,Manual', 0),
    (4, 'Client MAC', 0x0062, T_MAC, 0x3, None, '00:00:00:00:00:00'),
    (4, 'Wireless Security Settings', 0x8003, T_GROUP, 0x12, None, None),
    (4, 'Security Mode', 0x0322, T_ENUM, 0x3, 'none,WPA Personal,WPA2 Personal,WPA/WPA2 Personal,WEP,'
     'WPA Enterprise,WPA2 Enterprise,WPA/WPA2 Enterprise', 2),
    (4, 'Encryption', 0x0323, T_ENUM, 0x3, 'TKIP,AES,TKIP and AES', 1),
    (4, 'Access Settings', 0x8006, T_GROUP, 0x12, None, None),
    (4, 'Obtain IP Address', 0x03E2, T_ENUM, 0x3, 'Static,DHCP,DHCP with Static Backup', 0),
    (4, 'IP Address', 0x03E3, T_IP, 0x40003, None, '@ip'),
    (4, 'Subnet Mask', 0x03E4, T_IP, 0x3, None, '@mask'),
    (4, 'Default Gateway', 0x03E5, T_IP, 0x3, None, '@gateway'),
    (5, 'DNS Suffix', 0x0200, T_STR, 0x3, None, 'plant.local'),
    (4, 'Advanced Settings', 0x8007, T_GROUP, 0x11, None, None),
    (4, 'Advanced Wireless Settings', 0x8008, T_GROUP, 0x12, None, None),
    (4, 'Max Data Rate', 0x00C4, T_ENUM, 0x3, RATES, 35),
    (4, 'Min Data Rate', 0x00C5, T_ENUM, 0x3, RATES, 0),
    (4, 'Max Basic Rate', 0x00C6, T_ENUM, 0x3, RATES, 11),
    (4, 'TX Stale Time(msec)', 0x00D0, T_U16, 0x3, None, 500),
    (4, 'Roam Control', 0x8009, T_GROUP, 0x12, None, None),
    (4, 'Parameters Advertised to Children', 0x800A, T_GROUP, 0x13, None, None),
    (4, 'Roam Threshold (dBm)', 0x0132, T_S8, 0x4, None, -75),
    (4, 'Parent Margin (dB)', 0x0135, T_U8, 0x4, None, 6),
    (5, 'Diagnostics', 0x8024, T_GROUP, 0x12, None, None),
    (5, 'Syslog', 0x0201, T_ENUM, 0x3, ON_OFF, 0),
    (5, 'Syslog Server', 0x0202, T_IP, 0x3, None, '0.0.0.0'),
    (5, 'Syslog Port', 0x0203, T_U16, 0x3, None, 514),
    (5, 'Log Level', 0x0204, T_ENUM, 0x3, 'Error,Warning,Info,Debug', 1),
    (5, 'Link Alarm (s)', 0x0205, T_S32B, 0x3, None, 30),
    (4, 'Parent Link', 0x800D, T_GROUP, 0x11, None, None),
    (4, 'Parent Selection Method', 0x800E, T_GROUP, 0x12, None, None),
    (4, 'Automatic', 0x0160, T_ENUM, 0x3, ON_OFF, 1),
    (4, 'Parent List', 0x800F, T_GROUP, 0x10013, None, None),
    (4, 'Parent MAC', 0x0163, T_MAC, 0x10004, None, '@parents'),
    (4, 'Serial Settings', 0x8018, T_GROUP, 0x11, None, None),
    (4, 'Serial Encapsulation Mode', 0x0109, T_ENUM, 0x2, 'None,UDP,TCP Server,TCP Client', 0),
    (4, 'Port Settings', 0x801C, T_GROUP, 0x12, None, None),
    (4, 'Baud Rate', 0x00FF, T_S32, 0x3, None, 115200),
    (5, 'Time Settings', 0x8025, T_GROUP, 0x11, None, None),
    (5, 'NTP', 0x0206, T_ENUM, 0x2, ON_OFF, 1),
    (5, 'NTP Server', 0x0207, T_IP, 0x2, None, '10.213.1.1'),
    (5, 'Time Zone', 0x0208, T_ENUM, 0x2, ','.join('UTC%+d' % h for h in range(-12, 15)), 13),
    (5, 'Time Zone Offset (min)', 0x0209, T_S32, 0x2, None, 0),
    (5, 'Trusted Servers', 0x8026, T_GROUP, 0x10012, None, None),
    (5, 'Trusted Server', 0x020A, T_IP, 0x10003, None, ['10.213.1.1']),
]


def template_rows(version):
    """The rows of the template of that version: the version-4 subset below 5, every row from 5 on."""
    return [row for row in TEMPLATE_ROWS if row[0] <= version]


def template_record(row):
    _, name, rid, rtype, attr, enum, _ = row
    data = bytes([len(name)]) + name.encode('latin-1')
    if rtype == T_ENUM:
        names = enum.encode('latin-1')
        data += bytes([len([n for n in enum.split(',') if n]), len(names)]) + names
    return struct.pack('<HHIH', rid, rtype, attr, len(data)) + data


def build_template_reply(request, version):
    rows = template_rows(version)
    body = struct.pack('<I', version) + b''.join(template_record(r) for r in rows)
    return framed(request, TYPE_CONFIGTEMPLATE, body, count=len(rows))


def setting_value(rtype, value, enum):
    """The value bytes of one setting of that type."""
    if rtype == T_U8:
        return bytes([as_int(value, 8)])
    if rtype == T_U16:
        return struct.pack('<H', as_int(value, 16))
    if rtype in (T_S32, T_S32B):
        return struct.pack('<i', as_int(value, 32, signed=True))
    if rtype == T_S8:
        return struct.pack('<b', as_int(value, 8, signed=True))
    if rtype == T_STR:
        data = str(value).encode('latin-1')
        if len(data) > 255:
            raise ReplyError('a setting text is longer than 255 bytes')
        return bytes([len(data)]) + data
    if rtype == T_ENUM:
        names = [n for n in enum.split(',') if n]
        if isinstance(value, str) and value in names:
            return bytes([names.index(value)])
        return bytes([as_int(value, 8)])
    if rtype == T_GROUP:
        return b''
    if rtype == T_MAC:
        return as_mac(value)
    if rtype == T_IP:
        return as_ip(value)
    raise ReplyError('value type %r' % (rtype,))


def find_row(rows, key):
    """A template row by id (number or "0x..." text) or by name (the first of that name)."""
    if isinstance(key, str) and not key.isdigit() and not key.lower().startswith('0x'):
        for row in rows:
            if row[1] == key:
                return row
        raise ReplyError('no setting named %r' % key)
    rid = as_int(key, 16)
    for row in rows:
        if row[2] == rid:
            return row
    raise ReplyError('no setting with id 0x%x' % rid)


def build_settings_blob(version, unit_values, overrides=None):
    """The settings records of a unit for the template of that version: every row in template order
    (groups without a value); a list row gives one record per list value, told apart by the
    attribute word. overrides maps a setting name or id to its value (None leaves the setting out).
    Returns (blob, record count)."""
    rows = template_rows(version)
    chosen = {}
    for key, value in (overrides or {}).items():
        chosen[find_row(rows, key)[2]] = value
    blob, count = b'', 0
    for _, name, rid, rtype, attr, enum, default in rows:
        value = chosen.get(rid, default)
        if rid in chosen and value is None:
            continue
        if isinstance(value, str) and value.startswith('@'):
            value = unit_values[value[1:]]
        values = value if isinstance(value, list) else [value]
        if not (attr & LIST_FLAG) and len(values) != 1:
            raise ReplyError('setting %r takes one value' % name)
        for index, item in enumerate(values):
            try:
                data = setting_value(rtype, item, enum)
            except ReplyError as e:
                raise ReplyError('setting %r: %s' % (name, e)) from None
            record_attr = index if attr & LIST_FLAG and rtype != T_GROUP else 0
            blob += struct.pack('<HHH', rid, record_attr, len(data)) + data
            count += 1
    return blob, count


def build_settings_reply(request, blob, count):
    return framed(request, TYPE_CONFIGSETTINGS, blob, count=count)


# ---------------------------------------------------------------------------------------------
# Requests as the program sends them (for tests and the control socket's 'reply' command).

REQUEST_SIZES = {TYPE_ADDR: 52, TYPE_SCAN: 20, TYPE_PORT: 20, TYPE_PARAM: 32, TYPE_EVENT: 64, TYPE_AUTH: 58,
                 TYPE_SNIFF: 128, TYPE_VERSION: 276, TYPE_CHANGECHNL: 24, TYPE_TEMPLATEVER: 24,
                 TYPE_CONFIGTEMPLATE: 36, TYPE_CONFIGSETTINGS: 32, TYPE_FILESIGNATURES: 100, TYPE_CONTROL: 21}


def build_request(rtype, handle=0, **kw):
    """A request of that type with the program's layout; kw: mask, ids, full (addr), params (param),
    first_seq, limit, marker (event), code (control), channel (changechnl)."""
    size = REQUEST_SIZES[rtype]
    msg = bytearray(size)
    count, flag = 0, 0
    if rtype == TYPE_ADDR:
        ids = kw.get('ids', [40, 21, 51, 41])
        size = ADDR_IDS_AT + 2 * len(ids)
        msg = bytearray(size)
        count, flag = 1, 1 if kw.get('full') else 0
        msg[ADDR_MASK_AT] = kw.get('mask', 3)
        struct.pack_into('<H', msg, ADDR_IDS_LEN_AT, 2 * len(ids))
        for i, tid in enumerate(ids):
            struct.pack_into('<H', msg, ADDR_IDS_AT + 2 * i, tid)
    elif rtype == TYPE_PARAM:
        params = kw.get('params', [138, 139, 145])
        size = HEADER_LEN + 4 * len(params)
        msg = bytearray(size)
        count = len(params)
        for i, pid in enumerate(params):
            struct.pack_into('<H', msg, HEADER_LEN + 4 * i, pid)
    elif rtype == TYPE_EVENT:
        struct.pack_into('<III', msg, 20, kw.get('limit', 30720), kw.get('first_seq', 0), 0)
        struct.pack_into('<I', msg, EVENT_MARKER_AT, kw.get('marker', 0xFFFEFFFF))
    elif rtype == TYPE_CONTROL:
        msg[20] = kw.get('code', 0xB7)
    elif rtype == TYPE_CHANGECHNL:
        count = 1
        msg[20] = kw.get('channel', 40)
    struct.pack_into('<IBBHIIHH', msg, 0, MAGIC, CLASS_REQUEST, rtype, 0, handle, flag, count,
                     size - HEADER_LEN)
    return bytes(msg)


# ---------------------------------------------------------------------------------------------
# What a record line says about a message, beyond its bytes.

def describe(data):
    """The fields a test asserts on, decoded from a request or reply of the device protocol."""
    if len(data) < 6 or u32(data, 0) != MAGIC:
        return {}
    mclass, mtype = data[4], data[5]
    out = {'class': mclass, 'type': mtype, 'type_name': TYPE_NAMES.get(mtype, 'invalid')}
    if mtype == TYPE_INFO:
        return out
    out.update({'status': u16(data, 6), 'handle': u32(data, 8), 'flag': u32(data, 12),
                'count': u16(data, 16), 'payload': u16(data, 18)})
    if len(data) < HEADER_LEN:
        return out
    if mclass == CLASS_REQUEST:
        if mtype == TYPE_ADDR:
            out.update({'mask': data[ADDR_MASK_AT] if len(data) > ADDR_MASK_AT else None,
                        'ids': [u16(data, ADDR_IDS_AT + 2 * i) for i in range(u16(data, ADDR_IDS_LEN_AT) // 2)
                                if ADDR_IDS_AT + 2 * i + 2 <= len(data)]})
        elif mtype == TYPE_PARAM:
            out['ids'] = requested_params(data)
        elif mtype == TYPE_EVENT:
            out.update({'limit': u32(data, 20), 'first_seq': u32(data, 24), 'marker': u32(data, 56)})
        elif mtype == TYPE_PING:
            out.update({'session': u32(data, 20), 'seq': u32(data, 24)})
        elif mtype == TYPE_SNIFF:
            out.update({'counter': u32(data, SNIFF_COUNTER_AT),
                        'subtype': data[SNIFF_SUBTYPE_AT] if len(data) > SNIFF_SUBTYPE_AT else None})
        elif mtype == TYPE_CONTROL and len(data) > HEADER_LEN:
            out['code'] = data[HEADER_LEN]
        elif mtype == TYPE_CHANGECHNL:
            out['params'] = data[HEADER_LEN:HEADER_LEN + 4].hex()
    elif mclass == CLASS_REPLY:
        if mtype == TYPE_EVENT:
            out.update({'first_seq': u32(data, 24), 'last_seq': u32(data, 28), 'bytes': u32(data, 20)})
        elif mtype in (TYPE_TEMPLATEVER, TYPE_CONFIGTEMPLATE):
            out['version'] = u32(data, 20)
        elif mtype == TYPE_AUTH:
            out['session'] = u32(data, 20)
    return out

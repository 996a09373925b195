"""The info message of a simulated unit: the wire constants, the config's value parsers, every
field of the message with its place and block, and the builder of the message at an information
level. The other sim_* modules and radiosim.py build on these."""

import ipaddress
import struct

MAGIC = 0x12345678
DEVICE_PORT = 800
CLASS_REPLY, CLASS_CONFIG, CLASS_REQUEST = 1, 2, 3
TYPE_INFO, TYPE_EVENT, TYPE_PING = 1, 7, 8
HEADER_LEN = 20
DISCOVERY = struct.pack('<IBB', MAGIC, CLASS_REQUEST, TYPE_INFO) + bytes([3, 0, 0, 0])
INFO_LENGTHS = {1: 59, 2: 95, 3: 121, 4: 122, 5: 130, 6: 140, 7: 210, 8: 244}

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

"""Reading the simulated units' replies the way the program reads them, for the lab's tests: the
reply header, the address table's records, the event log's records, the configuration template and
the settings decode rule."""

import struct

import unitreplies as ur


def head(reply):
    """(class, type, status, handle, flag, count, payload length)"""
    return struct.unpack_from('<BBHIIHH', reply, 4)


def parse_addr_records(reply):
    out, at, end = [], ur.ADDR_RECORDS_AT, 20 + ur.u16(reply, 18)
    while at < end:
        mac, length = reply[at:at + 6], ur.u16(reply, at + 6)
        tlvs, t = [], at + 8
        while t < at + 8 + length:
            tlvs.append((reply[t], reply[t + 2:t + 2 + reply[t + 1]]))
            t += 2 + reply[t + 1]
        out.append((mac.hex(), tlvs))
        at += 8 + length
    return out


def parse_event_records(data):
    out, at = [], 0
    while at < len(data):
        checksum, marker, words, etype, _, seq = struct.unpack_from('<HBBHHI', data, at)
        size = 20 + 4 * words
        assert marker == 0x55 and checksum == sum(data[at + 2:at + size]) & 0xFFFF, data[at:at + size].hex()
        out.append((etype, seq))
        at += size
    return out


def parse_template(reply):
    """Definitions by id as the program's template parse takes them, and how many records it read."""
    payload, records, defs, offset, read = ur.u16(reply, 18), reply[24:], {}, 0, 0
    while offset + 12 < payload:
        rid, rtype, attr, plen = struct.unpack_from('<HHIH', records, offset)
        n = records[offset + 10]
        enum = None
        if rtype == ur.T_ENUM:
            count, length = records[offset + 11 + n], records[offset + 12 + n]
            names = [x for x in records[offset + 13 + n:offset + 13 + n + length].decode().split(',') if x]
            enum = names if len(names) == count else []
        defs[rid] = (records[offset + 11:offset + 11 + n].decode(), rtype, attr, enum)
        offset += plen + 10
        read += 1
    return defs, read


VALUE_SIZES = {1: 1, 2: 2, 3: 4, 4: 1, 5: 4, 7: 1, 8: 0, 9: 6, 10: 4}


def decode_settings(blob, defs):
    """[(id, attribute word, value bytes)] of the records the program keeps, and how many it counted."""
    kept, offset, last, counted = [], 0, 0, 0
    while offset + 6 < len(blob):
        rid, attr, length = struct.unpack_from('<HHH', blob, offset)
        d = defs.get(rid)
        if d is None:
            size = length
        else:
            size = blob[offset + 6] + 1 if d[1] == ur.T_STR else VALUE_SIZES[d[1]]
            level = d[2] & 7
            if level <= last + 1:
                last = level
                kept.append((rid, attr, blob[offset + 6:offset + 6 + size]))
        offset += size + 6
        counted += 1
    return kept, counted


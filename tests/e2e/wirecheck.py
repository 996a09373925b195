#!/usr/bin/env python3
"""Checks of what the program puts on the wire, read from the radio simulator's record.

The simulator (tools/radiolab/radiosim.py --record) appends every message its units receive as a
JSON line; the program runs on the lab's PC side at 10.213.1.1. Each subcommand waits for what it
needs, checks it byte by byte and exits non-zero with the reason when something is wrong.

    wirecheck.py announce WORK PC_MAC VERSION     the info broadcast at start
    wirecheck.py polls WORK COUNT INTERVAL_MS     discovery requests every poll interval
    wirecheck.py peer WORK PC_MAC VERSION         answers to a unit's discovery, ping and event requests
    wirecheck.py replies-send WORK                unit replies over UDP and TCP, good and bad
    wirecheck.py replies-log WORK LOGFILE         (after the program ended) they reached the dispatcher
    wirecheck.py log-has WORK LOGFILE TEXT...     (after the program ended) the log holds each text
    wirecheck.py first-requests WORK UNIT QUIET_S  a new unit's template version, settings, signatures
    wirecheck.py template-update WORK A B QUIET_S  a newer template fetched once, then both units' settings
    wirecheck.py path-tables WORK COUNT UNIT...    scan and parameter requests of the topology's paths
"""

import json
import os
import socket
import struct
import sys
import time

sys.dont_write_bytecode = True     # keeps the source tree clean when ctest runs this
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools', 'radiolab'))
from recordfile import read_records  # noqa: E402

PC_IP = '10.213.1.1'
BROADCAST = '10.213.1.255'
MAGIC = struct.pack('<I', 0x12345678)
DISCOVERY = bytes.fromhex('78563412030103000000')
INFO_SIZE = 95
EVENT_HEAD = 64
EVENT_PAYLOAD_FIXED = 44
MAX_UDP = 1472
RECORD_HEAD = 20
FEATURES = 0x00000608
OS_CODE = 0                    # the operating-system code this program sends
TICKS_FROM_1601_TO_1970 = 116444736000000000
UNIT = 'ap-north'              # the unit that asks the PC in these checks (tools/radiolab/demo.json)
UNIT_IP = '10.213.1.10'
UNIT_MAC = bytes.fromhex('025a00000001')
EVENT_START, EVENT_PING_HEARD = 21, 73


class CheckFailed(Exception):
    pass


def check(condition, what, *detail):
    if not condition:
        raise CheckFailed(what + ''.join(' | %s' % (d,) for d in detail))


def records(work):
    """The simulator's records so far; a line it is still writing is left for the next read."""
    try:
        return read_records(os.path.join(work, 'rx.jsonl'))
    except FileNotFoundError:
        return []


def from_pc(rec):
    return rec['from'].split(':')[0] == PC_IP


def is_broadcast(address):
    """To port 800 of the lab subnet's broadcast address or of the limited broadcast."""
    return address in (BROADCAST + ':800', '255.255.255.255:800')


def wait_for(work, predicate, seconds, what):
    """The records once predicate(records) gives a true value; fails after `seconds`."""
    end = time.monotonic() + seconds
    while True:
        result = predicate(records(work))
        if result:
            return result
        if time.monotonic() > end:
            raise CheckFailed('timed out waiting for ' + what)
        time.sleep(0.05)


def u16(data, offset):
    return struct.unpack_from('<H', data, offset)[0]


def u32(data, offset):
    return struct.unpack_from('<I', data, offset)[0]


def version_bytes(text):
    return bytes(int(x) for x in text.split('.'))


# ---- the control socket of the simulator ----------------------------------------------------------

def ctl(work, *commands):
    """Sends the commands over one connection, in order; their results."""
    results = []
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.connect(os.path.join(work, 'ctl.sock'))
        f = s.makefile('rwb')
        for command in commands:
            f.write((command + '\n').encode())
            f.flush()
            reply = json.loads(f.readline())
            check(reply.get('ok'), 'simulator refused %r' % command, reply)
            results.append(reply.get('result'))
    return results


def ask(work, command, seconds=5.0):
    """Has the unit send a request to the PC; the request and the PC's answer (record)."""
    before = len(records(work))
    request = bytes.fromhex(ctl(work, command)[0])

    def answered(recs):
        new = [r for r in recs[before:] if from_pc(r) and r['unit'] == UNIT]
        return new[0] if new else None
    return request, wait_for(work, answered, seconds, 'the answer to ' + command)


# ---- the PC's own info message -----------------------------------------------------------------

def check_info(data, pc_mac, version):
    """The 95-byte info message of this computer, every byte that is fixed."""
    check(len(data) == INFO_SIZE, 'info message of %d bytes' % len(data))
    check(data[0:4] == MAGIC and data[4] == 1 and data[5] == 1, 'magic, class 1, type 1', data[:6].hex())
    check(data[6:12] == pc_mac, 'adapter MAC at 6', data[6:12].hex(), pc_mac.hex())
    check(data[12:16] == socket.inet_aton(PC_IP), 'adapter address at 12', data[12:16].hex())
    check(data[16:20] == socket.inet_aton('255.255.255.0'), 'mask at 16', data[16:20].hex())
    check(u16(data, 20) == 800, 'port at 20', u16(data, 20))
    name = socket.gethostname().encode()[:32]
    check(data[22:55] == name.ljust(33, b'\0'), 'host name at 22', data[22:55])
    check(data[55:59] == bytes(4), 'gateway at 55 (the lab has none)', data[55:59].hex())
    check(data[59:61] == bytes(2), 'bytes 59-60 zero', data[59:61].hex())
    check(data[61:65] == version_bytes(version), 'program version at 61', data[61:65].hex(), version)
    check(u32(data, 65) == FEATURES, 'feature mask at 65', hex(u32(data, 65)))
    check(u32(data, 69) == OS_CODE * 256 + 1, 'operating-system code at 69', u32(data, 69))
    check(data[73:77] == bytes(4), 'bytes 73-76 zero', data[73:77].hex())
    boot = struct.unpack_from('<Q', data, 77)[0]
    now = int(time.time() * 10**7) + TICKS_FROM_1601_TO_1970
    check(abs(now - boot) < 3600 * 10**7, 'clock base at 77 is the start time (100 ns since 1601)', boot, now)
    check(data[85:95] == bytes(10), 'bytes 85-94 zero', data[85:95].hex())


def announce(work, pc_mac, version):
    def first_from_pc(recs):
        return next((r for r in recs if from_pc(r)), None)
    first = wait_for(work, first_from_pc, 10, 'the info broadcast at start')
    check(first['proto'] == 'udp' and first['from'] == PC_IP + ':800' and is_broadcast(first['to']),
          'the first message of the PC is a broadcast from port 800', first)
    data = bytes.fromhex(first['hex'])
    check_info(data, pc_mac, version)
    with open(os.path.join(work, 'announce.hex'), 'w') as f:
        f.write(first['hex'])


# ---- discovery every poll interval ------------------------------------------------------------

def polls(work, count, interval_ms):
    def enough(recs):
        found = [r for r in recs if from_pc(r) and r['len'] == len(DISCOVERY)]
        return found if len(found) >= count else None
    found = wait_for(work, enough, count * interval_ms / 1000.0 + 5, '%d discovery requests' % count)
    for r in found:
        check(bytes.fromhex(r['hex']) == DISCOVERY, 'discovery request bytes', r['hex'])
        check(r['from'] == PC_IP + ':800' and is_broadcast(r['to']) and r['proto'] == 'udp',
              'discovery is a broadcast from port 800', r)
    pc = [r for r in records(work) if from_pc(r)]
    check(len(pc[0]['hex']) == 2 * INFO_SIZE, 'the info broadcast comes before the first discovery', pc[0])
    # The first round comes at the end of the start, the poll ticks from a timer started earlier
    # in it, so only the ticks keep the interval among themselves. A loaded machine may delay a
    # tick, but never sends two in one interval.
    interval = interval_ms / 1000.0
    ticks = found[1:]
    gaps = [b['time'] - a['time'] for a, b in zip(ticks, ticks[1:])]
    mean = (ticks[-1]['time'] - ticks[0]['time']) / (len(ticks) - 1)
    check(min(gaps) >= 0.5 * interval and 0.8 * interval <= mean <= 1.5 * interval,
          'discovery every %d ms' % interval_ms, ['%.3f' % g for g in gaps])


# ---- the PC as a peer ---------------------------------------------------------------------------

def parse_event_records(data):
    """[(type, sequence, payload)] of records lying back to back; every record must be valid."""
    out = []
    at = 0
    while at < len(data):
        check(len(data) - at >= RECORD_HEAD, 'a whole record head at %d' % at, data[at:].hex())
        checksum, marker, words, rtype, reserved, seq = struct.unpack_from('<HBBHHI', data, at)
        size = RECORD_HEAD + 4 * words
        check(at + size <= len(data), 'record of %d bytes fits at %d' % (size, at))
        record = data[at:at + size]
        check(marker == 0x55 and reserved == 0, 'record marker and reserved bytes', record[:8].hex())
        check(checksum == sum(record[2:]) & 0xFFFF, 'record checksum', record.hex())
        out.append((rtype, seq, record[RECORD_HEAD:]))
        at += size
    return out


def check_event_answer(request, answer, received_at_least_one):
    """The fields of an event answer against its request; its records."""
    check(len(answer) >= EVENT_HEAD, 'event answer of %d bytes' % len(answer))
    check(answer[:4] == MAGIC and answer[4] == 1 and answer[5] == 7, 'magic, class 1, type 7', answer[:6].hex())
    count, payload, nbytes, first, last = u16(answer, 16), u16(answer, 18), u32(answer, 20), u32(answer, 24), u32(answer, 28)
    check(len(answer) == EVENT_HEAD + nbytes, 'byte count at 20 matches the answer', nbytes, len(answer))
    check(payload == nbytes + EVENT_PAYLOAD_FIXED, 'payload length at 18', payload, nbytes)
    check(answer[8:12] == request[8:12], 'handle at 8 copied')
    check(answer[12:16] == request[12:16], 'bytes 12-15 copied')
    check(answer[32:40] == request[32:40], 't1 at 32 unchanged')
    check(answer[56:64] == request[56:64], 'marker at 56 unchanged')
    t2 = (u32(answer, 40), u32(answer, 44))
    t3 = (u32(answer, 48), u32(answer, 52))
    # Both on the program's elapsed clock: seconds since it started, and the answer after the request.
    check(t2[0] < 600 and t3[0] < 600 and t2[1] < 10**6 and t3[1] < 10**6, 't2 and t3 on the elapsed clock', t2, t3)
    check(t3 >= t2, 't3 not before t2', t2, t3)
    recs = parse_event_records(answer[EVENT_HEAD:])
    check(len(recs) == count, 'event count at 16', count, len(recs))
    if received_at_least_one:
        check(count > 0, 'records in the answer')
    if recs:
        seqs = [s for _, s, _ in recs]
        check(seqs == list(range(seqs[0], seqs[0] + len(seqs))), 'consecutive sequence numbers', seqs)
        check(first == seqs[0] and last == seqs[-1], 'first and last sequence at 24 and 28', first, last, seqs)
    limit = u32(request, 20)
    if limit:
        check(nbytes <= limit, 'no more record bytes than the request allows', nbytes, limit)
    return u16(answer, 6), recs


def peer(work, pc_mac, version):
    with open(os.path.join(work, 'announce.hex')) as f:
        announced = bytes.fromhex(f.read())

    # Discovery: the same info message as the broadcast, to the unit's port 800.
    request, rec = ask(work, 'discover %s %s' % (UNIT, PC_IP))
    check(rec['proto'] == 'udp' and rec['from'] == PC_IP + ':800' and rec['to'] == UNIT_IP + ':800',
          'discovery answer from port 800 to the unit', rec)
    check(bytes.fromhex(rec['hex']) == announced, 'discovery answer equals the info broadcast', rec['hex'],
          announced.hex())

    # Ping: the request back, class 1, the PC's MAC at 28 to 33.
    request, rec = ask(work, 'ping %s %s 4660 16 7' % (UNIT, PC_IP))
    expect = bytearray(request)
    expect[4] = 1
    expect[28:34] = pc_mac
    check(bytes.fromhex(rec['hex']) == bytes(expect), 'ping answer', rec['hex'], bytes(expect).hex())

    # An event request whose marker word is 0: the request back with class 1 and the times only.
    request, rec = ask(work, 'event %s %s 0 0 0' % (UNIT, PC_IP))
    answer = bytes.fromhex(rec['hex'])
    check(len(answer) == EVENT_HEAD, 'marker 0 gets a 64-byte answer', len(answer))
    masked = bytearray(answer)
    masked[4] = 3
    masked[40:56] = request[40:56]
    check(bytes(masked) == request, 'marker 0: only class and times change', answer.hex(), request.hex())

    # The log from sequence 0 within 1000 bytes: the start event is the first record.
    request, rec = ask(work, 'event %s %s 0 1000' % (UNIT, PC_IP))
    check(rec['proto'] == 'udp', 'a short event answer is a datagram', rec)
    status, recs = check_event_answer(request, bytes.fromhex(rec['hex']), True)
    check(recs[0][0] == EVENT_START, 'the first record is the program start', recs[0])
    texts = recs[0][2].split(b'\0')
    check(texts[0] == version.encode() and len(texts[1]) == 13, 'start event: version and session stamp',
          recs[0][2])

    # More records than one datagram holds: the answer comes over TCP, status 9 while more remain.
    ctl(work, *['ping %s %s %d' % (UNIT, PC_IP, n) for n in range(60)])
    def ping_answers(recs):
        return sum(1 for r in recs if from_pc(r) and r['unit'] == UNIT and bytes.fromhex(r['hex'])[5] == 8) >= 61
    wait_for(work, ping_answers, 10, 'the ping answers')
    request, rec = ask(work, 'event %s %s 0 0' % (UNIT, PC_IP))
    answer = bytes.fromhex(rec['hex'])
    check(rec['proto'] == 'tcp' and len(answer) > MAX_UDP, 'a long event answer comes over TCP', rec['proto'],
          len(answer))
    status, recs = check_event_answer(request, answer, True)
    check(status == 0, 'status 0 when every record was sent', status)
    check(sum(1 for r in recs if r[0] == EVENT_PING_HEARD) == 61, 'every ping heard is in the log')
    # The program logs other records too, so the first ping heard may lie anywhere in the log.
    pings = [r for r in recs if r[0] == EVENT_PING_HEARD]
    check(pings and pings[0][2][:14] == socket.inet_aton(UNIT_IP) + struct.pack('<I', 4660) + UNIT_MAC,
          'ping heard: sender, sequence and MAC', pings[:1])
    last = recs[-1][1]

    request, rec = ask(work, 'event %s %s %d 200' % (UNIT, PC_IP, last - 20))
    status, recs = check_event_answer(request, bytes.fromhex(rec['hex']), True)
    check(status == 9, 'status 9 while more records remain', status)
    check(recs[0][1] == last - 20, 'the answer starts at the asked sequence number', recs[0][1])


# ---- unit replies ---------------------------------------------------------------------------------

def reply(rtype, size, tag):
    """A reply of a framed type: header with the payload length, then filler."""
    msg = bytearray(size)
    struct.pack_into('<IBBHIIHH', msg, 0, 0x12345678, 1, rtype, 0, tag, 0, 0, size - 20)
    for i in range(20, size):
        msg[i] = i & 0xFF
    return bytes(msg)


def read_log(path):
    try:
        with open(path, errors='replace') as f:
            return f.read()
    except FileNotFoundError:
        return ''


# What the replies check sends, in order: (what, datagram).
def reply_traffic():
    bad_magic = bytearray(reply(2, 30, 1))
    bad_magic[0] = 0x79
    junk = [b'\x00\xff', bytes(bad_magic), MAGIC + b'\x01', reply(21, 40, 2), MAGIC + bytes(16)]
    return junk, reply(2, 30, 3), reply(2, 3000, 4), reply(4, 52, 5)


def replies_send(work):
    """Sends the replies; returns once the program has dispatched them (its log is written at exit)."""
    junk, good, long_reply, after = reply_traffic()
    # Datagrams that are no good reply, back to back with a good one behind them: they share the
    # receive queue and one polling round.
    ctl(work, *['send %s %s %s' % (UNIT, PC_IP, d.hex()) for d in junk + [good]])
    # The queue is first in, first out: the answer to a later ping means the replies were dispatched.
    ask(work, 'ping %s %s 1' % (UNIT, PC_IP))
    # A reply too long for one datagram: the simulator sends it over a one-shot TCP connection,
    # which the program reads and dispatches on its user-interface thread.
    ctl(work, 'send %s %s %s' % (UNIT, PC_IP, long_reply.hex()))
    wait_for(work, lambda recs: any(r['dir'] == 'out' and r['proto'] == 'tcp' and r['len'] == len(long_reply)
                                    for r in recs), 10, 'the simulator to send the long reply')
    # Then an event request over TCP as well (padded past one datagram, marker 0): its answer
    # means the user-interface thread has dealt with the connection opened before it.
    tcp_request = bytearray(2000)
    struct.pack_into('<IBBHIIHH', tcp_request, 0, 0x12345678, 3, 7, 0, 0x7C9, 0, 0, len(tcp_request) - 20)
    before = len(records(work))
    ctl(work, 'send %s %s %s' % (UNIT, PC_IP, tcp_request.hex()))

    def event_answer(recs):
        return any(from_pc(r) and r['unit'] == UNIT and r['len'] == EVENT_HEAD and
                   bytes.fromhex(r['hex'])[4:12] == bytes([1, 7, 0, 0]) + struct.pack('<I', 0x7C9)
                   for r in recs[before:])
    wait_for(work, event_answer, 10, 'the answer to an event request over TCP')
    ctl(work, 'send %s %s %s' % (UNIT, PC_IP, after.hex()))
    ask(work, 'ping %s %s 2' % (UNIT, PC_IP))


def replies_log(logfile):
    """After the program ended: the dispatcher's lines for the replies, in order."""
    text = read_log(logfile)
    line = 'Reply type %d from ' + UNIT_IP + ', %d bytes.'
    expected = ['Discarding msg: unknown reply type.', line % (2, 30), line % (2, 3000), line % (4, 52)]
    positions = [text.find(e) for e in expected]
    check(all(p >= 0 for p in positions), 'dispatcher lines in the log',
          [e for e, p in zip(expected, positions) if p < 0], text[-2000:])
    check(positions == sorted(positions), 'the good reply is dispatched after the junk before it', positions)
    check(text.count('Reply type ') - text.count('from ' + PC_IP + ',') == 3,
          'only the good replies are dispatched as replies', text[-2000:])


# ---- the program's own per-unit requests ----------------------------------------------------------

CLASS_REQUEST, CLASS_REPLY = 3, 1
T_INFO, T_ADDR, T_SCAN, T_PORT, T_PARAM = 1, 2, 4, 5, 6
T_TEMPLATEVER, T_TEMPLATE, T_SETTINGS, T_SIGNATURES = 16, 17, 18, 20
BUILT_IN_TEMPLATE = 4
SCAN_RECORD, PATH_PARAMS = 92, [138, 139, 145]
# How soon a known unit is asked: the settings scheduler runs 500 ms after each round starts and
# the signature poll 350 ms after a unit appears; a loaded machine gets a few seconds on top.
FIRST_ASK_S = 4.0


def requests_to(recs, unit, mtype):
    return [r for r in recs if r['dir'] == 'in' and from_pc(r) and r['unit'] == unit and
            r.get('class') == CLASS_REQUEST and r.get('type') == mtype]


def replies_of(recs, unit, mtype):
    return [r for r in recs if r['dir'] == 'out' and r['unit'] == unit and r['to'].split(':')[0] == PC_IP and
            r.get('class') == CLASS_REPLY and r.get('type') == mtype]


def first_after(msgs, t):
    return next((m for m in msgs if m['time'] >= t), None)


def discovered_at(recs, unit):
    """When the unit's first info message went to the PC."""
    info = replies_of(recs, unit, T_INFO)
    return info[0]['time'] if info else None


def exchange_after(work, unit, mtype, after, seconds, what):
    """The first request of the type to the unit at or after `after`, and the unit's reply to it."""
    def answered(recs):
        req = first_after(requests_to(recs, unit, mtype), after)
        rep = req and first_after(replies_of(recs, unit, mtype), req['time'])
        return (req, rep) if rep else None
    return wait_for(work, answered, seconds, '%s of %s' % (what, unit))


def check_soon(later, earlier, seconds, what):
    gap = later['time'] - earlier
    check(0 <= gap <= seconds, '%s within %.1f s' % (what, seconds), '%.3f s' % gap)


def check_quiet(work, unit, mtype, since, seconds, what):
    """No request of the type to the unit for `seconds` after `since` (waits that long)."""
    time.sleep(max(0.0, since + seconds - time.time()))
    late = [r for r in requests_to(records(work), unit, mtype) if r['time'] > since]
    check(not late, 'no %s request to %s in the %d s after its reply' % (what, unit, seconds),
          ['%.3f s later' % (r['time'] - since) for r in late])


def handles_of(recs, unit):
    return {r['handle'] for r in recs if r['dir'] == 'in' and from_pc(r) and r['unit'] == unit and
            r.get('class') == CLASS_REQUEST and 'handle' in r}


def first_requests(work, unit, quiet):
    """A unit whose template version is the program's own: version, then settings, then quiet."""
    found = wait_for(work, lambda recs: discovered_at(recs, unit), 15, 'the discovery of ' + unit)
    tv_req, tv_rep = exchange_after(work, unit, T_TEMPLATEVER, found, 15, 'the template-version exchange')
    check_soon(tv_req, found, FIRST_ASK_S, 'the template-version request after discovery')
    check(tv_rep['version'] == BUILT_IN_TEMPLATE, 'the unit reports the built-in template version', tv_rep)
    st_req, st_rep = exchange_after(work, unit, T_SETTINGS, found, 15, 'the settings exchange')
    check(st_req['time'] >= tv_rep['time'], 'the settings request follows the template-version reply',
          '%.3f s earlier' % (tv_rep['time'] - st_req['time']))
    check_soon(st_req, tv_rep['time'], FIRST_ASK_S, 'the settings request after the template-version reply')
    check(st_rep['status'] == 0 and st_rep['count'] > 0, 'the settings reply carries records', st_rep)
    fs_req, fs_rep = exchange_after(work, unit, T_SIGNATURES, found, 15, 'the file-signature exchange')
    check_soon(fs_req, found, FIRST_ASK_S, 'the file-signature request after discovery')
    check(fs_rep['len'] >= 100, 'a whole file-signature reply', fs_rep['len'])
    # Settings current and signatures in: neither is asked again while the unit stays the same.
    check_quiet(work, unit, T_SETTINGS, st_rep['time'], quiet, 'settings')
    recs = records(work)
    late = [r for r in requests_to(recs, unit, T_SIGNATURES) if r['time'] > fs_rep['time']]
    check(not late, 'no file-signature request after the reply', len(late))
    late = [r for r in requests_to(recs, unit, T_TEMPLATEVER) if r['time'] > st_rep['time']]
    check(not late, 'no template-version request once the settings are current', len(late))
    check(not [r for r in recs if r.get('type') == T_TEMPLATE], 'no template request: the built-in one is current')
    handles = handles_of(recs, unit)
    check(len(handles) == 1 and 0 not in handles, 'every request names the unit by one handle', handles)


def template_update(work, unit_a, unit_b, quiet):
    """Two units with a newer template: it is fetched once, then both units' settings."""
    for unit in (unit_a, unit_b):
        wait_for(work, lambda recs: discovered_at(recs, unit), 15, 'the discovery of ' + unit)
        _, rep = exchange_after(work, unit, T_TEMPLATEVER, 0, 15, 'the template-version exchange')
        check(rep['version'] > BUILT_IN_TEMPLATE, 'the unit reports a newer template', rep)

    def template_reply(recs):
        return next((r for r in recs if r['dir'] == 'out' and r.get('type') == T_TEMPLATE and
                     r.get('class') == CLASS_REPLY), None)
    reply = wait_for(work, template_reply, 15, 'the template reply')
    check(reply['proto'] == 'tcp' and reply['len'] > MAX_UDP, 'the long template comes over TCP',
          reply['proto'], reply['len'])
    recs = records(work)
    asked = [r for r in recs if r.get('type') == T_TEMPLATE and r.get('class') == CLASS_REQUEST]
    check(asked and all(r['unit'] == reply['unit'] for r in asked) and asked[0]['time'] <= reply['time'],
          'only the unit that answers is asked for the template', [r['unit'] for r in asked])
    check(len(asked) == 1, 'the template is asked for once', ['%.3f' % r['time'] for r in asked])
    other = unit_b if reply['unit'] == unit_a else unit_a
    tv = replies_of(recs, reply['unit'], T_TEMPLATEVER)[0]
    check(asked[0]['time'] >= tv['time'], 'the template request follows the template-version reply')
    last = 0
    for unit in (reply['unit'], other):
        req, rep = exchange_after(work, unit, T_SETTINGS, reply['time'], 15,
                                  'a settings exchange after the template came')
        check(rep['status'] == 0 and rep['count'] > 0, 'the settings reply carries records', rep)
        last = max(last, rep['time'])
    check_soon(first_after(requests_to(records(work), reply['unit'], T_SETTINGS), reply['time']),
               reply['time'], FIRST_ASK_S, 'the settings request after the template reply')
    # Decoded with the new template, the settings are current: neither unit is asked again.
    time.sleep(max(0.0, last + quiet - time.time()))
    recs = records(work)
    for unit in (unit_a, unit_b):
        rep = first_after(replies_of(recs, unit, T_SETTINGS), reply['time'])
        late = [r for r in requests_to(recs, unit, T_SETTINGS) if r['time'] > rep['time']]
        check(not late, 'no settings request to %s after its settings came with the new template' % unit,
              ['%.3f s later' % (r['time'] - rep['time']) for r in late])
    check(len([r for r in records(work) if r.get('type') == T_TEMPLATE and r.get('class') == CLASS_REQUEST]) == 1,
          'the template is not asked for again')
    handles = [handles_of(recs, u) for u in (unit_a, unit_b)]
    check(all(len(h) == 1 for h in handles) and handles[0] != handles[1],
          'each unit is named by a handle of its own', handles)


def path_tables(work, count, units, rounds=2):
    """Every unit is asked for its scan list, then its path parameters, once per path period."""
    for unit in units:
        def enough(recs):
            scans = requests_to(recs, unit, T_SCAN)
            if len(scans) < rounds:
                return None
            return first_after(replies_of(recs, unit, T_PARAM), scans[rounds - 1]['time'])
        wait_for(work, enough, 5.0 * rounds + 15, '%d rounds of path requests to %s' % (rounds, unit))
        recs = records(work)
        scans = requests_to(recs, unit, T_SCAN)
        params = requests_to(recs, unit, T_PARAM)
        for scan in scans[:rounds]:
            check(scan['len'] == RECORD_HEAD and scan['count'] == 0, 'a header-only scan request', scan['hex'])
            param = first_after(params, scan['time'])
            check(param is not None and param['ids'] == PATH_PARAMS, 'the parameter request follows the scan request',
                  param and param['ids'])
            nxt = [s for s in scans if s['time'] > scan['time']]
            check(not nxt or param['time'] <= nxt[0]['time'], 'one parameter request per scan request')
        gaps = [b['time'] - a['time'] for a, b in zip(scans, scans[1:])]
        check(all(3.5 <= g <= 9.0 for g in gaps), 'path requests to %s every 5 s' % unit,
              ['%.3f' % g for g in gaps])
        for rep in replies_of(recs, unit, T_SCAN):
            check(rep['count'] == count and rep['payload'] == count * SCAN_RECORD,
                  'the scan reply carries %d records' % count, rep['count'], rep['payload'])
        for rep in replies_of(recs, unit, T_PARAM):
            check(rep['count'] == len(PATH_PARAMS), 'the parameter reply carries each asked id', rep['count'])
        # The port and address tables follow a scan reply only when a table refresh was asked for
        # (an export does that); the paths need the scan list alone.
        others = requests_to(recs, unit, T_PORT) + requests_to(recs, unit, T_ADDR)
        check(not others, 'no port or address request from the path refresh', [r['type_name'] for r in others])


def main(argv):
    try:
        cmd, work = argv[0], argv[1]
        if cmd == 'announce':
            announce(work, bytes.fromhex(argv[2].replace(':', '')), argv[3])
        elif cmd == 'polls':
            polls(work, int(argv[2]), int(argv[3]))
        elif cmd == 'peer':
            peer(work, bytes.fromhex(argv[2].replace(':', '')), argv[3])
        elif cmd == 'replies-send':
            replies_send(work)
        elif cmd == 'replies-log':
            replies_log(argv[2])
        elif cmd == 'first-requests':
            first_requests(work, argv[2], int(argv[3]))
        elif cmd == 'template-update':
            template_update(work, argv[2], argv[3], int(argv[4]))
        elif cmd == 'path-tables':
            path_tables(work, int(argv[2]), argv[3:])
        elif cmd == 'log-has':
            text = read_log(argv[2])
            missing = [t for t in argv[3:] if t not in text]
            check(not missing, 'not in the log', missing, text[-2000:])
        else:
            sys.stderr.write(__doc__)
            return 2
    except CheckFailed as e:
        print('wire check failed: %s' % e)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))

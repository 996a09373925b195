#!/usr/bin/env bash
# The radio lab itself: a fresh lab comes up, three simulated units (levels 1, 7 and 8) answer a
# discovery broadcast from the PC side with info messages from their own addresses, the recorder
# holds the request's exact bytes, a stopped unit is quiet, a restarted one reports a new uptime, a
# ping is answered and bad datagrams change nothing; the per-unit requests get their replies (the
# template over TCP, the event log in parts, authentication) and are recorded with their fields.
# Everything is removed at the end, also on failure.
# Exit 77 (skipped) without root or network namespaces, unless WMXQV_LAB_REQUIRED=1 makes that a failure.
set -u
here=$(cd "$(dirname "$0")" && pwd)
labdir=$(cd "$here/../../tools/radiolab" && pwd)
lab=$labdir/lab.sh

skip() {
  if [ "${WMXQV_LAB_REQUIRED:-0}" = 1 ]; then echo "FAIL: $*"; exit 1; fi
  echo "SKIP: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "the radio lab needs root (network namespaces, port 800)"
command -v ip >/dev/null 2>&1 && ip netns list >/dev/null 2>&1 || skip "'ip netns' is not available"
# The system interpreter starts fastest; the simulator needs nothing beyond its standard library.
py=$(command -v /usr/bin/python3 || command -v python3) || skip "python3 is not available"

name=wmxlab-$$-$RANDOM
work=$(mktemp -d)
simpid=
cleanup() {
  if [ -n "$simpid" ]; then kill -TERM "$simpid" 2>/dev/null; wait "$simpid" 2>/dev/null; fi
  bash "$lab" down "$name"
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- simulator log"; cat "$work/sim.log"; exit 1; }

cat >"$work/units.json" <<'EOF'
{
  "units": [
    {"name": "basic1", "mac": "02:5a:01:00:00:01", "ip": "10.213.1.10", "level": 1},
    {"name": "ext4a", "mac": "02:5a:01:00:00:02", "ip": "10.213.1.11", "level": 7, "mode": 1,
     "parent": "ext5a", "uptime": 5000},
    {"name": "ext5a", "mac": "02:5a:01:00:00:03", "ip": "10.213.1.12", "level": 8, "uptime": 9000,
     "events": 120, "auth_password": "lab-pw", "scan_list": [{"unit": "ext4a"}]}
  ]
}
EOF

# The PC side's probe: sends one datagram from port 800 and prints what comes back as JSON lines.
cat >"$work/probe.py" <<'EOF'
import json, socket, sys, time
dest, hexbytes, wait = sys.argv[1], sys.argv[2], float(sys.argv[3])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
s.bind(('0.0.0.0', 800))
for chunk in hexbytes.split(','):
    s.sendto(bytes.fromhex(chunk), (dest, 800))
end = time.monotonic() + wait
while True:
    left = end - time.monotonic()
    if left <= 0:
        break
    s.settimeout(left)
    try:
        data, src = s.recvfrom(65535)
    except socket.timeout:
        break
    if src[0] != '10.213.1.1':          # our own broadcast comes back to us
        print(json.dumps({'from': src[0], 'port': src[1], 'hex': data.hex()}))
EOF

probe() { bash "$lab" exec "$name" pc -- "$py" "$work/probe.py" "$@"; }
ctl() { "$py" "$labdir/radiosim.py" ctl "$work/ctl.sock" "$@" >/dev/null; }

bash "$lab" up "$name" >/dev/null || fail "lab did not come up"
bash "$lab" exec "$name" units -- "$py" "$labdir/radiosim.py" --config "$work/units.json" \
  --record "$work/rx.jsonl" --control "$work/ctl.sock" --ready-file "$work/ready" >"$work/sim.log" 2>&1 &
simpid=$!
for _ in $(seq 50); do [ -e "$work/ready" ] && break; sleep 0.1; done
[ -e "$work/ready" ] || fail "simulator did not start"

discovery=78563412030103000000
probe 10.213.1.255 "$discovery" 1.0 >"$work/answers1" || fail "probe failed"

"$py" - "$work" "$labdir" <<'EOF' || fail "discovery answers or record wrong"
import json, sys
sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[2])
from recordfile import read_records
work = sys.argv[1]
answers = [json.loads(l) for l in open(work + '/answers1')]
want = {'10.213.1.10': (59, '025a01000001'), '10.213.1.11': (210, '025a01000002'),
        '10.213.1.12': (244, '025a01000003')}
got = {}
for a in answers:
    data = bytes.fromhex(a['hex'])
    assert a['port'] == 800, a
    assert data[:6] == bytes.fromhex('785634120101'), a          # magic, reply, info
    assert data[12:16] == bytes(int(x) for x in a['from'].split('.')), a   # its own address
    got[a['from']] = (len(data), data[6:12].hex())
assert got == want, got
ext4 = bytes.fromhex(next(a['hex'] for a in answers if a['from'] == '10.213.1.11'))
assert ext4[59] == 1 and ext4[96:102].hex() == '025a01000003', ext4.hex()   # a client of ext5a
rx = read_records(work + '/rx.jsonl')
assert any(r['hex'] == '78563412030103000000' and r['from'] == '10.213.1.1:800'
           and r['to'] == '10.213.1.255:800' and r['dir'] == 'in' for r in rx), rx
EOF

# A stopped unit is quiet; garbage and a short ping before the request do not disturb the others.
ctl stop ext4a || fail "control: stop"
probe 10.213.1.255 "00ff,7856341203080000,$discovery" 0.8 >"$work/answers2" || fail "probe failed"
[ "$(grep -c . "$work/answers2")" -eq 2 ] || fail "expected 2 answers with ext4a stopped: $(cat "$work/answers2")"
grep -q '"10.213.1.11"' "$work/answers2" && fail "stopped unit answered"

# A restart: the uptime starts again below what the unit reported before.
ctl start ext4a || fail "control: start"
ctl restart ext5a || fail "control: restart"
probe 10.213.1.12 "$discovery" 0.5 >"$work/answers3" || fail "probe failed"
"$py" - "$work" <<'EOF' || fail "restart not visible in the uptime"
import json, struct, sys
a = [json.loads(l) for l in open(sys.argv[1] + '/answers3')]
assert len(a) == 1, a
assert struct.unpack_from('<I', bytes.fromhex(a[0]['hex']), 138)[0] < 9000, a
EOF

# A ping comes back unchanged but for the reply class and the unit's MAC.
# handle 0, flag 0, count 0, payload length 4, session 1, sequence 2
head=$(printf %s 00000000 00000000 0000 0400 01000000 02000000)
ping=7856341203080000${head}00000000000061626364
expect=7856341201080000${head}025a0100000161626364
probe 10.213.1.10 "$ping" 0.5 >"$work/answers4" || fail "probe failed"
"$py" - "$work" "$expect" <<'EOF' || fail "ping answer wrong"
import json, sys
a = [json.loads(l) for l in open(sys.argv[1] + '/answers4')]
assert [x['hex'] for x in a] == [sys.argv[2]], (a, sys.argv[2])
EOF

# Per-unit requests from the PC side: a short reply by UDP, the template over TCP, the event log in
# parts, an authentication exchange, the scan list and a control byte, all in the record.
cat >"$work/exchange.py" <<'EOF'
import json, socket, struct, sys
sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[1])
import unitreplies as ur
unit = ('10.213.1.12', 800)
udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
udp.bind(('10.213.1.1', 800))
udp.settimeout(2)
tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
tcp.bind(('10.213.1.1', 800))
tcp.listen(1)
tcp.settimeout(2)
def ask(request):
    udp.sendto(request, unit)
    return udp.recvfrom(2048)[0]
def u16(data, at): return struct.unpack_from('<H', data, at)[0]
def u32(data, at): return struct.unpack_from('<I', data, at)[0]
out = {'templatever': u32(ask(ur.build_request(16, handle=7)), 20)}
udp.sendto(ur.build_request(17), unit)
conn, _ = tcp.accept()
conn.settimeout(2)
template = b''
while True:
    chunk = conn.recv(65536)
    if not chunk:
        break
    template += chunk
out['template'] = [len(template), u16(template, 18) + 20]
out['events'], first = [], 0
while True:
    reply = ask(ur.build_request(7, first_seq=first))
    out['events'].append([u16(reply, 6), u16(reply, 16)])
    if u16(reply, 6) != 9:
        break
    first = u32(reply, 28) + 1
challenge = ask(ur.build_request(9))[24:56]
out['auth'] = [u16(ask(ur.sniff_request(n, 4, pw, challenge)), 6) for n, pw in ((1, 'wrong'), (2, 'lab-pw'))]
out['scan'] = u16(ask(ur.build_request(4)), 16)
udp.sendto(ur.build_request(21, code=0xB7), unit)
print(json.dumps(out))
EOF
bash "$lab" exec "$name" pc -- "$py" "$work/exchange.py" "$labdir" >"$work/exchange" || fail "exchange failed"
for _ in $(seq 20); do
  "$py" "$labdir/radiosim.py" ctl "$work/ctl.sock" controls ext5a >"$work/controls" || fail "control: controls"
  grep -q 183 "$work/controls" && break
  sleep 0.1
done
"$py" - "$work" "$labdir" <<'EOF' || fail "per-unit replies or their record wrong"
import json, sys
sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[2])
from recordfile import read_records
work = sys.argv[1]
out = json.load(open(work + '/exchange'))
assert out['templatever'] == 5, out
assert out['template'][0] == out['template'][1] > 1472, out
statuses = [s for s, _ in out['events']]
assert len(statuses) > 1 and statuses[-1] == 0 and set(statuses[:-1]) == {9}, out
assert sum(c for _, c in out['events']) == 120, out
assert out['auth'] == [10, 0] and out['scan'] == 1, out
assert [c['code'] for c in json.load(open(work + '/controls'))] == [0xB7]
rx = read_records(work + '/rx.jsonl')
mine = [r for r in rx if r['unit'] == 'ext5a' and r.get('type') not in (None, 1, 8)]
assert [(r['dir'], r['type_name']) for r in mine[:4]] == [
    ('in', 'templatever'), ('out', 'templatever'), ('in', 'configtemplate'), ('out', 'configtemplate')], mine[:4]
assert mine[1]['handle'] == 7 and mine[1]['version'] == 5 and mine[3]['proto'] == 'tcp', mine[:4]
assert [r['auth'] for r in mine if r['dir'] == 'out' and r['type_name'] == 'sniff'] == ['wrong-answer', 'confirmed']
assert any(r['type_name'] == 'control' and r['code'] == 0xB7 for r in mine)
EOF

kill -0 "$simpid" 2>/dev/null || fail "simulator died"
echo ok

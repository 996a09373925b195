#!/usr/bin/env bash
# Runs one case of the production test lab tests (e2e_prodtest_lab) on the PC side of a radio lab of
# its own: a master, a unit under test named "WMX2Repeater" and a reference repeater that follow the
# master's channel and report readings per channel. With "server" a real iperf3 server runs in the
# units' namespace, bound to the bench address of that side (10.213.1.2), and is stopped at the end;
# with "noserver" nothing listens there. The test program finds the simulator's control socket in
# WMXQV_LAB_CTL, the scratch folder in WMXQV_LAB_WORK and the server address in WMXQV_LAB_IPERF.
# Exit 77 (skipped) without root, network namespaces or iperf3, unless WMXQV_LAB_REQUIRED=1.
set -u
. "$(dirname "$0")/common.sh"
exe=$1
filter=$2
server=$3
iperf=$(command -v iperf3) || skip "iperf3 is not installed"
new_work
trap cleanup EXIT
lab_up

# Readings that pass: each radio hears the others on chains a, b, c alike, the unit under test's own
# RSSI (-41 dBm) equals its unadjusted reading (215 as a byte, sent shifted left by 5 bits), noise
# floors at -101 dB (155).
# "uut_weak" (the failing case) lets the unit under test hear the master 20 dB lower on channel 64.
cat >"$work/units.json" <<'JSON'
{"defaults": {"feature_mask": "0x007FFFEF"},
 "units": [
  {"name": "m1", "mac": "02:5a:00:00:31:01", "ip": "10.213.1.10", "level": 8, "mode": 6, "channel": 6,
   "product": "WMX2-QVKB-A",
   "addr_table": [{"unit": "ref1", "tlv15": 6880, "tlv16": 155, "tlv59": 50, "tlv60": 50, "tlv61": 50},
                  {"unit": "WMX2Repeater", "tlv15": 6880, "tlv16": 155, "tlv59": 50, "tlv60": 50, "tlv61": 50}]},
  {"name": "WMX2Repeater", "mac": "02:5a:00:00:31:02", "ip": "10.213.1.11", "level": 8, "mode": 7,
   "parent": "m1", "channel": 6, "rssi": 59, "product": "WMX2-QVKB-A", "follow_channel": "m1",
   "addr_table": [{"unit": "m1", "type": 16, "tlv15": 6880, "tlv16": 155, "tlv59": 50, "tlv60": 50,
                   "tlv61": 50}]},
  {"name": "ref1", "mac": "02:5a:00:00:31:03", "ip": "10.213.1.12", "level": 8, "mode": 7, "parent": "m1",
   "channel": 6, "rssi": 59, "product": "WMX2-QVKB-A", "follow_channel": "m1",
   "addr_table": [{"unit": "m1", "type": 16, "tlv15": 6880, "tlv16": 155, "tlv59": 50, "tlv60": 50,
                   "tlv61": 50}]}
]}
JSON
case $filter in
  *Fail*)
    "$py" - "$work/units.json" <<'PY'
import json, sys
path = sys.argv[1]
data = json.load(open(path))
row = data['units'][1]['addr_table'][0]
row['per_channel'] = {'64': {'tlv59': 30, 'tlv60': 30, 'tlv61': 30}}
json.dump(data, open(path, 'w'))
PY
    ;;
esac
sim_up "$work/units.json"
profile_poll 1500

if [ "$server" = server ]; then
  bash "$labsh" exec "$lab_name" units -- "$iperf" -s -B 10.213.1.2 >"$work/iperf3.out" 2>&1 &
  pids="$pids $!"
  for _ in $(seq 50); do
    bash "$labsh" exec "$lab_name" units -- ss -ltn 2>/dev/null | grep -q "10.213.1.2:5201" && break
    sleep 0.1
  done
fi

export WMXQV_LAB_CTL=$work/ctl.sock WMXQV_LAB_WORK=$work WMXQV_LAB_IPERF=10.213.1.2
(cd "$work" && exec "${in_lab[@]}" "$exe" --gtest_filter="$filter") >"$work/test.out" 2>&1 &
test_pid=$!; pids="$pids $test_pid"
wait "$test_pid"; rc=$?
cat "$work/test.out"
[ "$rc" -eq 0 ] || fail "exit code $rc"
grep -q "\[  PASSED  \] 1 test" "$work/test.out" || fail "the case did not run"
echo ok

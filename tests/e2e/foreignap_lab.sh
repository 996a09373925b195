#!/usr/bin/env bash
# Runs one case of the foreign-AP detection lab tests (e2e_foreignap_lab) on the PC side of a radio
# lab of its own: two masters that scan (m1 hears a foreign access point, then the repeater rep1; m2
# hears the foreign one more weakly) and the repeater. The test program finds the simulator's
# control socket in WMXQV_LAB_CTL and the scratch folder in WMXQV_LAB_WORK. Exit 77 (skipped)
# without root or network namespaces, unless WMXQV_LAB_REQUIRED=1.
set -u
. "$(dirname "$0")/common.sh"
exe=$1
filter=$2
new_work
trap cleanup EXIT
lab_up

cat >"$work/units.json" <<'JSON'
{"defaults": {"feature_mask": "0x007FFFEF"},
 "units": [
  {"name": "m1", "mac": "02:5a:07:00:00:01", "ip": "10.213.1.10", "level": 8, "mode": 6,
   "scan_list": [{"bssid": "02:66:00:00:00:01", "ssid": "far-site", "channel": 36, "rssi": -60, "hops": 0},
                 {"unit": "rep1", "rssi": -48}]},
  {"name": "m2", "mac": "02:5a:07:00:00:02", "ip": "10.213.1.11", "level": 8, "mode": 6,
   "scan_list": [{"bssid": "02:66:00:00:00:01", "ssid": "far-site", "channel": 36, "rssi": -70, "hops": 0}]},
  {"name": "rep1", "mac": "02:5a:07:00:00:03", "ip": "10.213.1.12", "level": 8, "mode": 7, "parent": "m1",
   "ssid": "lab", "channel": 11}
]}
JSON
sim_up "$work/units.json"
profile_poll 1500

export WMXQV_LAB_CTL=$work/ctl.sock WMXQV_LAB_WORK=$work
(cd "$work" && exec "${in_lab[@]}" "$exe" --gtest_filter="$filter") >"$work/test.out" 2>&1 &
test_pid=$!; pids="$pids $test_pid"
wait "$test_pid"; rc=$?
cat "$work/test.out"
[ "$rc" -eq 0 ] || fail "exit code $rc"
grep -q "\[  PASSED  \] 1 test" "$work/test.out" || fail "the case did not run"
echo ok

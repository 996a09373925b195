#!/usr/bin/env bash
# Runs one case of the settings viewer's window tests (e2e_settings_lab) on the PC side of a radio
# lab of its own: a master and five repeaters below it, the repeaters in two setting groups (three
# at the lab's maximum data rate, two at a lower one). The test program finds the simulator's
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
{"defaults": {"feature_mask": "0x007FFFEF", "level": 8, "ssid": "plantnet"},
 "units": [
  {"name": "ms1", "mac": "02:5a:05:00:00:01", "ip": "10.213.1.20", "mode": 6},
  {"name": "rp1", "mac": "02:5a:05:00:00:11", "ip": "10.213.1.21", "mode": 7, "parent": "ms1"},
  {"name": "rp2", "mac": "02:5a:05:00:00:12", "ip": "10.213.1.22", "mode": 7, "parent": "ms1"},
  {"name": "rp3", "mac": "02:5a:05:00:00:13", "ip": "10.213.1.23", "mode": 7, "parent": "ms1"},
  {"name": "rp4", "mac": "02:5a:05:00:00:14", "ip": "10.213.1.24", "mode": 7, "parent": "ms1",
   "settings": {"Max Data Rate": "MCS8"}},
  {"name": "rp5", "mac": "02:5a:05:00:00:15", "ip": "10.213.1.25", "mode": 7, "parent": "ms1",
   "settings": {"Max Data Rate": "MCS8"}}
]}
JSON
sim_up "$work/units.json"
profile_poll 1500

export WMXQV_LAB_CTL=$work/ctl.sock WMXQV_LAB_WORK=$work
(cd "$work" && exec "${in_lab[@]}" "$exe" --gtest_filter="$filter") >"$work/test.out" 2>&1 &
test_pid=$!; pids="$pids $test_pid"
wait "$test_pid"; rc=$?
[ "$rc" -eq 0 ] || fail "exit code $rc"
cat "$work/test.out"
grep -q "\[  PASSED  \] 1 test" "$work/test.out" || fail "the case did not run"
echo ok

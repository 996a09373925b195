#!/usr/bin/env bash
# Runs one case of the in-process window tests (e2e_lab_app) on the PC side of a radio lab of its
# own, with three simulated units (an access point and two clients below it), or the units of the
# JSON file named as a third argument, and a short poll interval. The test program finds the simulator's control socket in WMXQV_LAB_CTL and the scratch
# folder in WMXQV_LAB_WORK. Exit 77 (skipped) without root or network namespaces, unless
# WMXQV_LAB_REQUIRED=1.
set -u
. "$(dirname "$0")/common.sh"
exe=$1
filter=$2
units=${3:-}
new_work
trap cleanup EXIT
# Names the remote scan resolves, answered on the PC side from this file alone.
printf '10.213.1.12 labhost\n' >"$work/hosts"
lab_up --hosts "$work/hosts"

# ap1 has a password of its own and calls a wrong answer a security failure; cl1 and cl2 keep the
# lab's password. All of them offer the unit tables, sniffing and authentication (bits 5-8, 11, 12
# of the feature mask). ap1 knows its two clients and one Ethernet node; the clients hear ap1.
if [ -n "$units" ]; then
  cp "$units" "$work/units.json"
else
cat >"$work/units.json" <<'JSON'
{"defaults": {"feature_mask": "0x007FFFEF"},
 "units": [
  {"name": "ap1", "mac": "02:5a:04:00:00:01", "ip": "10.213.1.10", "level": 8, "mode": 6,
   "auth_password": "Tarn-7-Vessel", "auth_fail_status": 12, "events": 150,
   "addr_table": [{"unit": "cl1"}, {"unit": "cl2"}, {"mac": "02:5a:04:00:00:99", "type": 1, "ip": "10.213.1.99"}]},
  {"name": "cl1", "mac": "02:5a:04:00:00:02", "ip": "10.213.1.11", "level": 8, "mode": 1, "parent": "ap1",
   "scan_list": "auto"},
  {"name": "cl2", "mac": "02:5a:04:00:00:03", "ip": "10.213.1.12", "level": 8, "mode": 1, "parent": "ap1",
   "scan_list": "auto"}
]}
JSON
fi
sim_up "$work/units.json"
# The response window (1200 ms) closes before the next round begins.
profile_poll 1500

export WMXQV_LAB_CTL=$work/ctl.sock WMXQV_LAB_WORK=$work
(cd "$work" && exec "${in_lab[@]}" "$exe" --gtest_filter="$filter") >"$work/test.out" 2>&1 &
test_pid=$!; pids="$pids $test_pid"
wait "$test_pid"; rc=$?
[ "$rc" -eq 0 ] || fail "exit code $rc"
cat "$work/test.out"
grep -q "\[  PASSED  \] 1 test" "$work/test.out" || fail "the case did not run"
echo ok

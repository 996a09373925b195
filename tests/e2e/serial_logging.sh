#!/usr/bin/env bash
# Runs one case of the serial logging lab tests (e2e_serial_lab) on the PC side of a radio lab of its
# own, with COUNT simulated units whose telnet consoles print a line every half second. Exit 77
# (skipped) without root or network namespaces, unless WMXQV_LAB_REQUIRED=1.
set -u
. "$(dirname "$0")/common.sh"
exe=$1
filter=$2
count=${3:-2}
new_work
trap cleanup EXIT
lab_up

{
  printf '{"defaults": {"level": 8, "mode": 6, "console": {"interval": 0.5}},\n "units": [\n'
  for i in $(seq 1 "$count"); do
    sep=,; [ "$i" -eq "$count" ] && sep=
    printf '  {"name": "c%d", "mac": "02:5a:05:00:%02x:%02x", "ip": "10.213.1.%d"}%s\n' \
      "$i" $((i / 256)) $((i % 256)) $((9 + i)) "$sep"
  done
  printf ']}\n'
} >"$work/units.json"
sim_up "$work/units.json"
profile_poll 1500

export WMXQV_LAB_CTL=$work/ctl.sock WMXQV_LAB_WORK=$work
(cd "$work" && exec "${in_lab[@]}" "$exe" --gtest_filter="$filter") >"$work/test.out" 2>&1 &
test_pid=$!; pids="$pids $test_pid"
wait "$test_pid"; rc=$?
[ "$rc" -eq 0 ] || { tail -c 20000 "$work/test.out"; fail "exit code $rc"; }
tail -5 "$work/test.out"
grep -q "\[  PASSED  \] 1 test" "$work/test.out" || fail "the case did not run"
echo ok

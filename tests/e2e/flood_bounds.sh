#!/usr/bin/env bash
# A misbehaving host on the plant network floods the program for 30 s while three good units
# answer every round: the good units are never counted missed, the status log keeps being
# written every window, and memory grows by at most 64 MB. KIND:
#   junk      10,000 datagrams a second that are no device message
#   spoofed   10,000 info messages a second, each from a MAC not seen before; afterwards the
#             program is quiet again (at most 50% processor time)
#   idle-tcp  2,000 TCP connections to port 800 opened at 1,000 a second and held, with the
#             program's descriptor limit at 1,024: every connection is taken (or closed by the
#             program), and the program does not spin (at most 30% processor time)
#   invalid   5,000 info messages a second for 20 s, each from a MAC not seen before and each
#             failing validation (a mode no radio has)
#   oversize  5,000 datagrams a second for 20 s, each longer than any device message
#   For these two the bounds are tighter: memory grows by at most 30 MB and the error record by
#   at most 1 MB, no good unit is counted missed after the flood's first 5 s, the kernel drops at
#   most 1% of the flood, and 5 s after the flood the program is back at its idle processor time.
# Exit 77 (skipped) without root or network namespaces, unless WMXQV_LAB_REQUIRED=1.
#   flood_bounds.sh KIND EXE
set -u
. "$(dirname "$0")/common.sh"
kind=$1
exe=$(realpath "$2")
new_work
trap cleanup EXIT
. "$(dirname "$0")/lab_units.sh"
. "$(dirname "$0")/scale_lab.sh"

poll=1500          # a response window of 1200 ms, one status log write per round
warmup=6
flood_seconds=30
scale_lab_up 3
scale_units_up 3
use_profile 1 $poll
quiet_log

log_gap=$(( 2 * poll / 1000 + 1 ))
bounds=(--max-good-misses 0 --max-rss-growth-mb 64 --max-log-gap $log_gap)
case $kind in
  junk) read -r -a fcmd <<<"$(flood_cmd junk 10000 $flood_seconds)" ;;
  spoofed)
    read -r -a fcmd <<<"$(flood_cmd spoofed 10000 $flood_seconds)"
    bounds+=(--max-cpu-after-flood 50) ;;
  idle-tcp)
    read -r -a fcmd <<<"$(flood_cmd idle-tcp 1000 $flood_seconds 2000)"
    bounds+=(--max-cpu-during-flood 30 --min-connected 2000) ;;
  invalid|oversize)
    flood_seconds=20
    read -r -a fcmd <<<"$(flood_cmd "$kind" 5000 $flood_seconds)"
    bounds=(--max-good-misses 0 --settle $(( warmup + 5 )) --max-rss-growth-mb 30 --max-log-gap $log_gap
            --error-record "$work/log - *.txt" --max-error-record-growth-mb 1 --max-kernel-drop-pct 1
            --cpu-settle 5 --max-cpu-over-idle 5) ;;
  *) fail "unknown flood kind $kind" ;;
esac

if [ "$kind" = idle-tcp ]; then
  # The descriptor limit a desktop session commonly has: the flood holds more connections than that.
  (ulimit -n 1024 && cd "$work" && exec "${in_lab[@]}" "$exe") >"$work/run.out" 2>&1 &
  pid=$!; pids="$pids $pid"
else
  start_program run
fi
wait_check 10 lists unit1 unit2 unit3 || fail "the good units were not listed"
"$py" "$monitor" --pid "$pid" --status-log "$status_log" --program-out "$work/run.out" --good-prefix unit \
  --units 3 --seconds $(( warmup + flood_seconds + 12 )) --flood-at $warmup "${bounds[@]}" \
  --flood-cmd "${fcmd[@]}" >"$work/monitor.out" 2>"$work/bounds.out"
result=$?
grep '^window' "$work/monitor.out" | tail -n 5
tail -n 1 "$work/monitor.out"
if [ $result -ne 0 ]; then
  cat "$work/bounds.out"
  echo "FAIL: flood $kind"
  exit 1
fi
stop_program
echo ok

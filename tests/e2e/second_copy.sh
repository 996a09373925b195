#!/usr/bin/env bash
# A second copy shows the single-instance message and ends without saving; the first runs on
# undisturbed and saves as usual when it ends. The refused copy opens none of the log destinations:
# the first copy's log file (a fixed name) keeps its beginning, and no log viewer is started.
set -u
. "$(dirname "$0")/common.sh"
exe=$1
new_work
trap cleanup EXIT
lab_up
log_to_file
# A log viewer (started for a log file that took an error) would be this stand-in, which notes the call.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "$@" >>"%s/viewer.calls"\n' "$work" >"$work/bin/xdg-open"
chmod 755 "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"
cd "$work"
"${in_lab[@]}" "$exe" >"$work/first.out" 2>&1 &
first=$!; pids=$first
wait_started $first || fail "first copy did not start"
wait_text "$work/wmxqv.log" "started at" || fail "the first copy's log file has no beginning"
head_before=$(head -c 64 "$work/wmxqv.log" | od -An -c)
"${in_lab[@]}" "$exe" >"$work/second.out" 2>&1 &
second=$!; pids="$first $second"
wait_text "$work/second.out" "There is already a copy of Wavimorph QV Zurazuz running on this system." \
  || fail "no single-instance message"
grep -qF "Press OK to exit." "$work/second.out" || fail "message incomplete"
kill -TERM $second  # answers the box
wait_exit $second || fail "second copy still running after its message"
[ "$rc" -ne 0 ] || fail "second copy exited with 0"
[ -e "$work/options.xml" ] && fail "the second copy wrote options.xml"
[ -e "$profile" ] && grep -q "^timeout=" "$profile" && fail "the second copy saved the options"
kill -0 $first 2>/dev/null || fail "first copy ended"
kill -TERM $first
wait_exit $first || fail "first copy still running after SIGTERM"
[ "$rc" -eq 0 ] || fail "first copy exit code $rc"
[ -e "$work/options.xml" ] || fail "first copy wrote no options.xml"
# The first copy's log is whole: the same beginning (a truncation under it leaves a hole of zero
# bytes there), and none of the refused copy's lines.
[ "$(head -c 64 "$work/wmxqv.log" | od -An -c)" = "$head_before" ] || fail "the first copy's log lost its beginning"
grep -qF "Another copy running" "$work/wmxqv.log" && fail "the refused copy wrote into the first copy's log"
sleep 1  # a viewer is started detached: give one a moment to note its call
[ -e "$work/viewer.calls" ] && fail "a log viewer was started: $(cat "$work/viewer.calls")"
echo ok

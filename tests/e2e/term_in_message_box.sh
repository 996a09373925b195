#!/usr/bin/env bash
# SIGTERM while a message box waits for the user (here the one about a damaged options file at
# start): the box is answered and the program still ends through its normal exit path (exit 0), so
# options.xml and the profile are saved; the damaged file is kept beside as options.xml.bad.
set -u
. "$(dirname "$0")/common.sh"
exe=$1
new_work
trap cleanup EXIT
lab_up
cd "$work"
printf '<?xml version="1.0" encoding="us-ascii"?>\n<Options>\n<e2e.marker>\n\t<type>string</type>\n\t<modified>0</modified>\n\t<value>before the damage</value>\n</e2e.marker>\n<cut.short>\n\t<type>str' >options.xml
cp options.xml damaged.xml
"${in_lab[@]}" "$exe" >"$work/run.out" 2>&1 &
pid=$!; pids=$pid
# The box prints its text as it opens.
for _ in $(seq 1 100); do grep -q "is damaged" "$work/run.out" && break; sleep 0.1; done
grep -q "is damaged" "$work/run.out" || fail "no message about the damaged options file: $(cat "$work/run.out")"
kill -TERM $pid
wait_exit $pid || fail "still running 10 s after SIGTERM"
[ "$rc" -eq 0 ] || fail "exit code $rc"
cmp -s damaged.xml options.xml.bad || fail "the damaged file was not kept as options.xml.bad"
grep -qF "<value>before the damage</value>" options.xml || fail "options.xml lost the entry before the damage: $(cat options.xml)"
[ "$(stat -c %a options.xml)" = 600 ] || fail "options.xml mode $(stat -c %a options.xml)"
[ -f "$profile" ] || fail "no profile at $profile"
grep -qx "timeout=60000" "$profile" || fail "the profile was not saved"
echo ok

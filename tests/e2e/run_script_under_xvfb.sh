#!/usr/bin/env bash
# tools/run.sh as a new user starts it from a root shell with no display: the program runs under
# Xvfb in the script's own lab. ^C in the terminal (SIGINT to the whole foreground process group)
# and SIGTERM to the script alone each end the program through its normal exit path, before its X
# server: options.xml is written in build/, the X connection never breaks, and the lab is removed.
# The script runs from a scratch copy of the tree whose install and build steps find everything
# done; its program is the one built.
set -u
. "$(dirname "$0")/common.sh"
exe=$1
src=$(cd "$(dirname "$0")/../.." && pwd)
new_work
run_pid=
# A failed case leaves no script, program or lab behind.
stop_run() {
  local status=$?
  if [ -n "$run_pid" ]; then
    kill -KILL -- "-$run_pid" 2>/dev/null
    local ns
    for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep "^wmxrun-$run_pid-.*-pc$"); do
      bash "$labsh" down "${ns%-pc}"
    done
    [ -n "${rx:-}" ] && rm -rf "$(dirname "$rx")"
  fi
  (exit "$status"); cleanup
}
trap stop_run EXIT
[ "$(id -u)" -eq 0 ] || skip "tools/run.sh makes a radio lab, which needs root"
command -v ip >/dev/null 2>&1 && ip netns list >/dev/null 2>&1 || skip "'ip netns' is not available"
command -v xvfb-run >/dev/null 2>&1 || skip "xvfb-run is not installed"
# As from `su -`: no display, and the program on X like a user's, not offscreen.
unset DISPLAY XAUTHORITY QT_QPA_PLATFORM

mkdir -p "$work/bin"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
chmod +x "$work/bin/cmake"

for how in "^C:INT:group" "SIGTERM:TERM:script"; do
  IFS=: read -r what signal target <<<"$how"
  tree=$work/tree-$signal
  mkdir -p "$tree/tools" "$tree/build"
  cp "$src/tools/run.sh" "$tree/tools/run.sh"
  ln -s "$src/tools/radiolab" "$tree/tools/radiolab"
  printf '#!/bin/sh\nexit 0\n' >"$tree/tools/install-deps.sh"
  ln -s "$exe" "$tree/build/wmxqv"
  rm -rf "$XDG_CONFIG_HOME"
  out=$work/run-$signal.out
  # A job of its own, as a terminal's foreground job is: its own process group, ^C not ignored.
  set -m
  PATH=$work/bin:$PATH bash "$tree/tools/run.sh" >"$out" 2>&1 &
  run_pid=$!
  set +m
  # Started once its profile holds a user id, and talking to the units once they record its messages.
  rx=
  for _ in $(tries 300); do
    rx=$(sed -n 's/.*what the units receive is recorded in \(.*\); control them with.*/\1/p' "$out")
    [ -n "$rx" ] && [ -s "$rx" ] && grep -q '^id=' "$profile" 2>/dev/null && break
    kill -0 "$run_pid" 2>/dev/null || fail "$what: tools/run.sh ended early"
    sleep 0.1
  done
  [ -n "$rx" ] && [ -s "$rx" ] && grep -q '^id=' "$profile" || fail "$what: the program did not start under Xvfb"
  # Time to list the units.
  sleep "$(( 2 * time_scale ))"
  [ ! -e "$tree/build/options.xml" ] || fail "$what: options.xml written before the end"
  if [ "$target" = group ]; then kill -s "$signal" -- "-$run_pid"; else kill -s "$signal" "$run_pid"; fi
  for _ in $(tries 200); do kill -0 "$run_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$run_pid" 2>/dev/null && fail "$what: tools/run.sh still running 20 s later"
  wait "$run_pid"
  grep -F "X11 connection broke" "$out" && fail "$what: the X server ended before the program"
  [ -s "$tree/build/options.xml" ] || fail "$what: no options.xml in build/"
  grep -qF '<?xml version="1.0" encoding="us-ascii"?>' "$tree/build/options.xml" \
    || fail "$what: options.xml is not the program's"
  ip netns list | grep -q "^wmxrun-$run_pid-" && fail "$what: the lab was not removed"
  [ -e "$(dirname "$rx")" ] && fail "$what: the lab's scratch folder was not removed"
  run_pid=
done
echo ok

#!/usr/bin/env bash
# On the wire at start: the program's 95-byte info broadcast on its adapter, then the 10-byte
# discovery broadcast every poll interval (set short in the profile), and the units' info
# messages that answer it reach the dispatcher through the receive queue.
set -u
. "$(dirname "$0")/common.sh"
exe=$1 version=$2
readonly kPollMs=1200  # the shortest poll a profile may hold: several rounds in a few seconds
new_work
trap cleanup EXIT
lab_up
log_to_file
profile_poll $kPollMs
sim_up "$labdir/demo.json"
pc_mac=$("${in_lab[@]}" cat /sys/class/net/pc1/address) || fail "no PC adapter in the lab"
start_program "$exe"
wire announce "$pc_mac" "$version" || fail "info broadcast at start"
# The first round and four ticks.
wire polls 5 $kPollMs || fail "discovery every poll interval"
stop_program  # the file log is complete once the program has ended
wire log-has "$work/wmxqv.log" "Reply type 1 from 10.213.1.10, 244 bytes." \
  "Reply type 1 from 10.213.1.11, 210 bytes." "Reply type 1 from 10.213.1.12, 59 bytes." \
  || fail "the units' info messages were not dispatched"
echo ok

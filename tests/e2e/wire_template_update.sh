#!/usr/bin/env bash
# Two units report a template version newer than the program's own: the template is asked from
# one of them only, its long reply comes over TCP, and then both units' settings are asked for and,
# decoded with the new template, are current: neither unit is asked for its settings again.
set -u
. "$(dirname "$0")/common.sh"
exe=$1
readonly kPollMs=1200
readonly kQuietS=8
new_work
trap cleanup EXIT
lab_up
profile_poll $kPollMs
cat >"$work/units.json" <<'JSON'
{"defaults": {"ssid": "radiolab", "channel": 36, "gateway": "10.213.1.1", "template_version": 5},
 "units": [
  {"name": "ap-one", "mac": "02:5a:04:00:00:01", "ip": "10.213.1.10", "level": 8, "mode": 2},
  {"name": "rep-two", "mac": "02:5a:04:00:00:02", "ip": "10.213.1.11", "level": 8, "mode": 7,
   "parent": "ap-one", "hops": 2}
 ]}
JSON
sim_up "$work/units.json"
start_program "$exe"
wire template-update ap-one rep-two $kQuietS || fail "a newer template"
stop_program
echo ok

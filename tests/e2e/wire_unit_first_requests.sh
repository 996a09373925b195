#!/usr/bin/env bash
# A new unit whose template version is the program's own: once discovered it is asked for its
# template version, then for its settings, and for its file signatures; the replies arrive and,
# with the settings current and the signatures in, none of them is asked for again.
set -u
. "$(dirname "$0")/common.sh"
exe=$1
readonly kPollMs=1200   # the shortest poll: the settings scheduler visits the unit after each round
readonly kQuietS=8      # several rounds in which a current unit must not be asked again
new_work
trap cleanup EXIT
lab_up
profile_poll $kPollMs
cat >"$work/units.json" <<'JSON'
{"defaults": {"ssid": "radiolab", "channel": 36, "gateway": "10.213.1.1"},
 "units": [
  {"name": "ap-west", "mac": "02:5a:03:00:00:01", "ip": "10.213.1.10", "level": 8, "mode": 2,
   "template_version": 4, "settings": {"Channel": 44}}
 ]}
JSON
sim_up "$work/units.json"
start_program "$exe"
wire first-requests ap-west $kQuietS || fail "a new unit's first requests"
stop_program
echo ok

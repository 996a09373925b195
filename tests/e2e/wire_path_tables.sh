#!/usr/bin/env bash
# The topology view showing the paths of every unit from the start: each unit is asked for its
# scan list and then its path parameters every path period, and the replies, several records each,
# are read by the program. The port and address tables are not part of that refresh.
set -u
. "$(dirname "$0")/common.sh"
exe=$1
readonly kPollMs=1200
readonly kRecords=3    # scan records per unit's reply
new_work
trap cleanup EXIT
lab_up
log_to_file
profile_poll $kPollMs
profile_add state view=2 pathmode=2
cat >"$work/units.json" <<'JSON'
{"defaults": {"ssid": "radiolab", "channel": 36, "gateway": "10.213.1.1", "template_version": 4,
              "scan_list": [{"unit": "ap-a"}, {"unit": "rep-b"}, {"bssid": "02:5a:05:00:00:99", "hops": 3}],
              "params": {"138": 1, "139": ["ap-a", "rep-b", "02:5a:05:00:00:99"], "145": 2},
              "port_table": [{"port_num": "ethernet", "role": "designated", "state": "forwarding"},
                             {"port_num": 2, "role": "root", "state": "forwarding", "peer_mac": "ap-a"},
                             {"port_num": 3, "role": "alternate", "state": "blocking"}],
              "addr_table": [{"unit": "rep-b"}, {"mac": "02:5a:05:00:01:01", "type": "ethernet"},
                             {"mac": "02:5a:05:00:01:02", "type": "ethernet"}]},
 "units": [
  {"name": "ap-a", "mac": "02:5a:05:00:00:01", "ip": "10.213.1.10", "level": 8, "mode": 2},
  {"name": "rep-b", "mac": "02:5a:05:00:00:02", "ip": "10.213.1.11", "level": 8, "mode": 7,
   "parent": "ap-a", "hops": 2}
 ]}
JSON
sim_up "$work/units.json"
start_program "$exe"
wire path-tables $kRecords ap-a rep-b || fail "path requests of the topology"
stop_program  # the file log is complete once the program has ended
wire log-has "$work/wmxqv.log" "Reply type 4 from 10.213.1.10, 296 bytes." \
  "Reply type 4 from 10.213.1.11, 296 bytes." "Reply type 6 from 10.213.1.10, 52 bytes." \
  "Reply type 6 from 10.213.1.11, 52 bytes." || fail "the path replies were not dispatched"
echo ok

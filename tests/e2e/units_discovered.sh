#!/usr/bin/env bash
# Units of information levels 1, 7 and 8 answer the program's discovery in the radio lab: each one
# becomes a unit of the document (its discovery event is logged), and the JSON status log, written
# at the end of a response window, lists the master and the units in a child mode with the values
# they reported, in the file's fixed layout, and leaves out the level-1 unit and the plain access
# point. Exit 77 (skipped) without root or network namespaces, unless WMXQV_LAB_REQUIRED=1.
set -u
. "$(dirname "$0")/common.sh"
exe=$1
new_work
trap cleanup EXIT
lab_up
. "$(dirname "$0")/lab_units.sh"

cat >"$work/units.json" <<'JSON'
{"units": [
  {"name": "basic1", "mac": "02:5a:02:00:00:01", "ip": "10.213.1.10", "level": 1},
  {"name": "cl7", "mac": "02:5a:02:00:00:02", "ip": "10.213.1.11", "level": 7, "mode": 1,
   "parent": "ap8", "uptime": 5000, "status_bits": "0x04", "channel": 40},
  {"name": "ap8", "mac": "02:5a:02:00:00:03", "ip": "10.213.1.12", "level": 8, "mode": 6,
   "uptime": 90061, "status_bits": "0x14", "channel": 44, "ssid": "plant", "associations": 5,
   "bridges": 2, "tx_pkt_thput": 1234, "rx_pkt_thput": 4321, "tx_pwr_lmt": 17,
   "config_signature": "0xDEADBEEF", "image_ver": "5.80.1"},
  {"name": "rp8", "mac": "02:5a:02:00:00:04", "ip": "10.213.1.13", "level": 8, "mode": 7,
   "parent": "ap8", "status_bits": "0x1c", "flags": "0x40000100", "tx_pkt_thput": 4000000000},
  {"name": "apx", "mac": "02:5a:02:00:00:05", "ip": "10.213.1.14", "level": 8, "mode": 2}
]}
JSON
# What the units reported, as the log shows it: the uptime counts on in the simulator, and no
# answer was missed, so the data time is the log time. The totals of access points and clients
# are counted again after each reply to the units' own requests, so they depend on timing and
# are left out.
cat >"$work/expected.json" <<'JSON'
{"top": {"OutputMode": "AllDevices", "SerialLoggingEnabled": "false",
         "OperatingMode": "Disabled", "CommissioningOperatingMode": "Disabled",
         "AutoConfig": {"AutoCfgEnabled": "false", "AutoAssignTempIP": "true"}},
 "units": {
  "ap8": {"mac": "02:5A:02:00:00:03", "mode": "Master", "channel": 44, "misses": 0, "ssid": "plant",
          "image_version": "5.80.1", "tx_pwr_limit": 17, "ether_status": 1, "ether_speed": 100,
          "associations": 3, "bridges": 2, "uptime": "re:1d,01h,0[12]m,\\d\\ds", "tx_pps": 1234,
          "rx_pps": 4321, "config_sig": "0xDEADBEEF", "user_default_sig": "0x0"},
  "cl7": {"mac": "02:5A:02:00:00:02", "mode": "Ethernet Client", "channel": 40, "misses": 0,
          "ssid": "radiolab", "image_version": "5.79.0", "tx_pwr_limit": 0, "ether_status": 1,
          "ether_speed": 0, "associations": 0, "bridges": 0, "uptime": "re:0d,01h,2[34]m,\\d\\ds",
          "tx_pps": 0, "rx_pps": 0, "config_sig": "0x0", "user_default_sig": "0x0"},
  "rp8": {"mac": "02:5A:02:00:00:04", "mode": "Repeater", "ether_speed": 1000,
          "uptime": "re:0d,01h,0[01]m,\\d\\ds", "tx_pps": 4000000000}
 }}
JSON

use_profile 1 1500
start_units "$work/units.json"
start_program run
wait_check 10 lists ap8 cl7 rp8 || fail "the status log does not list the master and the clients"
check layout || fail "status log layout"
check values "$work/expected.json" || fail "status log values"
for u in ap8 cl7 rp8; do check misses $u 0 1500 || fail "data time of $u"; done
stop_program

# Every unit became one, also those the log leaves out.
while read -r mac ip name; do
  grep -qF "Discovered an AP with mac=$mac, ip=$ip, and name=$name." "$work/run.out" \
    || fail "$name was not discovered"
done <<'UNITS'
02:5a:02:00:00:01 10.213.1.10 basic1
02:5a:02:00:00:02 10.213.1.11 cl7
02:5a:02:00:00:03 10.213.1.12 ap8
02:5a:02:00:00:04 10.213.1.13 rp8
02:5a:02:00:00:05 10.213.1.14 apx
UNITS
echo ok

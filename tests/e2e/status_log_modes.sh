#!/usr/bin/env bash
# The output mode of the JSON status log (profile value log_file_mode of section scan) picks the
# units it lists: 1 the master and every unit in a child mode, 2 the master only, 3 the child-mode
# units only; an access point of mode 2 and a level-1 unit are never listed, and with 0 no file is
# written at all. In every mode the counts say what the whole list holds: one access point (the
# master; the mode-2 unit is not counted) and two clients. The client's name and SSID come in
# Latin-1, bytes that are not UTF-8: the file still reads as JSON, with their characters. One lab,
# one program run per mode. Exit 77 (skipped) without root or network namespaces, unless
# WMXQV_LAB_REQUIRED=1.
set -u
. "$(dirname "$0")/common.sh"
exe=$1
new_work
trap cleanup EXIT
lab_up
. "$(dirname "$0")/lab_units.sh"

cat >"$work/units.json" <<'JSON'
{"units": [
  {"name": "basic1", "mac": "02:5a:04:00:00:01", "ip": "10.213.1.10", "level": 1},
  {"name": "cl\u00e97", "ssid": "Halle \u00fc", "mac": "02:5a:04:00:00:02", "ip": "10.213.1.11", "level": 7,
   "mode": 1, "parent": "ap8"},
  {"name": "ap8", "mac": "02:5a:04:00:00:03", "ip": "10.213.1.12", "level": 8, "mode": 6},
  {"name": "rp8", "mac": "02:5a:04:00:00:04", "ip": "10.213.1.13", "level": 8, "mode": 7, "parent": "ap8"},
  {"name": "apx", "mac": "02:5a:04:00:00:05", "ip": "10.213.1.14", "level": 8, "mode": 2}
]}
JSON
start_units "$work/units.json"

# The simulator sends the client's name as the single byte E9 for its e; the file names it in UTF-8.
client=$'cl\xc3\xa97'
printf '{"units": {"cl\\u00e97": {"ssid": "Halle \\u00fc"}}}\n' >"$work/latin1.json"
while read -r mode text units; do
  use_profile "$mode" 1500
  rm -f "$status_log"
  start_program "mode$mode"
  wait_check 10 lists $units || fail "mode $mode lists the wrong units"
  echo "{\"top\": {\"OutputMode\": \"$text\", \"NumAPs\": 1, \"NumClients\": 2}}" >"$work/mode.json"
  wait_check 10 values "$work/mode.json" || fail "mode $mode is not named $text or counts other units than it lists"
  if [ "$mode" != 2 ]; then
    check values "$work/latin1.json" || fail "mode $mode: the Latin-1 name or SSID is not written as its characters"
    check layout || fail "mode $mode: the layout changed"
  fi
  stop_program
done <<MODES
1 AllDevices ap8 $client rp8
2 APOnly ap8
3 Clients $client rp8
MODES

# Mode 0: the log is off. By the second round's answers the first window has closed.
use_profile 0 1500
rm -rf "$work/common/Vardent"
start_program mode0
wait_text "$work/mode0.out" "Received an update (an info message) from 02:5a:04:00:00:03." \
  || fail "no second round with the log off"
sleep 0.5
[ -e "$status_log" ] && fail "a status log was written with the log off"
stop_program
echo ok

#!/usr/bin/env bash
# Device management in automatic monitoring and commissioning (e2e_device_mgmt): five units differ
# from the plan in their configuration. One takes its uploads on Debian's vsftpd (the simulator
# applies what lands there), three on the lab's FTP responder that holds each upload a second (its
# record shows how many sessions overlap; the test plays those units applying their upload), one
# refuses every login. A restart of each unit starts its update. Checked in the day's log: every
# good unit completes and is then left alone, never more than two sessions at once (max_ftp and the
# pool's threads at 2), and the failing unit is tried four times and then refused. An uncommissioned
# unit whose own commissioning row has the wrong CommissionSSID is not commissioned through the
# wildcard row. The monitoring rows say TxPower -1 (no limit set), which matches as an empty one
# would. Exit 77 (skipped) without root, namespaces or vsftpd, unless WMXQV_LAB_REQUIRED=1.
set -u
. "$(dirname "$0")/common.sh"
exe=$1
new_work
trap cleanup EXIT
command -v vsftpd >/dev/null 2>&1 || skip "vsftpd is not installed"
[ -n "$py" ] || skip "python3 is not available"
lab_up
password=$(bash "$labsh" ftpuser) || fail "the lab's FTP account could not be made"
ctl() { "$py" "$labdir/radiosim.py" ctl "$work/ctl.sock" "$@" >/dev/null; }

config_image="$(cd "$e2edir/../.." && pwd)/tests/imaging/golden/config.bin"
signature=$("$py" -c 'import struct,sys; print(struct.unpack_from("<I", open(sys.argv[1], "rb").read(), 40)[0])' \
  "$config_image")

# Five access points of the WMX2 family whose configuration signature is not the plan's, and an
# uncommissioned one whose own commissioning row asks for another SSID.
cat >"$work/units.json" <<JSON
{"defaults": {"level": 8, "mode": 2, "product": "WMX2-5000-US", "config_signature": 1, "uptime": 3600},
 "units": [
  {"name": "mg1", "ip": "10.213.1.10", "mac": "02:5a:00:00:00:01", "upload_dir": "$work/ftp/10.213.1.10"},
  {"name": "mg2", "ip": "10.213.1.11", "mac": "02:5a:00:00:00:02"},
  {"name": "mg3", "ip": "10.213.1.12", "mac": "02:5a:00:00:00:03"},
  {"name": "mg4", "ip": "10.213.1.13", "mac": "02:5a:00:00:00:04"},
  {"name": "mg5", "ip": "10.213.1.14", "mac": "02:5a:00:00:00:05"},
  {"name": "mg6", "ip": "10.213.1.15", "mac": "02:5a:00:00:00:06", "ssid": "factory", "flags": 536870912}]}
JSON
# mg1: vsftpd with a root of its own for the units' FTP account; the simulator applies what lands
# there as the unit would.
mkdir -p "$work/ftp/10.213.1.10" "$work/tmp" "$work/xdg/Vardent" "$work/logs"
sim_up "$work/units.json"
start_vsftpd 10.213.1.10 "$work/ftp/10.213.1.10"
bash "$labsh" exec "$lab_name" units -- "$py" "$labdir/radiosim.py" ftp \
  --serve 10.213.1.11:slow --serve 10.213.1.12:slow --serve 10.213.1.13:slow --serve 10.213.1.14:refuse \
  --ready-file "$work/ftp.ready" --record "$work/ftp-record.jsonl" >"$work/responder.out" 2>&1 &
pids="$pids $!"
wait_ftp 10.213.1.11 10.213.1.12 10.213.1.13 10.213.1.14

# The plan, already stored by an earlier run, and device management in automatic monitoring.
plan="MacAddr,Operation,Mode,DevType,ConfigFile,CommissionSSID,TxPower"
for n in 1 2 3 4 5; do plan="$plan
025A0000000$n,Monitor,AP,WMX2,$config_image,,-1"; done
# The unit's own row with the wrong CommissionSSID keeps the wildcard row from commissioning it.
plan="$plan
025A00000006,Commission,AP,WMX2,$config_image,other,
*,Commission,AP,WMX2,$config_image,,"
printf '%s\n' "$plan" >"$work/plan.csv"
mkdir -p "$XDG_DATA_HOME/Vardent"
cp "$work/plan.csv" "$XDG_DATA_HOME/Vardent/MgmtConfig.csv"
profile_poll 1500
profile_add ConfigMgmt "password=$password" "comm_password=$password" operating_mode=2 comm_operating_mode=2 \
  max_ftp=2 threads_max=2 \
  threads_min=1 "outdir=$work/logs" "cfg_csv_config=$work/plan.csv"
printf '[General]\nSendTimeout=100\n' >"$work/xdg/Vardent/Wavimorph QV Zurazuz.ini"
export XDG_CONFIG_DIRS=$work/xdg TMPDIR=$work/tmp
start_program "$exe"
log=
for _ in $(seq 100); do
  log=$(ls "$work"/logs/Device_Mgmt_Log_*.txt 2>/dev/null | head -1)
  [ -n "$log" ] && break
  sleep 0.1
done
[ -n "$log" ] || fail "no device-management log"
cp_log() { cp "$log" "$work/mgmt-log.out" 2>/dev/null; }
wait_log() {  # wait_log TEXT COUNT SECONDS
  for _ in $(seq $(($3 * 10))); do
    [ "$(grep -cF -- "$1" "$log")" -ge "$2" ] && return 0
    sleep 0.1
  done
  cp_log
  return 1
}
wait_text "$log" "Device Mgmt dialog opened!" || fail "the dialog did not open at start-up"
# The units are known (their rows compared) before they restart.
sleep 4

# Every unit restarts; the four good ones are updated two at a time.
ctl restart all
for n in 1 2 3 4; do
  wait_log " 02:5A:00:00:00:0$n (mg$n) - Config Download completed for device" 1 40 ||
    fail "mg$n: no completed upload"
  # The responder's units apply what they received and restart with the plan's configuration (mg1
  # does so by itself).
  if [ "$n" != 1 ]; then
    ctl set "mg$n" config_signature "$signature"
    ctl restart "mg$n"
  fi
done
for n in 1 2 3 4; do
  wait_log " 02:5A:00:00:00:0$n (mg$n) - Completed update(s) on Device" 1 40 || fail "mg$n: update not completed"
done
ls "$work/ftp/10.213.1.10" | grep -q . || fail "vsftpd stored nothing"
grep -qF "mg1: applied an upload and restarted" "$work/sim.out" || fail "mg1 did not apply its upload"

# Never more than two sessions at once.
"$py" - "$work/ftp-record.jsonl" "$labdir" <<'PY' || fail "more than two FTP sessions at once"
import sys
sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[2])
from recordfile import read_records
events = []
for e in read_records(sys.argv[1]):
    if 'session' in e and e['server'] != '10.213.1.14':
        events.append((e['time'], 1 if e['session'] == 'start' else -1))
events.sort(key=lambda t: (t[0], t[1]))
running = peak = 0
for _, step in events:
    running += step
    peak = max(peak, running)
print('sessions at once: %d' % peak)
sys.exit(0 if 1 <= peak <= 2 else 1)
PY

# The failing unit: three more restarts reach the failure count; the last attempt is the fourth.
for attempt in 2 3 4; do
  wait_log " 02:5A:00:00:00:05 (mg5) - Unable to perform update(s) on Device" $((attempt - 1)) 40 ||
    fail "mg5: attempt $((attempt - 1)) did not end"
  # A restart shows as the uptime going down: the unit must have been up a second or two first.
  sleep 3
  ctl restart mg5
done
wait_log " 02:5A:00:00:00:05 (mg5) - Unable to perform update(s) on Device" 4 40 || fail "mg5: fourth attempt"
wait_log "Max number of failures reached (4), this unit will not be reattempted (02:5A:00:00:00:05)" 1 10 ||
  fail "mg5: no failure-limit line"
# Refused now, and the units brought in line are left alone at their next restart.
sleep 3
ctl restart all
wait_log "Restart detected on Device (02:5A:00:00:00:05), start update!" 5 20 || fail "mg5: restart not seen"
sleep 3
cp_log
[ "$(grep -cF " 02:5A:00:00:00:05 (mg5) - Starting Updates on device" "$log")" -eq 4 ] ||
  fail "mg5 was started again after the failure count"
for n in 1 2 3 4; do
  [ "$(grep -cF " 02:5A:00:00:00:0$n (mg$n) - Starting Updates on device" "$log")" -eq 1 ] ||
    fail "mg$n was updated again after it was in line"
done
grep -qF "(mg6) - Starting Updates" "$log" && fail "mg6 was commissioned through the wildcard row"
# Automatic modes keep device management busy, so a close asks first; the lab's end stops the program.
echo ok

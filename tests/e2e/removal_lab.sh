#!/usr/bin/env bash
# Runs one case of the removal lab test (e2e_removal_lab) on the PC side of a radio lab of its own:
# the production bench (a master m1, the unit under test WMX2Repeater and the reference ref1, all
# offering the unit tables, sniffing and authentication, with telnet consoles), mg1, which device
# management's plan wants updated (its uploads go to vsftpd, and it never restarts by itself, so an
# update waits for it), and new1, an uncommissioned unit whose uploads go to vsftpd and are applied.
# Device management runs in automatic monitoring from the profile. Exit 77 (skipped) without root,
# network namespaces or vsftpd, unless WMXQV_LAB_REQUIRED=1.
#   removal_lab.sh TEST_EXE GTEST_FILTER
set -u
. "$(dirname "$0")/common.sh"
exe=$1
filter=$2
new_work
trap cleanup EXIT
command -v vsftpd >/dev/null 2>&1 || skip "vsftpd is not installed"
[ -n "$py" ] || skip "python3 is not available"
lab_up
password=$(bash "$labsh" ftpuser) || fail "the lab's FTP account could not be made"

mkdir -p "$work/ftp/10.213.1.13" "$work/ftp/10.213.1.14" "$work/tmp" "$work/xdg/Vardent" "$work/logs"
bench_row='"tlv15": 6880, "tlv16": 155, "tlv59": 50, "tlv60": 50, "tlv61": 50'
cat >"$work/units.json" <<JSON
{"defaults": {"level": 8, "console": {"interval": 0.5}},
 "units": [
  {"name": "m1", "mac": "02:5a:06:00:00:01", "ip": "10.213.1.10", "mode": 6, "channel": 6,
   "product": "WMX2-QVKB-A", "feature_mask": "0x007FFFEF",
   "addr_table": [{"unit": "ref1", $bench_row}, {"unit": "WMX2Repeater", $bench_row},
                  {"mac": "02:5a:06:00:00:99", "type": 1, "ip": "10.213.1.99"}]},
  {"name": "WMX2Repeater", "mac": "02:5a:06:00:00:02", "ip": "10.213.1.11", "mode": 7, "parent": "m1",
   "channel": 6, "rssi": 59, "product": "WMX2-QVKB-A", "follow_channel": "m1", "feature_mask": "0x007FFFEF",
   "scan_list": "auto", "addr_table": [{"unit": "m1", "type": 16, $bench_row}]},
  {"name": "ref1", "mac": "02:5a:06:00:00:03", "ip": "10.213.1.12", "mode": 7, "parent": "m1",
   "channel": 6, "rssi": 59, "product": "WMX2-QVKB-A", "follow_channel": "m1", "feature_mask": "0x007FFFEF",
   "scan_list": "auto", "addr_table": [{"unit": "m1", "type": 16, $bench_row}]},
  {"name": "mg1", "mac": "02:5a:06:00:00:04", "ip": "10.213.1.13", "mode": 2, "product": "WMX2-5000-US",
   "config_signature": 1, "uptime": 3600},
  {"name": "new1", "mac": "02:5a:06:00:00:05", "ip": "10.213.1.14", "mode": 1, "uncommissioned": true,
   "upload_dir": "$work/ftp/10.213.1.14"}
]}
JSON
sim_up "$work/units.json"
start_vsftpd 10.213.1.13 "$work/ftp/10.213.1.13"
start_vsftpd 10.213.1.14 "$work/ftp/10.213.1.14"

# Device management's plan, stored by an earlier run: mg1's configuration is not the plan's.
config_image="$(cd "$e2edir/../.." && pwd)/tests/imaging/golden/config.bin"
printf 'MacAddr,Operation,Mode,DevType,ConfigFile,CommissionSSID\n025A06000004,Monitor,AP,WMX2,%s,\n' \
  "$config_image" >"$work/plan.csv"
mkdir -p "$XDG_DATA_HOME/Vardent"
cp "$work/plan.csv" "$XDG_DATA_HOME/Vardent/MgmtConfig.csv"
profile_poll 1500
profile_add ConfigMgmt "password=$password" "comm_password=$password" operating_mode=2 comm_operating_mode=0 \
  max_ftp=2 threads_max=2 threads_min=1 "outdir=$work/logs" "cfg_csv_config=$work/plan.csv"
printf '[General]\nSendTimeout=100\n' >"$work/xdg/Vardent/Wavimorph QV Zurazuz.ini"

export XDG_CONFIG_DIRS=$work/xdg TMPDIR=$work/tmp
export WMXQV_LAB_CTL=$work/ctl.sock WMXQV_LAB_WORK=$work WMXQV_LAB_FTP_PASSWORD=$password
(cd "$work" && exec "${in_lab[@]}" "$exe" --gtest_filter="$filter") >"$work/test.out" 2>&1 &
test_pid=$!; pids="$pids $test_pid"
wait "$test_pid"; rc=$?
cat "$work/test.out"
[ "$rc" -eq 0 ] || fail "exit code $rc"
grep -q "\[  PASSED  \] 1 test" "$work/test.out" || fail "the case did not run"
if grep -rqF -- "$password" "$work/test.out" "$work/sim.out"; then fail "the password was written out"; fi
echo ok

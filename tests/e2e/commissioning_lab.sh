#!/usr/bin/env bash
# Runs one case of the auto-commissioning and device-management lab test (e2e_commissioning_lab) on
# the PC side of a radio lab of its own: simulated units, a vsftpd in the units' namespace on the
# address of each unit that takes uploads (its root is the unit's upload folder, which the simulator
# applies), or on every address of the units' side for a unit that has none yet (it takes a
# temporary one), and for the case that needs one the simulator's FTP responder refusing the login, or
# a firewall rule in the units' namespace that drops every packet to the unit's FTP port (removed at
# the end, with the lab, or for the case that asks when the test makes the file "undrop").
# The cases of units without an address poll only every 90 s, so a unit given an address is seen
# there only because the program asks it. The cases of a program started again (killed, or with a
# plan stored) run the test program twice on one profile: the first run is killed with SIGKILL once
# it says it commissioned a unit; neither run's output may hold the FTP password. Exit 77 (skipped) without root, network namespaces or
# vsftpd, unless WMXQV_LAB_REQUIRED=1.
#   commissioning_lab.sh TEST_EXE CASE
set -u
. "$(dirname "$0")/common.sh"
exe=$1
case_name=$2
new_work
drop_table=wmxqv_drop
drop_ftp=""
remove_rule() {
  local status=$?
  if [ -n "$drop_ftp" ] && [ -n "$lab_name" ]; then
    bash "$labsh" exec "$lab_name" units -- nft delete table inet "$drop_table" 2>/dev/null
  fi
  (exit "$status"); cleanup  # cleanup exits with the test's status
}
trap remove_rule EXIT
command -v vsftpd >/dev/null 2>&1 || skip "vsftpd is not installed"
[ -n "$py" ] || skip "python3 is not available"
lab_up
password=$(bash "$labsh" ftpuser) || fail "the lab's FTP account could not be made"

mkdir -p "$work/ftp" "$work/tmp"
servers=""
refusing=""
anywhere=""
entries=""
poll=1500
# unit NAME MAC IP MODE [ftp|refuse|none|anywhere] [MORE JSON FIELDS]: an uncommissioned unit
# (the fields given later win, "uncommissioned": false among them).
unit() {
  local dir="$work/ftp/$3" extra=
  case "${5:-ftp}" in
    ftp) servers="$servers $3"; mkdir -p "$dir" ;;
    refuse) refusing="$refusing $3" ;;
    anywhere) dir="$work/ftp/anywhere"; anywhere=$dir; mkdir -p "$dir" ;;
  esac
  [ "$3" = 0.0.0.0 ] && extra=', "dev": "un1"'
  [ -n "${6:-}" ] && extra="$extra, $6"
  [ -n "$entries" ] && entries="$entries,
"
  entries="$entries$(printf '  {"name": "%s", "mac": "%s", "ip": "%s", "level": 8, "mode": %s, "uncommissioned": true, "upload_dir": "%s"%s}' \
    "$1" "$2" "$3" "$4" "$dir" "$extra")"
}
case "$case_name" in
  *AfterARestart*)
    # pr1 and pr4 have rows that can be sent (pr4 answers only after the restart); pr2's row names a
    # text file as its configuration, pr3's a static 255.255.255.255.
    unit pr1 02:5a:05:00:00:c1 10.213.1.10 1
    unit pr2 02:5a:05:00:00:c2 10.213.1.11 1
    unit pr3 02:5a:05:00:00:c3 10.213.1.12 1
    unit pr4 02:5a:05:00:00:c4 10.213.1.13 1
    killed_run=1 ;;
  *Killed*)
    # Run twice: the first run is killed after kr1's commissioning, the restart commissions kr2.
    unit kr1 02:5a:05:00:00:a1 10.213.1.10 1
    unit kr2 02:5a:05:00:00:a2 10.213.1.11 1
    killed_run=1 ;;
  *Temporary*) unit tz1 02:5a:05:00:00:41 0.0.0.0 1 anywhere; poll=90000 ;;
  *BesideAStuckTransfer*)
    # dr1's FTP port drops every packet until the test lets it through (the file "undrop").
    command -v nft >/dev/null 2>&1 || skip "nft (nftables) is not installed"
    unit dr1 02:5a:05:00:00:95 10.213.1.10 1
    unit q1 02:5a:05:00:00:96 10.213.1.11 1
    drop_ftp=10.213.1.10; undrop=1 ;;
  *OneUnitDialog*) unit od1 02:5a:05:00:00:51 0.0.0.0 1 anywhere; poll=90000 ;;
  *FirmwareFirst*)
    unit fw1 02:5a:05:00:00:71 10.213.1.10 1 ftp '"software": "05.77.00.00.0a.00", "image_ver": "5.0.1"' ;;
  *StatusLog*)
    # Device management in the status log: the profile asks for automatic monitoring and
    # commissioning, but the stored plan is gone, so both modes go off at start; the plan to load
    # in the window is in the scratch folder. The status log is written every response window.
    unit dm1 02:5a:05:00:00:81 10.213.1.10 2 ftp '"uncommissioned": false, "product": "WMX2-5000-US", "config_signature": 1'
    mgmt_plan=1; mgmt_modes="operating_mode=2 comm_operating_mode=2 comm_password=$password"; plan_stored=0; status_log=1 ;;
  *DeviceManagementClosed*)
    # dm1 as below; its FTP port drops every packet until the test lets it through (the file
    # "undrop"), so its transfer is under way when the window closes.
    command -v nft >/dev/null 2>&1 || skip "nft (nftables) is not installed"
    unit dm1 02:5a:05:00:00:81 10.213.1.10 2 ftp '"uncommissioned": false, "product": "WMX2-5000-US", "config_signature": 1'
    mgmt_plan=1; drop_ftp=10.213.1.10; undrop=1 ;;
  *DeviceManagement*)
    # Commissioned access points of the WMX2 family whose configuration is not the plan's; dm3 has no
    # address. The plan, stored by an earlier run, and manual monitoring in the profile.
    unit dm1 02:5a:05:00:00:81 10.213.1.10 2 ftp '"uncommissioned": false, "product": "WMX2-5000-US", "config_signature": 1'
    unit dm3 02:5a:05:00:00:83 0.0.0.0 2 none '"uncommissioned": false, "product": "WMX2-5000-US", "config_signature": 1'
    mgmt_plan=1 ;;
  *DropsItsFtpPort*)
    command -v nft >/dev/null 2>&1 || skip "nft (nftables) is not installed"
    unit dr1 02:5a:05:00:00:91 10.213.1.10 1; drop_ftp=10.213.1.10 ;;
  *ClearAll*) unit ca1 02:5a:05:00:00:61 0.0.0.0 1 anywhere; poll=90000 ;;
  *ModeSwitch*)
    # mp1 has a row in the plan, mu1 none.
    unit mp1 02:5a:05:00:00:b1 10.213.1.10 1
    unit mu1 02:5a:05:00:00:b2 10.213.1.11 1 ;;
  *ZeroTouch*)
    unit zt1 02:5a:05:00:00:11 10.213.1.10 1
    unit zt2 02:5a:05:00:00:12 10.213.1.11 1
    unit nak 02:5a:05:00:00:13 10.213.1.12 1 refuse ;;
  # pl1 reports no country the program knows (its product names none).
  *Plan*) unit pl1 02:5a:05:00:00:21 10.213.1.10 1 ftp '"product": "WMX2-5000"' ;;
  *Master*) unit ms1 02:5a:05:00:00:31 10.213.1.10 6 none ;;
  *) fail "unknown case $case_name" ;;
esac
printf '{"units": [\n%s\n]}\n' "$entries" >"$work/units.json"
sim_up "$work/units.json"

for ip in $servers; do start_vsftpd "$ip" "$work/ftp/$ip" log_ftp_protocol=YES; done
if [ -n "$drop_ftp" ]; then
  # From here every packet to the unit's FTP port is dropped: a connection to it never opens.
  bash "$labsh" exec "$lab_name" units -- nft add table inet "$drop_table" || fail "nft table"
  bash "$labsh" exec "$lab_name" units -- nft add chain inet "$drop_table" input \
    '{ type filter hook input priority 0; policy accept; }' || fail "nft chain"
  bash "$labsh" exec "$lab_name" units -- nft add rule inet "$drop_table" input ip daddr "$drop_ftp" tcp dport 21 drop \
    || fail "nft rule"
  if [ -n "${undrop:-}" ]; then
    # The test lets the port through by making the file: the rule goes, the unit's next SYN connects.
    (
      for _ in $(seq 1 1800); do
        [ -f "$work/undrop" ] && { bash "$labsh" exec "$lab_name" units -- nft delete table inet "$drop_table"; exit 0; }
        sleep 0.1
      done
    ) &
    pids="$pids $!"
  fi
fi
# A unit without an address yet: one server on every address of the units' side takes its uploads
# at whatever address it is given (it answers on the side's own address meanwhile).
[ -n "$anywhere" ] && start_vsftpd 10.213.1.2 "$anywhere" log_ftp_protocol=YES listen_address=0.0.0.0
if [ -n "$refusing" ]; then
  serve=()
  for ip in $refusing; do serve+=(--serve "$ip:refuse"); done
  bash "$labsh" exec "$lab_name" units -- "$py" "$labdir/radiosim.py" ftp "${serve[@]}" \
    --ready-file "$work/ftp.ready" --record "$work/ftp-record.jsonl" >"$work/responder.out" 2>&1 &
  pids="$pids $!"
  wait_ftp $refusing
fi

# Short poll rounds, so units that restart are seen again soon (but for units without an address).
profile_poll "$poll"
if [ -n "${status_log:-}" ]; then
  printf 'log_file_mode=1\nlog_file_time=0\n' >>"$profile"
  mkdir -p "$work/common"
  export WMXQV_COMMON_APPDATA=$work/common
fi
if [ -n "${mgmt_plan:-}" ]; then
  config_image="$(cd "$e2edir/../.." && pwd)/tests/imaging/golden/config.bin"
  mkdir -p "$XDG_DATA_HOME/Vardent" "$work/logs"
  printf 'MacAddr,Operation,Mode,DevType,ConfigFile\n025A05000081,Monitor,AP,WMX2,%s\n025A05000083,Monitor,AP,WMX2,%s\n' \
    "$config_image" "$config_image" >"$work/plan.csv"
  [ "${plan_stored:-1}" = 1 ] && cp "$work/plan.csv" "$XDG_DATA_HOME/Vardent/MgmtConfig.csv"
  # shellcheck disable=SC2086  # the modes are separate words
  profile_add ConfigMgmt "password=$password" ${mgmt_modes:-operating_mode=1} \
    "outdir=$work/logs" "cfg_csv_config=$XDG_DATA_HOME/Vardent/MgmtConfig.csv"
fi
export WMXQV_LAB_CTL=$work/ctl.sock WMXQV_LAB_WORK=$work WMXQV_LAB_FTP_PASSWORD=$password TMPDIR=$work/tmp
if [ -n "${killed_run:-}" ]; then
  # The first run commissions a unit and is killed (no exit path runs) once it says so; the case
  # then runs again on the same profile as the program started anew.
  (cd "$work" && WMXQV_LAB_RUN=first exec "${in_lab[@]}" "$exe" --gtest_filter="CommissioningLabTest.$case_name") \
    >"$work/first.out" 2>&1 &
  first_pid=$!; pids="$pids $first_pid"
  for _ in $(tries 1200); do
    [ -f "$work/commissioned" ] && break
    kill -0 "$first_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -f "$work/commissioned" ] || fail "the first run commissioned nothing"
  kill -9 "$first_pid"
  wait "$first_pid" 2>/dev/null
  export WMXQV_LAB_RUN=restart
fi
(cd "$work" && exec "${in_lab[@]}" "$exe" --gtest_filter="CommissioningLabTest.$case_name") >"$work/test.out" 2>&1 &
test_pid=$!; pids="$pids $test_pid"
wait "$test_pid"; rc=$?
cat "$work/test.out"
[ "$rc" -eq 0 ] || fail "exit code $rc"
grep -q "\[  PASSED  \] 1 test" "$work/test.out" || fail "the case did not run"
if grep -qsF -- "$password" "$work/test.out" "$work/sim.out" "$work/first.out"; then fail "the password was written out"; fi
echo ok

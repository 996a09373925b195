#!/usr/bin/env bash
# Runs one case of the auto-commissioning lab test (e2e_commissioning_lab) on the PC side of a radio
# lab of its own: uncommissioned simulated units, a vsftpd in the units' namespace on the address of
# each unit that takes uploads (its root is the unit's upload folder, which the simulator applies),
# and for the case that needs one the simulator's FTP responder refusing the login. Exit 77
# (skipped) without root, network namespaces or vsftpd, unless WMXQV_LAB_REQUIRED=1.
#   commissioning_lab.sh TEST_EXE CASE
set -u
. "$(dirname "$0")/common.sh"
exe=$1
case_name=$2
new_work
trap cleanup EXIT
command -v vsftpd >/dev/null 2>&1 || skip "vsftpd is not installed"
[ -n "$py" ] || skip "python3 is not available"
lab_up
password=$(bash "$labsh" ftpuser) || fail "the lab's FTP account could not be made"

mkdir -p "$work/ftp" "$work/tmp"
servers=""
refusing=""
entries=""
unit() {  # unit NAME MAC IP MODE [ftp|refuse|none]
  local dir="$work/ftp/$3"
  case "${5:-ftp}" in
    ftp) servers="$servers $3"; mkdir -p "$dir" ;;
    refuse) refusing="$refusing $3" ;;
  esac
  [ -n "$entries" ] && entries="$entries,
"
  entries="$entries$(printf '  {"name": "%s", "mac": "%s", "ip": "%s", "level": 8, "mode": %s, "uncommissioned": true, "upload_dir": "%s"}' \
    "$1" "$2" "$3" "$4" "$dir")"
}
case "$case_name" in
  *ZeroTouch*)
    unit zt1 02:5a:05:00:00:11 10.213.1.10 1
    unit zt2 02:5a:05:00:00:12 10.213.1.11 1
    unit nak 02:5a:05:00:00:13 10.213.1.12 1 refuse ;;
  *Plan*) unit pl1 02:5a:05:00:00:21 10.213.1.10 1 ;;
  *Master*) unit ms1 02:5a:05:00:00:31 10.213.1.10 6 none ;;
  *) fail "unknown case $case_name" ;;
esac
printf '{"units": [\n%s\n]}\n' "$entries" >"$work/units.json"
sim_up "$work/units.json"

for ip in $servers; do start_vsftpd "$ip" "$work/ftp/$ip" log_ftp_protocol=YES; done
if [ -n "$refusing" ]; then
  serve=()
  for ip in $refusing; do serve+=(--serve "$ip:refuse"); done
  bash "$labsh" exec "$lab_name" units -- "$py" "$labdir/radiosim.py" ftp "${serve[@]}" \
    --ready-file "$work/ftp.ready" --record "$work/ftp-record.jsonl" >"$work/responder.out" 2>&1 &
  pids="$pids $!"
  wait_ftp $refusing
fi

# Short poll rounds, so units that restart are seen again soon.
profile_poll 1500
export WMXQV_LAB_CTL=$work/ctl.sock WMXQV_LAB_WORK=$work WMXQV_LAB_FTP_PASSWORD=$password TMPDIR=$work/tmp
(cd "$work" && exec "${in_lab[@]}" "$exe" --gtest_filter="CommissioningLabTest.$case_name") >"$work/test.out" 2>&1 &
test_pid=$!; pids="$pids $test_pid"
wait "$test_pid"; rc=$?
cat "$work/test.out"
[ "$rc" -eq 0 ] || fail "exit code $rc"
grep -q "\[  PASSED  \] 1 test" "$work/test.out" || fail "the case did not run"
if grep -rqF -- "$password" "$work/test.out" "$work/sim.out"; then fail "the password was written out"; fi
echo ok

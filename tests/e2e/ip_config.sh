#!/usr/bin/env bash
# Runs one case of the IP assignment and configuration update lab tests (e2e_lab_ipcfg) on the PC
# side of a radio lab of its own: a unit to move at .250, a unit at 0.0.0.0, a unit that ignores
# set-IP requests, three repeaters two to four hops out with vsftpd on each of their addresses, and an
# extra answering host at .254 on the units side. Exit 77 (skipped) without root, network
# namespaces or vsftpd, unless WMXQV_LAB_REQUIRED=1.
set -u
. "$(dirname "$0")/common.sh"
exe=$1
filter=$2
new_work
trap cleanup EXIT
command -v vsftpd >/dev/null 2>&1 || skip "vsftpd is not installed"
lab_up
password=$(bash "$labsh" ftpuser) || fail "the lab's FTP account could not be made"
bash "$labsh" exec "$lab_name" units -- ip addr add 10.213.1.254/24 dev un1 || fail "the extra host"

# The units' platform (byte 5 of the software version) is the one of the lab's configuration image.
cat >"$work/units.json" <<'JSON'
{"defaults": {"software": "05.80.00.00.08.00", "mode": 2},
 "units": [
  {"name": "mv", "mac": "02:5a:06:00:00:01", "ip": "10.213.1.250"},
  {"name": "zero", "mac": "02:5a:06:00:00:02", "ip": "0.0.0.0", "dev": "un1"},
  {"name": "deaf", "mac": "02:5a:06:00:00:03", "ip": "10.213.1.30", "ignore_setip": true},
  {"name": "r1", "mac": "02:5a:06:00:00:11", "ip": "10.213.1.11", "mode": 7, "hops": 2},
  {"name": "r2", "mac": "02:5a:06:00:00:12", "ip": "10.213.1.12", "mode": 7, "hops": 3},
  {"name": "r3", "mac": "02:5a:06:00:00:13", "ip": "10.213.1.13", "mode": 7, "hops": 4}
]}
JSON
sim_up "$work/units.json"
profile_poll 1500

# One FTP server on each configurable unit's address, with a root of its own.
servers="10.213.1.11 10.213.1.12 10.213.1.13"
mkdir -p "$work/ftp" "$work/tmp" "$work/xdg/Vardent"
for ip in $servers; do start_vsftpd "$ip" "$work/ftp/$ip"; done
printf '[General]\nSendTimeout=100\n' >"$work/xdg/Vardent/Wavimorph QV Zurazuz.ini"

export WMXQV_LAB_CTL=$work/ctl.sock WMXQV_LAB_WORK=$work WMXQV_LAB_FTP=$work/ftp WMXQV_LAB_FTP_PASSWORD=$password
export WMXQV_LAB_CONFIG=$(cd "$(dirname "$0")/../imaging/golden" && pwd)/config.bin
export TMPDIR=$work/tmp XDG_CONFIG_DIRS=$work/xdg
(cd "$work" && exec "${in_lab[@]}" "$exe" --gtest_filter="$filter") >"$work/test.out" 2>&1 &
test_pid=$!; pids="$pids $test_pid"
wait "$test_pid"; rc=$?
[ "$rc" -eq 0 ] || fail "exit code $rc"
cat "$work/test.out"
grep -q "\[  PASSED  \] 1 test" "$work/test.out" || fail "the case did not run"
if grep -rqF -- "$password" "$work/test.out"; then fail "the password was written out"; fi
echo ok

#!/usr/bin/env bash
# Transfers to units in a radio lab of its own (e2e_ftp_transfer): vsftpd on two unit addresses,
# each with a root of its own and the units' FTP account, and the simulator's FTP responder on three
# more for the ways a unit fails. The test program runs on the lab's PC side and compares what the
# servers stored with the images it expects. Exit 77 (skipped) without root, network namespaces or
# vsftpd, unless WMXQV_LAB_REQUIRED=1.
set -u
. "$(dirname "$0")/common.sh"
exe=$1
new_work
trap cleanup EXIT
command -v vsftpd >/dev/null 2>&1 || skip "vsftpd is not installed"
[ -n "$py" ] || skip "python3 is not available"
lab_up
password=$(bash "$labsh" ftpuser) || fail "the lab's FTP account could not be made"

servers="10.213.1.10 10.213.1.11"
responders="10.213.1.20:fail426 10.213.1.21:close150 10.213.1.22:refuse"
responder_ips="10.213.1.20 10.213.1.21 10.213.1.22"
for ip in $servers $responder_ips; do
  bash "$labsh" exec "$lab_name" units -- ip addr add "$ip/24" dev un1 || fail "address $ip"
done

# The servers' folders: the FTP account writes into its unit's root and reads nothing else.
mkdir -p "$work/ftp" "$work/tmp" "$work/xdg"
for ip in $servers; do start_vsftpd "$ip" "$work/ftp/$ip" log_ftp_protocol=YES; done
serve=()
for r in $responders; do serve+=(--serve "$r"); done
bash "$labsh" exec "$lab_name" units -- "$py" "$labdir/radiosim.py" ftp "${serve[@]}" \
  --ready-file "$work/ftp.ready" --record "$work/ftp-record.jsonl" >"$work/responder.out" 2>&1 &
pids="$pids $!"

# Every server answers on port 21 before the test begins.
wait_ftp $responder_ips

# The machine-wide time-out the transfers read: above the floor, so it is taken as it is.
mkdir -p "$work/xdg/Vardent"
printf '[General]\nSendTimeout=100\n' >"$work/xdg/Vardent/Wavimorph QV Zurazuz.ini"

export WMXQV_LAB_FTP=$work/ftp WMXQV_LAB_FTP_PASSWORD=$password WMXQV_LAB_WORK=$work
export TMPDIR=$work/tmp XDG_CONFIG_DIRS=$work/xdg
(cd "$work" && exec "${in_lab[@]}" "$exe") >"$work/test.out" 2>&1 &
test_pid=$!; pids="$pids $test_pid"
wait "$test_pid"; rc=$?
cat "$work/test.out"
[ "$rc" -eq 0 ] || fail "exit code $rc"
grep -q "\[  PASSED  \]" "$work/test.out" || fail "no case ran"
# The responder saw the password as the program sent it, and the record keeps it masked.
grep -q '"command": "PASS", "arg": "\*\*\*\*"' "$work/ftp-record.jsonl" || fail "no login reached the responder"
if grep -rqF -- "$password" "$work/ftp-record.jsonl" "$work/test.out"; then fail "the password was written out"; fi
echo ok

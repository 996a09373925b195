#!/usr/bin/env bash
# Runs one case of the unit launch window tests (e2e_launch_lab) on the PC side of a radio lab of
# its own: simulated units at several hops, vsftpd on three unit addresses (each with a root of its
# own and the units' FTP account), the simulator's FTP responder on a fourth that aborts the store
# with 426, and tftpd-hpa on the train unit's address. Every server runs in the units namespace and
# is stopped at the end. Exit 77 (skipped) without root, network namespaces, vsftpd, tftpd-hpa or
# the tftp client, unless WMXQV_LAB_REQUIRED=1.
set -u
. "$(dirname "$0")/common.sh"
exe=$1
filter=$2
new_work
trap cleanup EXIT
command -v vsftpd >/dev/null 2>&1 || skip "vsftpd is not installed"
command -v in.tftpd >/dev/null 2>&1 || skip "tftpd-hpa is not installed"
command -v tftp >/dev/null 2>&1 || skip "the tftp client is not installed"
[ -n "$py" ] || skip "python3 is not available"
lab_up
password=$(bash "$labsh" ftpuser) || fail "the lab's FTP account could not be made"

servers="10.213.1.10 10.213.1.11 10.213.1.12"
aborting=10.213.1.20
train=10.213.1.30
# Every unit takes firmware (bit 2); the hops order the multi-unit run, furthest first.
cat >"$work/units.json" <<JSON
{"defaults": {"feature_mask": "0x007FFFFF"},
 "units": [
  {"name": "ap1", "mac": "02:5a:05:00:00:01", "ip": "10.213.1.10", "level": 8, "mode": 6, "hops": 1,
   "software": "05.79.00.00.0a.00", "product": "WMX2-5", "image_ver": "5.121.0",
   "web_version": "web 2.4", "kernel_date": "2026-03-01"},
  {"name": "rp1", "mac": "02:5a:05:00:00:02", "ip": "10.213.1.11", "level": 8, "mode": 7, "hops": 2,
   "parent": "ap1"},
  {"name": "rp2", "mac": "02:5a:05:00:00:03", "ip": "10.213.1.12", "level": 8, "mode": 7, "hops": 3,
   "parent": "rp1"},
  {"name": "far", "mac": "02:5a:05:00:00:04", "ip": "$aborting", "level": 8, "mode": 7, "hops": 4,
   "parent": "rp2"},
  {"name": "car7", "mac": "02:5a:05:00:00:05", "ip": "$train", "level": 6, "mode": 2, "hops": 1,
   "software": "01.02.03.04.00.00", "network_name": "line 3", "car": 7}
]}
JSON
sim_up "$work/units.json"
profile_poll 1500

# The servers' folders: each account writes into its own root and reads nothing else (tftpd's
# user passes through the scratch folder too).
chmod 755 "$work"
mkdir -p "$work/ftp" "$work/tftp" "$work/images" "$work/tmp"
chmod 777 "$work/tftp"
for ip in $servers; do start_vsftpd "$ip" "$work/ftp/$ip" log_ftp_protocol=YES; done
bash "$labsh" exec "$lab_name" units -- "$py" "$labdir/radiosim.py" ftp --serve "$aborting:fail426" \
  --ready-file "$work/ftp.ready" --record "$work/ftp-record.jsonl" >"$work/responder.out" 2>&1 &
pids="$pids $!"
# tftpd-hpa in the foreground on the train unit's address only, creating the files it is sent.
bash "$labsh" exec "$lab_name" units -- in.tftpd -L -a "$train:69" -c -p -s -u nobody -U 022 "$work/tftp" \
  >"$work/tftpd.out" 2>&1 &
pids="$pids $!"

wait_ftp $aborting

# The image the tests send: a name with a blank, bytes of its own.
image="$work/images/fw image.img"
firmware_image "$image" 300000 || fail "the firmware image could not be made"

export WMXQV_LAB_CTL=$work/ctl.sock WMXQV_LAB_WORK=$work WMXQV_LAB_IMAGE=$image
export WMXQV_LAB_FTP=$work/ftp WMXQV_LAB_TFTP=$work/tftp WMXQV_LAB_FTP_PASSWORD=$password
export TMPDIR=$work/tmp
(cd "$work" && exec "${in_lab[@]}" "$exe" --gtest_filter="$filter") >"$work/test.out" 2>&1 &
test_pid=$!; pids="$pids $test_pid"
wait "$test_pid"; rc=$?
cat "$work/test.out"
[ "$rc" -eq 0 ] || fail "exit code $rc"
grep -q "\[  PASSED  \] 1 test" "$work/test.out" || fail "the case did not run"
if grep -rqsF -- "$password" "$work/test.out" "$work/ftp-record.jsonl"; then fail "the password was written out"; fi
echo ok

#!/usr/bin/env bash
# Runs one case of the transfers-behind-the-window lab tests (e2e_transfer_behind) on the PC side of a
# radio lab of its own: three repeaters two to four hops out, vsftpd on each of their addresses, and
# a firewall rule in the units' namespace that drops every packet to the furthest unit's FTP port (a
# unit behind a firewall). The rule is removed at the end, with the lab. Exit 77 (skipped) without
# root, network namespaces, vsftpd or nft, unless WMXQV_LAB_REQUIRED=1.
#   transfer_behind.sh TEST_EXE GTEST_FILTER
set -u
. "$(dirname "$0")/common.sh"
exe=$1
filter=$2
new_work
dropped=10.213.1.13
drop_table=wmxqv_drop
remove_rule() {
  local status=$?
  [ -n "$lab_name" ] && bash "$labsh" exec "$lab_name" units -- nft delete table inet "$drop_table" 2>/dev/null
  (exit "$status"); cleanup  # cleanup exits with the test's status
}
trap remove_rule EXIT
command -v vsftpd >/dev/null 2>&1 || skip "vsftpd is not installed"
command -v nft >/dev/null 2>&1 || skip "nft (nftables) is not installed"
lab_up
password=$(bash "$labsh" ftpuser) || fail "the lab's FTP account could not be made"

# The units' platform (byte 5 of the software version) is the one of the lab's configuration image;
# every unit takes firmware and configuration.
# The case of factory-fresh units adds six uncommissioned units without an address, which ask for
# commissioning all at once.
fresh=""
case "$filter" in
  *Unaddressed*)
    for i in 1 2 3 4 5 6; do
      fresh="$fresh,
  {\"name\": \"new$i\", \"mac\": \"02:5a:07:00:00:4$i\", \"ip\": \"0.0.0.0\", \"dev\": \"un1\", \"uncommissioned\": true}"
    done ;;
esac
cat >"$work/units.json" <<JSON
{"defaults": {"software": "05.80.00.00.08.00", "mode": 7, "feature_mask": "0x007FFFFF"},
 "units": [
  {"name": "r1", "mac": "02:5a:07:00:00:11", "ip": "10.213.1.11", "hops": 2},
  {"name": "r2", "mac": "02:5a:07:00:00:12", "ip": "10.213.1.12", "hops": 3},
  {"name": "r3", "mac": "02:5a:07:00:00:13", "ip": "10.213.1.13", "hops": 4}$fresh
]}
JSON
sim_up "$work/units.json"
profile_poll 1500

servers="10.213.1.11 10.213.1.12 10.213.1.13"
mkdir -p "$work/ftp" "$work/tmp" "$work/images" "$work/xdg/Vardent"
for ip in $servers; do start_vsftpd "$ip" "$work/ftp/$ip"; done
printf '[General]\nSendTimeout=100\n' >"$work/xdg/Vardent/Wavimorph QV Zurazuz.ini"

# From here every packet to the furthest unit's FTP port is dropped: a connection to it never opens.
bash "$labsh" exec "$lab_name" units -- nft add table inet "$drop_table" || fail "nft table"
bash "$labsh" exec "$lab_name" units -- nft add chain inet "$drop_table" input \
  '{ type filter hook input priority 0; policy accept; }' || fail "nft chain"
bash "$labsh" exec "$lab_name" units -- nft add rule inet "$drop_table" input ip daddr "$dropped" tcp dport 21 drop \
  || fail "nft rule"

image="$work/images/fw image.img"
firmware_image "$image" 300000 || fail "the firmware image could not be made"

export WMXQV_LAB_CTL=$work/ctl.sock WMXQV_LAB_WORK=$work WMXQV_LAB_FTP=$work/ftp WMXQV_LAB_FTP_PASSWORD=$password
export WMXQV_LAB_IMAGE=$image WMXQV_LAB_DROPPED=$dropped
export WMXQV_LAB_CONFIG=$(cd "$(dirname "$0")/../imaging/golden" && pwd)/config.bin
export TMPDIR=$work/tmp XDG_CONFIG_DIRS=$work/xdg
(cd "$work" && exec "${in_lab[@]}" "$exe" --gtest_filter="$filter") >"$work/test.out" 2>&1 &
test_pid=$!; pids="$pids $test_pid"
wait "$test_pid"; rc=$?
cat "$work/test.out"
[ "$rc" -eq 0 ] || fail "exit code $rc"
grep -q "\[  PASSED  \] 1 test" "$work/test.out" || fail "the case did not run"
if grep -rqsF -- "$password" "$work/test.out"; then fail "the password was written out"; fi
echo ok

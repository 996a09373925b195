#!/usr/bin/env bash
# The lab's FTP account and its PAM file on a machine that has neither, asked for by several
# `lab.sh ftpuser` at once, as lab tests started side by side on a fresh machine ask: every one
# succeeds and prints the password, and the account and the PAM file are made once. The test uses
# an account and a PAM service of its own (through the variables lab.sh takes), so that the lab tests
# that use the lab's own account can run beside it; it removes only an account the lab made (the
# lab's comment on it says so). Exit 77 (skipped) without root, unless WMXQV_LAB_REQUIRED=1.
set -u
here=$(cd "$(dirname "$0")" && pwd)
labsh=$(cd "$here/../../tools/radiolab" && pwd)/lab.sh

skip() {
  if [ "${WMXQV_LAB_REQUIRED:-0}" = 1 ]; then echo "FAIL: $*"; exit 1; fi
  echo "SKIP: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "making an account needs root"
command -v useradd >/dev/null 2>&1 && command -v userdel >/dev/null 2>&1 || skip "useradd is not available"

export WMXQV_LAB_FTP_USER=wmxqv-ftptest WMXQV_LAB_FTP_PAM=wmxqv-lab-ftp-test
user=$WMXQV_LAB_FTP_USER
pam=/etc/pam.d/$WMXQV_LAB_FTP_PAM
password=radiolab-ftp
askers=32
work=$(mktemp -d)

fail() {
  echo "FAIL: $*"
  for f in "$work"/*.out; do [ -e "$f" ] && { echo "--- $f"; cat "$f"; }; done
  exit 1
}

# Removes the test's account, its group and PAM file; an account of that name that the lab did not
# make is left alone, and the test fails.
remove() {
  if getent passwd "$user" >/dev/null; then
    [ "$(getent passwd "$user" | cut -d: -f5)" = "wmxqv radio lab FTP account" ] \
      || { echo "FAIL: an account '$user' exists that the lab did not make; it is left as it is"; exit 1; }
    userdel "$user" || { echo "FAIL: could not remove the test's account '$user'"; exit 1; }
  fi
  # The account's own group, when a making of it that failed half-way left the group alone.
  if getent group "$user" >/dev/null && [ -z "$(getent group "$user" | cut -d: -f4)" ]; then
    groupdel "$user" || { echo "FAIL: could not remove the test's group '$user'"; exit 1; }
  fi
  rm -f "$pam" "$pam".new.*
}
cleanup() {
  local status=$?
  remove
  rm -rf "$work"
  exit "$status"
}

remove  # as on a fresh machine
trap cleanup EXIT

# All of them wait for one start, so that they look for the account at the same moment.
pids=()
for i in $(seq "$askers"); do
  (
    until [ -e "$work/go" ]; do sleep 0.01; done
    exec bash "$labsh" ftpuser
  ) >"$work/ask$i.out" 2>&1 &
  pids+=("$!")
done
touch "$work/go"
for i in $(seq "$askers"); do
  wait "${pids[$((i - 1))]}" || fail "lab.sh ftpuser number $i failed"
  [ "$(cat "$work/ask$i.out")" = "$password" ] || fail "lab.sh ftpuser number $i printed something else"
done

[ "$(grep -c "^$user:" /etc/passwd)" = 1 ] || fail "the account is in /etc/passwd $(grep -c "^$user:" /etc/passwd) times"
[ "$(grep -c "^$user:" /etc/shadow)" = 1 ] || fail "the account is in /etc/shadow $(grep -c "^$user:" /etc/shadow) times"
[ "$(grep -c "^$user:" /etc/group)" -le 1 ] || fail "the account's group was made more than once"
IFS=: read -r _ _ _ _ _ home shell < <(getent passwd "$user")
[ "$home" = / ] && [ "$shell" = /usr/sbin/nologin ] || fail "the account has home '$home' and shell '$shell'"
[ "$(cat "$pam")" = "$(printf 'auth required pam_unix.so\naccount required pam_unix.so\nsession required pam_unix.so')" ] \
  || fail "the PAM file holds: $(cat "$pam")"
ls "$pam".new.* >/dev/null 2>&1 && fail "a half-made PAM file was left beside it"

# Asked again with everything there: the same password, nothing made twice.
[ "$(bash "$labsh" ftpuser 2>&1)" = "$password" ] || fail "lab.sh ftpuser failed with the account there"
[ "$(grep -c "^$user:" /etc/passwd)" = 1 ] || fail "the account was made again"
echo ok

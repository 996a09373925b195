#!/usr/bin/env bash
# tools/install-deps.sh holds the daemons back with /usr/sbin/policy-rc.d while it installs, and
# leaves that place as it found it: a file that was there (a link included) comes back as it was,
# whether the install worked or not, and a place that was empty is empty again. Runs in a mount
# namespace of its own over a scratch /usr/sbin, with apt-get and dpkg-query played by stubs, so
# the machine's own packages and policy are never touched.
set -euo pipefail
script="$(cd "$(dirname "$0")/../.." && pwd)/tools/install-deps.sh"

if [ "${1:-}" != "--inside" ]; then
  if [ "$(id -u)" -ne 0 ] || ! unshare -m --propagation private true 2>/dev/null; then
    echo "skipped: needs root and mount namespaces"
    exit 77
  fi
  exec unshare -m --propagation private bash "$0" --inside
fi

scratch=$(mktemp -d)
trap 'umount /usr/sbin 2>/dev/null || true; rm -rf "$scratch"' EXIT
mkdir -p "$scratch/sbin" "$scratch/stubs" "$scratch/elsewhere"
mount --bind "$scratch/sbin" /usr/sbin

# Every package reads as missing; the install records what policy-rc.d said while it ran.
cat >"$scratch/stubs/dpkg-query" <<'EOF'
#!/bin/sh
exit 1
EOF
cat >"$scratch/stubs/apt-get" <<EOF
#!/bin/sh
for arg in "\$@"; do
  if [ "\$arg" = install ]; then
    /usr/sbin/policy-rc.d; echo "policy said \$?" >"$scratch/seen"
    exit "\${APT_INSTALL_STATUS:-0}"
  fi
done
exit 0
EOF
chmod 755 "$scratch/stubs/dpkg-query" "$scratch/stubs/apt-get"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
run() {
  rm -f "$scratch/seen"
  PATH="$scratch/stubs:$PATH" bash "$script" >"$scratch/out" 2>&1
}
check_held_back() {
  [ "$(cat "$scratch/seen" 2>/dev/null)" = "policy said 101" ] || fail "$1: the daemons were not held back during the install"
}
check_nothing_left() {
  local left
  left=$(find /usr/sbin -mindepth 1 -not -name policy-rc.d)
  [ -z "$left" ] || fail "$1: left behind: $left"
}

# A file of the image's own: its bytes, mode and time come back.
printf '#!/bin/sh\n# the image says\nexit 0\n' >/usr/sbin/policy-rc.d
chmod 750 /usr/sbin/policy-rc.d
touch -d '2020-02-02 02:02:02' /usr/sbin/policy-rc.d
before=$(stat -c '%a %Y %s' /usr/sbin/policy-rc.d)
run || fail "existing file: the script failed: $(cat "$scratch/out")"
check_held_back "existing file"
[ "$(stat -c '%a %Y %s' /usr/sbin/policy-rc.d 2>/dev/null)" = "$before" ] || fail "existing file: not put back as it was"
grep -q "the image says" /usr/sbin/policy-rc.d || fail "existing file: its content is gone"
check_nothing_left "existing file"

# A failed install puts it back too.
if APT_INSTALL_STATUS=100 run; then fail "failed install: the script reported success"; fi
check_held_back "failed install"
[ "$(stat -c '%a %Y %s' /usr/sbin/policy-rc.d 2>/dev/null)" = "$before" ] || fail "failed install: not put back"
check_nothing_left "failed install"

# A link stays a link to the same file, and that file is never written through it.
printf '#!/bin/sh\nexit 0\n' >"$scratch/elsewhere/policy"
rm -f /usr/sbin/policy-rc.d
ln -s "$scratch/elsewhere/policy" /usr/sbin/policy-rc.d
run || fail "link: the script failed: $(cat "$scratch/out")"
check_held_back "link"
[ "$(readlink /usr/sbin/policy-rc.d)" = "$scratch/elsewhere/policy" ] || fail "link: not put back"
[ "$(cat "$scratch/elsewhere/policy")" = "$(printf '#!/bin/sh\nexit 0')" ] || fail "link: written through"
check_nothing_left "link"

# None there: none afterwards.
rm -f /usr/sbin/policy-rc.d
run || fail "none: the script failed: $(cat "$scratch/out")"
check_held_back "none"
[ ! -e /usr/sbin/policy-rc.d ] && [ ! -L /usr/sbin/policy-rc.d ] || fail "none: one was left"
check_nothing_left "none"

[ "$failures" -eq 0 ] || exit 1
echo "policy-rc.d left as found in every case"

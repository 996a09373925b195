#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the radio-lab demo need.
# Does nothing when they are all present. Nothing is fetched from anywhere but Debian's archive.
set -euo pipefail

PACKAGES=(
  # build
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  libboost1.81-dev libboost-json1.81-dev
  libcurl4-openssl-dev
  # tests
  googletest libgtest-dev libgmock-dev
  clang libclang-rt-14-dev
  poppler-utils
  locales
  # the radio lab and its peers
  iproute2 iputils-ping procps psmisc python3
  vsftpd tftpd-hpa tftp-hpa iperf3 telnet nftables
  xvfb xauth
  # benchmarks (run by hand)
  libbenchmark-dev libpugixml-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps.sh: these packages are missing: ${missing[*]}" >&2
    echo "Installing them needs root: run this script as root (for example: su -c 'bash tools/install-deps.sh')." >&2
    exit 1
  fi
  SUDO=sudo
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive

# A fresh machine often runs an apt of its own at boot (unattended upgrades, a package-list
# refresh): wait for it instead of failing. apt-get waits for the dpkg lock itself when told
# (DPkg::Lock::Timeout); the package lists' lock of "apt-get update" is not covered by that option,
# so the update is tried again while another apt holds it.
lock_wait=900
apt_wait=(-o "DPkg::Lock::Timeout=$lock_wait")
update_lists() {
  local log waited=0
  log=$(mktemp)
  while ! $SUDO apt-get "${apt_wait[@]}" update -q >"$log" 2>&1; do
    if ! grep -q "Could not get lock" "$log" || [ "$waited" -ge "$lock_wait" ]; then
      cat "$log" >&2
      rm -f "$log"
      return 1
    fi
    [ "$waited" -eq 0 ] && echo "another apt is running: waiting for it to finish (at most $lock_wait s)"
    sleep 5
    waited=$((waited + 5))
  done
  cat "$log"
  rm -f "$log"
}
update_lists
# The daemons are started by the lab, not at install time (also when the install fails). A
# policy-rc.d that is there already (container images ship one) is kept aside as it is, a link
# included, and put back afterwards; ours replaces it by a rename, never by writing through it.
policy=/usr/sbin/policy-rc.d
keep=
kept=
ours=
restore_policy() {
  $SUDO rm -f "$policy.wmxqv"
  if [ -n "$ours" ]; then
    if [ -n "$kept" ]; then
      $SUDO mv -f "$kept/policy-rc.d" "$policy"
    else
      $SUDO rm -f "$policy"
    fi
  fi
  if [ -n "$keep" ]; then $SUDO rm -rf "$keep"; fi
}
trap restore_policy EXIT
trap 'exit 130' INT TERM HUP
if [ -e "$policy" ] || [ -L "$policy" ]; then
  keep=$($SUDO mktemp -d)
  $SUDO cp -a "$policy" "$keep/policy-rc.d"
  kept=$keep  # only once the copy is whole
fi
printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy.wmxqv" >/dev/null
$SUDO chmod 755 "$policy.wmxqv"
ours=1  # from here on the place is ours to put back
$SUDO mv -f "$policy.wmxqv" "$policy"
$SUDO apt-get "${apt_wait[@]}" install -y -q --no-install-recommends "${missing[@]}"

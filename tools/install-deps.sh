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
# The daemons are started by the lab, not at install time (also when the install fails).
printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
trap '$SUDO rm -f /usr/sbin/policy-rc.d' EXIT
$SUDO chmod +x /usr/sbin/policy-rc.d
$SUDO apt-get "${apt_wait[@]}" install -y -q --no-install-recommends "${missing[@]}"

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
[ "$(id -u)" -eq 0 ] || SUDO=sudo
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# The daemons are started by the lab, not at install time.
printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
$SUDO chmod +x /usr/sbin/policy-rc.d
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
$SUDO rm -f /usr/sbin/policy-rc.d

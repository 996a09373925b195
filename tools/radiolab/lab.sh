#!/usr/bin/env bash
# The radio lab: a PC-side and a units-side network namespace joined by veth pairs, with private
# addresses used only inside them and no default route, so nothing started in the lab can reach
# any other network. Run as root.
#
#   lab.sh up <name> [--units-subnets N] [--prefix P] [--hosts FILE]
#                                                        create the lab (fails if it exists); with
#                                                        --hosts, names on the PC side resolve from
#                                                        FILE alone (no name server outside the lab)
#   lab.sh down <name>                                   remove it (idempotent)
#   lab.sh exec <name> pc|units -- cmd [args...]        run a command inside one side
#   lab.sh show <name>                                   list the lab's interfaces and addresses
#   lab.sh neigh <name> <first-ip> <count>               fixed PC-side neighbour entries for count
#                                                        unit addresses from first-ip (large labs)
#   lab.sh selftest                                      bring a lab up, ping across, tear it down
#   lab.sh ftpuser                                       make the units' FTP account (once) for the
#                                                        lab's FTP servers; prints its password
#                                                        (WMXQV_LAB_FTP_USER and WMXQV_LAB_FTP_PAM
#                                                        name another account and PAM service)
#
# Addressing of subnet k (1..N), for prefix P (default 24): the network is 10.213.0.0 + k * 2^(32-P);
# the PC's interface pc<k> has .1 of it, the units side's interface un<k> .2, units use .10 upward.
# With P=24 that is 10.213.<k>.0/24: PC 10.213.<k>.1, units 10.213.<k>.10 ...
set -euo pipefail

readonly kMaxSubnets=16     # more subnets than any test needs; keeps the address plan inside 10.213/16
readonly kNameRe='^[A-Za-z0-9][A-Za-z0-9_.-]{0,47}$'

g_cleanup=""   # the lab an EXIT trap removes; global because the trap runs after the function returned

die() { echo "lab.sh: $*" >&2; exit 1; }

# What every lab on this machine shares (the FTP account and its PAM file, the folder where the
# namespaces are mounted) is looked for and made under this one lock, so that tests that start labs
# side by side on a fresh machine never both find it missing and both make it.
if [ -d /run/lock ]; then kLabLock=/run/lock/wmxqv-radiolab.lock; else kLabLock=/tmp/wmxqv-radiolab.lock; fi
readonly kLabLock

# with_lab_lock CMD...: runs CMD holding the lab's lock; it is let go when CMD returns, and when the
# script ends (die included).
with_lab_lock() {
  local fd
  exec {fd}>>"$kLabLock" || die "cannot open the lab's lock $kLabLock"
  flock "$fd" || die "cannot take the lab's lock $kLabLock"
  "$@"
  exec {fd}>&-
}

usage() {
  sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

need_root() {
  [ "$(id -u)" -eq 0 ] || die "must run as root"
  ip netns list >/dev/null 2>&1 || die "'ip netns' is not available"
}

check_name() {
  [[ $1 =~ $kNameRe ]] || die "bad lab name '$1' (letters, digits, _ . -; at most 48 characters)"
}

ns_exists() { ip netns list | awk '{print $1}' | grep -qxF -- "$1"; }

# Dotted address of the 32-bit value $1.
dotted() { echo "$(( ($1 >> 24) & 255 )).$(( ($1 >> 16) & 255 )).$(( ($1 >> 8) & 255 )).$(( $1 & 255 ))"; }

# Network base (as a number) of subnet $1 for prefix $2.
subnet_base() { echo $(( (10 << 24) + (213 << 16) + $1 * (1 << (32 - $2)) )); }

cmd_down() {
  local name=$1 ns pid
  check_name "$name"
  for ns in "$name-pc" "$name-units"; do
    ns_exists "$ns" || continue
    # Only processes inside this lab's own namespaces are ended, each by its id.
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -TERM "$pid" 2>/dev/null || true; done
    for _ in $(seq 20); do
      [ -z "$(ip netns pids "$ns" 2>/dev/null)" ] && break
      sleep 0.1
    done
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null || true; done
    # Deleting the namespace destroys its veth ends and, with them, their peers.
    ip netns del "$ns" 2>/dev/null || true
  done
  # The PC side's own name files (ip netns exec puts them over /etc/hosts and /etc/resolv.conf).
  rm -rf "/etc/netns/$name-pc"
  return 0
}

add_namespaces() {
  local ns
  for ns in "$@"; do ip netns add "$ns"; done
}

cmd_up() {
  local name=$1; shift
  local subnets=1 prefix=24 hosts=
  while [ $# -gt 0 ]; do
    case $1 in
      --hosts) hosts=${2:-}; shift 2 || die "--hosts needs a file" ; [ -r "$hosts" ] || die "cannot read '$hosts'" ;;
      --units-subnets) subnets=${2:-}; shift 2 || die "--units-subnets needs a value" ;;
      --prefix) prefix=${2:-}; shift 2 || die "--prefix needs a value" ;;
      *) die "unknown option '$1'" ;;
    esac
  done
  check_name "$name"
  [[ $subnets =~ ^[0-9]+$ ]] && [ "$subnets" -ge 1 ] && [ "$subnets" -le $kMaxSubnets ] \
    || die "--units-subnets must be 1..$kMaxSubnets"
  [[ $prefix =~ ^[0-9]+$ ]] && [ "$prefix" -ge 17 ] && [ "$prefix" -le 24 ] || die "--prefix must be 17..24"
  [ "$subnets" -lt $(( 1 << (prefix - 16) )) ] || die "$subnets subnets of /$prefix do not fit in 10.213.0.0/16"
  local pc="$name-pc" units="$name-units"
  ns_exists "$pc" && die "lab '$name' exists already"
  ns_exists "$units" && die "lab '$name' exists already"

  # Any failure from here on (die included) removes what was made so far.
  g_cleanup=$name
  trap 'cmd_down "$g_cleanup" >/dev/null 2>&1' EXIT
  # The first namespace of the machine makes and mounts the folder they all live in: two made at
  # once on a fresh machine would both mount it.
  with_lab_lock add_namespaces "$pc" "$units"
  if [ -n "$hosts" ]; then
    # An empty resolver file: lookups that the hosts file does not answer go nowhere outside the lab.
    mkdir -p "/etc/netns/$pc"
    cp "$hosts" "/etc/netns/$pc/hosts"
    : >"/etc/netns/$pc/resolv.conf"
  fi
  local ns
  for ns in "$pc" "$units"; do
    ip -n "$ns" link set lo up
    # No IPv6 inside the lab: keeps the wire quiet for tests that look at every packet.
    ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
  done
  local k base
  for k in $(seq 1 "$subnets"); do
    base=$(subnet_base "$k" "$prefix")
    # Both ends are created inside the lab's namespaces; nothing appears in the caller's namespace.
    ip -n "$pc" link add "pc$k" type veth peer name "un$k" netns "$units"
    ip -n "$pc" addr add "$(dotted $((base + 1)))/$prefix" broadcast + dev "pc$k"
    ip -n "$units" addr add "$(dotted $((base + 2)))/$prefix" broadcast + dev "un$k"
    ip -n "$pc" link set "pc$k" up
    ip -n "$units" link set "un$k" up
  done
  for ns in "$pc" "$units"; do
    if [ -n "$(ip -n "$ns" route show default)" ]; then die "a default route appeared in $ns"; fi
  done
  trap - EXIT
  for k in $(seq 1 "$subnets"); do
    base=$(subnet_base "$k" "$prefix")
    echo "subnet $k: $(dotted "$base")/$prefix pc $(dotted $((base + 1))) (pc$k)" \
         "units-side $(dotted $((base + 2))) (un$k) units from $(dotted $((base + 10)))"
  done
}

cmd_exec() {
  local name=$1 side=${2:-}
  check_name "$name"
  shift 2 || usage
  [ "${1:-}" = "--" ] && shift
  [ $# -gt 0 ] || usage
  case $side in
    pc|units) ;;
    *) die "side must be pc or units" ;;
  esac
  ns_exists "$name-$side" || die "no lab '$name'"
  exec ip netns exec "$name-$side" "$@"
}

cmd_show() {
  local name=$1 ns
  check_name "$name"
  for ns in "$name-pc" "$name-units"; do
    ns_exists "$ns" || die "no lab '$name'"
    echo "[$ns]"
    ip -n "$ns" -br addr
  done
}

# Permanent neighbour entries on the PC side for COUNT unit addresses from FIRST: with thousands
# of units, address resolution (its table limits and the burst of requests at the first round)
# would otherwise decide which replies arrive. Every unit address of a subnet sits on the units
# side's interface un<k>, so each entry takes that interface's MAC.
cmd_neigh() {
  local name=$1 first=${2:-} count=${3:-}
  check_name "$name"
  ns_exists "$name-pc" && ns_exists "$name-units" || die "no lab '$name'"
  [[ $first =~ ^10\.213\.[0-9]+\.[0-9]+$ ]] || die "first address must be a lab address (10.213.x.y)"
  [[ $count =~ ^[0-9]+$ ]] && [ "$count" -ge 1 ] && [ "$count" -le 32768 ] || die "count must be 1..32768"
  local dev peer mac
  dev=$(ip -n "$name-pc" -o route get "$first" | sed -n 's/.* dev \(pc[0-9]*\) .*/\1/p')
  [ -n "$dev" ] || die "$first is on no subnet of lab '$name'"
  peer=un${dev#pc}
  mac=$(ip -n "$name-units" -o link show "$peer" | sed -n 's/.*link\/ether \([0-9a-f:]*\) .*/\1/p')
  [ -n "$mac" ] || die "no MAC for $peer"
  # Permanent entries are not counted against the table's garbage-collection thresholds.
  local a b c d i
  IFS=. read -r a b c d <<<"$first"
  local base=$(( (a << 24) + (b << 16) + (c << 8) + d )) v
  for (( i = 0; i < count; i++ )); do
    v=$(( base + i ))
    printf 'neigh replace %d.%d.%d.%d lladdr %s dev %s nud permanent\n' \
      $(( (v >> 24) & 255 )) $(( (v >> 16) & 255 )) $(( (v >> 8) & 255 )) $(( v & 255 )) "$mac" "$dev"
  done | ip -n "$name-pc" -batch -
}

cmd_selftest() {
  local name="labst-$$-$RANDOM"
  g_cleanup=$name
  trap 'cmd_down "$g_cleanup"' EXIT
  ( cmd_up "$name" --units-subnets 2 >/dev/null )
  local k
  for k in 1 2; do
    ip netns exec "$name-pc" ping -c 1 -W 2 "10.213.$k.2" >/dev/null || die "ping across subnet $k failed"
  done
  # Nothing routes out of the lab.
  if ip netns exec "$name-pc" ping -c 1 -W 1 192.0.2.1 >/dev/null 2>&1; then die "an outside address answered"; fi
  echo "lab selftest ok"
}

# The account the lab's FTP servers (vsftpd in the units namespace) let the program in with: the
# units' user name, no shell, the root folder as its home (vsftpd enters the home folder before the
# unit's own root; nothing is written there), and a PAM service of its own that checks only its password
# (the system's FTP service also asks for a login shell). Made once, under the lab's lock; the password
# is the lab's. The comment marks an account the lab made (a test may remove only such an account).
readonly kFtpUser=${WMXQV_LAB_FTP_USER:-name}
readonly kFtpPassword=radiolab-ftp
readonly kFtpPamService=${WMXQV_LAB_FTP_PAM:-wmxqv-lab-ftp}
readonly kFtpComment="wmxqv radio lab FTP account"
make_ftp_account() {
  if ! id -u "$kFtpUser" >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir / --shell /usr/sbin/nologin --comment "$kFtpComment" \
      "$kFtpUser" || die "could not make the lab's FTP account"
    echo "$kFtpUser:$kFtpPassword" | chpasswd || die "could not set the lab's FTP password"
  fi
  [ "$(getent passwd "$kFtpUser" | cut -d: -f6)" = / ] || usermod --home / "$kFtpUser" \
    || die "could not set the lab's FTP account's home"
  local pam=/etc/pam.d/$kFtpPamService
  if [ ! -e "$pam" ]; then
    # Written beside it and renamed: a server that reads it meanwhile never finds half a file.
    printf 'auth required pam_unix.so\naccount required pam_unix.so\nsession required pam_unix.so\n' \
      >"$pam.new.$$" && mv -f "$pam.new.$$" "$pam" || { rm -f "$pam.new.$$"; die "could not write $pam"; }
  fi
}
cmd_ftpuser() {
  [[ $kFtpUser =~ ^[a-z_][a-z0-9_-]{0,31}$ ]] || die "bad FTP account name '$kFtpUser'"
  [[ $kFtpPamService =~ ^[A-Za-z0-9][A-Za-z0-9_.-]{0,63}$ ]] || die "bad PAM service name '$kFtpPamService'"
  with_lab_lock make_ftp_account
  echo "$kFtpPassword"
}

[ $# -ge 1 ] || usage
cmd=$1; shift
case $cmd in
  up)       [ $# -ge 1 ] || usage; need_root; cmd_up "$@" ;;
  down)     [ $# -eq 1 ] || usage; need_root; cmd_down "$1" ;;
  exec)     [ $# -ge 3 ] || usage; need_root; cmd_exec "$@" ;;
  show)     [ $# -eq 1 ] || usage; need_root; cmd_show "$1" ;;
  neigh)    [ $# -eq 3 ] || usage; need_root; cmd_neigh "$@" ;;
  selftest) need_root; cmd_selftest ;;
  ftpuser)  [ "$(id -u)" -eq 0 ] || die "must run as root"; cmd_ftpuser ;;
  *) usage ;;
esac

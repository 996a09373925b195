# Shared by the program's end-to-end scripts: a scratch home for one run, a radio lab of its own
# (the program opens its network side at start-up, so it never runs outside the lab), and waiting
# helpers. Without root or network namespaces a script exits 77 (skipped), unless
# WMXQV_LAB_REQUIRED=1 makes that a failure.

labsh=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tools/radiolab" && pwd)/lab.sh
lab_name=
# Under a sanitizer the program runs several times slower: its build gives the lab tests this factor
# (WMXQV_TIME_SCALE), and every wait for the program below stretches by it. What is checked stays.
time_scale=${WMXQV_TIME_SCALE:-1}
# tries N: N looks a tenth of a second apart, stretched by the time scale.
tries() { seq $(( $1 * time_scale )); }

skip() {
  if [ "${WMXQV_LAB_REQUIRED:-0}" = 1 ]; then echo "FAIL: $*"; exit 1; fi
  echo "SKIP: $*"
  exit 77
}

# lab_up [LAB.SH UP OPTIONS...]: a fresh lab with a unique name; cleanup removes it, also on failure.
lab_up() {
  [ "$(id -u)" -eq 0 ] || skip "the program runs in a radio lab, which needs root"
  command -v ip >/dev/null 2>&1 && ip netns list >/dev/null 2>&1 || skip "'ip netns' is not available"
  lab_name=wmxe2e-$$-$RANDOM
  bash "$labsh" up "$lab_name" "$@" >/dev/null || fail "lab did not come up"
  in_lab=(bash "$labsh" exec "$lab_name" pc --)
}

# "${in_lab[@]}" CMD...: runs CMD on the lab's PC side. The script execs into CMD, so a command
# started with & has CMD's process id in $! (a shell function would put a subshell in between).
in_lab=()

# new_work: a scratch folder with its own profile, data and runtime folders; removed by cleanup.
new_work() {
  work=$(mktemp -d)
  export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work
  profile="$XDG_CONFIG_HOME/Vardent Technology/Wavimorph Quasar Vane Zurazuz.ini"
}

# pids to kill at the end, whatever happened.
pids=
# The sanitizers' reports in the outputs of this run: any report fails the test, also where the
# script itself found nothing wrong (a program killed at the end, a failed start that was expected).
sanitizer_report_pattern='SUMMARY: (Address|Thread|Leak|UndefinedBehavior)Sanitizer|^WARNING: ThreadSanitizer|runtime error: '
check_sanitizer_reports() {
  local status=$1 f found=0
  [ -n "${work:-}" ] || return 0
  for f in "$work"/*.out; do
    [ -e "$f" ] || continue
    grep -qE -- "$sanitizer_report_pattern" "$f" || continue
    found=1
    echo "FAIL: sanitizer report in $f"
    # A failure has printed the outputs already.
    if [ "$status" -eq 0 ]; then cat "$f"; else grep -E -- "$sanitizer_report_pattern" "$f"; fi
  done
  return $found
}
cleanup() {
  local status=$?
  for p in $pids; do kill -9 "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  [ -n "$lab_name" ] && bash "$labsh" down "$lab_name"
  check_sanitizer_reports "$status" || status=1
  # WMXQV_E2E_KEEP=1 keeps the scratch folder for a look afterwards.
  if [ -n "${work:-}" ]; then
    if [ "${WMXQV_E2E_KEEP:-0}" = 1 ]; then echo "kept $work"; else rm -rf "$work"; fi
  fi
  exit "$status"
}

fail() {
  echo "FAIL: $*"
  for f in "$work"/*.out; do [ -e "$f" ] && { echo "--- $f"; cat "$f"; }; done
  exit 1
}

# wait_text FILE TEXT: up to 10 s (times the time scale) for TEXT to appear in FILE.
wait_text() {
  for _ in $(tries 100); do grep -qF -- "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}

# wait_exit PID: up to 10 s (times the time scale) for the process to end; its exit code in $rc.
wait_exit() {
  for _ in $(tries 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$1" 2>/dev/null && return 1
  wait "$1"; rc=$?
  return 0
}

# wait_started PID: the program has finished its start once its profile holds a user id (a fresh
# profile gets the new user id as the last step of a successful start).
wait_started() {
  for _ in $(tries 100); do
    kill -0 "$1" 2>/dev/null || return 1
    grep -q '^id=' "$profile" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# --- The simulated units and the wire -----------------------------------------------------------
labdir=$(dirname "$labsh")
e2edir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The system interpreter starts fastest; the simulator and the checks need only its standard library.
py=$(command -v /usr/bin/python3 || command -v python3)

# sim_up CONFIG [ARGS...]: radiosim in the lab's units namespace, recording every message the
# units receive in $work/rx.jsonl; its control socket is $work/ctl.sock.
sim_up() {
  [ -n "$py" ] || skip "python3 is not available"
  bash "$labsh" exec "$lab_name" units -- "$py" "$labdir/radiosim.py" --config "$1" \
    --record "$work/rx.jsonl" --control "$work/ctl.sock" --ready-file "$work/sim.ready" "${@:2}" \
    >"$work/sim.out" 2>&1 &
  pids="$pids $!"
  for _ in $(tries 50); do [ -e "$work/sim.ready" ] && return 0; sleep 0.1; done
  fail "simulator did not start"
}

# firmware_image PATH BYTES: a file the firmware dialogs take as an image (the identifier and a
# valid header CRC) with random bytes after its header, BYTES long in all.
firmware_image() {
  "$py" - "$1" "$2" "$labdir" <<'PYEOF'
import os, struct, sys
sys.path.insert(0, sys.argv[3])
from imagefile import CRC_SPAN, HEADER_SIZE, IDENTIFIER, crc_register
header = bytearray(HEADER_SIZE)
header[0:8] = IDENTIFIER
struct.pack_into('<H', header, 8, HEADER_SIZE)
header[40:46] = b'lab-fw'
struct.pack_into('<I', header, CRC_SPAN, crc_register(bytes(header[:CRC_SPAN])))
with open(sys.argv[1], 'wb') as out:
    out.write(bytes(header) + os.urandom(int(sys.argv[2]) - HEADER_SIZE))
PYEOF
}

# wire SUBCOMMAND ARGS...: the wire checks of wirecheck.py on this run's record.
wire() { "$py" "$e2edir/wirecheck.py" "$1" "$work" "${@:2}"; }

# profile_poll MS: the poll interval the program finds in its profile at start.
profile_poll() {
  mkdir -p "$(dirname "$profile")"
  printf '[scan]\ntimeout=%s\n' "$1" >"$profile"
}

# profile_add SECTION KEY=VALUE...: more values the program finds in its profile at start (after
# profile_poll, which starts the file).
profile_add() {
  mkdir -p "$(dirname "$profile")"
  { printf '[%s]\n' "$1"; shift; printf '%s\n' "$@"; } >>"$profile"
}

# log_to_file: a machine-wide logging store of this run's own with one plain-text file appender
# writing to $work/wmxqv.log.
log_to_file() {
  export XDG_CONFIG_DIRS=$work/xdg
  mkdir -p "$XDG_CONFIG_DIRS/Morwen Datacom"
  printf '[General]\ntype=1\nitems=0\nmarkup=0\nlevel=trace\ndest=%s\n' "$work/wmxqv.log" \
    >"$XDG_CONFIG_DIRS/Morwen Datacom/log0.ini"
}

# start_program EXE: the program on the lab's PC side, started in $work; its id in $prog.
start_program() {
  (cd "$work" && exec "${in_lab[@]}" "$1") >"$work/wmxqv.out" 2>&1 &
  prog=$!; pids="$pids $prog"
  wait_started $prog || fail "program did not start"
}

# stop_program: SIGTERM, the normal exit path; fails unless it ends with 0.
stop_program() {
  kill -TERM "$prog"
  wait_exit "$prog" || fail "program still running 10 s after SIGTERM"
  [ "$rc" -eq 0 ] || fail "program exit code $rc"
}

# --- FTP servers in the units' namespace ----------------------------------------------------------

# wait_ftp IP...: up to 5 s (times the time scale) for each IP to take a connection on port 21, seen from the PC side.
wait_ftp() {
  local ip up
  for ip in "$@"; do
    up=0
    for _ in $(tries 50); do
      if "${in_lab[@]}" bash -c "exec 3<>/dev/tcp/$ip/21" 2>/dev/null; then up=1; break; fi
      sleep 0.1
    done
    [ "$up" = 1 ] || fail "no FTP server on $ip"
  done
}

# start_vsftpd IP ROOT [CONF LINE...]: vsftpd in the units' namespace on IP alone, in the foreground
# (stopped by cleanup), letting the lab's FTP account (lab.sh ftpuser) write into ROOT and reach
# nothing else; the extra lines end its configuration. ROOT is made and given to that account. Its
# log is $work/vsftpd-IP.out; returns once it listens.
start_vsftpd() {
  local ip=$1 root=$2
  # The account passes through the scratch folder to its root.
  chmod 755 "$work"
  mkdir -p "$root" "$work/vsftpd-empty"
  chown name "$root"
  {
    cat <<CONF
listen=YES
listen_ipv6=NO
listen_address=$ip
background=NO
anonymous_enable=NO
local_enable=YES
write_enable=YES
local_umask=022
local_root=$root
chroot_local_user=YES
allow_writeable_chroot=YES
secure_chroot_dir=$work/vsftpd-empty
pam_service_name=wmxqv-lab-ftp
userlist_enable=NO
port_enable=YES
pasv_enable=NO
connect_from_port_20=NO
seccomp_sandbox=NO
xferlog_enable=YES
vsftpd_log_file=$work/vsftpd-$ip.out
CONF
    if [ $# -gt 2 ]; then printf '%s\n' "${@:3}"; fi
  } >"$work/vsftpd-$ip.conf"
  bash "$labsh" exec "$lab_name" units -- vsftpd "$work/vsftpd-$ip.conf" >"$work/vsftpd-$ip.err.out" 2>&1 &
  pids="$pids $!"
  wait_ftp "$ip"
}

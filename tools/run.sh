#!/usr/bin/env bash
# Installs what is needed, builds, and starts wmxqv inside a radio lab with three simulated units
# (tools/radiolab/demo.json): the program runs in the lab's PC namespace, on $DISPLAY or under Xvfb
# when there is none, and everything it sends stays inside the lab. Needs root (network namespaces,
# port 800). The lab and the simulator are removed when the program ends, also on failure or ^C.
# Extra arguments go to wmxqv.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [ "$(id -u)" -ne 0 ]; then
  echo "tools/run.sh must run as root: wmxqv runs inside a radio lab of network namespaces" >&2
  echo "(simulated units, port 800). Start it from a root shell, or for example through sudo:" >&2
  echo "  sudo --preserve-env=DISPLAY,XAUTHORITY bash tools/run.sh" >&2
  exit 1
fi

bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

lab=tools/radiolab/lab.sh
name=wmxrun-$$-$RANDOM
scratch=$(mktemp -d /tmp/wmxqv-lab.XXXXXX)
simpid=
cleanup() {
  if [ -n "$simpid" ]; then kill -TERM "$simpid" 2>/dev/null || true; wait "$simpid" 2>/dev/null || true; fi
  bash "$root/$lab" down "$name" || true
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

bash "$lab" up "$name"
py=$(command -v /usr/bin/python3 || command -v python3)
bash "$lab" exec "$name" units -- "$py" tools/radiolab/radiosim.py --config tools/radiolab/demo.json \
  --record "$scratch/rx.jsonl" --control "$scratch/ctl.sock" --ready-file "$scratch/ready" &
simpid=$!
for _ in $(seq 50); do [ -e "$scratch/ready" ] && break; sleep 0.1; done
[ -e "$scratch/ready" ] || { echo "tools/run.sh: the simulated units did not start" >&2; exit 1; }
echo "lab $name: what the units receive is recorded in $scratch/rx.jsonl; control them with"
echo "  $py tools/radiolab/radiosim.py ctl $scratch/ctl.sock status"

# The lab's PC side has a network of its own: an X server is reachable there through its socket
# file in /tmp/.X11-unix, not over TCP and not through the abstract socket of the caller's network.
display=${DISPLAY:-}
case $display in
  :*|unix:*) ;;
  "") ;;
  *) echo "tools/run.sh: DISPLAY=$display is a network display, which the lab cannot reach; using Xvfb" >&2
     display= ;;
esac
# The program keeps options.xml in its start directory: build/, out of the source tree.
cd build
status=0
if [ -n "$display" ]; then
  DISPLAY=$display bash "$root/$lab" exec "$name" pc -- "$root/build/wmxqv" "$@" || status=$?
else
  # The X server runs inside the PC namespace too, so the program finds it whatever socket it uses.
  # It must outlive the program: ^C reaches every process of the terminal's group, and a server
  # that ends first breaks the program's connection before the program has saved its options. So
  # the server and the program run in a session of their own, ^C and SIGTERM are handed to the
  # program alone, and xvfb-run stops the server once the program has ended.
  pidfile=$scratch/wmxqv.pid
  stop=
  got=
  trap 'stop=INT; got=1' INT
  trap 'stop=TERM; got=1' TERM
  setsid -w bash "$root/$lab" exec "$name" pc -- xvfb-run -a -s "-screen 0 1280x900x24" \
    bash -c 'echo $$ >"$0"; exec "$@"' "$pidfile" "$root/build/wmxqv" "$@" &
  xpid=$!
  while kill -0 "$xpid" 2>/dev/null; do
    if [ -n "$stop" ] && [ -s "$pidfile" ]; then
      kill -s "$stop" "$(cat "$pidfile")" 2>/dev/null || true
      stop=
    fi
    # ^C ends the sleep too, which is no failure.
    sleep 0.1 || true
  done
  wait "$xpid" || status=$?
  [ -z "$got" ] || exit 130
fi
exit $status

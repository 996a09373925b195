#!/usr/bin/env bash
# Start-up to the first discovery broadcast: starts the program in a radio lab of its own (root
# only) a few times and prints, per run, the milliseconds from the exec of the program to the
# first 10-byte discovery datagram the simulated units receive. Run by hand:
#   sudo bash bench/startup_bench.sh build/wmxqv [runs]
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../tests/e2e/common.sh"
exe=$(realpath "$1")
runs=${2:-5}
new_work
trap cleanup EXIT
lab_up
sim_up "$labdir/demo.json"
for run in $(seq "$runs"); do
  : >"$work/rx.jsonl"
  rm -f "$profile"
  t0=$(date +%s.%N)
  (cd "$work" && exec "${in_lab[@]}" "$exe") >"$work/wmxqv.out" 2>&1 &
  prog=$!; pids="$pids $prog"
  ms=
  for _ in $(seq 100); do
    ms=$("$py" - "$work/rx.jsonl" "$t0" <<'PY'
import json, sys
t0 = float(sys.argv[2])
for line in open(sys.argv[1]):
    r = json.loads(line)
    if r.get('dir') == 'in' and r.get('len') == 10:
        print('%.0f' % ((r['time'] - t0) * 1000)); break
PY
)
    [ -n "$ms" ] && break
    sleep 0.05
  done
  echo "run $run: ${ms:-none} ms to the first discovery broadcast"
  kill -TERM "$prog"; wait_exit "$prog" || kill -9 "$prog"
done

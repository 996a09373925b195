#!/usr/bin/env bash
# Discovery at scale: starts the program in a radio lab of its own (root only) with N simulated
# units answering every discovery broadcast (in one burst, or spread over --spread-ms), discovery
# every --poll ms and the JSON status log written every response window, and watches it for
# --seconds. Prints one line per window (units listed, units counted missed although every unit
# answers) and at the end: the time until every unit was in the model, the replies the kernel
# dropped for a full receive buffer, processor time per received datagram, peak memory, and the
# requests the units received per kind.
#
# With --flood KIND (junk, spoofed, invalid, oversize or idle-tcp) the lab has 3 good units (unless
# --units says otherwise) and a flood of --rate datagrams a second (idle-tcp: --connections
# connections opened at --rate a second and held) runs for --flood-seconds from --warmup seconds on;
# it prints the good units' misses per window, the memory growth under the flood, the growth of the
# error record, the share of the flood the kernel dropped, and the processor time before, during and
# after it (from 5 s after its end on). invalid: info messages from a new MAC each that fail
# validation; oversize: datagrams longer than any device message.
# Run by hand:
#   sudo bash bench/discovery_scale_bench.sh build/wmxqv --units 1000 [--seconds 60] [--spread-ms 0]
#   sudo bash bench/discovery_scale_bench.sh build/wmxqv --flood junk [--rate 10000] [--flood-seconds 60]
# --poll MS (3000), --quiet-log (the program logs errors only, not a line per info message),
# --nofile N (the program's descriptor limit; 1024 as in a desktop session shows a descriptor shortage).
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../tests/e2e/common.sh"
exe=$(realpath "$1"); shift
units=; seconds=60; spread=0; poll=3000; flood=; rate=; flood_seconds=60; warmup=10; connections=2000; quiet=0; nofile=
while [ $# -gt 0 ]; do
  case $1 in
    --units) units=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --spread-ms) spread=$2; shift 2 ;;
    --poll) poll=$2; shift 2 ;;
    --flood) flood=$2; shift 2 ;;
    --rate) rate=$2; shift 2 ;;
    --flood-seconds) flood_seconds=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --connections) connections=$2; shift 2 ;;
    --quiet-log) quiet=1; shift ;;
    --nofile) nofile=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
case $flood in
  '') units=${units:-1000} ;;
  junk|spoofed) units=${units:-3}; rate=${rate:-10000} ;;
  invalid|oversize) units=${units:-3}; rate=${rate:-5000} ;;
  idle-tcp) units=${units:-3}; rate=${rate:-1000} ;;
  *) echo "--flood is junk, spoofed, invalid, oversize or idle-tcp" >&2; exit 2 ;;
esac

new_work
trap cleanup EXIT
. "$here/../tests/e2e/lab_units.sh"
. "$here/../tests/e2e/scale_lab.sh"
scale_lab_up "$units"
scale_units_up "$units" "$spread"
use_profile 1 "$poll"
[ "$quiet" = 1 ] && quiet_log
echo "lab: $units units from $first_unit, PC $pc_ip, replies spread over ${spread} ms, poll $poll ms," \
     "log $([ "$quiet" = 1 ] && echo errors only || echo 'at event level')"

monitor_args=(--status-log "$status_log" --program-out "$work/run.out" --good-prefix unit --units "$units"
              --ctl "$work/ctl.sock")
if [ -n "$flood" ]; then
  total=$(( warmup + flood_seconds + 15 ))
  [ "$seconds" -gt "$total" ] && total=$seconds
  count=
  [ "$flood" = idle-tcp ] && count=$connections
  read -r -a fcmd <<<"$(flood_cmd "$flood" "$rate" "$flood_seconds" "$count")"
  monitor_args+=(--seconds "$total" --flood-at "$warmup" --error-record "$work/log - *.txt" --cpu-settle 5
                 --flood-cmd "${fcmd[@]}")
  echo "flood: $flood at $rate/s for $flood_seconds s from $warmup s on${count:+, $count connections}"
else
  monitor_args+=(--seconds "$seconds")
fi

if [ -n "$nofile" ]; then
  (ulimit -n "$nofile" && cd "$work" && exec "${in_lab[@]}" "$exe") >"$work/run.out" 2>&1 &
  pid=$!; pids="$pids $pid"
  echo "descriptor limit of the program: $nofile"
else
  start_program run
fi
sleep 0.2
"$py" "$monitor" --pid "$pid" "${monitor_args[@]}" >"$work/monitor.out" || true
grep '^window' "$work/monitor.out"
"$py" - "$units" "$work/monitor.out" <<'PY'
import json, sys
n = int(sys.argv[1])
s = json.loads(open(sys.argv[2]).read().strip().splitlines()[-1])
sim = s.get('sim') or {}
print('--- %d units, %s s, %d windows' % (n, s['seconds'], s['windows']))
if not s['alive']:
    print('the program ENDED during the run')
print('units falsely missed per window: %s' % s['good_missed_per_window'])
if 'flood' not in s:
    first = s.get('first_broadcast_at_s')
    since = lambda t: 'not within the run' if t is None else '%.2f s' % (t - (first or 0))
    print('every unit in the model ("Discovered" lines, %d): %s after the first broadcast; all listed in the status log: %s'
          % (s['discovered_lines'], since(s['all_discovered_at_s']), since(s['all_listed_at_s'])))
    print('first broadcast %s s after the start; broadcasts %s; replies the units sent %s'
          % (first, sim.get('broadcasts'), sim.get('sent')))
print('kernel drops: %d RcvbufErrors, %d InErrors, %d on the port-800 socket; %d datagrams received'
      % (s['udp_rcvbuf_errors'], s['udp_in_errors'], s['socket_drops'], s['udp_in_datagrams']))
print('processor: %s s, %s us per received datagram' % (s['cpu_s'], s['cpu_us_per_datagram']))
print('memory: peak RSS %s MB, last %s MB; longest gap between status log writes %s s'
      % (s['rss_peak_mb'], s['rss_last_mb'], s['log_gap_max_s']))
if sim.get('requests'):
    print('requests per unit: %s' % ', '.join('%s %.2f' % (k, v / n) for k, v in sim['requests'].items()))
if 'flood' in s:
    print('flood %s (%s .. %s s): %s' % (s['flood'] if isinstance(s['flood'], str) else s['flood'].get('kind'),
                                       s['flood_from_s'], s['flood_to_s'], s['flood']))
    print('good units missed during the flood: at most %d per window; units listed at the end: %d'
          % (s['good_missed_during_flood_max'], s['listed_last']))
    print('memory: %s MB at the flood start, growth %s MB; processor %s%% during, %s%% after; log gap %s s'
          % (s['rss_at_flood_mb'], s['rss_growth_mb'], s['cpu_pct_during_flood'], s['cpu_pct_after_flood'],
             s['log_gap_during_flood_max_s']))
    print('error record growth %s MB; the kernel dropped %s%% of the flood; processor %s%% before it, %s%% from %s s after it'
          % (s['error_record_growth_mb'], s['kernel_drop_pct_of_flood'], s['cpu_pct_idle_before_flood'],
             s['cpu_pct_settled_after_flood'], s['cpu_settle_s']))
PY
kill -TERM "$pid"
wait_exit "$pid" || echo "the program was still running 10 s after SIGTERM"

# Shared by the discovery benchmark and the flood tests: a lab wide enough for many units, the
# units themselves from one simulator process, and the monitor of the program. Sourced after
# common.sh and lab_units.sh.

monitor=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/scale_monitor.py

# scale_lab_up N: a lab whose first subnet has room for N units (a /24 up to 244, wider past it);
# sets pc_ip (the PC's address) and first_unit (the first unit's address).
scale_lab_up() {
  local n=$1 prefix=24 base
  while [ $(( (1 << (32 - prefix)) - 11 )) -lt "$n" ]; do prefix=$((prefix - 1)); done
  lab_up --prefix "$prefix"
  base=$(( (10 << 24) + (213 << 16) + (1 << (32 - prefix)) ))
  pc_ip=$(( (base >> 24) & 255 )).$(( (base >> 16) & 255 )).$(( (base >> 8) & 255 )).$(( (base & 255) + 1 ))
  first_unit=${pc_ip%.*}.$(( (base & 255) + 10 ))
}

# scale_units_up N [SPREAD-MS]: N level-8 client units unit1..unitN (MACs from 02:5b:00:00:00:01,
# consecutive addresses from first_unit) in one simulator, answering each broadcast in one burst or
# spread over SPREAD-MS; the PC side gets fixed neighbour entries for their addresses.
scale_units_up() {
  local n=$1 spread=${2:-0}
  printf '{"units": [{"name": "unit", "ip": "%s", "mac": "02:5b:00:00:00:01", "level": 8, "mode": 1, "repeat": %d}]}\n' \
    "$first_unit" "$n" >"$work/units.json"
  bash "$labsh" neigh "$lab_name" "$first_unit" "$n" || fail "neighbour entries"
  bash "$labsh" exec "$lab_name" units -- "$py" "$radiosim" --config "$work/units.json" --control "$work/ctl.sock" \
    --ready-file "$work/sim.ready" --spread-ms "$spread" >"$work/sim.out" 2>&1 &
  pids="$pids $!"
  for _ in $(seq 600); do [ -e "$work/sim.ready" ] && return 0; sleep 0.1; done
  fail "the simulated units did not start"
}

# flood_cmd KIND RATE SECONDS [COUNT]: the simulator's flood from the units side towards the PC.
flood_cmd() {
  local count=()
  [ -n "${4:-}" ] && count=(--count "$4")
  echo bash "$labsh" exec "$lab_name" units -- "$py" "$radiosim" flood "$1" --to "$pc_ip" --rate "$2" \
    --seconds "$3" "${count[@]}"
}

# quiet_log: after use_profile, the program logs errors only (no line per info message), so a
# measurement under load counts the receive path rather than the log's output.
quiet_log() { printf '[General]\ntype=6\nlevel=error\n' >"$work/machine/Morwen Datacom/log0.ini"; }

#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and runs each for a while over a copy of its
# seed corpus. New inputs and crashes land in fuzz-out/<name>/, never in the committed corpus.
# Usage: tools/fuzz.sh [seconds per target, default 60] [name ...]   (names as in fuzz_<name>.cpp)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for src in tests/fuzz/fuzz_*.cpp; do
    n=$(basename "$src" .cpp)
    names+=("${n#fuzz_}")
  done
fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DWMXQV_FUZZ=ON >/dev/null
cmake --build build-fuzz --target fuzz_all

status=0
for name in "${names[@]}"; do
  out="fuzz-out/$name"
  mkdir -p "$out/corpus" "$out/findings"
  if [ -d "tests/fuzz/corpus/$name" ]; then
    cp -r "tests/fuzz/corpus/$name/." "$out/corpus/"
  fi
  echo "== fuzz_$name for ${seconds}s (work folder $out)"
  if ! UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 "build-fuzz/tests/fuzz/fuzz_$name" \
      -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$out/findings/" "$out/corpus"; then
    echo "fuzz_$name found a problem: see $out/findings/"
    status=1
  fi
done
exit $status

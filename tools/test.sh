#!/usr/bin/env bash
# Installs what is needed, checks that every include goes down the floors of src/, then builds and
# runs the tests in three stages, each in a build of its own:
#   release  the release build (assertions on): every unit and lab test, the flood tests included;
#   asan     AddressSanitizer and UndefinedBehaviorSanitizer (gcc): every unit and lab test but the
#            flood tests, whose memory bound the sanitizer's own overhead breaks; tools/lsan.supp names
#            only leaks inside the system's libraries (fontconfig's cache, D-Bus's under a real X server);
#   tsan     ThreadSanitizer (clang): the unit tests of the libraries that run threads or windows, and
#            every lab test but the flood tests. tools/tsan.supp suppresses only the system's and Qt's
#            own libraries, which are not built with the sanitizer; nothing of ours.
# Any sanitizer report fails its test and is shown in its output: the programs stop at the first
# report, and the lab scripts also look for reports in every output of their run. The lab tests
# stretch their waits by the build's time scale (WMXQV_TIME_SCALE, set by CMake for each build).
# Every stage runs; the script fails if any did, and ends with the time each took.
#   bash tools/test.sh [release] [asan] [tsan]    (no argument: all three)
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
export WMXQV_LAB_REQUIRED=1  # the lab tests need root; CI is root, so never skip them there
jobs=$(nproc)

python3 tools/check_layers.py

# The unit test programs the ThreadSanitizer stage runs (by their ctest labels): the libraries with
# threads of their own or with windows, and the base below them whose program clock every thread
# reads. The pure decoders, builders and file formats run in the other two stages.
tsan_units='test_(network|model|operations|commissioning|foreignap|seriallog|prodtest|app|ui|views|inspect|settingsview|platform|common_base|common_logging|main)'

stage_release() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "$jobs"
  ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600
}

stage_asan() {
  # The benchmarks are left out of the sanitizer builds: they are run by hand on the release build.
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWMXQV_SANITIZE=ON -DWMXQV_E2E_FLOOD_TESTS=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
  cmake --build build-asan -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1 \
  LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 1800
}

stage_tsan() {
  CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWMXQV_TSAN=ON \
    -DWMXQV_E2E_FLOOD_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
  cmake --build build-tsan -j "$jobs"
  # exitcode: a report fails the program even where it ends normally after it.
  TSAN_OPTIONS="suppressions=$PWD/tools/tsan.supp halt_on_error=1 exitcode=66 second_deadlock_stack=1 history_size=4" \
    ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 1800 -L "^(unit-$tsan_units|e2e)\$"
}

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(release asan tsan)
failed=()
failed_tests=()
times=()
for stage in "${stages[@]}"; do
  declare -F "stage_$stage" >/dev/null || { echo "unknown stage $stage (release, asan, tsan)" >&2; exit 2; }
  echo "=== stage $stage"
  started=$(date +%s)
  dir=build; [ "$stage" = release ] || dir="build-$stage"
  rm -f "$dir/Testing/Temporary/LastTestsFailed.log"
  set +e
  (set -e; "stage_$stage")
  status=$?
  set -e
  if [ "$status" -ne 0 ]; then
    failed+=("$stage")
    # The end of the output is what a reader sees first: keep each failed stage's test names for it.
    [ -s "$dir/Testing/Temporary/LastTestsFailed.log" ] &&
      failed_tests+=("$stage: $(cut -d: -f2 "$dir/Testing/Temporary/LastTestsFailed.log" | tr '\n' ' ')")
  fi
  times+=("$stage $(( $(date +%s) - started )) s")
done
echo "=== stage times: ${times[*]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "=== failed stages: ${failed[*]}"
  for line in "${failed_tests[@]}"; do echo "=== failed tests in $line"; done
  exit 1
fi

#!/usr/bin/env bash
# Installs what is needed, checks that every include goes down the floors of src/, builds, and runs
# every test: the release build (assertions on) with the unit and end-to-end tests, then the unit
# tests again under AddressSanitizer + UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
export WMXQV_LAB_REQUIRED=1  # the lab tests need root; CI is root, so never skip them there
jobs=$(nproc)

python3 tools/check_layers.py

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWMXQV_SANITIZE=ON -DWMXQV_UNIT_TESTS_ONLY=ON >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600

#!/usr/bin/env bash
# Builds everything and runs every test with ctest. SANITIZE=1 builds with ASan and UBSan in build-asan/.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh --tests

dir=build
opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKU_TESTS=ON -DKU_BENCH=ON)
if [ "${SANITIZE:-0}" = "1" ]; then
  dir=build-asan
  opts=(-DCMAKE_BUILD_TYPE=Debug -DKU_SANITIZE=ON -DKU_TESTS=ON -DKU_BENCH=ON)
  # Mesa's llvmpipe threads crash LeakSanitizer's exit-time scan, so leaks are not checked here;
  # every other AddressSanitizer and UBSan check stays on and aborts the test.
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi

cmake -S . -B "$dir" -G Ninja "${opts[@]}"
cmake --build "$dir"
# The soak's hundred games take some 18 minutes under the sanitizers: there it plays 12, which
# still cross every screen, Apply, pause and screenshot it checks, beside the other tests.
if [ "${SANITIZE:-0}" = "1" ]; then export KU_SOAK_GAMES="${KU_SOAK_GAMES:-12}"; fi
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"

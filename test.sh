#!/usr/bin/env bash
# Builds everything and runs every test with ctest. SANITIZE=1 builds with ASan and UBSan in
# build-asan/ and runs the tests of all code that reads outside input there (see below).
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh --tests

dir=build
opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKU_TESTS=ON -DKU_BENCH=ON)
skip=()
if [ "${SANITIZE:-0}" = "1" ]; then
  dir=build-asan
  # The benchmarks measure the plain build; the sanitizers' figures would tell nothing.
  opts=(-DCMAKE_BUILD_TYPE=Debug -DKU_SANITIZE=ON -DKU_TESTS=ON -DKU_BENCH=OFF)
  # Mesa's llvmpipe threads crash LeakSanitizer's exit-time scan, so leaks are not checked here;
  # every other AddressSanitizer and UBSan check stays on and aborts the test.
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  # The soak's first run of games, twelve of them, which still cross every screen, Apply, pause
  # and screenshot it checks; and none of the long tests labelled plain_only (tests/CMakeLists.txt
  # says which and why), which the plain pass runs.
  export KU_SOAK_GAMES="${KU_SOAK_GAMES:-12}"
  skip=(-LE plain_only)
fi

cmake -S . -B "$dir" -G Ninja "${opts[@]}"
cmake --build "$dir"
log="$dir/ctest.log"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" "${skip[@]}" 2>&1 | tee "$log"
# A normal user's run skips what needs root, each with its reason; as root (as CI runs) every check
# can run, so a skip there is a check lost and fails the run.
if [ "$(id -u)" -eq 0 ] && grep -q '(Skipped)$' "$log"; then
  echo "test.sh: run as root, so no test may skip; these did:" >&2
  grep '(Skipped)$' "$log" >&2
  exit 1
fi

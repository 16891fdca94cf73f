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
status=0
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" "${skip[@]}" 2>&1 | tee "$log" || status=$?

# A normal user's run skips what needs root (a device node, an immutable file, a child run as
# another user), each with its reason, taken here from the output ctest keeps of every test. As
# root (as CI runs) every check can run, so a skip there is a check lost and fails the run; so does
# one in CI (KU_NO_SKIPS=1, set by .ci/run), whoever runs it.
skipped=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$log")
if [ -n "$skipped" ]; then
  echo
  echo "Skipped, with the reason each gave:"
  awk -v names="$skipped" '
    BEGIN { n = split(names, list, "\n"); for (i = 1; i <= n; i++) wanted[list[i]] = 1 }
    /^[0-9]+\/[0-9]+ Test: / { name = $3; said = ""; next_is_reason = 0 }
    name in wanted && said == "" {
      if (next_is_reason) { said = $0; next_is_reason = 0 }
      else if (/: Skipped$/) next_is_reason = 1
      else if (/^SKIP: /) said = substr($0, 7)
    }
    /^"[^"]*" end time: / { if (name in wanted) print "  " name ": " (said == "" ? "(no reason given)" : said); name = "" }
  ' "$dir/Testing/Temporary/LastTest.log"
  if [ "$(id -u)" -eq 0 ] || [ "${KU_NO_SKIPS:-0}" = "1" ]; then
    echo "test.sh: $( [ "$(id -u)" -eq 0 ] && echo "run as root" || echo "run for CI"), where every test can run, so none may skip; $(echo "$skipped" | wc -l) did (above)" >&2
    exit 1
  fi
fi
exit "$status"

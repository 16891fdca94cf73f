#!/usr/bin/env bash
# CI's fuzz smoke: builds the six libFuzzer targets with clang in build-fuzz/, writes the seeds and
# runs every target for 30 seconds on its own corpus, all at once, from the repository root with
# the corpus paths of fuzz/README.md. Fails when a target does not build, does not start, crashes,
# or stops early. Crash files go to build-fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
./setup.sh --tests

seconds=${FUZZ_SECONDS:-30}
# name and the flags fuzz/README.md gives it
targets=(
  "unscramble"
  "score_file -max_len=16384"
  "settings_file -max_len=4096 -detect_leaks=0 -timeout=10"
  "song_rules -max_len=16384 -detect_leaks=0 -timeout=10"
  "wav_file -max_len=4096 -timeout=10"
  "png_file -max_len=8192 -timeout=10"
)
names=()
for entry in "${targets[@]}"; do names+=("${entry%% *}"); done

cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKU_FUZZ=ON \
  -DKU_TESTS=OFF -DKU_BENCH=OFF
cmake --build build-fuzz --target "${names[@]/%/_fuzz}"
python3 fuzz/make_seeds.py
for name in "${names[@]}"; do mkdir -p "fuzz/corpus/$name"; done

# Some readers reach the platform layer: keep it headless, as the tests do.
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy LP_NUM_THREADS=0
logs=build-fuzz/smoke
crashes="$PWD/build-fuzz/crashes"
mkdir -p "$logs" "$crashes"
pids=()
for entry in "${targets[@]}"; do
  read -r name flags <<< "$entry"
  # The outer limit only catches a target that hangs past its own time.
  # shellcheck disable=SC2086
  timeout $((seconds + 120)) "build-fuzz/fuzz/${name}_fuzz" -max_total_time="$seconds" $flags \
    -artifact_prefix="$crashes/${name}-" "fuzz/corpus/$name" > "$logs/$name.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!names[@]}"; do
  name=${names[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  done_line=$(grep -m1 '^Done [0-9]* runs' "$logs/$name.log" || true)
  if [ $status -ne 0 ] || [ -z "$done_line" ]; then
    echo "FAIL: ${name}_fuzz (exit $status), the end of $logs/$name.log:" >&2
    tail -n 30 "$logs/$name.log" >&2
    failed=1
  else
    echo "${name}_fuzz: $done_line, corpus $(find "fuzz/corpus/$name" -type f | wc -l) files"
  fi
done
exit $failed

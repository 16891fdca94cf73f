#!/usr/bin/env bash
# Builds the engine's benchmarks (Release) and runs them: sprite throughput against SDL_Renderer,
# the CPU of the idle title screen and of the pause screen, the instructions of one fps call (under
# callgrind), and the time from process start to the first presented frame. Everything runs headless (SDL's offscreen
# driver, OpenAL's null backend). Comparisons run their sides in short interleaved rounds
# and report medians of the per-round ratios with their spread, since a shared machine moves
# figures taken seconds apart by a third.
#
# Usage: bench/run_benchmarks.sh [sprites|title|pause|fps|startup ...]   (no argument: all five)
# BUILD_DIR picks the build directory (default: build-bench beside this folder's parent).
# BASE_BUILD names a second build (another checkout's build directory with title_screen_frames,
# and for the pause screen pause_screen_frames, built in it) whose screen alternates with this
# one's, round by round. PAUSE_SIZES (default "800x600 1920x1080") and PAUSE_ROUNDS (default 3)
# shape the pause rounds; LP_NUM_THREADS, when set, gives llvmpipe's thread count.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build="${BUILD_DIR:-$root/build-bench}"
jobs="${JOBS:-4}"
fps_calls="${FPS_CALLS:-300}"
fps_warmup="${FPS_WARMUP:-50}"

export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}"

wanted=("$@")
[ ${#wanted[@]} -eq 0 ] && wanted=(sprites title pause fps startup)
want() { local w; for w in "${wanted[@]}"; do [ "$w" = "$1" ] && return 0; done; return 1; }

echo "== building ($build, Release)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKU_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target sprite_throughput fps_instructions startup_time title_screen_frames \
  pause_screen_frames >/dev/null
bin="$build/bench"

echo "machine: $(nproc) cores, load average:$(cut -d' ' -f1-3 /proc/loadavg | sed 's/^/ /')"
echo

if want sprites; then
  echo "== 1. sprite throughput: our 2D layer against SDL_Renderer"
  echo "   the headline: soft tinted discs, a picture a player sees"
  "$bin/sprite_throughput" 1000 5000 20000 --load discs
  echo
  echo "   the engine test's own load (black at alpha 0: its cost, with nothing shown)"
  "$bin/sprite_throughput" 1000 5000 20000 --load engine
  echo
fi

if want title; then
  echo "== 2. the idle title screen at 1280x960: CPU per frame over all threads (manual clock, flat out),"
  echo "   every frame shown, then in slow-system mode (every second one shown) at the limiter's own pace"
  rounds="${TITLE_ROUNDS:-3}"
  base_bin="${BASE_BUILD:+$BASE_BUILD/bench/title_screen_frames}"
  for mode in "--frames 300" "--frames 150 --slow-system --real-clock"; do
    for round in $(seq 1 "$rounds"); do
      echo "   round $round, this build: $("$bin/title_screen_frames" $mode)"
      if [ -n "$base_bin" ] && [ -x "$base_bin" ]; then
        echo "   round $round, BASE_BUILD: $("$base_bin" $mode)"
      fi
    done
  done
  echo
fi

if want pause; then
  echo "== 2b. the pause screen over a game waiting for its first move: CPU per frame over all threads"
  echo "   (manual clock, flat out; LP_NUM_THREADS=${LP_NUM_THREADS:-unset, so one thread a core})"
  rounds="${PAUSE_ROUNDS:-3}"
  base_bin="${BASE_BUILD:+$BASE_BUILD/bench/pause_screen_frames}"
  if [ -n "$base_bin" ] && [ ! -x "$base_bin" ]; then
    echo "   BASE_BUILD has no bench/pause_screen_frames: this build alone"
    base_bin=""
  fi
  # One line per run; the summary gives each round's CPU ratio and whether both builds' frames
  # after the stretch hashed alike (the same pixels, byte for byte). Every frame is shown, as on a
  # machine that passes the engine test, and then in slow-system mode, where every second one is.
  pause_run() { "$1" --frames 300 --size "$2" --hash 55 $3; }
  cpu_of() { sed -n 's/.*CPU \([0-9.]*\) ms.*/\1/p' <<<"$1"; }
  median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
  hash_of() { sed -n 's/.*hash to \([0-9a-f]*\).*/\1/p' <<<"$1"; }
  for mode in "" --slow-system; do
    for size in ${PAUSE_SIZES:-800x600 1920x1080}; do
      ratios="" same=yes
      for round in $(seq 1 "$rounds"); do
        this="$(pause_run "$bin/pause_screen_frames" "$size" "$mode")"
        echo "   round $round, this build: $this"
        if [ -n "$base_bin" ]; then
          base="$(pause_run "$base_bin" "$size" "$mode")"
          echo "   round $round, BASE_BUILD: $base"
          ratios="$ratios $(awk -v a="$(cpu_of "$this")" -v b="$(cpu_of "$base")" 'BEGIN { printf "%.3f", a / b }')"
          [ "$(hash_of "$this")" = "$(hash_of "$base")" ] || same=no
        fi
      done
      if [ -n "$ratios" ]; then
        echo "   $size${mode:+ $mode}: CPU per frame, this build over BASE_BUILD, round by round:$ratios;" \
          "median $(median $ratios); frames the same in every round: $same"
      fi
    done
  done
  echo
fi

if want fps; then
  echo "== 3. instructions of one fps call (idle screen, manual clock)"
  "$bin/fps_instructions" "$fps_calls" "$fps_warmup" | sed 's/^/   native: /'
  if command -v valgrind >/dev/null 2>&1; then
    out="$(mktemp -d)"
    # The calling thread only: collection is on inside cv::fps and off everywhere else.
    valgrind --tool=callgrind --instr-atstart=no --toggle-collect='cv::fps(int, int, int)' \
      --callgrind-out-file="$out/main.out" "$bin/fps_instructions" "$fps_calls" "$fps_warmup" \
      >/dev/null 2>"$out/main.log"
    # Every thread during the measured calls, llvmpipe's rasteriser threads included.
    valgrind --tool=callgrind --instr-atstart=no \
      --callgrind-out-file="$out/all.out" "$bin/fps_instructions" "$fps_calls" "$fps_warmup" \
      >/dev/null 2>"$out/all.log"
    main_ir="$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$out/main.log")"
    all_ir="$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$out/all.log")"
    if [ -z "$main_ir" ] || [ -z "$all_ir" ]; then
      echo "   callgrind failed; its logs follow"
      cat "$out/main.log" "$out/all.log"
      exit 1
    fi
    echo "   callgrind, $fps_calls calls after $fps_warmup warm-up calls:"
    echo "   instructions per fps call, calling thread:  $((main_ir / fps_calls))"
    echo "   instructions per fps call, all threads:     $((all_ir / fps_calls))"
    echo "   largest inclusive costs inside fps (calling thread):"
    callgrind_annotate --inclusive=yes "$out/main.out" 2>/dev/null |
      grep -E '^ *[0-9,]+ +\([ 0-9.]+%\) +.*(cv::|memset|mallinfo|SDL_)' | grep -v 'cv::fps(' |
      head -8 | sed -E 's/ \[[^]]*\]$//; s/\?\?\?://; s/^/     /' | cut -c1-110 || true
    rm -rf "$out"
  else
    echo "   valgrind is not installed (apt-get install valgrind): no instruction count"
  fi
  echo
fi

if want startup; then
  echo "== 4. start-up: process start to the first presented frame"
  "$bin/startup_time" --runs 9
  echo
  echo "   for reference, the whole StartUp with the engine test cut short by the manual clock:"
  "$bin/startup_time" --runs 3 --full | tail -n +2 | grep -v '^goal' | sed 's/^/   /'
fi

#!/usr/bin/env bash
# Builds the engine's benchmarks (Release) and runs them: sprite throughput against SDL_Renderer,
# the CPU of the idle title screen, the instructions of one fps call (under callgrind), and the
# time from process start to the first presented frame. Everything runs headless (SDL's offscreen
# driver, OpenAL's null backend). Comparisons run their sides in short interleaved rounds
# and report medians of the per-round ratios with their spread, since a shared machine moves
# figures taken seconds apart by a third.
#
# Usage: bench/run_benchmarks.sh [sprites|title|fps|startup ...]   (no argument: all four)
# BUILD_DIR picks the build directory (default: build-bench beside this folder's parent).
# BASE_BUILD names a second build (another checkout's build directory with title_screen_frames
# built in it) whose idle title screen alternates with this one's, round by round.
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
[ ${#wanted[@]} -eq 0 ] && wanted=(sprites title fps startup)
want() { local w; for w in "${wanted[@]}"; do [ "$w" = "$1" ] && return 0; done; return 1; }

echo "== building ($build, Release)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKU_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target sprite_throughput fps_instructions startup_time title_screen_frames >/dev/null
bin="$build/bench"

echo "machine: $(nproc) cores, load average:$(cut -d' ' -f1-3 /proc/loadavg | sed 's/^/ /')"
echo

if want sprites; then
  echo "== 1. sprite throughput: our 2D layer against SDL_Renderer"
  "$bin/sprite_throughput" 1000 5000 20000 --load engine
  echo
  "$bin/sprite_throughput" 1000 5000 20000 --load discs
  echo
fi

if want title; then
  echo "== 2. the idle title screen at 1280x960: CPU per frame over all threads (manual clock, flat out)"
  rounds="${TITLE_ROUNDS:-3}"
  base_bin="${BASE_BUILD:+$BASE_BUILD/bench/title_screen_frames}"
  for round in $(seq 1 "$rounds"); do
    echo "   round $round, this build: $("$bin/title_screen_frames" --frames 300)"
    if [ -n "$base_bin" ] && [ -x "$base_bin" ]; then
      echo "   round $round, BASE_BUILD: $("$base_bin" --frames 300)"
    fi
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

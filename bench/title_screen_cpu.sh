#!/usr/bin/env bash
# CPU of the idle title screen: starts each given build's game under Xvfb at the given size, waits
# for the title screen to settle, and reads the process's CPU time (every thread, from
# /proc/PID/stat) over a stretch of wall time. Several builds alternate in short rounds, so a busy
# spell of a shared machine hits all of them; the figures are medians with their spread.
#
# Usage: bench/title_screen_cpu.sh [--size WxH] [--rounds R] [--seconds S] BUILD_DIR [BUILD_DIR ...]
set -euo pipefail

size=1280x960 rounds=5 seconds=6
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--size WxH] [--rounds R] [--seconds S] BUILD_DIR ..."; exit 2; }
w=${size%x*} h=${size#*x}
ticks=$(getconf CLK_TCK)

# Lays out a private copy of a build's game (the game writes into its folder).
prepare() {
  local build=$1 copy=$2
  mkdir -p "$copy"
  cp -a "$build/Files" "$copy/"
  cp "$build/kestrow_up" "$copy/"
  rm -f "$copy"/Files/Debug.txt "$copy"/Files/*/nuscores.dat
  printf '[Graphics]\r\nFullscreen = False\r\nGFX Engine = OpenGL\r\nWidth=%s\r\nHeight=%s\r\n\r\n[Audio]\r\nMaster = 50\r\nSound = 50\r\nMusic = 50\r\n' \
    "$w" "$h" >"$copy/Files/Setup.ini"
}

# One round: the game's cores (CPU seconds per wall second) on the idle title screen.
cat >"${TMPDIR:-/tmp}/ku_title_round.sh" <<'IN'
cd "$1"; seconds=$2; ticks=$3
( SDL_VIDEODRIVER=x11 ALSOFT_DRIVERS=null exec ./kestrow_up >/dev/null 2>&1 ) & pid=$!
for i in $(seq 1 900); do grep -q 'Finished Loading' Files/Debug.txt 2>/dev/null && break; sleep 0.1; done
sleep 4  # the start mark, the slide-in and the gradient's easing
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
c0=$(cpu); t0=$(date +%s.%N)
sleep "$seconds"
c1=$(cpu); t1=$(date +%s.%N)
kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v hz="$ticks" 'BEGIN { printf "%.3f\n", (c1 - c0) / hz / (t1 - t0) }'
IN
chmod +x "${TMPDIR:-/tmp}/ku_title_round.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
n=0
for build in "$@"; do
  prepare "$(cd "$build" && pwd)" "$work/$n"
  n=$((n + 1))
done

declare -A results
for round in $(seq 1 "$rounds"); do
  for i in $(seq 0 $((n - 1))); do
    v=$(timeout 120 xvfb-run -a -s "-screen 0 ${w}x${h}x24" "${TMPDIR:-/tmp}/ku_title_round.sh" "$work/$i" "$seconds" "$ticks")
    results[$i]="${results[$i]:-} $v"
  done
done

echo "idle title screen at ${size}, $rounds interleaved rounds of ${seconds} s: cores (CPU s per s, all threads)"
i=0
for build in "$@"; do
  printf '  %-40s median %s  (%s)\n' "$build" \
    "$(echo ${results[$i]} | tr ' ' '\n' | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')" \
    "$(echo ${results[$i]} | tr ' ' '\n' | sort -g | tr '\n' ' ' | sed 's/ $//')"
  i=$((i + 1))
done
if [ "$n" -ge 2 ]; then
  # Round by round, the first build's cores over each later one's.
  for j in $(seq 1 $((n - 1))); do
    ratios=$(paste <(echo ${results[0]} | tr ' ' '\n') <(echo ${results[$j]} | tr ' ' '\n') |
      awk '$2 > 0 {printf "%.2f\n", $1 / $2}' | sort -g)
    printf '  ratio %s / %s: median %sx  (spread %s..%s)\n' "$1" "${@:$((j + 1)):1}" \
      "$(echo "$ratios" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')" \
      "$(echo "$ratios" | head -1)" "$(echo "$ratios" | tail -1)"
  done
fi

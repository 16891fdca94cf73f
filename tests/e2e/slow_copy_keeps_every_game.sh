#!/usr/bin/env bash
# Two copies of the real program on one folder, each playing one game. Copy A's disk is slow (every
# fsync it makes takes 6 s, through strace): A quits, and is stopped inside its save of the scores
# (A holds the lock, has read the file and is writing its own temporary file) until B, which quits
# meanwhile, has waited longer than any save once waited before it went on without the lock. B must
# wait for A, show that it waits and log it, and then keep A's game beside its own; neither may
# touch the other's temporary file. However slow the machine, A is inside its save while B comes
# to its own: the slow fsync only gives the script the time to stop A there.
# Usage: slow_copy_keeps_every_game.sh <kestrow_up binary> <build dir>
set -euo pipefail
binary=$1
build=$2
source "$(dirname "$0")/lib/taps.bash"
command -v strace > /dev/null || fail "strace is not installed (./setup.sh --tests installs it)"

scores="$game_dir/nuscores.dat"
lines_of() { [ -f "$1" ] && wc -l < "$1" || echo 0; }
temporaries() { find "$game_dir" "$files_dir" -maxdepth 1 -name '*.tmp' | wc -l; }

# Both windows carry the same title: each copy is found by its process.
# A copy started under strace is the tracer's child.
find_window() {
  window=""
  local copy
  copy=$(pgrep -P "$pid" -x kestrow_up | head -n 1 || true)
  [ -n "$copy" ] || copy=$pid
  wait_for 20 sh -c "xdotool search --all --pid $copy --name 'Kestrow Up' >/dev/null 2>&1" ||
    fail "no window titled Kestrow Up of process $copy"
  window=$(xdotool search --all --pid "$copy" --name "Kestrow Up" | head -n 1)
  # The windows lie on one another: the one wanted comes on top, under the pointer.
  xdotool windowraise "$window" 2>/dev/null || true
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window" 2>/dev/null || true
}
# The log a copy writes, reached through the copy itself: the next start replaces Debug.txt.
log_of() {
  local fd
  for fd in /proc/"$1"/fd/*; do
    case "$(readlink "$fd")" in *Debug.txt*) echo "$fd"; return ;; esac
  done
  fail "process $1 has no debug log open"
}

# --- Copy A, on a slow disk, plays a game and waits on the title screen. ---
run_with=(strace -f -qq --seccomp-bpf -o /dev/null -e trace=fsync -e inject=fsync:delay_enter=6000000)
start
tracer=$pid
helpers+=("$tracer")
pid_a=$(pgrep -P "$tracer" -x kestrow_up | head -n 1 || true)
[ -n "$pid_a" ] || fail "strace started no program"
helpers+=("$pid_a")
pid=$pid_a
find_window
point 160 160
play_a_game
a_log=$(log_of "$pid_a")

# --- Copy B plays a game too. ---
run_with=()
start
pid_b=$pid
play_a_game
b_log=$debug_log

# --- A quits, and is slow to save. ---
pid=$pid_a
debug_log=$a_log
find_window
point 160 160
key Escape
wait_for 60 sh -c "ls '$game_dir' | grep -q '^nuscores\.dat\..*\.tmp$'" ||
  fail "copy A never began to write its scores"
# Its fsync of that file is under way for seconds: stopped now, A goes no further than the fsync.
kill -STOP "$pid_a"

# --- B quits meanwhile: its save of the scores waits for A's. ---
pid=$pid_b
debug_log=$b_log
find_window
point 160 160
key Escape
# The comment shows at the lower left while the wait lasts: a light box over the background.
wait_for 20 window_has 200,200,40 0 570 200 600 300 ||
  fail "copy B did not show that its save waits"
grab waiting
[ -n "${KEEP_PICTURES:-}" ] && cp "$work/waiting.xwd" "$KEEP_PICTURES/"
[ "$(temporaries)" -ge 1 ] || fail "copy A's temporary file is gone while A still writes it"
# A save once gave up a lock after 2 s and went on without it. The wait has shown since B's save
# began; only a longer stop can make B's give up.
sleep 3
logged "Closing Up" && fail "copy B went on with its save while copy A still held the lock"
kill -CONT "$pid_a"

# --- A's save ends: its closing screen shows, and B's save goes on. ---
pid=$pid_a
debug_log=$a_log
wait_for 60 logged "Closing Up" || fail "copy A did not finish its save"
find_window
key space
wait_for 20 gone || fail "copy A did not end after one tap on its closing screen"
pid=$pid_b
debug_log=$b_log
wait_for 60 logged "Closing Up" || fail "copy B did not finish its save after A's"
logged "Waited [0-9]* s for another copy of the game to save nuscores.dat" ||
  fail "copy B's log does not say that its save waited"
find_window
sleep 0.15
key space
wait_for 20 gone || fail "copy B did not end after one tap on its closing screen"
finished
pid=$tracer
wait "$tracer" 2>/dev/null || true
pid=""
helpers=()

[ "$(lines_of "$scores")" -eq 3 ] || fail "a game was lost: $(($(lines_of "$scores") - 1)) of 2 in the file"
[ "$(temporaries)" -eq 0 ] || fail "temporary files were left: $(find "$game_dir" "$files_dir" -maxdepth 1 -name '*.tmp')"
echo "e2e: a copy that quits while a slow copy saves waits for it, says so, and both games are kept"

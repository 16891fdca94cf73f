#!/usr/bin/env bash
# Two copies of the real program on one folder, as a player who starts the game twice: copy A
# waits on the title screen while copy B plays a game, enters a name, rebinds a key and quits;
# then A quits. A's saves at its exit must keep B's score and B's key, since A changed neither.
# Usage: two_copies_share_one_folder.sh <kestrow_up binary> <build dir>
set -euo pipefail
binary=$1
build=$2
source "$(dirname "$0")/lib/taps.bash"

# Both windows carry the same title: each copy is found by its process.
find_window() {
  window=""
  wait_for 20 sh -c "xdotool search --all --pid $pid --name 'Kestrow Up' >/dev/null 2>&1" ||
    fail "no window titled Kestrow Up of process $pid"
  window=$(xdotool search --all --pid "$pid" --name "Kestrow Up" | head -n 1)
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window" 2>/dev/null || true
}

scores="$game_dir/nuscores.dat"
lines_of() { [ -f "$1" ] && wc -l < "$1" || echo 0; }

# --- Copy A starts and waits on the title screen. ---
start
pid_a=$pid
helpers+=("$pid_a")
# B's start replaces Debug.txt; A goes on writing the file it opened, reached through A itself.
a_log=""
for fd in /proc/"$pid_a"/fd/*; do
  case "$(readlink "$fd")" in *Debug.txt*) a_log=$fd ;; esac
done
[ -n "$a_log" ] || fail "copy A has no debug log open"

# --- Copy B starts over it, plays a game, rebinds up to Q and quits. ---
start
key z
wait_for 20 window_is dark || fail "z did not start a game in copy B"
quit_from_pause_screen
wait_for 60 name_prompt_shows || fail "Quit on copy B's pause screen did not lead to the name prompt"
key Return
wait_for 20 title_shows || fail "Return did not end copy B's name prompt"
tab_and_save
overlay_in
bind_up_to_q
tab_and_save
wait_for 20 title_shows || fail "the title screen did not show again in copy B"
quit_through_closing_screen Escape
[ "$(lines_of "$scores")" -eq 2 ] || fail "copy B's exit did not save its game"
grep -q "^Key=0,81" "$ini" || fail "copy B's exit did not save its binding of up"

# --- Copy A quits: its window is the one left under the pointer. ---
pid=$pid_a
debug_log=$a_log
find_window
point 160 160
key Escape
wait_for 20 logged "Closing Up" || fail "Escape did not bring copy A to its closing screen"
sleep 0.15
key space
wait_for 20 gone || fail "copy A did not end after one tap on the closing screen"
code=0
wait "$pid" || code=$?
pid=""
helpers=()
[ "$code" -eq 0 ] || fail "copy A ended with exit code $code"

[ "$(lines_of "$scores")" -eq 2 ] || fail "copy A's exit lost copy B's game ($(lines_of "$scores") lines left)"
grep -q "^Key=0,81" "$ini" || fail "copy A's exit lost copy B's binding of up: $(setting Key=0)"
[ -f "$scores.lock" ] && [ -f "$ini.lock" ] || fail "the saves took no lock beside the files"
echo "e2e: a copy that quits last keeps the game and the binding another copy saved"

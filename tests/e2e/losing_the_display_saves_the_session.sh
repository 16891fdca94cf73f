#!/usr/bin/env bash
# The display taken away under the program: an X11 logout ends the X server, and so do a closed
# remote desktop and a crashed compositor's Xwayland. Here the program runs on an X server of the
# script's own, plays one game to its end and starts a second, and the server is killed while the
# second is played. The program must save the settings and both games (the one in play as the pause
# screen's Quit records it) without drawing, say so on standard error and in its log, and end by
# itself with success, in about the time a start takes on this machine. The display lost while the
# way out is saving already (its save waits for another copy's lock) ends the wait the same way:
# the game goes into a file of the copy's own, and the program ends by itself with success.
# Usage: losing_the_display_saves_the_session.sh <kestrow_up binary> <build dir>
set -euo pipefail
binary=$1
build=$2
source "$(dirname "$0")/lib/taps.bash"

scores="$game_dir/nuscores.dat"

# The server to lose, on a display number it picks itself; the script's helpers talk to it too.
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5> "$work/display" 2> "$work/xvfb.log" &
xvfb=$!
helpers+=("$xvfb")
wait_for 20 test -s "$work/display" || fail "the X server of the script's own did not start"
export DISPLAY=":$(head -n 1 "$work/display")"
export STDERR_FILE="$work/stderr"
run_with=(bash -c 'exec "$0" "$@" 2> "$STDERR_FILE"')

before=$(games_in "$scores")
began=$(now_ms)
start
start_ms=$(($(now_ms) - began))
play_a_game
key z
wait_for 20 window_is dark || fail "z did not start the second game"

killed=$(now_ms)
kill "$xvfb"
limit=$(((start_ms + 1000) / 1000 + 1))
wait_for "$limit" gone || fail "the program did not end within $limit s of losing its display"
echo "the X server killed: the program ended in $(($(now_ms) - killed)) ms (a start took $start_ms ms)"
finished
logged "The display went away: the settings and the scores are saved without drawing" ||
  fail "the log does not say that the display went away"
grep -q "X connection to $DISPLAY broken: saving the settings and the scores" "$STDERR_FILE" ||
  fail "standard error does not say that the display went away: $(cat "$STDERR_FILE")"
[ -f "$ini" ] || fail "the settings were not saved"
[ "$(games_in "$scores")" -eq $((before + 2)) ] ||
  fail "$(games_in "$scores") games in the score file, $((before + 2)) expected: the ended one and the one in play"

# --- The display lost while the way out's save waits for another copy: Xlib must not end the
# process under the save, which keeps the game in a file of the copy's own. ---
rm -f "$work/display"
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5> "$work/display" 2> "$work/xvfb.log" &
xvfb=$!
helpers+=("$xvfb")
wait_for 20 test -s "$work/display" || fail "the second X server of the script's own did not start"
export DISPLAY=":$(head -n 1 "$work/display")"
before=$(games_in "$scores")
hold_the_score_files_lock
start
play_a_game
key Escape
# The waiting comment at the lower left, lit: black text on a light box.
wait_for 20 window_has 200,200,40 0 570 200 600 300 || fail "the save did not show that it waits"
kill "$xvfb"
wait_for "$limit" gone || fail "the program did not end within $limit s of losing its display while its save waited"
finished
kept_while_locked "$before"
echo "e2e: losing the display saves the settings and the games, the one in play included, and ends a save's wait"

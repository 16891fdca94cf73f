#!/usr/bin/env bash
# The signals a desktop ends programs with: SIGTERM (a logout, a shutdown, kill) and SIGHUP (the
# terminal it was started from closed) at the title, after one game each, alone and in the bursts
# desktops send them in: logind's SIGTERM, SIGHUP and SIGCONT at once, a closed terminal's two
# hang-ups. The program must save the game and the settings on its way out, never cut short by the
# later signals of a burst, and end by itself, without waiting for a key on its closing screen, in
# about the time a start takes on this machine. A logout during a game records the game in play,
# as the pause screen's Quit does. A hang-up ignored by whoever started it (nohup) stays ignored.
# Usage: stop_signals_save_the_session.sh <kestrow_up binary> <build dir>
set -euo pipefail
binary=$1
build=$2
source "$(dirname "$0")/lib/taps.bash"

scores="$game_dir/nuscores.dat"

# The bound for the way out: the save and the farewell cost far less than the loading a start did
# on the same machine in the same run, and a second besides for the grabs that watch it.
start_timed() {
  local began
  began=$(now_ms)
  start
  start_ms=$(($(now_ms) - began))
}
ends_within_a_start() {  # signals, sent one right after the other
  local began limit signal all="$*"
  local what="SIG${all// /+SIG}"
  began=$(now_ms)
  for signal in "$@"; do kill "-$signal" "$pid"; done
  limit=$(((start_ms + 1000) / 1000 + 1))
  wait_for "$limit" gone || fail "the program did not end within ${limit} s of $what (a start took ${start_ms} ms)"
  local code=0
  wait "$pid" || code=$?
  pid=""
  [ "$code" -eq 0 ] || fail "the program ended with exit code $code after $what"
  echo "$what: ended in $(($(now_ms) - began)) ms (a start took ${start_ms} ms)"
  tail -n 1 "$debug_log" | grep -q "Play again, soon!!" || fail "the log does not end with the farewell after $what"
}

for burst in "TERM" "HUP" "TERM HUP CONT" "HUP HUP"; do
  before=$(games_in "$scores")
  rm -f "$ini"
  start_timed
  play_a_game
  # shellcheck disable=SC2086  # the burst's signals are words of their own
  ends_within_a_start $burst
  [ "$(games_in "$scores")" -eq $((before + 1)) ] ||
    fail "SIG$burst lost the session's game: $(games_in "$scores") games in the file, $((before + 1)) expected"
  [ -f "$ini" ] || fail "SIG$burst lost the session's settings: no $ini"
done

# --- A logout while a game is played: the game is recorded with its score so far. ---
before=$(games_in "$scores")
start_timed
key z
wait_for 20 window_is dark || fail "z did not start a game"
ends_within_a_start TERM HUP CONT
[ "$(games_in "$scores")" -eq $((before + 1)) ] ||
  fail "a logout during a game lost it: $(games_in "$scores") games in the file, $((before + 1)) expected"

# --- Started with the hang-up ignored, as nohup does: a hang-up changes nothing. ---
run_with=(bash -c 'trap "" HUP; exec "$0" "$@"')
start_timed
run_with=()
kill -HUP "$pid"
sleep 1
gone && fail "a hang-up ignored at the start ended the program"
key 3
wait_for 20 window_is tab about || fail "the program stopped answering after an ignored hang-up"
ends_within_a_start INT

# --- A signal while the save waits for another copy (a process holding the score file's lock for
# good) ends the wait: the game goes into a file of this copy's own, which the next start shows
# and its save brings into the score file once the lock is let go. ---
before=$(games_in "$scores")
hold_the_score_files_lock
start_timed
play_a_game
ends_within_a_start TERM
kept_while_locked "$before"
kept_game_comes_in "$before"
echo "e2e: stop signals save the session and end the program; an ignored hang-up stays ignored"

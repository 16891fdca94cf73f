#!/usr/bin/env bash
# The signals a desktop ends programs with: SIGTERM (a logout, a shutdown, kill) and SIGHUP (the
# terminal it was started from closed) at the title, after one game each. The program must save
# the game on its way out and end by itself, without waiting for a key on its closing screen, in
# about the time a start takes on this machine. A hang-up ignored by whoever started it (nohup)
# stays ignored, and a second signal ends a program that is still busy with the first.
# Usage: stop_signals_save_the_session.sh <kestrow_up binary> <build dir>
set -euo pipefail
binary=$1
build=$2
source "$(dirname "$0")/lib/taps.bash"

scores="$game_dir/nuscores.dat"
now_ms() { date +%s%3N; }

# The bound for the way out: the save and the farewell cost far less than the loading a start did
# on the same machine in the same run, and a second besides for the grabs that watch it.
start_timed() {
  local began
  began=$(now_ms)
  start
  start_ms=$(($(now_ms) - began))
}
ends_within_a_start() {  # signal
  local began limit
  began=$(now_ms)
  kill "-$1" "$pid"
  limit=$(((start_ms + 1000) / 1000 + 1))
  wait_for "$limit" gone || fail "the program did not end within ${limit} s of SIG$1 (a start took ${start_ms} ms)"
  local code=0
  wait "$pid" || code=$?
  pid=""
  [ "$code" -eq 0 ] || fail "the program ended with exit code $code after SIG$1"
  echo "SIG$1: ended in $(($(now_ms) - began)) ms (a start took ${start_ms} ms)"
  tail -n 1 "$debug_log" | grep -q "Play again, soon!!" || fail "the log does not end with the farewell after SIG$1"
}

for signal in TERM HUP; do
  before=$(games_in "$scores")
  start_timed
  play_a_game
  ends_within_a_start "$signal"
  [ "$(games_in "$scores")" -eq $((before + 1)) ] ||
    fail "SIG$signal lost the session's game: $(games_in "$scores") games in the file, $((before + 1)) expected"
done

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

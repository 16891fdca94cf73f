#!/usr/bin/env bash
# The sessions of read_only_install_keeps_player_files.sh, run as the player under Xvfb, in one of
# three modes. "kept": two sessions must keep a rebound key and a game in the player's folder
# given. "opened": one session, started and ended, must write its settings there. "no-folder": no
# folder can be made; one game is played, watched on the window alone (the log cannot be written
# either), and the program must end with success. The program's standard error is appended to the
# file given, for the caller to read.
# Usage: read_only_install_session.bash <install prefix> <stderr file> kept|opened <player's folder>
#        read_only_install_session.bash <install prefix> <stderr file> no-folder
set -euo pipefail
program_dir=$1
stderr_file=$2
mode=$3
written_dir=${4:-}
source "$(dirname "$0")/lib/taps.bash"
run_with=(bash -c 'exec "$@" 2>> "$0"' "$stderr_file")

[ -w "$program_dir/Files" ] && fail "the install's Files/ can be written: the test proves nothing"

if [ "$mode" = no-folder ]; then
  # The log, which start() waits on, is not written: the window is the only sign.
  (cd /tmp && SDL_VIDEODRIVER=x11 ALSOFT_DRIVERS=null LP_NUM_THREADS=${LP_NUM_THREADS:-0} exec "${run_with[@]}" "$program") &
  pid=$!
  # A program that ends before its window opens fails the session at once.
  window_or_ended() {
    xdotool search --name "Kestrow Up" > /dev/null 2>&1 && return 0
    gone || return 1
    local code=0
    wait "$pid" || code=$?
    pid=""
    fail "the program ended with exit code $code before it opened a window"
  }
  wait_for 90 window_or_ended || fail "no window opened"
  find_window
  wait_for 90 title_shows || fail "the title screen did not show"
  point 160 160
  play_a_game
  key Escape
  not_title() { ! title_shows; }
  wait_for 20 not_title || fail "Escape did not leave the title screen"
  # The closing screen takes a key once every key is up; a tap made before that counts for nothing.
  closed() { key space; sleep 0.3; gone; }
  wait_for 30 closed || fail "the program did not end on taps on the closing screen"
  code=0
  wait "$pid" || code=$?
  pid=""
  [ "$code" -eq 0 ] || fail "the program ended with exit code $code"
  echo "a session with no folder of the player's played a game and ended"
  exit 0
fi

if [ "$mode" = opened ]; then
  rm -f "$ini"
  start
  quit_through_closing_screen Escape
  [ -f "$ini" ] || fail "the session wrote no settings into $files_dir"
  echo "the session wrote into $files_dir"
  exit 0
fi

[ "$mode" = kept ] || fail "no mode $mode"

# --- First session: up rebound to Q (saved by the Tab that closes the overlay), one game. ---
start
tab_and_save
overlay_in
bind_up_to_q
tab_and_save
grep -q "^Key=0,81" "$ini" || fail "Tab did not save the new binding of up"
wait_for 20 title_shows || fail "the title screen did not show again"
play_a_game
quit_through_closing_screen Escape
[ "$(wc -l < "$game_dir/nuscores.dat")" -eq 2 ] || fail "the first session's score file lacks its game"

# --- Second session: what it saves at its end comes from what it read at its start. ---
start
quit_through_closing_screen Escape
grep -q "^Key=0,81" "$ini" || fail "the second session lost the binding of up"
[ "$(wc -l < "$game_dir/nuscores.dat")" -eq 2 ] || fail "the second session lost the first one's game"
echo "both sessions wrote into $files_dir"

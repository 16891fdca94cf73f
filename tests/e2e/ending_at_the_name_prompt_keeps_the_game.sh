#!/usr/bin/env bash
# A game that has ended waits at "Enter Your Name" for its record. Ending the program there, by the
# window's close button, Alt+F4 or a stop signal, must keep the game: the score file has one more
# record after each (the name typed so far goes with it; the unit tests read it back).
# Usage: ending_at_the_name_prompt_keeps_the_game.sh <kestrow_up binary> <build dir>
set -euo pipefail
binary=$1
build=$2
source "$(dirname "$0")/lib/taps.bash"

scores="$game_dir/nuscores.dat"
for way_out in close alt+F4 TERM; do
  before=$(games_in "$scores")
  start
  key z
  wait_for 20 window_is dark || fail "z did not start a game"
  quit_from_pause_screen
  wait_for 60 name_prompt_shows || fail "Quit on the pause screen did not lead to the name prompt"
  key w r
  case $way_out in
    close)
      wm close "$window"
      wait_for 20 logged "Closing Up" || fail "a close at the name prompt did not reach the closing screen"
      wm close "$window"  # the closing screen waits for a new press, or a second close
      ;;
    alt+F4)
      xdotool keydown alt key F4 keyup alt
      wait_for 20 logged "Closing Up" || fail "Alt+F4 at the name prompt did not reach the closing screen"
      sleep 0.15
      key space
      ;;
    TERM) kill -TERM "$pid" ;;
  esac
  wait_for 20 gone || fail "$way_out at the name prompt did not end the program"
  finished
  [ "$(games_in "$scores")" -eq $((before + 1)) ] ||
    fail "$way_out at the name prompt lost the game: $(games_in "$scores") games in the file, $((before + 1)) expected"
  echo "$way_out at the name prompt: the game is in the score file"
done
echo "e2e: a close, Alt+F4 or a stop signal at the name prompt keeps the game that ended"

#!/usr/bin/env bash
# A copy whose save waits for another copy's lock (here a process that holds the score file's lock
# for good) stays a window: it answers the window manager's ping while it waits, its waiting
# comment stays lit however long the wait lasts, and the close button's request or Alt+F4 ends the
# wait and the program without losing the game: it goes into a file of the copy's own beside the
# score file, the log says where, and once the lock is let go the next start's save brings it in.
# Usage: closing_a_waiting_copy_keeps_its_game.sh <kestrow_up binary> <build dir>
set -euo pipefail
binary=$1
build=$2
source "$(dirname "$0")/lib/taps.bash"

scores="$game_dir/nuscores.dat"
# The waiting comment at the lower left, lit: black text on a light box.
comment_lit() { window_has 200,200,40 0 570 200 600 300; }

for way_out in close alt+F4; do
  before=$(games_in "$scores")
  hold_the_score_files_lock
  began=$(now_ms)
  start
  start_ms=$(($(now_ms) - began))
  # Bounds from this run: the ping answered at the title, and the time a start took.
  title_ping=$(wm ping "$window" "$start_ms") || fail "the title screen did not answer a ping: $title_ping"
  play_a_game
  key Escape
  wait_for 20 comment_lit || fail "the save did not show that it waits"
  shown_at=$SECONDS
  answer=$(wm ping "$window" "$start_ms") || fail "the waiting save did not answer a ping: $answer"
  echo "$way_out: ping answered in $answer ms while waiting (at the title: $title_ping ms)"
  if [ "$way_out" = close ]; then
    # Comments fade after a second and go after three: this one must stay lit past both, twice.
    sleep $((shown_at + 8 - SECONDS))
    comment_lit || fail "the waiting comment faded after 8 s of waiting"
    wm ping "$window" "$start_ms" > /dev/null || fail "the waiting save stopped answering pings"
  fi
  gone && fail "the program ended while its save still waited"
  asked=$(now_ms)
  if [ "$way_out" = close ]; then
    wm close "$window"
  else
    xdotool keydown alt key F4 keyup alt
  fi
  limit=$(((start_ms + 1000) / 1000 + 1))
  wait_for "$limit" gone || fail "$way_out did not end the waiting program within $limit s"
  echo "$way_out: ended in $(($(now_ms) - asked)) ms (a start took $start_ms ms)"
  finished
  kept_while_locked "$before"
  kept_game_comes_in "$before"
done
echo "e2e: a waiting save answers the window manager and a close keeps its game for the next start"

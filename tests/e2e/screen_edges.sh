#!/usr/bin/env bash
# Starts the real program on its first-run 800 by 600 window under Xvfb, grabs the game's HUD and
# the closing screen, and checks that none of their text colours reaches the window's right edge:
# the narrow display sets the largest fonts on the same canvas, so a text that is too wide runs off
# there first. Usage: screen_edges.sh <kestrow_up binary> <build dir>; KEEP_PICTURES=<folder>
# keeps the grabs.
set -euo pipefail
binary=$1
build=$2
source "$(dirname "$0")/lib/taps.bash"

start
grep -q "Resolution : 800x600" "$debug_log" || fail "the first run did not open 800 by 600"

# A game waiting for its first move: the HUD shows its target, bonus and eight-digit score.
tap z
wait_for 20 window_is dark || fail "z did not start a game"
wait_for 20 window_has 100,255,100 0 0 800 600 100 || fail "the game shows no HUD"
grab hud || fail "no picture of the game"
picture edge "$work/hud.xwd" HUD 100,255,100 || fail "the HUD reaches the right edge"

# Out of the game through the pause screen's Quit, past the name prompt, then Escape to close.
quit_from_pause_screen
wait_for 60 name_prompt_shows || fail "Quit on the pause screen did not lead to the name prompt"
tap Return
wait_for 20 title_shows || fail "Return did not end the name prompt"
tap Escape
wait_for 20 logged "Closing Up" || fail "Escape did not reach the closing screen"
# The closing screen is drawn once: its thanks line, in light cyan, across the middle.
wait_for 20 window_has 180,255,255 200 280 600 320 100 || fail "the closing screen did not show"
gone && fail "the program ended before its closing screen was seen"
grab closing || fail "no picture of the closing screen"
picture edge "$work/closing.xwd" closing 180,255,255 255,255,180 255,210,180 || fail "the closing screen reaches the right edge"

tap space
wait_for 10 gone || fail "the program did not end after a key"
finished
echo "e2e: the HUD and the closing screen keep their texts off the right edge at 800 by 600"

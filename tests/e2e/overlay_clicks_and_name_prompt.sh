#!/usr/bin/env bash
# Starts the real program under Xvfb and drives it with instant clicks and taps, as xdotool sends
# them: 30 clicks on an overlay choice, each checked in the settings that the next Tab saves; then
# a game quit from the pause screen into the name prompt, where a held Backspace erases the name.
# Usage: overlay_clicks_and_name_prompt.sh <kestrow_up binary> <build dir>
set -euo pipefail
binary=$1
build=$2
source "$(dirname "$0")/lib/taps.bash"

start
# The overlay opens on a tap of Tab, which also saves the settings; each later Tab saves again.
tab_and_save
overlay_in
[ "$(setting Fullscreen)" = "Fullscreen = False" ] || fail "the first save is not windowed"
for n in $(seq 1 30); do
  click_at 30 66  # the "Windowed" / "Fullscreen" choice, 20 + 38 + text wide at optin + 30
  # The choice shows its new name before Tab may close the overlay, which saves.
  wait_for 10 window_differs clicked 0 25 300 60 || fail "overlay click $n of 30 changed nothing on the screen"
  tab_and_save  # closes
  want="Fullscreen = False"; [ $((n % 2)) -eq 1 ] && want="Fullscreen = True"
  [ "$(setting Fullscreen)" = "$want" ] || fail "overlay click $n of 30 did nothing"
  tab_and_save  # opens again
  overlay_in
done
echo "30 overlay clicks all acted"

# A game, quit from the pause screen, leads to the name prompt.
tab_and_save  # closes the overlay
wait_for 20 title_shows || fail "the title screen did not show again"
key z
wait_for 20 window_is dark || fail "z did not start a game"
quit_from_pause_screen
wait_for 60 name_prompt_shows || fail "Quit on the pause screen did not lead to the name prompt"
before=$(picture green "$(shoot)")
[ "$before" -gt 50 ] || fail "the name prompt shows no name ($before green pixels)"
xdotool keydown BackSpace
sleep 2
xdotool keyup BackSpace
after=$(picture green "$(shoot)")
echo "name line: $before green pixels before holding Backspace, $after after"
[ "$after" -lt $((before / 3)) ] || fail "holding Backspace did not erase the name"
key Return
wait_for 20 title_shows || fail "Return did not end the name prompt"

quit_through_closing_screen Escape
[ "$(wc -l < "$game_dir/nuscores.dat")" -eq 2 ] || fail "the score file does not hold the one game played"
echo "e2e: every overlay click acts and a held Backspace erases the name"

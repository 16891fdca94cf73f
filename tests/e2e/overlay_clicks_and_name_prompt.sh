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
sleep 1  # ten frames of sliding in
[ "$(setting Fullscreen)" = "Fullscreen = False" ] || fail "the first save is not windowed"
for n in $(seq 1 30); do
  click_at 30 66  # the "Windowed" / "Fullscreen" choice, 20 + 38 + text wide at optin + 30
  sleep 0.4
  tab_and_save  # closes
  want="Fullscreen = False"; [ $((n % 2)) -eq 1 ] && want="Fullscreen = True"
  [ "$(setting Fullscreen)" = "$want" ] || fail "overlay click $n of 30 did nothing"
  tab_and_save  # opens again
  sleep 1
done
echo "30 overlay clicks all acted"

# A game, quit from the pause screen, leads to the name prompt.
tab_and_save  # closes the overlay
sleep 1
key z
sleep 1
key Escape
sleep 1
key Down
sleep 0.3
key space
sleep 1.5
before=$(png green "$(shoot)")
[ "$before" -gt 50 ] || fail "the name prompt shows no name ($before green pixels)"
xdotool keydown BackSpace
sleep 2
xdotool keyup BackSpace
after=$(png green "$(shoot)")
echo "name line: $before green pixels before holding Backspace, $after after"
[ "$after" -lt $((before / 3)) ] || fail "holding Backspace did not erase the name"
key Return
sleep 1.5

quit_through_closing_screen Escape
[ "$(wc -l < "$game_dir/nuscores.dat")" -eq 2 ] || fail "the score file does not hold the one game played"
echo "e2e: every overlay click acts and a held Backspace erases the name"

#!/usr/bin/env bash
# Starts the real program under Xvfb and drives it with instant key taps and clicks, as xdotool
# sends them (down and up within a millisecond, shorter than any frame): switches tabs, opens the
# options overlay with Tab, rebinds a key and applies, quits with Escape and a key on the closing
# screen, then again with Alt+F4, and checks the files and screenshots it wrote.
# Usage: title_screen_and_quit.sh <kestrow_up binary> <build dir>
set -euo pipefail
binary=$1
build=$2
source "$(dirname "$0")/lib/taps.bash"

# --- First session: every control by instant taps and clicks. ---
start
shot=$(shoot)
picture title "$shot" || fail "the screenshot does not show the title screen"
picture tab "$shot" hiscore || fail "the title screen does not start on the hiscore tab"
key 3
# The gradient eases towards the tab's colour over some frames.
wait_for 20 window_is tab about || fail "a tap of 3 did not show the about tab"
picture tab "$(shoot)" about || fail "the screenshot after a tap of 3 does not show the about tab"
key 1
wait_for 20 window_is tab hiscore || fail "a tap of 1 did not show the hiscore tab"

tab_and_save
overlay_in
# Up rebound to Q, then applied.
bind_up_to_q
click_at 30 286  # "Apply" at 20, optin + 260
wait_for 10 grep -q "^Key=0,81" "$ini" || fail "Apply did not save the new binding of up"
grep -q "^Key=10,90" "$ini" || fail "the settings file lacks the start button"
# Apply reopens the display and runs the engine test again.
wait_for 60 sh -c "[ \$(grep -c 'Test Complete' '$debug_log') -ge 2 ]" || fail "Apply did not rerun the engine test"
find_window
wait_for 30 title_shows || fail "the title screen did not come back after Apply"
point 160 160
tab_and_save  # Apply closed the overlay: this opens it again, and Escape quits from under it
overlay_in

quit_through_closing_screen Escape
grep -q "^\[Graphics\]" "$ini" || fail "no settings file"
grep -q "^Key=0,81" "$ini" || fail "the exit save lost the new binding"
[ -f "$game_dir/nuscores.dat" ] || fail "no score file"
[ "$(wc -l < "$game_dir/nuscores.dat")" -eq 1 ] || fail "score file of a run without games is not one line"
[ ! -f "$game_dir/crash.dat" ] || fail "crash marker left behind"

# --- Second session: Alt+F4 closes through the closing screen too. ---
start
quit_through_closing_screen alt+F4
echo "e2e: instant taps switch tabs, rebind a key, apply and quit"

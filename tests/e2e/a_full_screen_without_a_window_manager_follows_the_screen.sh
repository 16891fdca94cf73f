#!/usr/bin/env bash
# The real program full screen at 1920x1080 on a bare X server (no window manager, as a kiosk runs
# a game), and the screen's mode changes to 1280x720 under it: nothing else resizes the window, so
# the game itself lays its window over the 1280x720 screen and the whole title screen shows there
# (the hiscore panel at its right edge), Debug.txt says so, an F11 screenshot is the 1280x720
# screen, and the screen keeps its mode when the game ends. Usage:
# a_full_screen_without_a_window_manager_follows_the_screen.sh <kestrow_up binary> <build dir>;
# KEEP_PICTURES=<folder> keeps the grabs.
set -euo pipefail
binary=$1
build=$2
source "$(dirname "$0")/lib/taps.bash"
source "$(dirname "$0")/lib/xorg.bash"

start_xorg
printf '[Graphics]\r\nFullscreen = True\r\nGFX Engine = OpenGL\r\nWidth=1920\r\nHeight=1080\r\n' > "$ini"
start
grep -Eq "Resolution : 1920x1080,(32|24|16)" "$debug_log" || fail "the game did not open full screen at 1920x1080"

window_size() { xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: //p'; }
xrandr -s 1280x720
wait_for 20 logged "The desktop changed its mode to 1280x720" || fail "Debug.txt does not say that the screen changed its mode"
wait_for 20 logged "The window changed size to 1280x720: the picture follows it" ||
  fail "the window is $(window_size) on the 1280x720 screen, and Debug.txt says no change of its size"
[ "$(window_size)" = 1280x720 ] || fail "the window is $(window_size) on the 1280x720 screen"
panel_shows() { window_has 255,255,255 1040 40 1240 100 200; }
wait_for 20 panel_shows || fail "the hiscore panel is off the 1280x720 screen"
[ "$(grep -c "The window changed size" "$debug_log")" -eq 1 ] || fail "the change was said more than once"
grab changed

shot=$(shoot)
picture title "$shot" | grep -q "picture 1280 x 720" ||
  fail "the screenshot is not the 1280x720 screen: $(picture title "$shot" 2>&1 | tail -n 1)"
[ "$(picture count "$shot" 255,255,255 1040 40 1240 100)" -ge 200 ] || fail "the screenshot shows no hiscore panel"

quit_through_closing_screen Escape
grep -q "^Width=1920" "$ini" && grep -q "^Height=1080" "$ini" || fail "the saved size is not the one the player chose"
[ "$(desktop_mode)" = 1280x720 ] || fail "the game's end put the screen at $(desktop_mode)"
echo "e2e: without a window manager a full-screen game follows the screen's change of mode, and its screenshot is the screen"

#!/usr/bin/env bash
# The real program full screen at 1280x720 on a 1920x1080 desktop under a window manager, a real
# mode switch; the desktop then changes to 800x600 under it (another program, xrandr). The game
# follows, Debug.txt says so, and when the player switches to another window with Alt+Tab the
# desktop stays at the 800x600 it chose, rather than going back to the mode it had before the game
# started. Usage: a_switched_full_screen_leaves_the_desktops_new_mode.sh <kestrow_up binary>
# <build dir>; KEEP_PICTURES=<folder> keeps the grabs.
set -euo pipefail
binary=$1
build=$2
source "$(dirname "$0")/lib/taps.bash"
source "$(dirname "$0")/lib/xorg.bash"

start_xorg
start_window_manager
[ "$(desktop_mode)" = 1920x1080 ] || fail "the desktop starts at $(desktop_mode), not 1920x1080"
open_other_window
printf '[Graphics]\r\nFullscreen = True\r\nGFX Engine = OpenGL\r\nWidth=1280\r\nHeight=720\r\n' > "$ini"
start
grep -Eq "Resolution : 1280x720,(32|24|16)" "$debug_log" || fail "the game did not open full screen at 1280x720"
[ "$(desktop_mode)" = 1280x720 ] || fail "full screen at 1280x720 left the desktop at $(desktop_mode)"
logged "The desktop changed its mode" && fail "the game's own switch was said to be the desktop's"

xrandr -s 800x600
wait_for 20 logged "The desktop changed its mode to 800x600" || fail "Debug.txt does not say that the desktop changed its mode"
wait_for 20 logged "The window changed size to 800x600: the picture follows it" || fail "the window did not follow the desktop"
# The hiscore panel's heading, white, at the top right of the 800x600 screen.
wait_for 20 window_has 255,255,255 560 20 790 70 100 || fail "the hiscore panel is off the 800x600 screen"

alt_tab_keeps_the_mode 800x600 600 400

quit_through_closing_screen Escape
grep -q "^Width=1280" "$ini" && grep -q "^Height=720" "$ini" || fail "the saved size is not the one the player chose"
echo "e2e: after the desktop changed the mode under a switched full screen, Alt+Tab leaves the desktop at its new mode"

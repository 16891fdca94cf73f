#!/usr/bin/env bash
# The real program full screen at 1920x1080 on a real X server under a window manager (Xvfb takes
# no mode changes), and the desktop's mode changes to 1280x720 under it, as xrandr, a monitor
# plugged in or another program does: the window manager shrinks the window, and the whole title
# screen then shows in it (the hiscore panel at its right edge), the game's pointer is drawn where
# the mouse is, Debug.txt says so in one line, and the size saved stays the one asked for. Usage:
# a_full_screen_that_changes_mode_is_followed.sh <kestrow_up binary> <build dir>;
# KEEP_PICTURES=<folder> keeps the grabs.
set -euo pipefail
binary=$1
build=$2
source "$(dirname "$0")/lib/taps.bash"
source "$(dirname "$0")/lib/xorg.bash"

start_xorg
start_window_manager
printf '[Graphics]\r\nFullscreen = True\r\nGFX Engine = OpenGL\r\nWidth=1920\r\nHeight=1080\r\n' > "$ini"
start
grep -Eq "Resolution : 1920x1080,(32|24|16)" "$debug_log" || fail "the game did not open full screen at 1920x1080"
grep -q "The window changed size" "$debug_log" && fail "a window that kept its size was said to change"

# The hiscore panel's heading, white, at the top right of a 1280x720 window.
panel_shows() { window_has 255,255,255 1040 40 1240 100 200; }
xrandr -s 1280x720
wait_for 20 logged "The window changed size to 1280x720: the picture follows it" ||
  fail "Debug.txt does not say that the window changed size"
[ "$(grep -c "The window changed size" "$debug_log")" -eq 1 ] || fail "the change was said more than once"
wait_for 20 panel_shows || fail "the hiscore panel is off the 1280x720 screen"
grab changed
# The game draws its pointer (a pale arrow) with its tip at the mouse, wherever the mouse goes.
pointer_at() {  # x, y in window pixels
  xdotool mousemove --window "$window" "$1" "$2"
  wait_for 10 window_has 232,232,245 "$1" "$2" $(($1 + 30)) $(($2 + 35)) 20 ||
    fail "the game's pointer is not drawn at the mouse at $1,$2"
}
pointer_at 760 200
pointer_at 200 600
grab pointer

quit_through_closing_screen Escape
grep -q "^Width=1920" "$ini" && grep -q "^Height=1080" "$ini" || fail "the saved size is not the one the player chose"
echo "e2e: a full-screen window that changes size shows the whole picture, and the pointer where the mouse is"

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

desktop_mode() { xrandr | sed -n 's/^Screen 0:.* current \([0-9]*\) x \([0-9]*\),.*/\1x\2/p'; }
start_xorg
start_window_manager
[ "$(desktop_mode)" = 1920x1080 ] || fail "the desktop starts at $(desktop_mode), not 1920x1080"
xmessage -geometry 300x100+40+40 "another window" > /dev/null 2>&1 &
helpers+=("$!")
wait_for 20 sh -c 'xdotool search --name "^xmessage$" > /dev/null 2>&1' || fail "the other window did not open"
other=$(xdotool search --name "^xmessage$" | head -n 1)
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

focused() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
alt_tab() { xdotool keydown alt; sleep 0.1; xdotool key Tab; sleep 0.1; xdotool keyup alt; }
alt_tab
wait_for 10 focused "$other" || fail "Alt+Tab gave the other window no focus"
# The game has taken its events since once it draws its pointer where the mouse went.
xdotool mousemove --window "$window" 600 400
pointer_seen() { window_has 232,232,245 600 400 630 435 20; }
mode_left_or_pointer_seen() { [ "$(desktop_mode)" != 800x600 ] || pointer_seen; }
wait_for 20 mode_left_or_pointer_seen || true
[ "$(desktop_mode)" = 800x600 ] || fail "after Alt+Tab the desktop is at $(desktop_mode), not at the 800x600 it chose"
pointer_seen || fail "the game stopped drawing once another window had the focus"
alt_tab
wait_for 10 focused "$window" || fail "Alt+Tab did not give the game the focus back"
[ "$(desktop_mode)" = 800x600 ] || fail "back in the game the desktop is at $(desktop_mode)"

quit_through_closing_screen Escape
grep -q "^Width=1280" "$ini" && grep -q "^Height=720" "$ini" || fail "the saved size is not the one the player chose"
echo "e2e: after the desktop changed the mode under a switched full screen, Alt+Tab leaves the desktop at its new mode"

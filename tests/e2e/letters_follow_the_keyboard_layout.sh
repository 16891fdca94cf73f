#!/usr/bin/env bash
# The real program on a real X server whose keyboard layout is German, then French (Xvfb ignores
# setxkbmap): the key printed Z starts a game and the key printed Y does not; a key rebound in the
# options is saved as the letter it prints (A on AZERTY is 65) or, with no A to Z letter, by its
# place (Ö is 186); the overlay names the keys as they are printed. Usage:
# letters_follow_the_keyboard_layout.sh <kestrow_up binary> <build dir>; KEEP_PICTURES=<folder>
# keeps the grabs.
set -euo pipefail
binary=$1
build=$2
source "$(dirname "$0")/lib/taps.bash"
source "$(dirname "$0")/lib/xorg.bash"

start_xorg
setxkbmap de
start

# Y (where UK has Z) starts nothing: the next tap, 3, shows the about tab on the title screen (a
# game started by Y would be running by then, and would wait for its first move).
about_on_title() { window_is tab about && title_shows; }
tap y
key 3
wait_for 20 about_on_title || fail "the key printed Y started a game on a German layout"
key 1
tap z
wait_for 20 window_is dark || fail "the key printed Z did not start a game on a German layout"
quit_from_pause_screen
wait_for 60 name_prompt_shows || fail "Quit on the pause screen did not lead to the name prompt"
key Return
wait_for 20 title_shows || fail "Return did not end the name prompt"

# Player 1's up rebound to Ö, the key where UK has ";".
tab_and_save
overlay_in
point 324 54
grab unbound
key odiaeresis
wait_for 10 window_differs unbound 185 17 222 51 || fail "the up button does not show a tap of Ö"
point 700 160  # off the buttons, so a grab shows their names
grab overlay_de
tab_and_save
[ "$(setting Key=0,)" = "Key=0,186" ] || fail "Ö was saved as $(setting Key=0,), not by its place (186)"

# The layout changes under the running program: on AZERTY the key printed A is where UK has Q.
setxkbmap fr
tab_and_save
overlay_in
point 324 54
grab unbound
key a
wait_for 10 window_differs unbound 185 17 222 51 || fail "the up button does not show a tap of A"
point 700 160
grab overlay_fr
tab_and_save
[ "$(setting Key=0,)" = "Key=0,65" ] || fail "A on AZERTY was saved as $(setting Key=0,), not as A (65)"

quit_through_closing_screen Escape
echo "e2e: letters follow the German and the French layouts, as controls and in their names"

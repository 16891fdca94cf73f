#!/usr/bin/env bash
# The real program on a real X server with a Turkish F keyboard (Xvfb ignores setxkbmap). Its Ü,
# Ö, Ç, Ğ and ı sit where a UK keyboard has G, X, B, E and R, letters this keyboard prints on other
# keys. Each is a key of its own: Ö starts no game (X, a start key, does), and rebound in the
# options each is saved as a code that no other key gives, and its button does not read as the
# letter whose place it has. Usage: turkish_letters_are_keys_of_their_own.sh <kestrow_up binary>
# <build dir>; KEEP_PICTURES=<folder> keeps the grabs.
set -euo pipefail
binary=$1
build=$2
source "$(dirname "$0")/lib/taps.bash"
source "$(dirname "$0")/lib/xorg.bash"

start_xorg
setxkbmap tr -variant f
start

# Ö (where UK has X) starts nothing: the next tap, 3, shows the about tab on the title screen (a
# game started by Ö would be running by then, and would wait for its first move).
about_on_title() { window_is tab about && title_shows; }
tap odiaeresis
key 3
wait_for 20 about_on_title || fail "Ö started a game on a Turkish F keyboard, as the X whose place it has"
key 1
wait_for 20 title_shows || fail "1 did not show the hiscore tab"

# Player 1's up rebound to each letter and to the key that prints the letter of its place.
declare -A code_of
for keysym in udiaeresis g odiaeresis x ccedilla b gbreve e idotless r; do
  tab_and_save
  overlay_in
  point 324 54
  grab before
  key "$keysym"
  wait_for 10 window_differs before 185 17 222 51 || fail "the up button does not show a tap of $keysym"
  point 700 160  # off the buttons, so a grab shows their names
  grab "named_$keysym"
  tab_and_save
  code_of[$keysym]=$(setting Key=0, | sed 's/^Key=0,//')
  echo "$keysym is saved as ${code_of[$keysym]}"
done
for pair in udiaeresis:g odiaeresis:x ccedilla:b gbreve:e idotless:r; do
  letter=${pair%%:*} place=${pair##*:}
  [ "${code_of[$letter]}" != "${code_of[$place]}" ] ||
    fail "$letter and $place are both saved as ${code_of[$letter]}"
  picture differs "$work/named_$letter.xwd" "$work/named_$place.xwd" 185 17 222 51 > /dev/null 2>&1 ||
    fail "the up button names $letter as it names $place"
done
[ "$(printf '%s\n' "${code_of[@]}" | sort -u | wc -l)" = 10 ] || fail "ten keys share codes: ${code_of[*]}"
[ "${code_of[x]}" = 88 ] || fail "x was saved as ${code_of[x]}, not as X (88)"
[ "${code_of[g]}" = 71 ] || fail "g was saved as ${code_of[g]}, not as G (71)"

quit_through_closing_screen Escape
echo "e2e: Ü, Ö, Ç, Ğ and ı are keys of their own on a Turkish F keyboard"

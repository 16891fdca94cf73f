#!/usr/bin/env bash
# The two sessions of read_only_install_keeps_player_files.sh, run as the player under Xvfb.
# Usage: read_only_install_session.bash <install prefix>
set -euo pipefail
program_dir=$1
written_dir=${XDG_DATA_HOME:-$HOME/.local/share}/Brosvane/Kestrow\ Up
source "$(dirname "$0")/lib/taps.bash"

[ -w "$program_dir/Files" ] && fail "the install's Files/ can be written: the test proves nothing"

# --- First session: up rebound to Q (saved by the Tab that closes the overlay), one game. ---
start
tab_and_save
overlay_in
bind_up_to_q
tab_and_save
grep -q "^Key=0,81" "$ini" || fail "Tab did not save the new binding of up"
wait_for 20 title_shows || fail "the title screen did not show again"
key z
wait_for 20 window_is dark || fail "z did not start a game"
quit_from_pause_screen
wait_for 60 name_prompt_shows || fail "Quit on the pause screen did not lead to the name prompt"
key Return
wait_for 20 title_shows || fail "Return did not end the name prompt"
quit_through_closing_screen Escape
[ "$(wc -l < "$game_dir/nuscores.dat")" -eq 2 ] || fail "the first session's score file lacks its game"

# --- Second session: what it saves at its end comes from what it read at its start. ---
start
quit_through_closing_screen Escape
grep -q "^Key=0,81" "$ini" || fail "the second session lost the binding of up"
[ "$(wc -l < "$game_dir/nuscores.dat")" -eq 2 ] || fail "the second session lost the first one's game"
echo "both sessions wrote into $files_dir"

#!/usr/bin/env bash
# The real program with its settings kept as a symbolic link into another folder (a synced one),
# and its game folder made immutable after the start (chattr +i: no new file, the score file itself
# still writable, no lock file yet). A game played and the program quit: the game is in the score
# file, rewritten in place, and Debug.txt says where it went; the settings link is still a link,
# its target holds the new settings, and the lock file that is a dangling link made nothing.
# Usage: frozen_folder_and_linked_files_keep_the_game.sh <kestrow_up binary> <build dir>
set -euo pipefail
binary=$1
build=$2
source "$(dirname "$0")/lib/taps.bash"
command -v chattr > /dev/null || fail "chattr is not installed"

scores="$game_dir/nuscores.dat"
synced="$work/synced"
mkdir -p "$synced"
printf 'Master = 40\r\n' > "$synced/Setup.ini"
ln -s "$synced/Setup.ini" "$ini"
ln -s "$synced/made-by-a-lock" "$ini.lock"
printf '' > "$scores"
frozen=""
unfreeze() { [ -n "$frozen" ] && chattr -i "$frozen" 2>/dev/null || true; }
fail_details() { unfreeze; }
trap 'unfreeze; cleanup' EXIT

start
chattr +i "$game_dir" || fail "chattr +i does not work on $game_dir"
frozen=$game_dir
play_a_game
quit_through_closing_screen Escape
unfreeze

[ "$(wc -l < "$scores")" -eq 2 ] || fail "the game is not in the score file: $(wc -l < "$scores") lines"
grep -qF "nuscores.dat saved in place at $game_dir/nuscores.dat: its folder takes no new file" "$debug_log" ||
  fail "Debug.txt does not say where the scores went"
[ -L "$ini" ] || fail "the settings link was replaced by a plain file"
grep -q "^Master = 40" "$synced/Setup.ini" && grep -q "^Width=" "$synced/Setup.ini" ||
  fail "the link's target does not hold the saved settings"
[ ! -e "$synced/made-by-a-lock" ] || fail "the lock file's dangling link made a file outside the game's folders"
[ "$(find "$game_dir" "$files_dir" "$synced" -maxdepth 1 -name '*.tmp' | wc -l)" -eq 0 ] || fail "temporary files were left"
echo "e2e: a frozen game folder and settings kept as a link lose no game and no setting"

#!/usr/bin/env bash
# The real program with its settings kept as a symbolic link into another folder (a synced one),
# and its game folder made immutable after the start (chattr +i: no new file, the score file itself
# still writable, no lock file yet). A game played and the program quit: the game is in the score
# file, rewritten in place, and Debug.txt says where it went; the settings link is still a link,
# its target holds the new settings, and the lock file that is a dangling link made nothing. Root
# writes into any folder whatever its mode, so as root the folder is made immutable; anyone else's
# folder takes no new file once its write bits are gone.
# Usage: frozen_folder_and_linked_files_keep_the_game.sh <kestrow_up binary> <build dir>
set -euo pipefail
binary=$1
build=$2
source "$(dirname "$0")/lib/taps.bash"
[ "$(id -u)" -ne 0 ] || command -v chattr > /dev/null || fail "chattr is not installed"

scores="$game_dir/nuscores.dat"
synced="$work/synced"
mkdir -p "$synced"
printf 'Master = 40\r\n' > "$synced/Setup.ini"
ln -s "$synced/Setup.ini" "$ini"
ln -s "$synced/made-by-a-lock" "$ini.lock"
printf '' > "$scores"
frozen=""
frozen_mode=""
freeze() {  # folder
  if [ "$(id -u)" -eq 0 ]; then
    chattr +i "$1" || fail "chattr +i does not work on $1"
  else
    frozen_mode=$(stat -c %a "$1")
    chmod a-w "$1" || fail "the write bits of $1 cannot be taken away"
  fi
  frozen=$1
}
unfreeze() {
  [ -n "$frozen" ] || return 0
  if [ -n "$frozen_mode" ]; then chmod "$frozen_mode" "$frozen" 2>/dev/null || true
  else chattr -i "$frozen" 2>/dev/null || true; fi
  frozen=""
}
fail_details() { unfreeze; }
trap 'unfreeze; cleanup' EXIT

start
freeze "$game_dir"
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

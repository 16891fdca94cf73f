#!/usr/bin/env bash
# The real program with its score file readable but not replaceable: mounted read-only over itself
# (a bind mount; a rename over it fails with EBUSY), as a read-only bind mount of a container or a
# sandbox leaves it. A game, then quit: the file is as it was, Debug.txt says why and where the game
# went, and a kept file of the copy's own beside it holds that game alone. Again with the game
# folder frozen too (chattr +i, after the start): nothing can go beside the file, so the game goes
# to the player's own folder, and Debug.txt names it. With the file free again, the next start has
# every game, and its quit writes them into the file and removes both kept files.
# Usage: a_score_file_it_cannot_replace_keeps_the_games.sh <kestrow_up binary> <build dir>
set -euo pipefail
binary=$1
build=$2
# A user namespace would give the bind mount, but not the immutable folder, and a program run in
# one is root over the tester's own files, which the frozen folder must hold off.
needs_root="a read-only bind mount of the score file (mount --bind) and an immutable folder (chattr +i)"
source "$(dirname "$0")/lib/taps.bash"
command -v chattr > /dev/null || fail "chattr is not installed"

scores="$game_dir/nuscores.dat"
player_game="$XDG_DATA_HOME/Brosvane/Kestrow Up/$(basename "$game_dir")"
mounted=""
frozen=""
release() {
  [ -n "$frozen" ] && chattr -i "$frozen" 2>/dev/null || true
  frozen=""
  [ -n "$mounted" ] && umount "$mounted" 2>/dev/null || true
  mounted=""
}
fail_details() { release; }
trap 'release; cleanup' EXIT
kept_in_player_folder() { find "$player_game" -maxdepth 1 -name 'nuscores.dat.*.kept' 2>/dev/null || true; }

# --- A first session leaves one game. ---
start
play_a_game
quit_through_closing_screen Escape
[ "$(games_in "$scores")" -eq 1 ] || fail "the first session did not save its game"

# --- The score file read-only over itself: one game, then quit. ---
mount --bind "$scores" "$scores" || fail "no bind mount of the score file"
mounted=$scores
mount -o remount,ro,bind "$scores" || fail "the bind mount cannot be made read-only"
before=$(md5sum < "$scores")
start
play_a_game
quit_through_closing_screen Escape
[ "$(md5sum < "$scores")" = "$before" ] || fail "the read-only score file changed"
logged "Could not save nuscores.dat at $scores (Device or resource busy): it is left as it was" ||
  fail "Debug.txt does not say why the scores were not saved"
kept=$(kept_of "$scores")
[ "$(echo "$kept" | grep -c .)" -eq 1 ] || fail "no single kept file beside the score file: $(ls "$game_dir")"
logged "kept in $kept until a save can bring it in" || fail "Debug.txt does not say where the game went"
[ "$(games_in "$kept")" -eq 1 ] || fail "the kept file holds $(games_in "$kept") games, not the session's one"

# --- Again with the game folder frozen after the start: the game goes to the player's folder. ---
start
chattr +i "$game_dir" || fail "chattr +i does not work on $game_dir"
frozen=$game_dir
play_a_game
quit_through_closing_screen Escape
player_kept=$(kept_in_player_folder)
[ "$(echo "$player_kept" | grep -c .)" -eq 1 ] || fail "no kept file in the player's own folder"
logged "kept in $player_kept until a save can bring it in" ||
  fail "Debug.txt does not say the game went to the player's folder"
[ "$(games_in "$player_kept")" -eq 1 ] || fail "the player's kept file holds $(games_in "$player_kept") games"
release

# --- The file free again: every game comes back and goes into the file. ---
start
quit_through_closing_screen Escape
[ "$(games_in "$scores")" -eq 3 ] || fail "the kept games did not reach the score file: $(games_in "$scores") games"
[ -z "$(kept_of "$scores")" ] || fail "the kept file beside the score file was not removed"
[ -z "$(kept_in_player_folder)" ] || fail "the kept file in the player's folder was not removed"
echo "e2e: a score file that cannot be replaced loses no game: kept beside it, else in the player's folder"

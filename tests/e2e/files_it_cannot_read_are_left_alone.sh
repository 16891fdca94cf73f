#!/usr/bin/env bash
# Files the real program must not replace. First as an ordinary user (uid 65534): a score file of
# four games and a settings file (Master = 40, up bound to Q) owned by root with mode 0600, as a run
# under sudo leaves them. One game, then quit: both files are as they were, the log says so, and
# the session is kept beside them in files of the user's own. Root's next start leaves those alone
# (they are another user's); once the files are the user's again, the user's next start has it all
# and its quit writes it into the files. Then as root, with the score file a link to a device node and the
# settings file a FIFO: the start reaches the title, the node stays a device, the FIFO a FIFO, and
# the game is kept.
# Usage: files_it_cannot_read_are_left_alone.sh <kestrow_up binary> <build dir>
set -euo pipefail
binary=$1
build=$2
needs_root="a run of the program as another user (setpriv to uid 65534), files that stay root's, and mknod of a device node"
source "$(dirname "$0")/lib/taps.bash"

scores="$game_dir/nuscores.dat"

# --- A first session as root leaves four games and the settings. ---
start
for _ in 1 2 3 4; do play_a_game; done
quit_through_closing_screen Escape
[ "$(games_in "$scores")" -eq 4 ] || fail "the first session did not save its four games"
sed -i 's/^Master = .*/Master = 40\r/; s/^Key=0,.*/Key=0,81\r/' "$ini"
chmod 600 "$scores" "$ini"
scores_before=$(md5sum < "$scores")
ini_before=$(md5sum < "$ini")

# --- The ordinary user: may write the folders, may not read the two files. ---
chmod -R a+rwX "$work"
chmod 600 "$scores" "$ini"
cp "${XAUTHORITY:?xvfb-run sets it}" "$work/xauthority"
chmod 644 "$work/xauthority"
run_with=(setpriv --reuid=65534 --regid=65534 --clear-groups env "XAUTHORITY=$work/xauthority")
start
run_with=()
play_a_game
quit_through_closing_screen Escape
[ "$(md5sum < "$scores")" = "$scores_before" ] || fail "the unreadable score file was replaced"
[ "$(md5sum < "$ini")" = "$ini_before" ] || fail "the unreadable settings file was replaced"
[ "$(stat -c %U "$scores")" = root ] || fail "the score file changed hands"
logged "Could not read $scores (Permission denied): it is left as it is" || fail "the log does not say the score file was left alone"
logged "Could not read $ini (Permission denied): it is left as it is" || fail "the log does not say the settings file was left alone"
kept=$(kept_of "$scores")
[ -n "$kept" ] || fail "the ordinary user's game was not kept beside the score file"
logged "kept in $kept" || fail "the log does not say where the game went"

# --- Root's next start leaves the user's kept files alone. ---
kept_bytes=$(md5sum < "$kept")
start
quit_through_closing_screen Escape
[ "$(games_in "$scores")" -eq 4 ] || fail "root's run took another user's kept game: $(games_in "$scores") games"
[ "$(kept_of "$scores")" = "$kept" ] && [ "$(md5sum < "$kept")" = "$kept_bytes" ] ||
  fail "root's run changed or removed another user's kept file"

# --- The files are the user's again: the user's next start shows the kept game, and its quit
# brings it in. ---
chown 65534:65534 "$scores" "$ini"
run_with=(setpriv --reuid=65534 --regid=65534 --clear-groups env "XAUTHORITY=$work/xauthority")
start
run_with=()
quit_through_closing_screen Escape
[ "$(games_in "$scores")" -eq 5 ] || fail "the kept game did not reach the score file: $(games_in "$scores") games"
[ -z "$(kept_of "$scores")" ] || fail "the kept score file was not removed once brought in"
grep -q "^Master = 40" "$ini" || fail "the settings file lost its master volume"
grep -q "^Key=0,81" "$ini" || fail "the settings file lost up bound to Q"
chown 0:0 "$scores" "$ini"

# --- As root: the score file a link to a device node, the settings file a FIFO. ---
mkdir "$work/devices"
mknod "$work/devices/null" c 1 3
rm -f "$scores" "$ini"
ln -s "$work/devices/null" "$scores"
mkfifo "$ini"
start
play_a_game
quit_through_closing_screen Escape
[ -c "$work/devices/null" ] && [ -L "$scores" ] || fail "the link to the device node, or the node, was replaced"
[ -p "$ini" ] || fail "the FIFO at the settings file's name was replaced"
[ "$(ls "$work/devices")" = null ] || fail "files were made beside the device node: $(ls "$work/devices")"
logged "is a character device, not a file, and is left as it is" || fail "the log does not say what the score file is"
[ -n "$(kept_of "$scores")" ] || fail "the game was not kept beside the link"
echo "e2e: files the program cannot read, or that are no plain file, are left as they are and the session kept"

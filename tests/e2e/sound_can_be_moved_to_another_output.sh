#!/usr/bin/env bash
# The game's stream moved to another output, as the desktop's sound settings do it (pactl
# move-sink-input): it moves, and the game is heard there. A player's own OpenAL Soft configuration
# that keeps streams fixed (allow-moves = false) is kept: then the move is refused.
# Usage: sound_can_be_moved_to_another_output.sh <kestrow_up binary> <build dir>
set -euo pipefail
binary=$1
build=$2
source "$(dirname "$0")/lib/taps.bash"
source "$(dirname "$0")/lib/sound_server.bash"

alsoft_drivers=pulse
start_server "module-null-sink sink_name=speakers" "module-null-sink sink_name=other"
pactl set-default-sink speakers

start
wait_for 20 game_plays_on speakers || fail "the game does not play on the default output"
pactl move-sink-input "$(game_input)" other 2>"$work/move.txt" || fail "the game's stream cannot be moved: $(cat "$work/move.txt")"
wait_for 20 game_plays_on other || fail "the game's stream is not on the output it was moved to"
wait_for 30 heard_on other || fail "a tab switch is not heard on the output the stream was moved to"
heard_on speakers && fail "the game is still heard on the output it was moved from"
quit_through_closing_screen Escape

# The player's configuration, in the place OpenAL Soft reads after the system's.
mkdir -p "$HOME/.config"
printf '# my own\n[Pulse]\nAllow-Moves = "false"\n' > "$HOME/.config/alsoft.conf"
start
wait_for 20 game_plays_on speakers || fail "the game does not play on the default output (allow-moves = false)"
pactl move-sink-input "$(game_input)" other 2>/dev/null && fail "the stream moved though the player's configuration keeps it fixed"
game_plays_on speakers || fail "the stream left the default output though it could not be moved"
quit_through_closing_screen Escape
echo "e2e: the game's sound moves to another output, unless the player's OpenAL configuration says no"

#!/usr/bin/env bash
# The player's chosen output (a headset: a sink of its own, not the default) goes in the middle of
# a session and returns: meanwhile the game is heard on the default output, and once the headset is
# back, on the headset again; the choice in Setup.ini stays. Once with OpenAL Soft's stream movable
# (the game's own setting), where the server moves the stream to the default output and the game
# notices the headset gone from the list, and once with a player's configuration that keeps it
# fixed (allow-moves = false), where the server ends the stream and the game sees a lost device.
# Usage: sound_follows_its_chosen_output.sh <kestrow_up binary> <build dir>
set -euo pipefail
binary=$1
build=$2
source "$(dirname "$0")/lib/taps.bash"
source "$(dirname "$0")/lib/sound_server.bash"

alsoft_drivers=pulse
start_server "module-null-sink sink_name=speakers sink_properties=device.description=Speakers"
pactl set-default-sink speakers
plug_headset() {
  headset_module=$(pactl load-module module-null-sink sink_name=headset sink_properties=device.description=Headset)
}
plug_headset
printf '[Audio]\r\nAudioDriver = OpenAL Headset\r\n' > "$ini"

for allow_moves in "" false; do
  what=${allow_moves:+" (the player's allow-moves = $allow_moves)"}
  if [ -n "$allow_moves" ]; then printf '[pulse]\nallow-moves = %s\n' "$allow_moves" > "$HOME/.alsoftrc"; fi
  start
  wait_for 20 game_plays_on headset || fail "the game does not play on its chosen output$what"
  wait_for 30 heard_on headset || fail "a tab switch is not heard on the chosen output$what"
  pactl unload-module "$headset_module"
  wait_for 30 heard_on speakers || fail "a tab switch is not heard on the default output once the headset went$what"
  # Where the server moved the stream, the sound is heard on the speakers before the game's next
  # look at the outputs finds the headset gone.
  wait_for 30 logged "OpenAL Headset lost" || fail "the log does not say that the chosen output went$what"
  wait_for 30 logged "OpenAL Default opened in place of OpenAL Headset" || fail "the log does not say that the default output took the headset's place$what"
  plug_headset
  wait_for 30 logged "OpenAL Headset opened again" || fail "the game did not go back to the headset once it returned$what"
  wait_for 20 game_plays_on headset || fail "the game's stream is not on the headset again$what"
  wait_for 30 heard_on headset || fail "a tab switch is not heard on the headset once it returned$what"
  quit_through_closing_screen Escape
  [ "$(setting "AudioDriver =")" = "AudioDriver = OpenAL Headset" ] ||
    fail "the player's choice in Setup.ini changed$what: $(setting "AudioDriver =")"
done
echo "e2e: sound falls back to the default output while the chosen one is away, and goes back to it"

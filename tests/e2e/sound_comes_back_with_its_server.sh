#!/usr/bin/env bash
# A real sound server (PulseAudio, with a null sink for a sound card) that goes away in the middle
# of a game and comes back: the game goes on, says once in its log that the device was lost, and
# becomes the server's client again by itself, as soon as the server is there. A start while the
# server is away runs silent and leaves the player's choice of driver in Setup.ini as it was.
# Usage: sound_comes_back_with_its_server.sh <kestrow_up binary> <build dir>
set -euo pipefail
binary=$1
build=$2
source "$(dirname "$0")/lib/taps.bash"
source "$(dirname "$0")/lib/sound_server.bash"
alsoft_drivers=pulse

times_logged() { grep -c -- "$1" "$debug_log" 2>/dev/null || true; }

# --- The server stops in the middle of a game and starts again. ---
start_server module-null-sink
start
wait_for 20 game_is_a_client || fail "the game did not become PulseAudio's client at the start"
key z
wait_for 20 window_is dark || fail "z did not start a game"
stop_server
wait_for 20 logged "OpenAL Default lost" || fail "the log does not say that the sound device was lost"
# The game goes on meanwhile: the pause screen opens and closes.
key Escape
wait_for 20 window_has 255,255,0 90 255 300 292 50 || fail "the game stopped answering once its sound server was gone"
key Escape
wait_for 20 window_is dark || fail "Escape did not go back to the game"
start_server module-null-sink
wait_for 30 logged "OpenAL Default opened again" || fail "the game did not open its sound device again"
wait_for 20 game_is_a_client || fail "the game did not become the server's client again"
[ "$(times_logged "OpenAL Default lost")" -eq 1 ] || fail "the loss is said $(times_logged "OpenAL Default lost") times"
quit_from_pause_screen
wait_for 60 name_prompt_shows || fail "Quit on the pause screen did not lead to the name prompt"
key Return
wait_for 20 title_shows || fail "Return did not end the name prompt"
quit_through_closing_screen Escape

# --- A start while the server is away: silent, and the player's driver stays chosen. ---
grep -q "^; AudioDriver = OpenAL Null Output" "$ini" || fail "the server's null sink is not among the drivers: $(grep AudioDriver "$ini")"
sed -i 's/^AudioDriver = .*/AudioDriver = OpenAL Null Output\r/' "$ini"
stop_server
start
logged "OpenAL Default not opened" || fail "a start without the server does not say that it runs silent"
quit_through_closing_screen Escape
[ "$(setting "AudioDriver =")" = "AudioDriver = OpenAL Null Output" ] ||
  fail "a start without the server wrote over the player's driver: $(setting "AudioDriver =")"
echo "e2e: sound comes back with its server, and a start without it keeps the player's driver"

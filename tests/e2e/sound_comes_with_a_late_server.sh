#!/usr/bin/env bash
# A game started before its sound server (a login's PulseAudio not up yet): silent at first, and
# the server's client, heard on its output, once the server comes up, where OpenAL Soft can still
# reach it. OpenAL Soft 1.19 picks its backends at its first call and drops its PulseAudio backend
# when no server answers then, so a later open reaches the server only through a backend that was
# kept: ALSA, whose default device the distributions route to PulseAudio through alsa-plugins'
# pulse plugin, by a hook that routes it only while a server is running. With the PulseAudio
# backend alone, the library itself cannot: the game stays silent until its next start, and this
# script shows that too.
# Usage: sound_comes_with_a_late_server.sh <kestrow_up binary> <build dir>
set -euo pipefail
binary=$1
build=$2
source "$(dirname "$0")/lib/taps.bash"
source "$(dirname "$0")/lib/sound_server.bash"

# --- ALSA's default routed to PulseAudio while a server runs, as Debian's and Ubuntu's
# /etc/alsa/conf.d/99-pulse.conf routes it, behind OpenAL's PulseAudio backend as in its own order.
# The routing is the script's own, in the player's ~/.asoundrc, so that the machine's own (none, or
# PipeWire's) plays no part. ALSA decides it when it reads its configuration: read while no server
# ran, it would keep the game on ALSA's default without one. ---
printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' > "$work/pulse-alsa.conf"
cat > "$HOME/.asoundrc" <<EOF
hook_func.pulse_load_if_running {
  lib "libasound_module_conf_pulse.so"
  func "conf_pulse_hook_load_if_running"
}
@hooks [ { func pulse_load_if_running files [ "$work/pulse-alsa.conf" ] errors false } ]
EOF
alsoft_drivers=pulse,alsa
start
logged "OpenAL Default not opened" || fail "a start before the server does not say that it runs silent"
game_is_a_client && fail "the game is a client of a server that is not there"
up_at=$SECONDS
start_server module-null-sink
wait_for 30 game_is_a_client || fail "the game did not become the server's client once the server came up"
took=$((SECONDS - up_at))
wait_for 20 logged "OpenAL Default opened: the game has its sound" || fail "the log does not say that the sound came"
wait_for 30 heard_on null || fail "a tab switch is not heard on the server's output"
quit_through_closing_screen Escape
stop_server

# --- OpenAL's PulseAudio backend alone: dropped at the first call, so never reached in that run.
# Given three times as long as the server took to get its client above, and at least two tries. ---
rm -f "$HOME/.asoundrc"
alsoft_drivers=pulse
start
start_server module-null-sink
sleep $((3 * took > 7 ? 3 * took : 7))
game_is_a_client && fail "the game reached a server that came after OpenAL's first call: the README's Sound section says it cannot"
logged "opened: the game has its sound" && fail "the log says sound came that did not"
quit_through_closing_screen Escape
echo "e2e: a game started before its sound server is heard once the server is up, where OpenAL can reach it"

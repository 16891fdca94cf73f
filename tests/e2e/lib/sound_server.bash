# A real sound server for the sound scripts: PulseAudio as a process of the script's own, in a
# runtime folder of its own (never the session's), with null sinks for outputs, and what a player
# hears of the game: a recording of a sink's monitor while the title screen's tabs switch, which
# plays a sound each time. Sourced after lib/taps.bash; starts no server by itself.
command -v pulseaudio > /dev/null || fail "no pulseaudio (setup.sh --tests installs it)"
command -v parec > /dev/null && command -v sox > /dev/null || fail "no parec or sox (setup.sh --tests installs them)"
export XDG_RUNTIME_DIR="$work/run"
export HOME="$work/home"
mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"
# No client of the script may start a server by itself: only the script does.
printf 'autospawn = no\n' > "$work/client.conf"
export PULSE_CLIENTCONFIG="$work/client.conf"

server=""
start_server() {  # module arguments...: a server with these modules beside its native protocol
  local modules=() m
  for m in "$@"; do modules+=(-L "$m"); done
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no "${modules[@]}" \
    -L module-native-protocol-unix --log-target=file:"$work/pulse.log" &
  server=$!
  helpers+=("$server")
  wait_for 20 sh -c 'pactl info > /dev/null 2>&1' || fail "PulseAudio did not start: $(tail -5 "$work/pulse.log")"
}
stop_server() {
  kill -KILL "$server"
  wait "$server" 2>/dev/null || true
  wait_for 20 sh -c '! pactl info > /dev/null 2>&1' || fail "PulseAudio did not stop"
}
fail_details() {
  echo "--- PulseAudio's sinks and streams:"; pactl list short sinks 2>&1; pactl list short sink-inputs 2>&1
  echo "--- PulseAudio's log:"; tail -20 "$work/pulse.log" 2>/dev/null
}

# The game's stream on the server: the sink input of the game's own process, and its sink's name.
game_input() {
  pactl list sink-inputs 2>/dev/null |
    awk -v pid="\"$pid\"" '/^Sink Input #/ { id = substr($3, 2) } $1 == "application.process.id" && $3 == pid { print id; exit }'
}
game_is_a_client() { [ -n "$(game_input)" ]; }
game_plays_on() {  # sink name
  local input index
  input=$(game_input)
  [ -n "$input" ] || return 1
  index=$(pactl list short sink-inputs | awk -v i="$input" '$1 == i { print $2 }')
  [ "$(pactl list short sinks | awk -v i="$index" '$1 == i { print $2 }')" = "$1" ]
}

# A tab switch there and back, recorded from the sink's monitor: heard when the recording holds
# more than silence (a null sink's monitor is exact zeros while nothing plays on it).
heard_on() {  # sink name
  local recording="$work/heard.wav" recorder peak
  rm -f "$recording"
  parec -d "$1.monitor" --file-format=wav "$recording" &
  recorder=$!
  helpers+=("$recorder")
  # The recording has begun once its file holds more than its header.
  wait_for 10 sh -c "[ \$(stat -c %s '$recording' 2>/dev/null || echo 0) -gt 4096 ]" || { kill "$recorder"; return 1; }
  tap 3
  tap 1
  # The effect lasts a few tenths of a second; the stream's latency adds as much.
  sleep 1
  kill "$recorder"
  wait "$recorder" 2>/dev/null || true
  peak=$(sox "$recording" -n stat 2>&1 | awk '/^Maximum amplitude/ { print $3 }')
  awk -v p="${peak:-0}" 'BEGIN { exit !(p > 0.01) }'
}

#!/usr/bin/env bash
# The shipped program, whose online switch is off, must not touch the network at all: runs a whole
# session under strace (start-up, every tab key, one game to its name prompt, the closing screen)
# and fails on any internet socket or connection it asks for. Local sockets (the X server) and
# kernel notification sockets (device hot-plug) are not the network and are allowed.
# Usage: shipped_program_opens_no_socket.sh <kestrow_up binary> <build dir>
set -euo pipefail
binary=$1
build=$2
work=$(mktemp -d /tmp/kestrow-offline-XXXXXX)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }

wait_for() {  # seconds, command...
  local limit=$1; shift
  for _ in $(seq 1 $((limit * 10))); do "$@" && return 0; sleep 0.1; done
  return 1
}

tap() {  # key: held for a moment, as a hand would; key events go to the window under the pointer
  xdotool mousemove --window "$window" 100 100
  xdotool keydown "$1"
  sleep 0.15
  xdotool keyup "$1"
}

cp "$binary" "$work/kestrow_up"
cp -r "$build/Files" "$work/Files"
rm -f "$work/Files/Debug.txt" "$work/Files/Setup.ini" "$work"/Files/*.png "$work"/Files/*/nuscores.dat
game_dir=$(find "$work/Files" -mindepth 1 -maxdepth 1 -type d -name '[0-9][0-9][0-9]')

strace -f -o /dev/null true 2>/dev/null || fail "strace cannot trace here"
(cd /tmp && SDL_VIDEODRIVER=x11 ALSOFT_DRIVERS=null \
  exec strace -f -qq --seccomp-bpf -e trace=%network -o "$work/network.txt" "$work/kestrow_up") &
pid=$!
wait_for 90 grep -q "Finished Loading" "$work/Files/Debug.txt" 2>/dev/null || fail "start-up did not finish"
wait_for 20 xdotool search --name "Kestrow Up" > /dev/null || fail "no window titled Kestrow Up"
window=$(xdotool search --name "Kestrow Up" | head -n 1)
sleep 3  # the title screen shows 2.5 s after loading began

for key in 2 3 1 F2 F3 F1; do tap "$key"; sleep 0.3; done
tap Return     # a game starts
sleep 2
# The head sets off (a turn towards a wall is refused, so all four are tried) and runs into the
# border or its trail by itself; game over, then the name prompt.
for key in Up Left Down Right; do tap "$key"; sleep 0.2; done
sleep 30
tap Return     # the name prompt takes the default name
sleep 2
tap Escape
sleep 1
tap space
wait_for 20 sh -c "! kill -0 $pid 2>/dev/null" || fail "the program did not end"
wait "$pid" || fail "the program ended with an error"
pid=""

[ "$(wc -l < "$game_dir/nuscores.dat")" -eq 2 ] || fail "the session did not record its one game"
if grep -E "AF_INET6?[,}]|AF_PACKET|sa_family=AF_INET" "$work/network.txt"; then
  fail "the shipped program asked for the network (calls above)"
fi
echo "e2e: a whole session of the shipped program opened no network socket"

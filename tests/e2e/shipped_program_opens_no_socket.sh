#!/usr/bin/env bash
# The shipped program, whose online switch is off, must not touch the network at all: runs a whole
# session under strace (start-up, every tab key, one game to its name prompt, the closing screen)
# and fails on any internet socket or connection it asks for. Local sockets (the X server) and
# kernel notification sockets (device hot-plug) are not the network and are allowed.
# Usage: shipped_program_opens_no_socket.sh <kestrow_up binary> <build dir>
set -euo pipefail
binary=$1
build=$2
source "$(dirname "$0")/lib/taps.bash"

strace -f -o /dev/null true 2>/dev/null || fail "strace cannot trace here"
run_with=(strace -f -qq --seccomp-bpf -e trace=%network -o "$work/network.txt")
start

for key in 2 3 1 F2 F3 F1; do tap "$key"; sleep 0.3; done
wait_for 20 window_is tab hiscore || fail "the tab keys did not end on the hiscore tab"
tap Return     # a game starts
wait_for 30 window_is dark || fail "Return did not start a game"
# The head sets off (a turn towards a wall is refused, so all four are tried) and runs into the
# border or its trail by itself; game over, then the name prompt.
for key in Up Left Down Right; do tap "$key"; sleep 0.2; done
wait_for 180 name_prompt_shows || fail "the game did not end in the name prompt"
tap Return     # the name prompt takes the default name
wait_for 20 title_shows || fail "Return did not end the name prompt"
quit_through_closing_screen Escape

[ "$(wc -l < "$game_dir/nuscores.dat")" -eq 2 ] || fail "the session did not record its one game"
if grep -E "AF_INET6?[,}]|AF_PACKET|sa_family=AF_INET" "$work/network.txt"; then
  fail "the shipped program asked for the network (calls above)"
fi
echo "e2e: a whole session of the shipped program opened no network socket"

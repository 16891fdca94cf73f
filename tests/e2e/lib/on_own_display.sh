#!/usr/bin/env bash
# Runs a command under an Xvfb of its own, as `xvfb-run -a` does, so that the end-to-end scripts can
# run side by side. `xvfb-run -a` alone takes the first display number without a lock file and
# starts the server after that: two scripts started in the same moment take the same number, and
# one of them fails with "Xvfb failed to start". Here the number is taken, and the server started,
# under a lock that every such start shares, and the lock is let go once the server holds its
# number. Numbers from 99 up, as `xvfb-run -a` takes them; servers started with -displayfd take
# theirs from the bottom.
# Usage: on_own_display.sh WIDTHxHEIGHTxDEPTH command [argument ...]
set -euo pipefail
screen=$1
shift

# The display numbers are the machine's, whoever takes them, so the lock is one name in /tmp that
# every user shares: made readable by all, and taken on a descriptor opened for reading, which any
# user may take a lock on (the player user the install test runs as, another contributor's run).
# Where that name holds something no lock can be taken on (a link, a FIFO whose open would wait, a
# file this user may not read), this user's runs share one of their own instead.
usable() { [ -f "$1" ] && [ ! -L "$1" ] && [ -r "$1" ]; }
lock=/tmp/kestrow-e2e-displays.lock
for candidate in /tmp/kestrow-e2e-displays.lock "/tmp/kestrow-e2e-displays-$(id -u).lock"; do
  lock=$candidate
  if [ ! -e "$lock" ] && [ ! -L "$lock" ]; then
    (umask 022 && set -C && : > "$lock") 2>/dev/null || true
  fi
  usable "$lock" && break
done
usable "$lock" || { echo "on_own_display.sh: no lock can be taken on $lock" >&2; exit 1; }
exec 9< "$lock"
flock 9

taken() { [ -e "/tmp/.X$1-lock" ] || [ -e "/tmp/.X11-unix/X$1" ]; }
number=99
while taken "$number"; do number=$((number + 1)); done
# A watcher keeps the lock until the server holds its number (it makes its lock file before it is
# ready, and xvfb-run starts the command only once it is), or for 20 s at most. The command runs in
# the foreground, where its signals reach it as they would from xvfb-run itself: started in the
# background by a script, it would begin with SIGINT ignored.
(
  for _ in $(seq 400); do
    taken "$number" && exit 0
    sleep 0.05
  done
) > /dev/null 2>&1 &
exec 9<&-
exec xvfb-run -n "$number" -s "-screen 0 $screen" "$@"

#!/usr/bin/env bash
# Started where there is no display to open a window on (a shell over ssh: neither DISPLAY nor
# WAYLAND_DISPLAY; or a DISPLAY whose server is not there), the program must not run unseen on a
# driver that draws into memory: it says so in one line on standard error and in its log, and
# ends with a failure. The drivers that draw into memory still run when SDL_VIDEODRIVER names them.
# Usage: no_display_is_said_and_ends.sh <kestrow_up binary> <build dir>
set -euo pipefail
binary=$1
build=$2
source "$(dirname "$0")/lib/taps.bash"

# A display number no server answers on: far above those the scripts that run beside this one take
# (from 99 up, and from the bottom with -displayfd), so that none starts a server on it meanwhile.
dead=1000
while [ -e "/tmp/.X11-unix/X$dead" ] || [ -e "/tmp/.X$dead-lock" ]; do dead=$((dead + 1)); done

for where in "no display named" "a display nobody answers on"; do
  rm -f "$debug_log"
  environment=(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ALSOFT_DRIVERS=null)
  [ "$where" = "a display nobody answers on" ] && environment+=(DISPLAY=":$dead")
  (cd /tmp && exec "${environment[@]}" "$program") > "$work/stdout" 2> "$work/stderr" &
  pid=$!
  wait_for 60 gone || fail "$where: the program is still running"
  code=0
  wait "$pid" || code=$?
  pid=""
  [ "$code" -ne 0 ] || fail "$where: the program ended with success"
  [ "$(wc -l < "$work/stderr")" -eq 1 ] || fail "$where: not one line on standard error: $(cat "$work/stderr")"
  grep -q "^Kestrow Up: found no display to open its window on (" "$work/stderr" ||
    fail "$where: standard error does not say it found no display: $(cat "$work/stderr")"
  logged "found no display to open its window on" || fail "$where: the log does not say it found no display"
  logged "Finished Loading" && fail "$where: the program loaded as if it had a display"
  echo "$where: exit code $code, said: $(cat "$work/stderr")"
done

# Named, the offscreen driver runs as the tests run it: up to the title, until it is asked to quit.
rm -f "$debug_log"
(cd /tmp && exec env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null "$program") \
  > "$work/stdout" 2> "$work/stderr" &
pid=$!
wait_for 90 logged "Finished Loading" || fail "the offscreen driver named by SDL_VIDEODRIVER did not run"
kill -TERM "$pid"
wait_for 20 gone || fail "the program on the offscreen driver did not end at SIGTERM"
finished
echo "e2e: no display is said plainly, and the offscreen driver runs only when named"

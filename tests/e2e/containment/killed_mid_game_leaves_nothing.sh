#!/usr/bin/env bash
# An end-to-end script killed with SIGKILL in the middle of a game, as ctest kills one at its time
# limit (the process it started, and nothing else), leaves none of what it started running: the
# Xvfb it runs on, an Xorg and openbox, the game, PulseAudio, the score server, and nginx, which had
# already left it as a daemon does. The script (everything_running.sh) runs under ku_contained as
# every end-to-end script does; everything below ku_contained is noted before the kill, and each
# of those processes must be gone after it.
# Usage: killed_mid_game_leaves_nothing.sh <ku_contained> <on_own_display.sh> <kestrow_up binary>
#        <build dir> <score_server binary>
set -euo pipefail
contained=$1 on_own_display=$2 binary=$3 build=$4 score_server=$5
here=$(cd "$(dirname "$0")" && pwd)
budget=${KU_E2E_BUDGET:-270}
marks=$(mktemp -d /tmp/kestrow-contained-XXXXXX)
launcher=""
cleanup() {
  [ -n "$launcher" ] && kill -KILL "$launcher" 2>/dev/null
  [ -s "$marks/ready" ] && rm -rf "$(cat "$marks/ready")"
  rm -rf "$marks"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

KU_READY_FILE=$marks/ready "$contained" bash "$on_own_display" 1024x768x24 \
  bash "$here/everything_running.sh" "$binary" "$build" "$score_server" &
launcher=$!
# The script's start gets the budget less a minute, which is left for the end after the kill.
deadline=$((SECONDS + budget - 60))
until [ -s "$marks/ready" ]; do
  kill -0 "$launcher" 2>/dev/null || fail "the script ended before everything ran"
  [ "$SECONDS" -lt "$deadline" ] || fail "the script did not get everything running"
  sleep 0.2
done

# Every process below the launcher, as "pid start-time name", from /proc.
below() {  # pid
  local top=$1 pid rest stat
  for stat in /proc/[0-9]*/stat; do
    pid=${stat#/proc/}
    pid=${pid%/stat}
    # The fields after the name, which is in parentheses and may hold spaces.
    rest=$(sed 's/^.*) //' "$stat" 2>/dev/null) && [ -n "$rest" ] || continue
    set -- $rest
    echo "$pid $2 ${20} $({ tr -d '\0' < "/proc/$pid/comm"; } 2>/dev/null)"
  done | awk -v top="$top" '
    { parent[$1] = $2; start[$1] = $3; name[$1] = $4 }
    END {
      for (p in parent) {
        for (up = parent[p]; up > 1 && up != top; up = parent[up]) {}
        if (up == top) print p, start[p], name[p]
      }
    }'
}
running=$(below "$launcher")
echo "running below the launcher before the kill:"
echo "$running" | sort -k3 | awk '{ print "  " $3 " (" $1 ")" }'
for name in Xvfb Xorg openbox kestrow_up pulseaudio score_server nginx; do
  echo "$running" | awk -v n="$name" '$3 == n { found = 1 } END { exit !found }' ||
    fail "no $name was running: the test would prove nothing of it"
done

kill -KILL "$launcher"
wait "$launcher" 2>/dev/null || true
launcher=""
killed_at=$SECONDS
# Each noted process is gone (or its pid is another process's now, with another start time).
left() {
  echo "$running" | while read -r pid start name; do
    [ -r "/proc/$pid/stat" ] || continue
    now=$(sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null | awk '{ print $20, $1 }') || continue
    [ "${now%% *}" = "$start" ] && [ "${now#* }" != Z ] && echo "$name ($pid)"
  done
}
until [ -z "$(left)" ]; do
  [ "$SECONDS" -lt "$((deadline + 60))" ] ||
    fail "still running $((SECONDS - killed_at)) s after the kill: $(left | tr '\n' ' ')"
  sleep 0.2
done
echo "e2e: a script killed with SIGKILL mid-game left nothing running ($((SECONDS - killed_at)) s after the kill)"

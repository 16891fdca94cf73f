#!/usr/bin/env bash
# The script that killed_mid_game_leaves_nothing.sh kills: it starts what the end-to-end scripts
# start (under the Xvfb of lib/on_own_display.sh, as they run): the game, in a game; an Xorg of its
# own with openbox on it; PulseAudio; the score server; nginx, which leaves its parent as a daemon
# does. Then it writes the file named by KU_READY_FILE and waits to be killed.
# Usage: everything_running.sh <kestrow_up binary> <build dir> <score_server binary>
set -euo pipefail
binary=$1
build=$2
score_server=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/taps.bash"
source "$here/../lib/xorg.bash"
: "${KU_READY_FILE:?the file to write once everything runs}"

start
key z
wait_for 20 window_is dark || fail "z did not start a game"

# Xorg as the scripts that need one run it (lib/xorg.bash), and openbox on it.
start_xorg
start_window_manager

export XDG_RUNTIME_DIR="$work/run" HOME="$work/home"
mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no -L module-null-sink \
  -L module-native-protocol-unix --log-target=file:"$work/pulse.log" &
wait_for 20 sh -c 'pactl info > /dev/null 2>&1' || fail "PulseAudio did not start: $(tail -5 "$work/pulse.log")"

"$score_server" --port 0 --db "$work/scores.db" --hash-cost 1 > "$work/server.out" 2>&1 &
wait_for 20 grep -q listening "$work/server.out" || fail "the score server did not start: $(cat "$work/server.out")"

# nginx as it runs by default, a daemon: its master leaves the script for no parent at all.
mkdir -p "$work/nginx/logs"
cat > "$work/nginx/nginx.conf" <<CONF
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events {}
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server { listen unix:$work/nginx/socket; return 204; }
}
CONF
/usr/sbin/nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" ||
  fail "nginx did not start: $(cat "$work/nginx/error.log")"
wait_for 20 test -s "$work/nginx/nginx.pid" || fail "nginx wrote no pid file"

echo "$work" > "$KU_READY_FILE.tmp"
mv "$KU_READY_FILE.tmp" "$KU_READY_FILE"
sleep 600

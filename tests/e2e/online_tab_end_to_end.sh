#!/usr/bin/env bash
# The online tab as a player meets it: starts the score server of tools/ on a free loopback port
# and the test build with the online tab on against it, clicks "2.Online", types a name and a
# password, clicks "Login", reads the message of the day and the online table, plays one game,
# refreshes the table twice (the first refresh uploads the new best) and finds the game's record
# in it. What the screen says is read from the texts file the test build keeps.
# Usage: online_tab_end_to_end.sh <kestrow_up binary> <build dir>; KU_ONLINE_BINARY and
# KU_SCORE_SERVER name the test build and the server (default: their places in the build dir).
set -euo pipefail
build=$2
binary=${KU_ONLINE_BINARY:-$build/tests/e2e/kestrow_up_online}
server=${KU_SCORE_SERVER:-$build/tools/score_server}
source "$(dirname "$0")/lib/taps.bash"

fail_details() {
  [ -f "$work/texts.txt" ] && { echo "--- last texts on screen:"; cat "$work/texts.txt"; }
  [ -f "$work/server.err" ] && { echo "--- server:"; tail -20 "$work/server.err"; }
  return 0
}

texts() { tr -d '\r' 2>/dev/null < "$work/texts.txt"; }  # its lines end with CR LF
shows() { texts | grep -q -x -- "[-0-9]* [-0-9]* [-0-9]* [-0-9]* $1"; }  # a text drawn as it stands
shows_part() { texts | grep -q -- "$1"; }

# The canvas box "x y w h" of the first text drawn exactly so.
box_of() {
  texts | awk -v t="$1" '{ s = $0; sub(/^[-0-9]+ [-0-9]+ [-0-9]+ [-0-9]+ /, "", s) }
                         s == t && NF >= 5 { print $1, $2, $3, $4; exit }'
}

# A file's time and size as they stand, to wait for the next write of it.
file_state() { stat -c "%y %s" "$1" 2>/dev/null || echo none; }
changed() { [ "$(file_state "$1")" != "$2" ]; }  # file, its state before

# The text has stood in one place over two writes of the texts file: the panels slide in.
settled() {  # text
  local box written
  box=$(box_of "$1")
  written=$(file_state "$work/texts.txt")
  [ -n "$box" ] || return 1
  wait_for 10 changed "$work/texts.txt" "$written" || return 1
  [ "$(box_of "$1")" = "$box" ]
}

# The program has run frames since the call: the texts file is written every 10 frames, so two
# more writes mean that the input sent before them has been read and acted on.
frames_passed() {
  local n written
  for n in 1 2; do
    written=$(file_state "$work/texts.txt")
    wait_for 10 changed "$work/texts.txt" "$written" || fail "the program stopped drawing"
  done
}

# Presses mouse button 1 for a moment at a canvas point; the window may be scaled. Each step
# waits for the program to have seen the one before.
click_canvas() {  # canvas x, canvas y
  local canvas_w canvas_h
  read -r _ canvas_w canvas_h < <(texts | head -n 1)
  eval "$(xdotool getwindowgeometry --shell "$window")"
  local wx=$(( $1 * WIDTH / canvas_w )) wy=$(( $2 * HEIGHT / canvas_h ))
  xdotool mousemove --window "$window" "$wx" "$wy"
  frames_passed
  xdotool mousedown 1
  frames_passed
  xdotool mouseup 1
  frames_passed
}

click_text() {  # text, offset x, offset y from the text's top-left corner (default: its middle)
  local x y w h
  read -r x y w h < <(box_of "$1") || fail "\"$1\" is not on the screen"
  click_canvas $(( x + ${2:-$(( w / 2 ))} )) $(( y + ${3:-$(( h / 2 ))} ))
}

printf 'News of the day\nMind the border\n' > "$work/motd.txt"
"$server" --port 0 --db "$work/scores.db" --motd "$work/motd.txt" > "$work/server.out" 2> "$work/server.err" &
helpers+=($!)
wait_for 20 grep -q "^score_server: listening on " "$work/server.out" || fail "the score server did not start"
port=$(sed -n 's/^score_server: listening on .*:\([0-9][0-9]*\)$/\1/p' "$work/server.out")
[ -n "$port" ] || fail "no port in: $(cat "$work/server.out")"

program_args=(--server "127.0.0.1:$port" --texts "$work/texts.txt")
start
wait_for 60 shows "2.Online" || fail "the title screen shows no online tab"
wait_for 20 settled "2.Online" || fail "the tab titles did not come to rest"

click_text "2.Online"
wait_for 10 shows "Username" || fail "clicking \"2.Online\" did not open the login panel"
wait_for 20 settled "Username" || fail "the login panel did not come to rest"

# The fields' click boxes start 10 right of and 30 below their labels, 200 by 30.
click_text "Username" 110 45
xdotool type --delay 120 "Kestrel"
click_text "Password" 110 45
xdotool type --delay 120 "tailwind"
wait_for 10 shows_part " Kestrel" || fail "the user name field does not show the typed name"
click_text "Login" 30 15
wait_for 15 shows "Refresh Scores" || fail "the login was not accepted"
wait_for 5 shows "News of the day" || fail "no message of the day"
shows "Mind the border" || fail "the message of the day lacks its second line"
shows "If you're new.." && fail "the login panel is still shown after the login"

# One game: Return starts it, the arrow keys set the head off (a turn towards a wall is refused,
# so all four are tried) and it runs into the border or its trail by itself, and Return ends the
# name prompt.
tap Return
wait_for 20 shows "Target" || fail "Return did not start a game"
for key in Up Left Down Right; do tap "$key"; sleep 0.2; done
wait_for 120 shows "Enter Your Name" || fail "the game did not end in the name prompt"
tap Return
wait_for 20 shows "Refresh Scores" || fail "no way back to the online tab after the game"
wait_for 20 settled "Refresh Scores" || fail "the online tab did not come to rest"

# The first refresh downloads the table and uploads the new best, which the server stores (in
# its write-ahead log, beside the database); the second shows it.
stored=$(file_state "$work/scores.db-wal")
click_text "Refresh Scores"
wait_for 20 changed "$work/scores.db-wal" "$stored" || fail "the first refresh uploaded nothing"
click_text "Refresh Scores"
wait_for 10 shows "Player" || fail "the played game is not in the online table"

quit_through_closing_screen Escape
echo "e2e: login, message of the day, a game and its upload all show on the online tab"

# Shared by every end-to-end script: a copy of the built program in a scratch folder, the X helpers
# that tap keys and click as xdotool does, bounded waits on the log, on files and on the window's
# picture, and the start and the quit of a session. Sourced after the script has set binary (the
# program to copy) and build, or program_dir (a program laid out already, used where it is) and
# written_dir (the folder its log, settings, score file and screenshots go to; its Files/ by
# default). A loaded machine outruns any fixed sleep, so every step that needs the program to have
# got somewhere waits for a sign of it, with a bound and a message. The bounds share one budget
# (KU_E2E_BUDGET seconds from the start, inside ctest's time limit for the script): a step that
# stalls on a busy machine is named, rather than the whole script killed without a word.
# Ends the script as a skip that ctest counts (SKIP_RETURN_CODE 77), naming what it needs, unless
# it runs as root; test.sh fails a run as root in which anything skipped. A script that needs root
# for all it does names what in needs_root before it sources this file, and ends before anything
# is copied or started.
skip_unless_root() {  # what it needs
  [ "$(id -u)" -eq 0 ] && return 0
  echo "SKIP: needs root: $*"
  exit 77
}
[ -z "${needs_root:-}" ] || skip_unless_root "$needs_root"

e2e_budget=${KU_E2E_BUDGET:-270}
e2e_deadline=$((SECONDS + e2e_budget))
work=$(mktemp -d /tmp/kestrow-e2e-XXXXXX)
pid=""
# Programs the script starts beside the game (a score server) are added here, to be stopped at
# the end whatever happens.
helpers=()
# The end stops them with SIGTERM, as a desktop would, and gives them stop_grace seconds to end: a
# second SIGTERM only asks the program again, so one stuck on its way out is killed after that,
# and the script ends with its own result rather than with ctest's time limit. The grace only
# bounds the clean-up; no result depends on it.
stop_grace=${KU_E2E_STOP_GRACE:-10}
stop_all() {  # pids...
  local p alive tenths=$((stop_grace * 10))
  for p in "$@"; do kill "$p" 2>/dev/null || true; done
  while [ "$tenths" -gt 0 ]; do
    alive=0
    for p in "$@"; do kill -0 "$p" 2>/dev/null && alive=1; done
    [ "$alive" -eq 0 ] && return 0
    sleep 0.1
    tenths=$((tenths - 1))
  done
  for p in "$@"; do
    kill -0 "$p" 2>/dev/null && echo "(pid $p did not end within $stop_grace s of SIGTERM: killed)" >&2
    kill -KILL "$p" 2>/dev/null || true
  done
}
cleanup() {
  stop_all $pid "${helpers[@]}"
  wait 2>/dev/null || true
  # A run that took no picture still ends as it passed, with its scratch folder gone.
  if [ -n "${KEEP_PICTURES:-}" ]; then
    cp "$work"/*.xwd "$files_dir"/*.png "$KEEP_PICTURES"/ 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Copies the files the build laid out in its Files/ (by the list the build writes beside it, the
# files the install takes) into a Files/ folder: the build's Files/ is also where ./run.sh plays,
# and what a run wrote there (settings, log, scores, lock files, kept files) stays behind.
copy_built_assets() {  # build folder, target Files/ folder
  local list="$1/asset_files.txt" name
  [ -s "$list" ] || { echo "FAIL: no list of the built assets at $list" >&2; return 1; }
  while IFS= read -r name; do
    [ -n "$name" ] || continue
    mkdir -p "$2/$(dirname "$name")"
    cp "$1/Files/$name" "$2/$name" || return 1
  done < "$list"
}

if [ -z "${program_dir:-}" ]; then
  program_dir=$work
  cp "$binary" "$work/kestrow_up"
  copy_built_assets "$build" "$work/Files" || exit 1
  # The player's own folder of the copy, where a save that cannot keep what it could not write
  # beside the file keeps it: never the folder of whoever runs the tests.
  export XDG_DATA_HOME="$work/data"
fi
program="$program_dir/kestrow_up"
files_dir=${written_dir:-$program_dir/Files}
game_dir="$files_dir/$(basename "$(find "$program_dir/Files" -mindepth 1 -maxdepth 1 -type d -name '[0-9][0-9][0-9]')")"
ini="$files_dir/Setup.ini"
debug_log="$files_dir/Debug.txt"
helper_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# A script may define fail_details to print what else it knows (a server's log, say).
fail() {
  echo "FAIL: $*" >&2
  [ "$SECONDS" -ge "$e2e_deadline" ] && echo "(after ${SECONDS} s: the script's budget of ${e2e_budget} s is spent)" >&2
  [ -f "$debug_log" ] && { echo "--- end of Debug.txt:" >&2; tail -20 "$debug_log" >&2; }
  if declare -F fail_details > /dev/null; then fail_details >&2; fi
  exit 1
}


wait_for() {  # seconds, command...: true as soon as the command is, false once the seconds pass
  local limit=$1; shift
  local left=$((e2e_deadline - SECONDS))
  [ "$limit" -gt "$left" ] && limit=$left
  local deadline=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

logged() { grep -q -- "$1" "$debug_log" 2>/dev/null; }
gone() { ! kill -0 "$pid" 2>/dev/null; }
# The start has loaded; a program that ended before that (a user switch refused, a binary that
# cannot be reached or run) fails the script at once, with its exit code, rather than at the bound.
loaded_or_ended() {
  logged "Finished Loading" && return 0
  gone || return 1
  logged "Finished Loading" && return 0
  local code=0
  wait "$pid" || code=$?
  pid=""
  fail "the program ended with exit code $code before its start-up finished (${run_with[*]:-} $program)"
}

# Real key events (XTEST) go to the window under the pointer: there is no window manager here.
window=""
find_window() {
  window=""
  wait_for 20 sh -c 'xdotool search --name "Kestrow Up" >/dev/null 2>&1' || fail "no window titled Kestrow Up"
  window=$(xdotool search --name "Kestrow Up" | head -n 1)
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window" 2>/dev/null || true
}
# An instant tap, down and up within a millisecond, shorter than any frame.
now_ms() { date +%s%3N; }
# What a window manager sends (_NET_WM_PING, WM_DELETE_WINDOW), built from lib/wm_message.c on first use.
wm() {
  if [ ! -x "$work/wm_message" ]; then
    command -v cc > /dev/null || fail "no C compiler for the window manager's messages"
    cc -O1 -o "$work/wm_message" "$helper_dir/wm_message.c" -lX11 || fail "the window manager's messages did not build"
  fi
  "$work/wm_message" "$@"
}
key() { xdotool key "$@"; }
# A key held for a moment, as a hand would.
tap() { xdotool keydown "$1"; sleep 0.15; xdotool keyup "$1"; }
# The pointer at a point of the 1280 by 960 canvas, in the 800 by 600 window of the defaults.
point() { point_window $(($1 * 800 / 1280 + 1)) $(($2 * 600 / 960 + 1)); }
# A click the program takes where the pointer now is, for it has drawn its pointer there; the
# window as it was just before the click is kept as the grab "clicked", for the caller to wait on
# what the click changes.
click_at() { point "$1" "$2"; grab clicked; xdotool click 1; }

# Questions about a picture of the window: picture.py MODE FILE ARGS (see there). The waits ask
# them many times over, so Debian's python3 (setup.sh installs it) is preferred to whatever other
# python3 comes first on the path: some start ten times slower.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
picture() { "$python" "$helper_dir/picture.py" "$@"; }
# The window as it is now, grabbed from the X server into a file of the scratch folder.
grab() {  # name
  xwd -silent -id "$window" -out "$work/$1.xwd" 2>/dev/null
}
window_is() {  # mode, args...: the window's picture answers the question now
  grab now && picture "$1" "$work/now.xwd" "${@:2}" > /dev/null 2>&1
}
# The window differs from an earlier grab in a box of window pixels.
window_differs() {  # earlier grab's name, x0, y0, x1, y1
  grab now && picture differs "$work/now.xwd" "$work/$1.xwd" "$2" "$3" "$4" "$5" > /dev/null 2>&1
}
# The box stays the same over two grabs: the program has stopped changing it.
box_settled() {  # x0, y0, x1, y1
  grab settling && window_differs settling "$@" && return 1
  return 0
}
# Moves the pointer to a point of the window and waits until the program has seen it there: it
# draws its own pointer (on the screens that show one and under the overlay) 12 canvas units below
# and right of the mouse, and a button under it lights up a frame later, so the box around the
# point first changes and then settles. A pointer already there has been seen.
point_window() {  # x, y in window pixels
  local pointer_X pointer_Y window_X window_Y
  eval "$(xdotool getmouselocation --shell | sed -n 's/^\([XY]\)=/pointer_\1=/p')"
  eval "$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^\([XY]\)=/window_\1=/p')"
  [ $((pointer_X - window_X)) -eq "$1" ] && [ $((pointer_Y - window_Y)) -eq "$2" ] && return 0
  grab unmoved
  xdotool mousemove --window "$window" "$1" "$2"
  local box=("$(($1 - 30))" "$(($2 - 30))" "$(($1 + 30))" "$(($2 + 30))")
  wait_for 10 window_differs unmoved "${box[@]}" || fail "the program drew no pointer at $1,$2"
  wait_for 10 box_settled "${box[@]}" || fail "the window under the pointer at $1,$2 did not settle"
}

# At least min pixels near the colour in a box of the window, in window pixels.
window_has() {  # R,G,B, x0, y0, x1, y1, min
  grab now || return 1
  [ "$(picture count "$work/now.xwd" "$1" "$2" "$3" "$4" "$5" 2>/dev/null || echo 0)" -ge "$6" ]
}
# The title screen, with no overlay over it: the light green lines of its settings hint at the
# top left (the first run's last loading frame is a gradient too).
title_shows() { window_has 180,255,180 0 20 200 62 100; }
# The name prompt: "Enter Your Name" in pure green, over a gradient.
name_prompt_shows() { window_is title && window_has 0,255,0 250 215 550 260 100; }

screenshots() { ls -t "$files_dir/" 2>/dev/null | grep 'Screenshot_.*\.png$' || true; }
# Takes a screenshot with F11 and prints its path; screenshots are named to the second.
shoot() {
  local before
  before=$(screenshots | wc -l)
  sleep 1.1
  key F11
  # Saving at the highest compression takes a while on a busy machine.
  wait_for 90 sh -c "[ \$(ls '$files_dir/' | grep -c 'Screenshot_.*\.png$') -gt $before ]" ||
    fail "F11 wrote no screenshot"
  # Written to a temporary name and renamed, so a listed screenshot is whole.
  echo "$files_dir/$(screenshots | head -n 1)"
}

# The value that the last save of the settings file wrote for a key.
setting() { grep -m 1 "^$1" "$ini" | tr -d '\r'; }
saved_at() { stat -c %y "$ini" 2>/dev/null || echo none; }
# Taps Tab, which opens or closes the overlay, and waits for the save that goes with it.
tab_and_save() {
  local before
  before=$(saved_at)
  key Tab
  wait_for 10 sh -c "[ \"\$(stat -c %y '$ini' 2>/dev/null || echo none)\" != '$before' ]" ||
    fail "Tab did not save the settings"
}
# The overlay has slid all the way in: its light green foot line (canvas y 318) spans the window.
overlay_in() { wait_for 20 window_has 180,255,180 0 196 800 202 600 || fail "the overlay did not slide in"; }

# With the overlay in: binds player 1's up (the button at 300, optin + 10) to Q by a tap over it.
# The button shows the new binding's name before the pointer may leave it.
bind_up_to_q() {
  point 324 54
  grab unbound
  key q
  wait_for 10 window_differs unbound 185 17 222 51 || fail "the up button does not show a tap of q"
}

# From a game: Escape opens the pause screen, Down chooses "Quit" (the chosen row is yellow) and
# Space takes it.
quit_from_pause_screen() {
  key Escape
  wait_for 20 window_has 255,255,0 90 255 300 292 50 || fail "Escape did not open the pause screen"
  key Down
  wait_for 20 window_has 255,255,0 90 295 300 332 50 || fail "Down did not choose Quit on the pause screen"
  key space
}

# From the title screen: Z starts a game, the pause screen's Quit ends it, Return the name prompt.
play_a_game() {
  key z
  wait_for 20 window_is dark || fail "z did not start a game"
  quit_from_pause_screen
  wait_for 60 name_prompt_shows || fail "Quit on the pause screen did not lead to the name prompt"
  key Return
  wait_for 20 title_shows || fail "Return did not end the name prompt"
}

# Starts the copy of the program from /tmp (so only its own folder can give it Files/), with OpenAL
# Soft's backends alsoft_drivers (null by default, so no test plays into a sound card), after the
# words of the array run_with (a tracer) and before those of program_args, and waits for the
# title screen.
run_with=()
program_args=()
start() {
  rm -f "$debug_log"
  (cd /tmp && SDL_VIDEODRIVER=x11 ALSOFT_DRIVERS=${alsoft_drivers:-null} LP_NUM_THREADS=${LP_NUM_THREADS:-0} exec "${run_with[@]}" "$program" "${program_args[@]}") &
  pid=$!
  wait_for 90 loaded_or_ended || fail "start-up did not finish"
  find_window
  # The title screen shows 2.5 s after loading began.
  wait_for 30 title_shows || fail "the title screen did not show"
  point 160 160
}

# Ends the title screen with the keys given, and the closing screen with one instant tap made as
# it appears, while the keys that ended the program may still count as held.
quit_through_closing_screen() {  # the keys that end the title screen
  key "$@"
  wait_for 20 logged "Closing Up" || fail "the keys did not reach the closing screen"
  sleep 0.15
  gone && fail "the closing screen did not wait for a key"
  key space
  wait_for 20 gone || fail "the program did not end after one tap on the closing screen"
  finished
}
# The games in a score file (its first line is no game), and the files of the copies' own that keep
# what a save of it could not write.
games_in() { [ -f "$1" ] && echo $(($(wc -l < "$1") - 1)) || echo 0; }
kept_of() { find "$(dirname "$1")" -maxdepth 1 -name "$(basename "$1").*.kept"; }

# Another copy holding the score file's lock for good: the holder is the process that keeps the
# descriptor, so killing it lets the lock go.
holder=""
hold_the_score_files_lock() {
  (exec 9> "$game_dir/nuscores.dat.lock" && flock 9 && exec sleep 600) &
  holder=$!
  helpers+=("$holder")
}

# A save that stopped waiting for that lock kept the session's game in one private file of this
# copy's own, said so and where, and left the score file as it was (with the games given).
kept_while_locked() {  # games in the score file before
  local scores="$game_dir/nuscores.dat" kept
  logged "Stopped waiting for another copy of the game to save nuscores.dat" ||
    fail "the log does not say that the save stopped waiting"
  kept=$(kept_of "$scores")
  [ "$(echo "$kept" | grep -c .)" -eq 1 ] || fail "no single file of the copy's own keeps its game: $(ls "$game_dir")"
  logged "kept in $kept" || fail "the log does not say where the game went"
  [ "$(stat -c %a "$kept")" = 600 ] || fail "the kept file is readable by others: $(stat -c %a "$kept")"
  [ "$(games_in "$scores")" -eq "$1" ] || fail "the score file changed while another copy held its lock"
}

# Once the lock is let go, the next start's quit brings the kept game into the score file and
# removes the kept file.
kept_game_comes_in() {  # games in the score file before the kept one
  local scores="$game_dir/nuscores.dat"
  kill "$holder"
  wait "$holder" 2>/dev/null || true
  start
  quit_through_closing_screen Escape
  [ "$(games_in "$scores")" -eq $(($1 + 1)) ] || fail "the kept game did not reach the score file: $(games_in "$scores") games"
  [ -z "$(kept_of "$scores")" ] || fail "the kept file was not removed once brought in"
}

# The program has ended: with success, and with the farewell as the last line of its log.
finished() {
  local code=0
  wait "$pid" || code=$?
  pid=""
  [ "$code" -eq 0 ] || fail "the program ended with exit code $code"
  tail -n 1 "$debug_log" | grep -q "Play again, soon!!" || fail "the log does not end with the farewell"
}

#!/usr/bin/env bash
# Starts the real program under Xvfb, looks at its title screen through its own F11 screenshot,
# quits with Escape and a key on the closing screen, then again with Alt+F4, and checks the files
# it wrote. Usage: title_screen_and_quit.sh <kestrow_up binary> <build dir>
set -euo pipefail
binary=$1
build=$2
work=$(mktemp -d /tmp/kestrow-e2e-XXXXXX)
trap 'rm -rf "$work"' EXIT

cp "$binary" "$work/kestrow_up"
cp -r "$build/Files" "$work/Files"
rm -f "$work/Files/Debug.txt" "$work/Files/Setup.ini" "$work"/Files/*.png "$work"/Files/*/nuscores.dat
game_dir=$(find "$work/Files" -mindepth 1 -maxdepth 1 -type d -name '[0-9][0-9][0-9]')

fail() { echo "FAIL: $*"; [ -f "$work/Files/Debug.txt" ] && tail -20 "$work/Files/Debug.txt"; exit 1; }

# A key held for a moment, as a hand would: an instant tap can reach the program as a press and a
# release in one batch of events, which a screen that polls key levels never sees.
# Real key events (XTEST) go to the window under the pointer: there is no window manager here.
tap() {  # window, keys
  xdotool mousemove --window "$1" 100 100
  xdotool keydown "$2"
  sleep 0.15
  xdotool keyup "$2"
}

wait_for() {  # seconds, command...
  local limit=$1; shift
  for _ in $(seq 1 $((limit * 10))); do "$@" && return 0; sleep 0.1; done
  return 1
}

run_session() {  # the keys that end it
  local how=$1
  (cd /tmp && SDL_VIDEODRIVER=x11 ALSOFT_DRIVERS=null "$work/kestrow_up") &
  local pid=$!
  wait_for 60 grep -q "Finished Loading" "$work/Files/Debug.txt" 2>/dev/null || fail "start-up did not finish"
  local window
  window=$(wait_for 10 xdotool search --name "Kestrow Up" | head -n 1) || true
  window=$(xdotool search --name "Kestrow Up" | head -n 1)
  [ -n "$window" ] || fail "no window titled Kestrow Up"
  sleep 3  # the title screen shows 2.5 s after loading began
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window" 2>/dev/null || true

  if [ "$how" = escape ]; then
    tap "$window" F11
    wait_for 10 sh -c "ls '$work/Files/' | grep -q 'Screenshot_.*\.png$'" || fail "F11 wrote no screenshot"
    tap "$window" Escape
  else
    tap "$window" alt+F4
  fi
  sleep 1
  kill -0 "$pid" 2>/dev/null || fail "the closing screen did not wait for a key"
  tap "$window" space
  wait_for 10 sh -c "! kill -0 $pid 2>/dev/null" || { kill "$pid"; fail "the program did not end after a key"; }
  wait "$pid" || fail "the program ended with an error"
}

run_session escape

tail -n 1 "$work/Files/Debug.txt" | grep -q "Play again, soon!!" || fail "the log does not end with the farewell"
grep -q "^\[Graphics\]" "$work/Files/Setup.ini" || fail "no settings file"
grep -q "^Key=10,90" "$work/Files/Setup.ini" || fail "settings file lacks the bindings"
[ -f "$game_dir/nuscores.dat" ] || fail "no score file"
[ "$(wc -l < "$game_dir/nuscores.dat")" -eq 1 ] || fail "score file of a run without games is not one line"
[ ! -f "$game_dir/crash.dat" ] || fail "crash marker left behind"

shot=$(ls "$work/Files/" | grep 'Screenshot_.*\.png$' | head -n 1)
python3 - "$work/Files/$shot" <<'PY' || fail "the screenshot does not show the title screen"
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n"
pos, idat, width, height = 8, b"", 0, 0
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b"IHDR":
        width, height = struct.unpack(">II", body[:8])
    elif kind == b"IDAT":
        idat += body
    pos += 12 + length
raw = zlib.decompress(idat)
stride = width * 4 + 1
# Unfilter rows (filter types 0-4) so pixels can be read.
rows, prev = [], bytearray(width * 4)
for y in range(height):
    f, line = raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride])
    for i in range(len(line)):
        a = line[i - 4] if i >= 4 else 0
        b = prev[i]
        c = prev[i - 4] if i >= 4 else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else (b if pb <= pc else c))) & 255
    rows.append(line); prev = line
def px(x, y): return tuple(rows[y][x * 4:x * 4 + 3])
top_left, bottom_right = px(2, 2), px(width - 3, height - 3)
print("screenshot", width, "x", height, "top left", top_left, "bottom right", bottom_right)
# The title screen is its blue-violet gradient under the translucent menu pictures: blue leads in
# both corners, and the picture is not one flat colour.
for c in (top_left, bottom_right):
    assert c[2] > c[0] + 20 and c[2] > c[1] + 20, "corners should be blue-violet"
assert top_left != bottom_right, "the screen is one flat colour"
PY

rm -f "$work/Files/Debug.txt"
run_session altf4
tail -n 1 "$work/Files/Debug.txt" | grep -q "Play again, soon!!" || fail "Alt+F4 did not close through the closing screen"
echo "e2e: title screen, screenshot, Escape and Alt+F4 all behave"

#!/usr/bin/env bash
# Starts the real program on its first-run 800 by 600 window under Xvfb, grabs the game's HUD and
# the closing screen, and checks that none of their text colours reaches the window's right edge:
# the narrow display sets the largest fonts on the same canvas, so a text that is too wide runs off
# there first. Usage: screen_edges.sh <kestrow_up binary> <build dir>
set -euo pipefail
binary=$1
build=$2
work=$(mktemp -d /tmp/kestrow-edges-XXXXXX)
trap '[ -n "${KEEP_PICTURES:-}" ] && cp "$work"/*.xwd "$KEEP_PICTURES"/ 2>/dev/null; rm -rf "$work"' EXIT

cp "$binary" "$work/kestrow_up"
cp -r "$build/Files" "$work/Files"
rm -f "$work/Files/Debug.txt" "$work/Files/Setup.ini" "$work"/Files/*.png "$work"/Files/*/nuscores.dat

fail() { echo "FAIL: $*"; [ -f "$work/Files/Debug.txt" ] && tail -20 "$work/Files/Debug.txt"; exit 1; }

tap() {  # window, key: held for a moment, as a hand would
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

# Texts whose colour (red, green, blue) must stay off the right edge, with the screen's name.
check_edge() {  # xwd file, screen, colours...
  python3 - "$@" <<'PY'
import struct, sys
path, screen, colours = sys.argv[1], sys.argv[2], [tuple(map(int, c.split(","))) for c in sys.argv[3:]]
data = open(path, "rb").read()
header = struct.unpack(">25I", data[:100])
header_size, width, height = header[0], header[4], header[5]
bits_per_pixel, line_bytes, ncolors = header[11], header[12], header[19]
red_mask, green_mask, blue_mask = header[14], header[15], header[16]
assert bits_per_pixel == 32, "expected a 32-bit picture, got %d" % bits_per_pixel
msb = header[7] == 1  # byte order of the pixels
pixels = data[header_size + ncolors * 12:]
def shift(mask): return (mask & -mask).bit_length() - 1
def px(x, y):
    word = pixels[y * line_bytes + x * 4:y * line_bytes + x * 4 + 4]
    v = struct.unpack(">I" if msb else "<I", word)[0]
    return ((v & red_mask) >> shift(red_mask), (v & green_mask) >> shift(green_mask), (v & blue_mask) >> shift(blue_mask))
print(screen, "picture", width, "x", height)
assert (width, height) == (800, 600), "the window is not the first-run 800 by 600"
# Every screen here draws something of its own: a flat picture would pass any edge test.
assert len({px(x, y) for x in range(0, width, 37) for y in range(0, height, 23)}) > 8, "the picture is flat"
hits = []
for x in range(width - 3, width):
    for y in range(height):
        c = px(x, y)
        if any(all(abs(c[i] - t[i]) <= 24 for i in range(3)) for t in colours):
            hits.append((x, y, c))
assert not hits, "%s: text colour at the right edge: %s" % (screen, hits[:5])
PY
}

(cd /tmp && SDL_VIDEODRIVER=x11 ALSOFT_DRIVERS=null "$work/kestrow_up") &
pid=$!
wait_for 60 grep -q "Finished Loading" "$work/Files/Debug.txt" 2>/dev/null || fail "start-up did not finish"
window=$(wait_for 10 xdotool search --name "Kestrow Up" | head -n 1) || true
window=$(xdotool search --name "Kestrow Up" | head -n 1)
[ -n "$window" ] || fail "no window titled Kestrow Up"
sleep 3  # the title screen shows 2.5 s after loading began
grep -q "Resolution : 800x600" "$work/Files/Debug.txt" || fail "the first run did not open 800 by 600"

# A game waiting for its first move: the HUD shows its target, bonus and eight-digit score.
tap "$window" z
sleep 2
xwd -silent -id "$window" -out "$work/hud.xwd" || fail "no picture of the game"
check_edge "$work/hud.xwd" HUD 100,255,100 || fail "the HUD reaches the right edge"

# Out of the game through the pause screen's Quit, past the name prompt, then Escape to close.
tap "$window" Escape
sleep 1
tap "$window" Down
sleep 0.3
tap "$window" space
sleep 2
tap "$window" Return
sleep 2
tap "$window" Escape
sleep 2
kill -0 "$pid" 2>/dev/null || fail "the program ended before its closing screen was seen"
grep -q "Closing Up" "$work/Files/Debug.txt" || fail "Escape did not reach the closing screen"
xwd -silent -id "$window" -out "$work/closing.xwd" || fail "no picture of the closing screen"
check_edge "$work/closing.xwd" closing 180,255,255 255,255,180 255,210,180 || fail "the closing screen reaches the right edge"

tap "$window" space
wait_for 10 sh -c "! kill -0 $pid 2>/dev/null" || { kill "$pid"; fail "the program did not end after a key"; }
wait "$pid" || fail "the program ended with an error"
echo "e2e: the HUD and the closing screen keep their texts off the right edge at 800 by 600"

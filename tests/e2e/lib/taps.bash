# Shared by the tap-driven end-to-end scripts: a copy of the built program in a scratch folder, the
# X helpers that tap keys and click as xdotool does, PNG probes of screenshots, and the start and
# the quit of a session. Sourced after the script has set binary and build.
work=$(mktemp -d /tmp/kestrow-e2e-XXXXXX)
trap 'rm -rf "$work"' EXIT

cp "$binary" "$work/kestrow_up"
cp -r "$build/Files" "$work/Files"
rm -f "$work/Files/Debug.txt" "$work/Files/Setup.ini" "$work"/Files/*.png "$work"/Files/*/nuscores.dat
game_dir=$(find "$work/Files" -mindepth 1 -maxdepth 1 -type d -name '[0-9][0-9][0-9]')
ini="$work/Files/Setup.ini"

fail() { echo "FAIL: $*" >&2; [ -f "$work/Files/Debug.txt" ] && tail -20 "$work/Files/Debug.txt" >&2; exit 1; }

wait_for() {  # seconds, command...
  local limit=$1; shift
  for _ in $(seq 1 $((limit * 10))); do "$@" && return 0; sleep 0.1; done
  return 1
}

# Real key events (XTEST) go to the window under the pointer: there is no window manager here.
# Every key is an instant tap; no key is held unless the step says so.
window=""
find_window() {
  window=""
  wait_for 20 sh -c 'xdotool search --name "Kestrow Up" >/dev/null 2>&1' || fail "no window titled Kestrow Up"
  window=$(xdotool search --name "Kestrow Up" | head -n 1)
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window" 2>/dev/null || true
}
key() { xdotool key "$@"; }
# The pointer at a point of the 1280 by 960 canvas, in the 800 by 600 window of the defaults.
point() { xdotool mousemove --window "$window" $(($1 * 800 / 1280 + 1)) $(($2 * 600 / 960 + 1)); }
click_at() { point "$1" "$2"; sleep 0.1; xdotool click 1; }

screenshots() { ls -t "$work/Files/" | grep 'Screenshot_.*\.png$' || true; }
# Takes a screenshot with F11 and prints its path; screenshots are named to the second.
shoot() {
  local before
  before=$(screenshots | wc -l)
  sleep 1.1
  key F11
  # Saving at the highest compression takes a while on a busy machine.
  wait_for 90 sh -c "[ \$(ls '$work/Files/' | grep -c 'Screenshot_.*\.png$') -gt $before ]" ||
    fail "F11 wrote no screenshot"
  sleep 0.3
  echo "$work/Files/$(screenshots | head -n 1)"
}

cat > "$work/png.py" <<'PY'
import struct, sys, zlib
def load(path):
    data = open(path, "rb").read()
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
    return width, height, lambda x, y: tuple(rows[y][x * 4:x * 4 + 3])

mode, path = sys.argv[1], sys.argv[2]
width, height, px = load(path)
if mode == "title":
    # The title screen is its gradient under the translucent menu pictures: blue leads in both
    # corners, and the picture is not one flat colour.
    top_left, bottom_right = px(2, 2), px(width - 3, height - 3)
    print("screenshot", width, "x", height, "top left", top_left, "bottom right", bottom_right)
    for c in (top_left, bottom_right):
        assert c[2] > c[0] + 20 and c[2] > c[1] + 20, "corners should be blue-violet"
    assert top_left != bottom_right, "the screen is one flat colour"
elif mode == "tab":
    # The hiscore tab eases the gradient towards violet (red over green), the about tab towards
    # teal (green over red).
    r, g, b = px(2, 2)
    print("tab", sys.argv[3], "top left", (r, g, b))
    assert (r > g) == (sys.argv[3] == "hiscore"), "the gradient is not the one of the tab"
elif mode == "green":
    # Bright green pixels in the band of the name line, centred on the canvas's middle height.
    mid = height // 2
    count = sum(1 for y in range(mid - height // 20, mid + height // 20) for x in range(width)
                if (lambda c: c[1] > 150 and c[0] < 100 and c[2] < 100)(px(x, y)))
    print(count)
PY
png() { python3 "$work/png.py" "$@"; }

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

start() {
  rm -f "$work/Files/Debug.txt"
  (cd /tmp && SDL_VIDEODRIVER=x11 ALSOFT_DRIVERS=null "$work/kestrow_up") &
  pid=$!
  wait_for 60 grep -q "Finished Loading" "$work/Files/Debug.txt" 2>/dev/null || fail "start-up did not finish"
  find_window
  sleep 3  # the title screen shows 2.5 s after loading began
  point 160 160
}

quit_through_closing_screen() {  # the keys that end the title screen
  key "$@"
  wait_for 20 grep -q "Closing Up" "$work/Files/Debug.txt" || fail "the keys did not reach the closing screen"
  sleep 1
  kill -0 "$pid" 2>/dev/null || fail "the closing screen did not wait for a key"
  key space
  # On a loaded machine the closing screen can still be drawing when the tap comes, and its wait
  # for the hands to leave the keys then takes the tap for one of them; a player would press
  # again, and so do we, once.
  wait_for 4 sh -c "! kill -0 $pid 2>/dev/null" || key space
  wait_for 20 sh -c "! kill -0 $pid 2>/dev/null" || { kill "$pid"; fail "the program did not end after a key"; }
  wait "$pid" || fail "the program ended with an error"
}

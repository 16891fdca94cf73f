# Reads a picture of the program's window, an F11 screenshot (PNG) or a grab of the window (xwd),
# and answers one question about it; the end-to-end scripts wait on these answers.
# Usage: picture.py MODE FILE [ARGS...]; a failed check exits with an AssertionError.
import struct
import sys
import zlib


def load_png(data):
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


def load_xwd(data):
    header = struct.unpack(">25I", data[:100])
    header_size, width, height = header[0], header[4], header[5]
    bits_per_pixel, line_bytes, ncolors = header[11], header[12], header[19]
    red_mask, green_mask, blue_mask = header[14], header[15], header[16]
    # Where windows of several visuals share a grab, xwd packs three bytes a pixel.
    assert bits_per_pixel in (24, 32), "expected a 24- or 32-bit picture, got %d" % bits_per_pixel
    size = bits_per_pixel // 8
    msb = header[7] == 1  # byte order of the pixels
    pixels = data[header_size + ncolors * 12:]
    def shift(mask): return (mask & -mask).bit_length() - 1
    def px(x, y):
        word = pixels[y * line_bytes + x * size:y * line_bytes + x * size + size]
        v = int.from_bytes(word, "big" if msb else "little")
        return ((v & red_mask) >> shift(red_mask), (v & green_mask) >> shift(green_mask),
                (v & blue_mask) >> shift(blue_mask))
    return width, height, px


def near(c, t): return all(abs(c[i] - t[i]) <= 24 for i in range(3))
def colour(text): return tuple(map(int, text.split(",")))


mode, path, args = sys.argv[1], sys.argv[2], sys.argv[3:]
data = open(path, "rb").read()
width, height, px = load_png(data) if data[:8] == b"\x89PNG\r\n\x1a\n" else load_xwd(data)
corners = [px(2, 2), px(width - 3, 2), px(2, height - 3), px(width - 3, height - 3)]
# Every screen here draws something of its own: a flat picture would pass any other test.
flat = len({px(x, y) for x in range(0, width, 37) for y in range(0, height, 23)}) <= 8
if mode == "title":
    # The gradient screens (title, name prompt, closing screen): blue leads in the corners, under
    # a picture that is not one flat colour.
    print("picture", width, "x", height, "corners", corners)
    for c in (corners[0], corners[3]):
        assert c[2] > c[0] + 20 and c[2] > c[1] + 20, "corners should be blue-violet"
    assert corners[0] != corners[3] and not flat, "the screen is one flat colour"
elif mode == "dark":
    # A game: the board on black.
    assert all(max(c) < 30 for c in corners), "corners are not black: %s" % corners
elif mode == "tab":
    # The hiscore tab eases the gradient towards violet (red over green), the about tab towards
    # teal (green over red).
    r, g, b = corners[0]
    print("tab", args[0], "top left", (r, g, b))
    assert (r > g) == (args[0] == "hiscore"), "the gradient is not the one of the tab"
elif mode == "green":
    # Bright green pixels in the band of the name line, centred on the canvas's middle height.
    mid = height // 2
    print(sum(1 for y in range(mid - height // 20, mid + height // 20) for x in range(width)
              if (lambda c: c[1] > 150 and c[0] < 100 and c[2] < 100)(px(x, y))))
elif mode == "count":
    # Pixels near a colour in a box of the picture: count R,G,B X0 Y0 X1 Y1.
    t, (x0, y0, x1, y1) = colour(args[0]), map(int, args[1:5])
    print(sum(1 for y in range(y0, min(y1, height)) for x in range(x0, min(x1, width))
              if near(px(x, y), t)))
elif mode == "differs":
    # Whether a box differs from the same box of another picture: differs OTHER X0 Y0 X1 Y1.
    other = open(args[0], "rb").read()
    _, _, opx = load_png(other) if other[:8] == b"\x89PNG\r\n\x1a\n" else load_xwd(other)
    x0, y0, x1, y1 = (max(0, int(v)) for v in args[1:5])
    assert any(px(x, y) != opx(x, y) for y in range(y0, min(y1, height)) for x in range(x0, min(x1, width))), \
        "the box is unchanged"
elif mode == "edge":
    # Texts whose colours (R,G,B ...) must stay off the right edge, with the screen's name.
    screen, targets = args[0], [colour(c) for c in args[1:]]
    print(screen, "picture", width, "x", height)
    assert (width, height) == (800, 600), "the window is not the first-run 800 by 600"
    assert not flat, "the picture is flat"
    hits = [(x, y, px(x, y)) for x in range(width - 3, width) for y in range(height)
            if any(near(px(x, y), t) for t in targets)]
    assert not hits, "%s: text colour at the right edge: %s" % (screen, hits[:5])
else:
    sys.exit("unknown mode " + mode)

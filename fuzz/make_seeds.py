#!/usr/bin/env python3
"""Writes the starting corpora of the fuzz targets into fuzz/corpus/: a real settings file, the
shipped song rules files, and small WAV and PNG files of each kind the readers take. Each seed
starts with the byte(s) its target reads first (see the target's top comment)."""
import os
import pathlib
import struct
import zlib

ROOT = pathlib.Path(__file__).resolve().parent
CORPUS = ROOT / "corpus"


def put(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def settings_seeds():
    lines = ["[Graphics]", "Fullscreen = False", "GFX Engine = OpenGL", "Width=800", "Height=600",
             "", "[Audio]", "Master = 50", "Sound = 50", "Music = 50",
             "AudioDriver = OpenAL Default", "; AudioDriver = OpenAL Default", "",
             "[Controls]", "Key=0,38", "Key=3,37", "Key=5,39", "Key=8,40", "Key=10,90",
             "Key=11,88", "Key=12,67", "Key=13,86"]
    text = "".join(line + "\r\n" for line in lines).encode()
    put("settings_file", "setup_default", b"\x01" + text)
    other = (b"fullscreen=on\nGfxEngine = dx7\nWidth=-1024\nHeight=$300\nESS\nMaster=150\n"
             b"Sound = %1010\nMusic=7=8\nKey=-3,5\nKey=5\nKey=100,5\nAudioDriver = FreeSound\n")
    put("settings_file", "setup_edited", b"\x02" + other)
    # No driver line: a start chooses one, and a save must write that choice back, not another.
    put("settings_file", "setup_no_driver", b"\x02" + other.replace(b"AudioDriver = FreeSound\n", b""))


def song_seeds():
    for path in sorted((ROOT.parent / "assets" / "music").glob("*.ini")):
        put("song_rules", path.stem, b"\x08\x08\x08\x05" + path.read_bytes())
        put("song_rules", path.stem + "_one_sample", b"\x01\x00\x03\x2a" + path.read_bytes())


def wav(channels, bits, rate, frames, extra_chunk=b""):
    block = channels * bits // 8
    if bits == 8:
        samples = bytes((128 + (i * 7) % 100) & 0xFF for i in range(frames * channels))
    else:
        samples = b"".join(struct.pack("<h", (i * 911) % 30000 - 15000)
                           for i in range(frames * channels))
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * block, block, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + extra_chunk
    body += b"data" + struct.pack("<I", len(samples)) + samples
    if len(samples) % 2:
        body += b"\x00"
    return b"RIFF" + struct.pack("<I", len(body)) + body


def wav_seeds():
    put("wav_file", "mono8", wav(1, 8, 22050, 33))
    put("wav_file", "stereo16", wav(2, 16, 44100, 24))
    put("wav_file", "mono16_list_chunk", wav(1, 16, 8000, 10, b"LIST" + struct.pack("<I", 4) + b"INFO"))


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def png(width, height, depth, colour, rows, interlace=0, extra=b""):
    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def png_seeds():
    rgba = b"".join(b"\x01" + bytes(v for x in range(4) for v in (x * 60, y * 60, 90, 255 - x * 40))
                    for y in range(3))
    for mode in (0, 1):
        put("png_file", f"rgba_{mode}", bytes([mode]) + png(4, 3, 8, 6, rgba))
        palette = chunk(b"PLTE", bytes(range(12))) + chunk(b"tRNS", b"\x00\x80")
        put("png_file", f"palette_{mode}", bytes([mode]) + png(5, 2, 2, 3, b"\x00\x1b\x40" * 2, 0, palette))
        grey16 = b"".join(b"\x02" + bytes((x * 16) & 0xFF for x in range(6)) for _ in range(2))
        put("png_file", f"grey16_{mode}", bytes([mode]) + png(3, 2, 16, 0, grey16))
        adam7 = b"".join(b"\x00" + bytes(3 * 3) for _ in range(15))
        put("png_file", f"adam7_{mode}", bytes([mode]) + png(3, 3, 8, 2, adam7, 1))
    put("png_file", "made_rgba", b"\x02" + bytes([3, 1, 4, 3, 0]) + rgba)
    put("png_file", "made_palette", b"\x02" + bytes([4, 1, 2, 1, 0x36]) + b"\x00\x1b\x40" * 2)


if __name__ == "__main__":
    settings_seeds()
    song_seeds()
    wav_seeds()
    png_seeds()
    print("seeds written under", os.path.relpath(CORPUS))

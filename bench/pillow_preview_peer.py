#!/usr/bin/python3
"""The preview still's steps written with Pillow, as a peer to BM_PreviewStill.

Decodes a 3000 x 3000 JPEG cover (made here, with the same pattern as the C++ benchmarks'
photo_like_picture, quality 90), scales it with Lanczos into the 960 x 960 cover square,
pastes it and an info panel PNG (960 x 1080, mostly black, read from its file) on a black
1920 x 1080 RGB canvas and writes the frame as PNG. Prints the best and median wall time of a
number of runs (and the median CPU time), for Pillow's default PNG compression and for stored
(level 0) rows as the engine writes its preview frame.

Usage: bench/pillow_preview_peer.py [runs]   (Debian's python3 with python3-pil)

With --still COVER OUT it makes one still as a whole process, as `kovalin-cli preview` does:
the cover fitted with Lanczos, the info panel drawn with the same Japanese font at the same
sizes (labels 30 px, values 52 px, the title wrapped), and the frame written as a PNG with
Pillow's default compression.
"""

import io
import os
import statistics
import sys
import tempfile
import time

from PIL import Image, ImageDraw


def photo_like_picture(width, height):
    """r = x * 255 / w, g = y * 255 / h, b = ((x / 7) ^ (y / 5)) & 0xff, as in tests/support."""
    row_r = bytes((x * 255) // width for x in range(width))
    red = Image.frombytes("L", (width, 1), row_r).resize((width, height), Image.NEAREST)
    col_g = bytes((y * 255) // height for y in range(height))
    green = Image.frombytes("L", (1, height), col_g).resize((width, height), Image.NEAREST)
    blue_rows = bytearray()
    for y in range(height):
        y5 = y // 5
        blue_rows += bytes(((x // 7) ^ y5) & 0xFF for x in range(width))
    blue = Image.frombytes("L", (width, height), bytes(blue_rows))
    return Image.merge("RGB", (red, green, blue))


def info_panel(path):
    panel = Image.new("RGB", (960, 1080))
    draw = ImageDraw.Draw(panel)
    for i, label in enumerate(("TITLE", "ARTIST", "ALBUM")):
        top = 120 + i * 300
        draw.text((70, top), label, fill=(150, 200, 235))
        draw.text((70, top + 60), "Symphony No. 9", fill=(255, 255, 255))
        draw.rectangle((70, top + 280, 890, top + 281), fill=(80, 80, 80))
    panel.save(path, compress_level=1)


def frame_with_cover(cover_path):
    """A black full-HD frame with the cover fitted by Lanczos into the left square."""
    with Image.open(cover_path) as cover:
        cover = cover.convert("RGB")
    ratio = min(960 / cover.width, 960 / cover.height)
    size = (max(1, round(cover.width * ratio)), max(1, round(cover.height * ratio)))
    fitted = cover.resize(size, Image.LANCZOS)
    frame = Image.new("RGB", (1920, 1080))
    frame.paste(fitted, ((960 - size[0]) // 2, (1080 - size[1]) // 2))
    return frame


def preview(cover_path, panel_path, frame_path, compress_level):
    frame = frame_with_cover(cover_path)
    with Image.open(panel_path) as panel:
        frame.paste(panel.convert("RGB"), (960, 0))
    frame.save(frame_path, compress_level=compress_level)


FONT = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
TEXTS = (("TITLE", "交響曲 第9番 ニ短調 作品125「合唱付き」 第4楽章"), ("ARTIST", "Wiener Philharmoniker"),
         ("ALBUM", "Beethoven: The Nine Symphonies"))


def drawn_panel():
    """The info panel of a full-HD frame: three sections of label, value lines and divider."""
    from PIL import ImageFont
    label_font = ImageFont.truetype(FONT, 30, index=0)
    value_font = ImageFont.truetype(FONT, 52, index=0)
    panel = Image.new("RGB", (960, 1080))
    draw = ImageDraw.Draw(panel)
    for i, (label, value) in enumerate(TEXTS):
        top = 100 + i * 305
        box = draw.textbbox((70, top), label, font=label_font)
        draw.text((70, top), label, font=label_font, fill=(150, 200, 235))
        lines, line = [], ""
        for character in value:
            if draw.textlength(line + character, font=value_font) > 820:
                lines.append(line)
                line = character
            else:
                line += character
        lines.append(line)
        for n, text in enumerate(lines[:3]):
            draw.text((70, box[3] + 10 + n * 76), text, font=value_font, fill=(255, 255, 255))
        draw.rectangle((70, top + 293, 890, top + 294), fill=(80, 80, 80))
    return panel


def still(cover_path, frame_path):
    frame = frame_with_cover(cover_path)
    frame.paste(drawn_panel(), (960, 0))
    frame.save(frame_path)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--still":
        still(sys.argv[2], sys.argv[3])
        return
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 10
    with tempfile.TemporaryDirectory() as folder:
        cover_path = os.path.join(folder, "cover.jpg")
        panel_path = os.path.join(folder, "panel.png")
        frame_path = os.path.join(folder, "frame.png")
        photo_like_picture(3000, 3000).save(cover_path, quality=90)
        info_panel(panel_path)
        for name, level in (("Pillow, default PNG compression", 6), ("Pillow, stored PNG rows", 0)):
            times = []
            cpu_times = []
            for _ in range(runs):
                start = time.perf_counter()
                cpu_start = time.process_time()
                preview(cover_path, panel_path, frame_path, level)
                cpu_times.append((time.process_time() - cpu_start) * 1000.0)
                times.append((time.perf_counter() - start) * 1000.0)
            print(f"{name}: wall best {min(times):.1f} ms, median {statistics.median(times):.1f} ms; "
                  f"CPU median {statistics.median(cpu_times):.1f} ms over {runs} runs")


if __name__ == "__main__":
    main()

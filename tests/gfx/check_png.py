#!/usr/bin/env python3
"""Checks a screenshot of data/scenes/gfx_test.json.

Usage: check_png.py IMAGE.png [--label NAME]

Decodes the PNG with the standard library only and checks that the frame
has the window's size, is not blank, and shows the test scene's things
where the scene puts them: the sky gradient the right way up, the red box in
the middle, the blue sphere on the left and the green jelly on the right
(so the left-handed world is not mirrored), and the UI card, icon and title.
Exits 1 with one line per failed check.
"""

import argparse
import struct
import sys
import zlib

WIDTH, HEIGHT = 540, 1170


def decode_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, header = 8, bytearray(), None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        chunk = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"IDAT":
            idat += chunk
        elif kind == b"IEND":
            break
    if header is None:
        raise ValueError("no IHDR chunk")
    width, height, depth, colour, _, _, interlace = header
    channels = {2: 3, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace != 0:
        raise ValueError(f"unsupported PNG: depth {depth}, colour type {colour}, interlace {interlace}")
    raw = zlib.decompress(bytes(idat))
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        filt, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = prev[i]
            corner = prev[i - channels] if i >= channels else 0
            if filt == 1:
                line[i] = (line[i] + left) & 255
            elif filt == 2:
                line[i] = (line[i] + up) & 255
            elif filt == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif filt == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + pred) & 255
            elif filt != 0:
                raise ValueError(f"bad filter {filt} in row {y}")
        rows.append(line)
        prev = line
    return width, height, channels, rows


class Image:
    def __init__(self, path):
        self.width, self.height, self.channels, self.rows = decode_png(path)

    def pixel(self, x, y):
        """RGB at (x, y), y counted from the top."""
        i = x * self.channels
        r = self.rows[y]
        return r[i], r[i + 1], r[i + 2]

    def region(self, x0, y0, x1, y1):
        return [self.pixel(x, y) for y in range(y0, y1) for x in range(x0, x1)]


def hex_rgb(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def mean(pixels):
    n = max(len(pixels), 1)
    return tuple(sum(p[c] for p in pixels) / n for c in range(3))


def distance_to_segment(p, a, b):
    ab = [b[i] - a[i] for i in range(3)]
    ap = [p[i] - a[i] for i in range(3)]
    t = max(0.0, min(1.0, sum(ab[i] * ap[i] for i in range(3)) / max(sum(v * v for v in ab), 1e-9)))
    return sum((ap[i] - ab[i] * t) ** 2 for i in range(3)) ** 0.5


def centroid_x(img, predicate):
    xs = [x for y in range(0, img.height, 2) for x in range(0, img.width, 2) if predicate(img.pixel(x, y))]
    return (sum(xs) / len(xs) if xs else None), len(xs)


def fmt(c):
    return "(" + ", ".join(f"{v:.0f}" for v in c) + ")"


def run_checks(img):
    failures = []

    def check(ok, message):
        if not ok:
            failures.append(message)

    if (img.width, img.height) != (WIDTH, HEIGHT):
        return [f"size is {img.width}x{img.height}, expected {WIDTH}x{HEIGHT}"]

    quantised = {tuple(v >> 4 for v in img.pixel(x, y)) for y in range(0, HEIGHT, 3) for x in range(0, WIDTH, 3)}
    check(len(quantised) >= 40, f"the frame looks blank: only {len(quantised)} distinct colours")

    horizon, top = hex_rgb("#FFE3F1"), hex_rgb("#BFE7FF")
    high = mean(img.region(120, 2, 360, 10))
    low = mean(img.region(20, 290, 520, 320))
    for name, c in (("top of the sky", high), ("sky above the road", low)):
        d = distance_to_segment(c, horizon, top)
        check(d < 24, f"{name} is {fmt(c)}, not a blend of the sky colours (off by {d:.0f})")
    check(high[2] - high[0] > low[2] - low[0] + 10,
          f"the sky is not bluer at the top {fmt(high)} than lower down {fmt(low)}: upside down?")

    box = mean(img.region(260, 590, 280, 610))
    check(box[0] > 150 and box[1] < 100 and box[2] < 100, f"the middle of the screen is {fmt(box)}, not the red box")

    blue_x, blue_n = centroid_x(img, lambda p: p[2] > 170 and p[0] < 120 and p[1] < 170)
    check(blue_n > 300, f"the blue sphere is missing ({blue_n} blue samples)")
    if blue_n > 300:
        check(blue_x < WIDTH * 0.4, f"the blue sphere (x = -2.2) is drawn at x {blue_x:.0f}, not on the left")

    green_x, green_n = centroid_x(img, lambda p: p[1] > 150 and p[0] < 170 and p[2] < 140)
    check(green_n > 300, f"the green jelly is missing ({green_n} green samples)")
    if green_n > 300:
        check(green_x > WIDTH * 0.6, f"the green jelly (x = 2.2) is drawn at x {green_x:.0f}, not on the right")

        # The see-through jelly has a fresnel rim: its left edge and top
        # edge are lighter than the middle of its face.
        middle = mean(img.region(390, 535, 410, 555))
        rim = mean(img.region(356, 535, 360, 555))
        check(sum(rim) > sum(middle) + 40, f"the jelly's rim {fmt(rim)} is not lighter than its middle {fmt(middle)}")

    coin = mean(img.region(262, 464, 278, 480))
    check(coin[0] > 205 and 150 < coin[1] < 215 and coin[0] - coin[2] > 140,
          f"the coin in the middle is {fmt(coin)}, not a saturated gold")

    card = mean(img.region(30, 1060, 45, 1075))
    pink = hex_rgb("#FF6FB1")
    check(max(abs(card[i] - pink[i]) for i in range(3)) < 30, f"the pink card at the bottom left is {fmt(card)}")

    coin = mean(img.region(478, 40, 486, 60))
    check(coin[0] > 180 and coin[1] > 120 and coin[2] < 110, f"the coin icon at the top right is {fmt(coin)}")

    title = img.region(100, 80, 440, 145)
    white = sum(1 for p in title if min(p) > 235)
    dark = sum(1 for p in title if sum(p) / 3 < 120)
    check(white > 800, f"the title shows only {white} white text pixels")
    check(dark > 100, f"the title has no dark outline or shadow ({dark} dark pixels)")
    return failures


def detail(img):
    """Mean colour step between horizontal neighbours: less once blurred."""
    total = 0
    for y in range(0, img.height, 2):
        row = [img.pixel(x, y) for x in range(img.width)]
        total += sum(abs(a[c] - b[c]) for a, b in zip(row, row[1:]) for c in range(3))
    return total / ((img.height // 2) * (img.width - 1))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("image")
    parser.add_argument("--label", default="")
    parser.add_argument("--softer-than", metavar="REFERENCE",
                        help="the image was drawn at a lowered resolution and stretched: it must show "
                             "clearly less fine detail than REFERENCE, the same scene at full resolution")
    args = parser.parse_args()
    prefix = f"[{args.label}] " if args.label else ""
    try:
        img = Image(args.image)
    except (OSError, ValueError, zlib.error) as e:
        print(f"{prefix}{args.image}: cannot read: {e}")
        return 1
    failures = run_checks(img)
    if args.softer_than:
        try:
            ref = Image(args.softer_than)
        except (OSError, ValueError, zlib.error) as e:
            print(f"{prefix}{args.softer_than}: cannot read: {e}")
            return 1
        mine, full = detail(img), detail(ref)
        if not mine < 0.85 * full:
            failures.append(f"as much fine detail ({mine:.2f}) as at full resolution ({full:.2f}): not drawn lowered")
    for f in failures:
        print(f"{prefix}{args.image}: {f}")
    if failures:
        return 1
    print(f"{prefix}{args.image}: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

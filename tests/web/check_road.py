"""Checks a screenshot of a run in the game's scene, as the page drew it.

What must be there in any run's frame seen from behind the jelly: a light
candy road filling the lower middle of the screen, the green jelly on it,
a pale sky above, and the HUD (its white score digits at the top). With a
reference picture (the desktop program's frame at the same game time of the
same seeded run) the two must also agree pixel for pixel but for the
renderers' edge differences.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gfx"))
from check_png import Image, fmt, mean  # noqa: E402


def _share(pixels, predicate):
    return sum(1 for p in pixels if predicate(p)) / max(len(pixels), 1)


def check_road(path, width, height, reference=None):
    img = Image(path)
    if (img.width, img.height) != (width, height):
        return [f"size is {img.width}x{img.height}, expected {width}x{height}"]
    problems = []

    colours = {tuple(v >> 4 for v in img.pixel(x, y)) for y in range(0, height, 3) for x in range(0, width, 3)}
    if len(colours) < 40:
        problems.append(f"the frame looks blank: only {len(colours)} distinct colours")

    sx, sy = width / 540, height / 1170
    def box(x0, y0, x1, y1):
        return img.region(int(x0 * sx), int(y0 * sy), int(x1 * sx), int(y1 * sy))

    road = box(120, 1000, 380, 1160)
    light = _share(road, lambda p: min(p) > 190)
    if light < 0.7:
        problems.append(f"the lower middle is not the light road: {light:.0%} light pixels, mean {fmt(mean(road))}")

    # The jelly may be a lane off the middle, or seen through the shield's
    # bubble: what must be there is a patch of clearly green pixels.
    around = box(120, 700, 420, 880)
    green = _share(around, lambda p: p[1] > p[0] + 30 and p[1] > p[2] + 30)
    if green < 0.05:
        problems.append(f"no green jelly in the middle of the road: {green:.0%} green pixels, mean {fmt(mean(around))}")

    sky = mean(box(100, 250, 440, 400))
    if min(sky) < 200:
        problems.append(f"the sky is not pale: {fmt(sky)}")

    digits = box(200, 40, 340, 110)
    white = _share(digits, lambda p: min(p) > 235)
    if white < 0.05:
        problems.append(f"no score digits at the top: {white:.1%} white pixels")

    if reference is not None:
        ref = Image(reference)
        if (ref.width, ref.height) != (img.width, img.height):
            problems.append(f"the reference is {ref.width}x{ref.height}")
        else:
            total, far = 0, 0
            for y in range(img.height):
                a, b = img.rows[y], ref.rows[y]
                ca, cb = img.channels, ref.channels
                for x in range(img.width):
                    d = max(abs(a[x * ca + c] - b[x * cb + c]) for c in range(3))
                    total += d
                    far += d > 48
            n = img.width * img.height
            if total / n > 2 or far / n > 0.01:
                problems.append(f"differs from the desktop's frame: mean {total / n:.1f}/255, "
                                f"{far / n:.2%} of pixels far off")
    return problems


if __name__ == "__main__":
    found = check_road(sys.argv[1], 540, 1170, sys.argv[2] if len(sys.argv) > 2 else None)
    print("\n".join(found) or "ok")
    sys.exit(1 if found else 0)

"""Checks a screenshot of a run: placeholder while looking."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gfx"))
from check_png import Image  # noqa: E402


def check_road(path, width, height):
    img = Image(path)
    if (img.width, img.height) != (width, height):
        return [f"size is {img.width}x{img.height}, expected {width}x{height}"]
    return []

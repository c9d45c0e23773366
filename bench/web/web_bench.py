#!/usr/bin/env python3
"""Measures the browser build against the desktop one. Not a test: it prints
figures and fails only when a run cannot be made.

usage: bench/web/web_bench.py [--seconds N] [--seed S]
  (after scripts/build release and scripts/build web)

- frames a second drawing the seeded autoplayed run: the page in headless
  Chromium (software WebGL 2, SwiftShader), paced by the browser's animation
  frames and with that pacing lifted; the desktop program in a window under
  Xvfb (Mesa's software OpenGL), unpaced;
- the simulation alone, headless: the wasm under node against the native
  program, on the same seeded run (the summaries must match);
- the page's download size, as served and gzip-compressed.
"""

import argparse
import gzip
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
from browser import Browser, PageServer  # noqa: E402

PAGE = os.path.join(ROOT, "build", "web")
NATIVE = os.path.join(ROOT, "build", "release", "wobble")
NODE_BUILD = os.path.join(ROOT, "build", "web-build", "wobble_node.js")


def page_fps(seconds, seed, uncapped):
    work = tempfile.mkdtemp(prefix="wobble-bench.")
    flags = ["--disable-gpu-vsync", "--disable-frame-rate-limit"] if uncapped else []
    browser = Browser(shutil.which("chromium"), os.path.join(work, "profile"), flags)
    try:
        with PageServer(PAGE) as server:
            browser.open_page(540, 1170)
            browser.navigate(server.url(f"wobble.html?autoplay&seconds={seconds}&seed={seed}"))
            browser.pump(lambda: any(t.startswith("wobble: the run ended") for _, t in browser.console),
                         1800, "the measured run")
            # From the line written just before the first frame to the
            # summary (after the last): every frame drawn, fixed 1/60 s each.
            lines = [t for _, t in browser.console]
            first = next(i for i, t in enumerate(lines) if t == "wobble: the run starts")
            last = next(i for i, t in enumerate(lines) if t.startswith("{") and '"frames"' in t)
            frames = json.loads(lines[last])["frames"]
            return frames / (browser.console_times[last] - browser.console_times[first])
    finally:
        browser.close()
        shutil.rmtree(work, ignore_errors=True)


def desktop_fps(seconds, seed):
    env = dict(os.environ, WOBBLE_FRAME_STATS="1", SDL_AUDIODRIVER="dummy")
    store = tempfile.mkdtemp(prefix="wobble-bench.")
    out = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x1400x24", NATIVE, "--autoplay", "--seconds",
                          str(seconds), "--seed", str(seed), "--window", "540x1170", "--data-dir", store],
                         capture_output=True, text=True, env=env, timeout=1800)
    shutil.rmtree(store, ignore_errors=True)
    m = re.search(r"frame median ([\d.]+) ms", out.stderr)
    if not m:
        raise SystemExit(f"no frame statistics from the desktop program:\n{out.stderr[-2000:]}")
    return 1000.0 / float(m.group(1)), out.stderr


def timed(cmd, runs=3):
    best, last = None, None
    for _ in range(runs):
        # Each run starts from an empty store, as the wasm's in-memory one does.
        store = tempfile.mkdtemp(prefix="wobble-bench.")
        start = time.monotonic()
        out = subprocess.run([*cmd, "--data-dir", store] if cmd[0] == NATIVE else cmd,
                             capture_output=True, text=True, timeout=1800)
        shutil.rmtree(store, ignore_errors=True)
        took = time.monotonic() - start
        if out.returncode != 0:
            raise SystemExit(f"{cmd[0]} failed: {out.stderr[-2000:]}")
        best = took if best is None else min(best, took)
        last = out.stdout.strip().splitlines()[-1]
    return best, last


def simulation(seconds, seed):
    native = [NATIVE, "--headless", "--autoplay", "--seed", str(seed)]
    wasm = ["node", NODE_BUILD, "--headless", "--autoplay", "--seed", str(seed)]
    # A run of no frames is the start-up (node compiles the wasm then); it is
    # taken off so the ratio is the simulation's alone.
    n0, _ = timed(native + ["--seconds", "0"])
    w0, _ = timed(wasm + ["--seconds", "0"])
    n, n_summary = timed(native + ["--seconds", str(seconds)])
    w, w_summary = timed(wasm + ["--seconds", str(seconds)])
    return (n - n0, w - w0, n0, w0, n_summary == w_summary)


def sizes():
    total, packed = 0, 0
    rows = []
    for name in ("wobble.html", "wobble.js", "wobble.wasm", "wobble.data"):
        with open(os.path.join(PAGE, name), "rb") as f:
            data = f.read()
        z = len(gzip.compress(data, 9))
        rows.append((name, len(data), z))
        total += len(data)
        packed += z
    return rows, total, packed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=int, default=20, help="game seconds drawn for frames a second")
    parser.add_argument("--sim-seconds", type=int, default=600, help="game seconds simulated headless")
    parser.add_argument("--seed", type=int, default=3)
    args = parser.parse_args()

    rows, total, packed = sizes()
    for name, raw, z in rows:
        print(f"size {name:12} {raw / 1e6:7.2f} MB  gzip {z / 1e6:6.2f} MB")
    print(f"size total        {total / 1e6:7.2f} MB  gzip {packed / 1e6:6.2f} MB")

    n, w, n0, w0, same = simulation(args.sim_seconds, args.seed)
    frames = args.sim_seconds * 60
    print(f"simulation {frames} frames: native {n:.2f} s ({n / frames * 1e6:.0f} us/frame), "
          f"wasm in node {w:.2f} s ({w / frames * 1e6:.0f} us/frame): wasm/native {w / n:.2f}x; "
          f"start-up native {n0:.2f} s, node {w0:.2f} s; summaries {'identical' if same else 'DIFFER'}")

    d, stats = desktop_fps(args.seconds, args.seed)
    print(f"desktop under Xvfb (llvmpipe, unpaced): {d:.1f} frames/s  [{stats.strip().splitlines()[0]}]")
    for uncapped in (False, True):
        fps = page_fps(args.seconds, args.seed, uncapped)
        label = "pacing lifted" if uncapped else "animation frames"
        print(f"page in headless Chromium (SwiftShader WebGL 2, {label}): {fps:.1f} frames/s; "
              f"desktop/page {d / fps:.2f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main())

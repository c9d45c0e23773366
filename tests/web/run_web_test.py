#!/usr/bin/env python3
"""The browser build, played in headless Chromium.

usage: run_web_test.py PAGE_DIR DESKTOP_WOBBLE NODE_WOBBLE [--keep DIR]

0. The same code under node (NODE_WOBBLE, the browser build's command-line
   program) gives the desktop's summary for longer seeded runs: a minute
   each of several seeds, so a difference between the two builds' maths
   (their C libraries differ) shows even where a short run hides it.

1. A seeded autoplayed run: the page at ?autoplay&seconds=10&seed=3, served
   from 127.0.0.1, prints the same summary line on the console as the
   desktop program prints for --headless --autoplay --seconds 10 --seed 3,
   and its last frame (a phone-sized portrait screenshot) shows the road,
   as the desktop program draws the same frame under Xvfb.
2. The store outlives the page: once the page has copied it to IndexedDB,
   a new page in the same browser profile starts with what the run saved.
3. A tab that is hidden, or a window that loses focus, pauses the run: the
   page's own event handlers get the browser's event (sent from the test, as
   a headless browser is never hidden) and the run ends paused.
4. Sound waits for the player: no audio device before the first touch, a
   running one after it.

Exits 1 on any failure, and 1 too when something it needs is missing: a
browser test that cannot run must not pass.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, PageServer, TestFailure  # noqa: E402
from check_road import check_road  # noqa: E402

WIDTH, HEIGHT = 540, 1170
SEED, SECONDS = 3, 10
RUN_TIMEOUT = 600  # software WebGL on a loaded 2-core machine is slow


def summary_of(lines):
    """The run's summary: the JSON object line with frames and seconds."""
    for line in reversed(lines):
        line = line.strip()
        if line.startswith("{") and '"frames"' in line:
            try:
                value = json.loads(line)
            except ValueError:
                continue
            if isinstance(value, dict) and "seconds" in value:
                return value
    return None


def desktop_summary(wobble, work):
    out = subprocess.run([wobble, "--headless", "--autoplay", "--seconds", str(SECONDS), "--seed", str(SEED),
                          "--data-dir", os.path.join(work, "desktop-store")],
                         capture_output=True, text=True, timeout=300)
    if out.returncode != 0:
        raise TestFailure(f"the desktop program failed ({out.returncode}): {out.stderr[-2000:]}")
    lines = out.stdout.strip().splitlines()
    if not lines:
        raise TestFailure("the desktop program printed no summary")
    return json.loads(lines[-1])


def desktop_picture(wobble, work, png):
    # The frame the seeded run ends on: the page's canvas keeps showing it.
    xvfb = shutil.which("xvfb-run")
    if not xvfb:
        raise TestFailure("xvfb-run is not installed (scripts/install-deps)")
    env = dict(os.environ, SDL_AUDIODRIVER="dummy")
    out = subprocess.run([xvfb, "-a", "-s", "-screen 0 1280x1400x24", wobble, "--autoplay", "--seconds",
                          str(SECONDS + 1), "--seed", str(SEED), "--screenshot", png, "--at", str(SECONDS),
                          "--window", f"{WIDTH}x{HEIGHT}", "--data-dir", os.path.join(work, "picture-store")],
                         capture_output=True, text=True, timeout=300, env=env)
    if out.returncode != 0 or not os.path.isfile(png):
        raise TestFailure(f"the desktop program drew no picture ({out.returncode}): {out.stderr[-2000:]}")


def run_page(browser, url, what):
    browser.navigate(url)
    ended = lambda: any(text.startswith("wobble: the run ended") or text.startswith("wobble: the program stopped")
                        for _, text in browser.console)
    browser.pump(ended, RUN_TIMEOUT, what)
    summary = summary_of([text for _, text in browser.console])
    if summary is None:
        raise TestFailure(f"{what}: no summary line on the console; it said:\n" +
                          "\n".join(text for _, text in browser.console[-30:]))
    return summary


def wait_for_store_copy(browser):
    # The store copy to IndexedDB runs after every commit; once nothing is
    # pending, all that the run committed is in the browser's database.
    copies = browser.evaluate("""new Promise((resolve, reject) => {
        const s = Module.wobbleStorage;
        if (!s) { reject(new Error('the store is not kept in IndexedDB')); return; }
        const check = () => (s.busy || s.again) ? requestAnimationFrame(check) : resolve(s.copies);
        check();
    })""")
    if not copies:
        raise TestFailure("the page never copied its store to IndexedDB")
    return copies


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("page_dir")
    parser.add_argument("desktop_wobble")
    parser.add_argument("node_wobble")
    parser.add_argument("--keep", help="keep the screenshots in this folder")
    args = parser.parse_args()

    for name in ("wobble.html", "wobble.js", "wobble.wasm", "wobble.data"):
        if not os.path.isfile(os.path.join(args.page_dir, name)):
            print(f"web: {name} is missing from {args.page_dir} (scripts/build web)", file=sys.stderr)
            return 1
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        print("web: Chromium is not installed (scripts/install-deps --web)", file=sys.stderr)
        return 1

    work = tempfile.mkdtemp(prefix="wobble-web.")
    keep = args.keep or work
    os.makedirs(keep, exist_ok=True)
    passed, failed = 0, 0

    def check(name, fn):
        nonlocal passed, failed
        try:
            fn()
            passed += 1
            print(f"web: {name}: ok")
        except TestFailure as e:
            failed += 1
            print(f"web: {name}: FAILED: {e}", file=sys.stderr)

    def node_runs():
        node = shutil.which("node") or shutil.which("nodejs")
        if not node:
            raise TestFailure("node is not installed")
        if not os.path.isfile(args.node_wobble):
            raise TestFailure(f"{args.node_wobble} is missing (scripts/build web)")
        for seed in (1, 2, 5):
            flags = ["--headless", "--autoplay", "--seconds", "60", "--seed", str(seed)]
            native = subprocess.run([args.desktop_wobble, *flags, "--data-dir", os.path.join(work, f"n{seed}")],
                                    capture_output=True, text=True, timeout=300)
            wasm = subprocess.run([node, args.node_wobble, *flags], capture_output=True, text=True, timeout=300)
            if native.returncode or wasm.returncode:
                raise TestFailure(f"seed {seed}: exit codes {native.returncode} and {wasm.returncode}: "
                                  f"{wasm.stderr[-1500:]}")
            a, b = native.stdout.strip().splitlines()[-1], wasm.stdout.strip().splitlines()[-1]
            if json.loads(a) != json.loads(b):
                raise TestFailure(f"seed {seed}: desktop {a}, wasm {b}")

    check("60 s seeded runs in wasm under node match the desktop", node_runs)
    desktop = desktop_summary(args.desktop_wobble, work)
    browser = Browser(chromium, os.path.join(work, "profile"))
    state = {}
    try:
        with PageServer(args.page_dir) as server:
            browser.open_page(WIDTH, HEIGHT)

            def seeded_run():
                web = run_page(browser, server.url(f"wobble.html?autoplay&seconds={SECONDS}&seed={SEED}"),
                               "the seeded run")
                state["web"] = web
                print(f"web: desktop {json.dumps(desktop, sort_keys=True)}")
                print(f"web: browser {json.dumps(web, sort_keys=True)}")
                if web != desktop:
                    differ = sorted(k for k in set(web) | set(desktop) if web.get(k) != desktop.get(k))
                    raise TestFailure(f"the browser's summary differs from the desktop's in {differ}")
                png = os.path.join(keep, "web_run.png")
                browser.screenshot(png)
                reference = os.path.join(keep, "desktop_run.png")
                desktop_picture(args.desktop_wobble, work, reference)
                problems = check_road(png, WIDTH, HEIGHT, reference)
                if problems:
                    raise TestFailure(f"the screenshot {png}: " + "; ".join(problems))

            def store_survives():
                if "web" not in state:
                    raise TestFailure("no seeded run to continue from")
                wait_for_store_copy(browser)
                # One frame: nothing is collected, so the store must read as the run left it.
                again = run_page(browser, server.url(f"wobble.html?autoplay&seconds=0&seed={SEED}"),
                                 "the page opened again")
                if again.get("stored") != state["web"].get("stored"):
                    raise TestFailure(f"the new page's store holds {again.get('stored')}, "
                                      f"the run saved {state['web'].get('stored')}")

            def pauses_when(event_js):
                def run():
                    browser.navigate(server.url(f"wobble.html?autoplay&seconds=5&seed={SEED}"))
                    browser.pump(lambda: any(t == "wobble: the run starts" for _, t in browser.console),
                                 RUN_TIMEOUT, "the run's start")
                    browser.evaluate(event_js)
                    browser.pump(lambda: any(t.startswith("wobble: the run ended") for _, t in browser.console),
                                 RUN_TIMEOUT, "the run's end")
                    summary = summary_of([t for _, t in browser.console])
                    if not summary or summary.get("state") != "paused":
                        raise TestFailure(f"the run went on: {summary}")
                return run

            hide = """Object.defineProperty(document, 'hidden', {get: () => true, configurable: true});
                      Object.defineProperty(document, 'visibilityState', {get: () => 'hidden', configurable: true});
                      document.dispatchEvent(new Event('visibilitychange'))"""
            blur = "window.dispatchEvent(new FocusEvent('blur'))"

            def sound_after_touch():
                browser.navigate(server.url("wobble.html"))
                browser.pump(lambda: any(t == "wobble: the run starts" for _, t in browser.console),
                             RUN_TIMEOUT, "the run's start")
                # A few frames in, still untouched.
                browser.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
                before = browser.evaluate("!!(Module.SDL2 && Module.SDL2.audioContext)")
                if before:
                    raise TestFailure("the audio device opened before any touch")
                browser.tap(WIDTH / 2, HEIGHT * 0.6)
                state_after = browser.evaluate("""new Promise(resolve => {
                    const wait = () => (Module.SDL2 && Module.SDL2.audioContext)
                        ? resolve(Module.SDL2.audioContext.state) : requestAnimationFrame(wait);
                    wait();
                })""", timeout=120)
                if state_after != "running":
                    raise TestFailure(f"after the first touch the audio context is {state_after!r}")

            check(f"seeded run (seed {SEED}, {SECONDS} s) matches the desktop and shows the road", seeded_run)
            check("the store outlives the page", store_survives)
            check("a hidden tab pauses the run", pauses_when(hide))
            check("a window losing focus pauses the run", pauses_when(blur))
            check("sound starts on the first touch", sound_after_touch)
    except TestFailure as e:
        failed += 1
        print(f"web: FAILED: {e}", file=sys.stderr)
    finally:
        browser.close()

    if failed:
        print(f"web: the pictures and the browser's log are in {work}", file=sys.stderr)
    else:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

"""Headless Chromium driven over the DevTools protocol, and a loopback server
for the page. Standard library only.

The browser talks over a pipe (--remote-debugging-pipe: commands on its fd 3,
replies and events on its fd 4, each message JSON ended by a NUL byte), so no
port is opened for it. Every wait is for a message or a condition in the
page, bounded by a deadline: a slow machine only makes the test slower.
"""

import base64
import functools
import http.server
import json
import os
import select
import subprocess
import threading
import time

# Software WebGL 2 in a headless browser (SwiftShader through ANGLE).
CHROMIUM_FLAGS = [
    "--headless=new",
    "--no-sandbox",
    "--use-angle=swiftshader",
    "--enable-unsafe-swiftshader",
    "--ignore-gpu-blocklist",
    "--autoplay-policy=no-user-gesture-required",
    "--no-first-run",
    "--no-default-browser-check",
    "--disable-background-timer-throttling",
    "--disable-renderer-backgrounding",
    "--disable-backgrounding-occluded-windows",
]


class TestFailure(Exception):
    pass


class _Handler(http.server.SimpleHTTPRequestHandler):
    # The wasm must come as application/wasm for streaming compilation.
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                      ".data": "application/octet-stream", ".js": "text/javascript"}

    def log_message(self, *args):
        pass


class PageServer:
    """Serves one folder on 127.0.0.1 at a free port, from a thread."""

    def __init__(self, folder, port=0):
        handler = functools.partial(_Handler, directory=str(folder))
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}/{path}"


class Browser:
    def __init__(self, chromium, profile, extra_flags=()):
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()

        def wire():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        # Its own log goes to a file: a full pipe would stall the browser.
        self._log_path = os.path.join(str(profile), "chromium.log")
        os.makedirs(str(profile), exist_ok=True)
        with open(self._log_path, "wb") as log:
            self.proc = subprocess.Popen(
                [chromium, *CHROMIUM_FLAGS, *extra_flags, f"--user-data-dir={profile}", "--remote-debugging-pipe",
                 "about:blank"],
                stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                # The wiring runs before the child's other descriptors are
                # closed: 3 and 4 must be among those kept.
                preexec_fn=wire, close_fds=True, pass_fds=(3, 4))
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._buffer = b""
        self._next_id = 0
        self._events = []
        self.session = None
        self.console = []      # (level, text) of the page's console, in order
        self.console_times = []  # when each line was written, seconds since the epoch
        self.exceptions = []   # uncaught exceptions in the page

    def close(self):
        try:
            self.call("Browser.close", timeout=10, session=False)
        except Exception:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self._to_browser)
        os.close(self._from_browser)

    def stderr_tail(self):
        try:
            with open(self._log_path, "rb") as f:
                return f.read().decode(errors="replace")[-3000:]
        except OSError:
            return ""

    # --- protocol -------------------------------------------------------

    def _send(self, message):
        data = json.dumps(message).encode() + b"\0"
        while data:
            n = os.write(self._to_browser, data)
            data = data[n:]

    def _receive(self, deadline):
        while b"\0" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self._from_browser], [], [], left)
            if not ready:
                return None
            chunk = os.read(self._from_browser, 1 << 20)
            if not chunk:
                raise TestFailure("Chromium closed its DevTools pipe (it exited)" + self._exit_note())
            self._buffer += chunk
        raw, self._buffer = self._buffer.split(b"\0", 1)
        message = json.loads(raw)
        if message.get("method") == "Runtime.consoleAPICalled":
            params = message["params"]
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params.get("args", []))
            self.console.append((params.get("type", "log"), text))
            self.console_times.append(params.get("timestamp", 0.0) / 1000.0)
        elif message.get("method") == "Runtime.exceptionThrown":
            details = message["params"]["exceptionDetails"]
            self.exceptions.append(details.get("exception", {}).get("description") or details.get("text", ""))
        return message

    def _exit_note(self):
        code = self.proc.poll()
        return "" if code is None else f"; exit code {code}; its last output:\n{self.stderr_tail()}"

    def call(self, method, params=None, timeout=60, session=True):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        self._send(message)
        deadline = time.monotonic() + timeout
        while True:
            reply = self._receive(deadline)
            if reply is None:
                raise TestFailure(f"no answer to {method} within {timeout} s")
            if reply.get("id") == self._next_id:
                if "error" in reply:
                    raise TestFailure(f"{method} failed: {reply['error']}")
                return reply.get("result", {})
            if "method" in reply:
                self._events.append(reply)

    def pump(self, until, timeout, what):
        """Reads messages until until() is true; fails after timeout seconds."""
        deadline = time.monotonic() + timeout
        self._events.clear()
        while not until():
            if self.exceptions:
                raise TestFailure(f"the page threw: {self.exceptions[0]}")
            if self._receive(deadline) is None:
                raise TestFailure(f"{what}: not within {timeout} s")

    # --- page -------------------------------------------------------------

    def open_page(self, width, height, scale=1):
        target = self.call("Target.createTarget", {"url": "about:blank"}, session=False)
        attached = self.call("Target.attachToTarget", {"targetId": target["targetId"], "flatten": True},
                             session=False)
        self.session = attached["sessionId"]
        self.call("Runtime.enable")
        self.call("Page.enable")
        # A phone-shaped, portrait viewport at the given pixel ratio.
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": scale, "mobile": True})
        self.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})

    def navigate(self, url):
        self.console.clear()
        self.console_times.clear()
        self.exceptions.clear()
        result = self.call("Page.navigate", {"url": url})
        if result.get("errorText"):
            raise TestFailure(f"cannot open {url}: {result['errorText']}")

    def evaluate(self, expression, timeout=60):
        """The value of a JavaScript expression (promises are awaited)."""
        result = self.call("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True}, timeout=timeout)
        if "exceptionDetails" in result:
            raise TestFailure(f"{expression!r} threw: {result['exceptionDetails'].get('text')}")
        return result.get("result", {}).get("value")

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def tap(self, x, y):
        for kind in ("touchStart", "touchEnd"):
            points = [{"x": x, "y": y}] if kind == "touchStart" else []
            self.call("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})

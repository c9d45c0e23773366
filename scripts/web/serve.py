#!/usr/bin/env python3
"""Serves the browser build on this machine's loopback address only.

usage: serve.py PAGE_DIR [--port N]

Prints the address to open and serves until interrupted. Only files inside
PAGE_DIR are served, with no directory listings. To play on a phone, forward
the port to it (for instance `adb reverse tcp:8080 tcp:8080` over USB, or an
SSH tunnel): the server itself never listens beyond 127.0.0.1.
"""

import argparse
import functools
import http.server
import os
import sys


class PageHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                      ".data": "application/octet-stream", ".js": "text/javascript"}

    def list_directory(self, path):
        self.send_error(404, "No listing")
        return None

    def do_GET(self):
        if self.path == "/" or self.path.startswith("/?"):
            # The page keeps its address parameters on the way.
            self.send_response(302)
            self.send_header("Location", "/wobble.html" + self.path[1:])
            self.end_headers()
            return
        super().do_GET()

    def end_headers(self):
        # A rebuilt page must not run against a cached older wasm.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()


def main():
    parser = argparse.ArgumentParser(description="Serve the browser build on 127.0.0.1")
    parser.add_argument("page_dir")
    parser.add_argument("--port", type=int, default=int(os.environ.get("WOBBLE_WEB_PORT", "8080")))
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.page_dir, "wobble.html")):
        print(f"serve: no wobble.html in {args.page_dir} (scripts/build web)", file=sys.stderr)
        return 1
    handler = functools.partial(PageHandler, directory=os.path.abspath(args.page_dir))
    try:
        httpd = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    except OSError as e:
        if args.port == 0:
            raise
        print(f"serve: port {args.port} is taken ({e.strerror}); using a free one", file=sys.stderr)
        httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    base = f"http://127.0.0.1:{httpd.server_address[1]}/wobble.html"
    print(f"Wobble Lanes in the browser: open {base}", flush=True)
    print(f"  a seeded autoplayed run: {base}?autoplay&seconds=60&seed=1", flush=True)
    print("  Ctrl-C stops the server.", flush=True)
    try:
        httpd.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        httpd.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())

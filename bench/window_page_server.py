#!/usr/bin/env python3
"""The page for bench/window: serves the built page (dist/index.html) with the benchmark's driver
appended, on 127.0.0.1:5173, where the window looks in development mode, and writes down when the
driver reports its marks.

  GET /                  the page, with window.benchConfig and the driver in it
  GET /mark?event=E&...  appends "E <seconds since the epoch> <the other fields>" to MARKS_FILE

usage: window_page_server.py INDEX_HTML DRIVER_JS CONFIG_JSON MARKS_FILE
Fails when the port is taken. Ends by itself after an hour at the latest.
"""
import http.server
import sys
import threading
import time
import urllib.parse

index_html, driver_js, config_json, marks_file = sys.argv[1:5]
with open(index_html, encoding="utf-8") as page_file, open(driver_js, encoding="utf-8") as driver_file:
    page = page_file.read()
    driver = driver_file.read()
tail = f"<script>window.benchConfig = {config_json};</script><script>{driver}</script></body>"
page = page.replace("</body>", tail, 1).encode("utf-8")


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        address = urllib.parse.urlsplit(self.path)
        if address.path == "/mark":
            fields = dict(urllib.parse.parse_qsl(address.query))
            event = fields.pop("event", "?")
            extra = " ".join(f"{name}={value}" for name, value in sorted(fields.items()))
            with open(marks_file, "a", encoding="utf-8") as marks:
                marks.write(f"{event} {time.time():.4f} {extra}\n".rstrip() + "\n")
            body = b""
        elif address.path in ("/", "/index.html"):
            body = page
        else:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Cache-Control", "no-store")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 5173), Handler)
threading.Timer(3600, server.shutdown).start()
print("serving", flush=True)
server.serve_forever()

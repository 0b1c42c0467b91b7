#!/usr/bin/env python3
"""A small HTTP server for the download tests, bound to 127.0.0.1.

It prints its port on the first line of standard output and serves:
  /files/<name>     the file <root>/<name> with its length
  /nolength/<name>  the same file without a length (connection closed at end)
  /slow/<name>      the same file in 10 pieces, 50 ms apart
  /missing...       404 with a small text page
Every request line is appended to <root>/requests.log.
"""
import http.server
import os
import sys
import time

root = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(os.path.join(root, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        kind, _, name = self.path.lstrip("/").partition("/")
        path = os.path.join(root, name)
        if kind not in ("files", "nolength", "slow") or not name or not os.path.isfile(path):
            page = b"<html>not found</html>"
            self.send_response(404)
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)
            return
        with open(path, "rb") as f:
            data = f.read()
        self.send_response(200)
        if kind != "nolength":
            self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if kind == "slow":
            step = max(1, len(data) // 10)
            for i in range(0, len(data), step):
                self.wfile.write(data[i:i + step])
                self.wfile.flush()
                time.sleep(0.05)
        else:
            self.wfile.write(data)


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()

#!/usr/bin/env python3
"""A small HTTP server for the download tests, bound to 127.0.0.1.

It prints its port on the first line of standard output and serves:
  /files/<name>      the file <root>/<name> with its length
  /nolength/<name>   the same file without a length (connection closed at end)
  /slow/<name>       the same file in 10 pieces, 50 ms apart
  /stallonce/<name>  the first time: the headers, then nothing for 100 s, then
                     the file; every later time as /files/
  /gate/<name>       the same file with its length, once <root>/<name>.open
                     exists (a test holds the client there meanwhile)
  /tofile/<name>     a redirect to file://<root>/<name>
  /missing...        404 with a small text page
As a proxy (a request for an absolute URL) it answers every request with the
headers of the file named by the URL's last part and half its bytes, then
closes the connection.
Every request line is appended to <root>/requests.log.
"""
import http.server
import os
import sys
import threading
import time

root = sys.argv[1]
stalled = set()
stalled_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def send_file_headers(self, length):
        self.send_response(200)
        if length is not None:
            self.send_header("Content-Length", str(length))
        self.end_headers()
        self.wfile.flush()

    def do_GET(self):
        with open(os.path.join(root, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        if self.path.startswith("http://"):
            path = os.path.join(root, self.path.rsplit("/", 1)[-1])
            data = open(path, "rb").read() if os.path.isfile(path) else b"proxied"
            self.send_file_headers(len(data))
            self.wfile.write(data[:len(data) // 2])
            return
        kind, _, name = self.path.lstrip("/").partition("/")
        path = os.path.join(root, name)
        if kind == "tofile" and name:
            page = b"moved"
            self.send_response(302)
            self.send_header("Location", "file://" + path)
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)
            return
        if kind == "gate":
            while not os.path.exists(path + ".open"):
                time.sleep(0.02)
        if kind not in ("files", "nolength", "slow", "stallonce", "gate") or not name or not os.path.isfile(path):
            page = b"<html>not found</html>"
            self.send_response(404)
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)
            return
        with open(path, "rb") as f:
            data = f.read()
        if kind == "stallonce":
            with stalled_lock:
                first = name not in stalled
                stalled.add(name)
            if first:
                self.send_file_headers(len(data))
                time.sleep(100)
                self.wfile.write(data)
                return
        self.send_file_headers(None if kind == "nolength" else len(data))
        if kind == "slow":
            step = max(1, len(data) // 10)
            for i in range(0, len(data), step):
                self.wfile.write(data[i:i + step])
                self.wfile.flush()
                time.sleep(0.05)
        else:
            self.wfile.write(data)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that gave up on a stalled answer.
        pass


server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()

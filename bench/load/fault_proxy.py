#!/usr/bin/env python3
"""A fault-injecting HTTP proxy for the load run: forwards GET requests to an origin and fails a
share of them, half with status 500 and half by dropping the connection without an answer.

    fault_proxy.py LISTEN_PORT ORIGIN_PORT FAIL_RATE LOG_FILE

Each request's fate is drawn from a generator seeded with 1, so a run fails the same share.
Writes one line per request to LOG_FILE: "<fate> <path>" (fate: ok, 500 or drop)."""
import http.client
import http.server
import random
import socket
import sys
import threading

listen_port, origin_port, fail_rate, log_path = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
draw = random.Random(1)
lock = threading.Lock()
log = open(log_path, "w", buffering=1)


class Proxy(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        try:
            self.answer()
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client gave up on this request (its own time-out or an abandoned download)

    def answer(self):
        with lock:
            roll = draw.random()
            fate = "ok" if roll >= fail_rate else ("500" if roll < fail_rate / 2 else "drop")
            log.write(f"{fate} {self.path}\n")
        if fate == "drop":
            self.connection.shutdown(socket.SHUT_RDWR)
            self.close_connection = True
            return
        if fate == "500":
            body = b"injected failure\n"
            self.send_response(500)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        origin = http.client.HTTPConnection("127.0.0.1", origin_port, timeout=60)
        try:
            origin.request("GET", self.path, headers={k: v for k, v in self.headers.items() if k.lower() != "connection"})
            answer = origin.getresponse()
            body = answer.read()
            self.send_response(answer.status)
            for key, value in answer.getheaders():
                if key.lower() not in ("connection", "transfer-encoding", "content-length", "keep-alive"):
                    self.send_header(key, value)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        finally:
            origin.close()


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 1024


Server(("127.0.0.1", listen_port), Proxy).serve_forever()

#!/usr/bin/env python3
"""A small HTTPS server for the native tests (the HTTP plugin, the sign-in client).

Usage: https_server.py CERT KEY. Listens on 127.0.0.1 on a free port and prints the port on
its first line of standard output.

  /echo          JSON of the request: method, path, headers (lower-case names), body
  /set-cookie    sets the cookie "session=abc123"
  /cookie        answers the request's Cookie header
  /stream        five lines, written one at a time with pauses
  /big           10 MiB of "x"
  /hang          the head, then no body for a long time
  /slow-head     no answer for a long time
  /redirect-http a redirect to plain http
  /conn          the number of the connection the request came on (1 for the first one), kept
                 open for the next request

A frontend API of the authentication service under /fapi/MODE (MODE: "ok", "env-fails",
"client-fails"), in native-application mode:
  /fapi/MODE/v1/environment  {"object": "environment", "seen": {"query", "headers"}}: what the
                             request carried
  /fapi/MODE/v1/client       {"response": CLIENT} when the request's authorization is
                             "Bearer known" or "Bearer rotated", else {"response": null,
                             "client": null}
Each answer hands out a client authorization header: "Bearer rotated" to a request that carried
one, "Bearer issued" to one that did not.
"""
import json
import ssl
import urllib.parse
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    connections = 0
    connections_lock = threading.Lock()

    def setup(self):
        super().setup()
        with Handler.connections_lock:
            Handler.connections += 1
            self.connection_number = Handler.connections

    def log_message(self, *args):
        pass

    def _send(self, status, body, headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _handle(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        path = self.path.split("?")[0]
        try:
            if path.startswith("/fapi/"):
                self._fapi(path)
            elif path == "/echo":
                doc = {
                    "method": self.command,
                    "path": self.path,
                    "headers": {k.lower(): v for k, v in self.headers.items()},
                    "body": body.decode("utf-8", "replace"),
                }
                self._send(200, json.dumps(doc).encode(), [("Content-Type", "application/json")])
            elif path == "/set-cookie":
                self._send(200, b"ok", [("Set-Cookie", "session=abc123; Path=/; Max-Age=3600")])
            elif path == "/cookie":
                self._send(200, (self.headers.get("Cookie") or "").encode())
            elif path == "/stream":
                self.send_response(200)
                self.send_header("Content-Type", "text/plain")
                self.end_headers()
                for i in range(5):
                    self.wfile.write(f"line-{i}\n".encode())
                    self.wfile.flush()
                    time.sleep(0.15)
            elif path == "/big":
                self._send(200, b"x" * (10 * 1024 * 1024))
            elif path == "/hang":
                self.send_response(200)
                self.end_headers()
                self.wfile.flush()
                time.sleep(60)
            elif path == "/slow-head":
                time.sleep(60)
            elif path == "/conn":
                self.protocol_version = "HTTP/1.1"
                self._send(200, str(self.connection_number).encode())
                self.close_connection = False
            elif path == "/redirect-http":
                port = self.server.server_address[1]
                self._send(302, b"", [("Location", f"http://127.0.0.1:{port}/echo")])
            else:
                self._send(404, b"not found")
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    def _fapi(self, path):
        parts = path.split("/")  # "", "fapi", MODE, "v1", ...
        mode, resource = parts[2], "/".join(parts[4:])
        sent = self.headers.get("authorization") or ""
        auth = [("Authorization", "Bearer rotated" if sent else "Bearer issued")]
        json_type = ("Content-Type", "application/json")
        if resource == "environment":
            if mode == "env-fails":
                self._send(503, b"down")
                return
            query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
            doc = {
                "object": "environment",
                "auth_config": {"object": "auth_config", "id": "aac_1"},
                "seen": {
                    "query": {k: v[0] for k, v in query.items()},
                    "headers": {k.lower(): v for k, v in self.headers.items()},
                },
            }
            self._send(200, json.dumps(doc).encode(), [json_type] + auth)
        elif resource == "client":
            if mode == "client-fails":
                self._send(500, b'{"errors":[{"code":"internal"}]}', [json_type])
                return
            client = None
            if sent in ("Bearer known", "Bearer rotated"):
                client = {
                    "object": "client",
                    "id": "client_1",
                    "sessions": [{"object": "session", "id": "sess_1", "status": "active",
                                  "user": {"object": "user", "id": "user_1"}}],
                    "last_active_session_id": "sess_1",
                }
            doc = {"response": client, "client": None}
            self._send(200, json.dumps(doc).encode(), [json_type] + auth)
        else:
            self._send(404, b"not found")

    do_GET = do_POST = do_PUT = do_DELETE = _handle


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()

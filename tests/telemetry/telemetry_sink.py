#!/usr/bin/env python3
"""A telemetry endpoint for tests: records every request it receives.

    telemetry_sink.py --record-dir DIR [--mode answer|hang] [--cert PEM --key PEM]

Listens on 127.0.0.1 on a port the system picks and, once it accepts
connections, writes that port to DIR/port. Every request is recorded as
DIR/NNNN.request, a JSON object with method, path, headers and body, before
it is answered. In hang mode the sink writes DIR/NNNN.held after recording
and never answers. Files appear whole (written aside, then renamed). The
sink runs until it is killed.
"""
import argparse
import http.server
import itertools
import json
import os
import ssl
import threading
import time


def write_whole(path, text):
    with open(path + ".part", "w", encoding="utf-8") as f:
        f.write(text)
    os.rename(path + ".part", path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--record-dir", required=True)
    parser.add_argument("--mode", choices=["answer", "hang"], default="answer")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()

    counter = itertools.count(1)
    counter_lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        # HTTP/1.1 so that an "Expect: 100-continue" is answered at once.
        protocol_version = "HTTP/1.1"

        def handle_any(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length > 0 else b""
            with counter_lock:
                number = next(counter)
            record = {
                "method": self.command,
                "path": self.path,
                "headers": {k.lower(): v for k, v in self.headers.items()},
                "body": body.decode("utf-8", errors="replace"),
            }
            base = os.path.join(args.record_dir, "%04d" % number)
            write_whole(base + ".request", json.dumps(record))
            if args.mode == "hang":
                write_whole(base + ".held", "")
                while True:
                    time.sleep(3600)
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", "0")
            self.end_headers()

        do_POST = handle_any
        do_GET = handle_any
        do_PUT = handle_any

        def log_message(self, format, *log_args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    write_whole(os.path.join(args.record_dir, "port"), str(server.server_address[1]))
    server.serve_forever()


if __name__ == "__main__":
    main()

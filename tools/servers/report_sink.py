#!/usr/bin/env python3
"""A recording HTTP(S) endpoint for tests: crash reports, public-address
answers, anything a test needs to see arrive or to be answered in a given way.

    report_sink.py --record-dir DIR [--cert PEM --key PEM]

Listens on 127.0.0.1 on a port the system picks and, once it accepts
connections, writes the port to DIR/port. Every request is recorded before
it is answered, as DIR/NNNN.json:

    {"method", "path", "client_port", "headers" (lower-case names), "body_file",
     "multipart": null or {"boundary", "well_formed", "parts": [
         {"name", "filename" (or null), "file"}]}}

with the raw body in DIR/NNNN.body and each multipart part's content in
DIR/NNNN.partK. Multipart bodies are split strictly by RFC 2046 (the
"--boundary\\r\\n" opening, "\\r\\n--boundary" between parts, the closing
"--boundary--\\r\\n"); anything else marks them not well formed.

How to answer is read from DIR/reply for every request (so a test can change
it between requests): a JSON object {"status": 200, "body": "text",
"hang": false, "location": ""}, a non-empty location sent as the Location
header; without the file the answer is 200 with an empty body. A
hanging request is recorded and never answered. Files appear whole (written
aside, then renamed). The sink runs until it is killed.
"""
import argparse
import http.server
import itertools
import json
import os
import re
import ssl
import threading
import time


def write_whole(path, data):
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(path + ".part", mode) as f:
        f.write(data)
    os.rename(path + ".part", path)


DISPOSITION = re.compile(rb'^form-data; name="([^"]*)"(?:; filename="([^"]*)")?$')


def split_multipart(body, boundary):
    """Returns (well_formed, [(headers dict, content bytes)])."""
    delimiter = b"--" + boundary
    if not body.startswith(delimiter + b"\r\n") or not body.endswith(b"\r\n" + delimiter + b"--\r\n"):
        return False, []
    inner = body[len(delimiter) + 2:len(body) - len(delimiter) - 6]
    parts = []
    for chunk in inner.split(b"\r\n" + delimiter + b"\r\n"):
        head, sep, content = chunk.partition(b"\r\n\r\n")
        if not sep:
            return False, parts
        headers = {}
        for line in head.split(b"\r\n"):
            name, colon, value = line.partition(b":")
            if not colon:
                return False, parts
            headers[name.strip().lower().decode("latin-1")] = value.strip()
        parts.append((headers, content))
    return True, parts


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--record-dir", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()

    counter = itertools.count(1)
    counter_lock = threading.Lock()

    def read_reply():
        try:
            with open(os.path.join(args.record_dir, "reply")) as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def handle_any(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length > 0 else b""
            with counter_lock:
                number = next(counter)
            base = os.path.join(args.record_dir, "%04d" % number)
            write_whole(base + ".body", body)
            record = {
                "method": self.command,
                "path": self.path,
                "client_port": self.client_address[1],
                "headers": {k.lower(): v for k, v in self.headers.items()},
                "body_file": base + ".body",
                "multipart": None,
            }
            match = re.match(r'multipart/form-data; boundary="?([^";]+)"?$',
                             self.headers.get("Content-Type", ""))
            if match:
                well_formed, parts = split_multipart(body, match.group(1).encode("latin-1"))
                recorded = []
                for k, (headers, content) in enumerate(parts):
                    disposition = DISPOSITION.match(headers.get("content-disposition", b""))
                    if not disposition:
                        well_formed = False
                        continue
                    part_file = "%s.part%d" % (base, k)
                    write_whole(part_file, content)
                    filename = disposition.group(2)
                    recorded.append({
                        "name": disposition.group(1).decode("utf-8", "replace"),
                        "filename": None if filename is None else filename.decode("utf-8", "replace"),
                        "file": part_file,
                    })
                record["multipart"] = {"boundary": match.group(1), "well_formed": well_formed,
                                       "parts": recorded}
            write_whole(base + ".json", json.dumps(record))

            reply = read_reply()
            if reply.get("hang"):
                while True:
                    time.sleep(3600)
            payload = reply.get("body", "").encode("utf-8")
            self.send_response(int(reply.get("status", 200)))
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(payload)))
            if reply.get("location"):
                self.send_header("Location", reply["location"])
            self.end_headers()
            self.wfile.write(payload)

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

#!/usr/bin/env python3
"""A content server that misbehaves on purpose, for the download engine's tests.

Serves files of --dir over plain HTTP/1.1 on 127.0.0.1. The first path
component chooses the behaviour, the rest names the file:

    /ok/data/a.bin              a normal answer, single byte ranges honoured
    /drop65536/data/a.bin       the first request for the file sends 65536
                                bytes of the body, then the connection is cut;
                                later requests are served normally
    /dropall65536/...           every request is cut after 65536 bytes
    /stall65536/...             65536 bytes, then nothing more (the connection
                                stays open until the client gives up)
    /status500/...              always that status with an HTML error page
    /norange/...                ranges are ignored: always 200 and the whole file
    /wrong/...                  the right length, one byte changed
    /slow1048576/...            the body at that many bytes per second

Behaviours combine with "+": /norange+drop65536/a.bin. Once listening, the
port is written atomically to --port-file. With --log, one JSON line per
request is appended: path, range header, status and body bytes sent. With
--owner-pid the server ends once that process is gone, so a test that dies
without cleaning up leaves no server behind.
"""
import argparse
import http.server
import json
import os
import re
import socket
import threading
import time
import urllib.parse

LOCK = threading.Lock()
SEEN = {}  # (behaviour, file) -> requests so far


def parse_behaviour(text):
    """'norange+drop65536' -> {'norange': 0, 'drop': 65536}"""
    result = {}
    for part in text.split("+"):
        match = re.fullmatch(r"([a-z]+?)(\d*)", part)
        if not match:
            return None
        result[match.group(1)] = int(match.group(2) or 0)
    return result


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "misbehaving/1.0"

    def log_message(self, fmt, *args):
        if os.environ.get("QV_SERVER_VERBOSE"):
            super().log_message(fmt, *args)

    def record(self, status, sent):
        if not self.server.log_path:
            return
        line = json.dumps({"path": self.path, "range": self.headers.get("Range"),
                           "status": status, "sent": sent})
        with LOCK:
            with open(self.server.log_path, "a") as log:
                log.write(line + "\n")

    def error_page(self, status):
        body = ("<html><body><h1>%d</h1>error page that must never end up in a file"
                "</body></html>" % status).encode()
        self.send_response(status)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        self.record(status, len(body))

    def do_GET(self):
        parts = urllib.parse.unquote(self.path.split("?", 1)[0]).lstrip("/").split("/", 1)
        behaviour = parse_behaviour(parts[0]) if len(parts) == 2 else None
        if behaviour is None:
            return self.error_page(404)
        relative = parts[1]
        path = os.path.realpath(os.path.join(self.server.root, relative))
        if not path.startswith(self.server.root + os.sep) or not os.path.isfile(path):
            return self.error_page(404)
        if "status" in behaviour:
            return self.error_page(behaviour["status"])
        with open(path, "rb") as f:
            data = f.read()
        with LOCK:
            key = (parts[0], relative)
            count = SEEN.get(key, 0)
            SEEN[key] = count + 1
        if "wrong" in behaviour and data:
            middle = len(data) // 2
            data = data[:middle] + bytes([data[middle] ^ 0xFF]) + data[middle + 1:]

        status, start, end = 200, 0, len(data)
        range_header = self.headers.get("Range")
        if range_header and "norange" not in behaviour:
            match = re.fullmatch(r"bytes=(\d+)-(\d*)", range_header.strip())
            if not match:
                return self.error_page(416)
            start = int(match.group(1))
            end = int(match.group(2)) + 1 if match.group(2) else len(data)
            end = min(end, len(data))
            if start >= len(data) or start >= end:
                return self.error_page(416)
            status = 206
        body = data[start:end]
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end - 1, len(data)))
        self.end_headers()

        cut = None
        if "dropall" in behaviour:
            cut = behaviour["dropall"]
        elif "drop" in behaviour and count == 0:
            cut = behaviour["drop"]
        stall = behaviour.get("stall") if "stall" in behaviour else None
        rate = behaviour.get("slow") or 0

        sent = 0
        limit = len(body)
        if cut is not None:
            limit = min(limit, cut)
        if stall is not None:
            limit = min(limit, stall)
        began = time.monotonic()
        try:
            while sent < limit:
                chunk = body[sent:min(limit, sent + 65536)]
                if rate:
                    chunk = chunk[:max(1, rate // 20)]
                    due = began + (sent + len(chunk)) / rate
                    delay = due - time.monotonic()
                    if delay > 0:
                        time.sleep(delay)
                self.wfile.write(chunk)
                sent += len(chunk)
            self.wfile.flush()
            if stall is not None and sent < len(body):
                self.record(status, sent)
                # Hold the connection without sending until the client leaves.
                self.connection.settimeout(0.5)
                while not self.server.stopping:
                    try:
                        if not self.connection.recv(1):
                            break
                    except socket.timeout:
                        continue
                    except OSError:
                        break
                self.close_connection = True
                return
            if cut is not None and sent < len(body):
                self.record(status, sent)
                self.connection.shutdown(socket.SHUT_RDWR)
                self.close_connection = True
                return
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True
        self.record(status, sent)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    stopping = False


def watch_owner(pid, server):
    while True:
        time.sleep(0.5)
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            server.stopping = True
            server.shutdown()
            return
        except PermissionError:
            pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--dir", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log")
    parser.add_argument("--owner-pid", type=int)
    args = parser.parse_args()
    server = Server(("127.0.0.1", args.port), Handler)
    server.root = os.path.realpath(args.dir)
    server.log_path = args.log
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(tmp, args.port_file)
    if args.owner_pid:
        threading.Thread(target=watch_owner, args=(args.owner_pid, server), daemon=True).start()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.stopping = True


if __name__ == "__main__":
    main()

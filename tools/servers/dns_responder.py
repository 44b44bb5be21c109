#!/usr/bin/env python3
"""A DNS responder on 127.0.0.1 for tests: answers every A query with one
fixed IPv4 address, as a hijacking resolver would.

    dns_responder.py --answer 127.0.0.2 --port-file FILE [--owner-pid PID]

Listens on UDP on a port the system picks and writes the port atomically to
FILE once it listens. Queries for other types get an empty answer (NOERROR,
no records). With --owner-pid it ends once that process is gone.
"""
import argparse
import os
import socket
import struct
import threading
import time


def answer(query, address):
    """The response to one query packet, or None when it is not a query."""
    if len(query) < 12:
        return None
    ident, flags, qdcount = struct.unpack("!HHH", query[:6])
    if flags & 0x8000 or qdcount != 1:
        return None
    # The question: labels up to the zero label, then type and class.
    end = 12
    while end < len(query) and query[end] != 0:
        end += 1 + query[end]
    end += 1
    if end + 4 > len(query):
        return None
    question = query[12:end + 4]
    qtype, qclass = struct.unpack("!HH", query[end:end + 4])
    records = b""
    count = 0
    if qtype == 1 and qclass == 1:
        # Name by pointer to the question (offset 12), TTL 60, 4-byte address.
        records = struct.pack("!HHHIH", 0xC00C, 1, 1, 60, 4) + socket.inet_aton(address)
        count = 1
    header = struct.pack("!HHHHHH", ident, 0x8180 | (flags & 0x0100), 1, count, 0, 0)
    return header + question + records


def watch_owner(pid):
    while True:
        time.sleep(0.5)
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            os._exit(0)
        except PermissionError:
            pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--answer", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--owner-pid", type=int)
    args = parser.parse_args()
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(sock.getsockname()[1]))
    os.rename(tmp, args.port_file)
    if args.owner_pid:
        threading.Thread(target=watch_owner, args=(args.owner_pid,), daemon=True).start()
    while True:
        query, peer = sock.recvfrom(4096)
        response = answer(query, args.answer)
        if response:
            sock.sendto(response, peer)


if __name__ == "__main__":
    main()

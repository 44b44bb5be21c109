#!/usr/bin/env python3
"""Runs a command and prints the peak resident memory of each program it
started, detached ones included:

  peak_memory.py OUT COMMAND [ARG...]

Written to OUT, once every descendant has ended: "wall <seconds>" (the command's
own run, from its start to its exit), then "<name> <peak KiB>" per program
name (the largest of its processes).

The figures are the kernel's own (wait4's ru_maxrss), and nothing polls:
this process becomes a subreaper, so a worker the command detaches (fork,
setsid, fork again) is handed to it when its parent leaves and is reaped
here. A poll of /proc ten times a second took a visible share of the two
cores from the road it measured.
"""
import ctypes
import os
import subprocess
import sys
import time

PR_SET_CHILD_SUBREAPER = 36


def name_of(pid):
    # A zombie keeps its name (the program's, after exec).
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: peak_memory.py OUT COMMAND [ARG...]")
    out = sys.argv[1]
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit("cannot become a subreaper: " + os.strerror(ctypes.get_errno()))
    start = time.monotonic()
    command = subprocess.Popen(sys.argv[2:])
    wall = None
    status = 0
    peaks = {}
    while True:
        try:
            # Wait without reaping first, to read the name of the zombie.
            info = os.waitid(os.P_ALL, 0, os.WEXITED | os.WNOWAIT)
        except ChildProcessError:
            break
        name = name_of(info.si_pid)
        pid, raw, usage = os.wait4(info.si_pid, 0)
        peaks[name] = max(peaks.get(name, 0), usage.ru_maxrss)
        if pid == command.pid:
            wall = time.monotonic() - start
            status = os.waitstatus_to_exitcode(raw)
            command.returncode = status  # reaped here, not by Popen
    with open(out, "w") as f:
        f.write(f"wall {wall:.3f}\n")
        for name, peak in sorted(peaks.items()):
            f.write(f"{name} {peak}\n")
    sys.exit(status if status >= 0 else 128 - status)


if __name__ == "__main__":
    main()

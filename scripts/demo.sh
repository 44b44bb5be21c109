#!/usr/bin/env bash
# The main job of the system: the launcher installing, patching and starting
# the demo game from local servers.
#
# This build does not have the main window yet, so the demo runs what exists:
# the launcher's start-up and orderly shut-down (leftover workers removed, the
# network tool started in the background, telemetry posted, threads brought
# up and down), then a second copy started while a first one holds the
# single-instance name, which is refused. The full demo comes with the main
# window.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target launcher

bin=$(pwd)/build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo
echo "== launcher start-up and shut-down (launcher directory: $bin)"
(cd "$bin" && ./launcher --quiet); echo "launcher exit code: $?"

echo
echo "== a second copy of the same launcher is refused"
# A first copy that stays up: the launcher binary is the same file, so a
# copy held open by a long-running process stands in for the running first
# one. The demo uses a throw-away launcher directory for it.
cp "$bin/launcher" "$work/launcher"
python3 - "$work/launcher" <<'PY' &
import socket, sys, time
path = sys.argv[1]
name = "Global\\" + "".join("!" if c in "/\\" else (c.lower() if "A" <= c <= "Z" else c) for c in path)
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind("\0qvgame-instance:" + name)
time.sleep(15)
PY
holder=$!
# Wait until the stand-in holds the name (Python may be slow to start).
for _ in $(seq 50); do
  grep -qi "qvgame-instance:.*${work//\//!}" /proc/net/unix && break
  sleep 0.1
done
(cd "$work" && ./launcher) || true
kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null || true

echo
echo "The full demo (download, patch and start of the demo game from local servers)"
echo "comes with the main window."

#!/usr/bin/env bash
# The road bench keeps a failed run's evidence: the launcher's output, the
# logs of the launcher directory (the previous worker's too), a core dump
# with its programs, and the crash reporter's queue with its backtraces.
set -euo pipefail
source "$(cd "$(dirname "$0")/../.." && pwd)/bench/road/keep_failure.sh"

work=$(mktemp -d)
kept=
trap 'rm -rf "$work" ${kept:+"$kept"}' EXIT
mkdir -p "$work/L" "$work/bin" "$work/data/Ardune3/crash_queue/report-1"
echo output >"$work/launcher.out"
echo worker >"$work/L/qv_ferrow.log"
echo 'the worker before' >"$work/L/qv_ferrow.log.1"
echo launcher >"$work/L/qv_download.log"
echo dump >"$work/L/core.123"
echo program >"$work/bin/launcher"
echo program >"$work/bin/QVFerrow"
echo '#0 0x1 in Crash()' >"$work/data/Ardune3/crash_queue/report-1/backtrace.txt"

kept=$(XDG_DATA_HOME=$work/data keep_road_failure "$work/L" "$work/launcher.out" "$work/bin")
status=0
for file in launcher.out qv_ferrow.log qv_ferrow.log.1 qv_download.log core.123 launcher QVFerrow \
  crash_queue/report-1/backtrace.txt; do
  if [[ ! -f $kept/$file ]]; then
    echo "not kept: $file" >&2
    status=1
  fi
done
exit $status

#!/usr/bin/env bash
# The player's road at game scale, run by hand (not part of scripts/test.sh):
#
#   bench/road/run_road_bench.sh [--build DIR] [--runs N] [--files N] [--size-mib N]
#
# Makes a demo game (default 30,000 files, 2 GiB: a few large archives, many
# small files), publishes it with qvpublish, serves it with the local content
# server over HTTPS and measures, the tools alternating within each run, the
# median of --runs runs (default 3) of:
#   - `launcher --quiet` in a fresh launcher directory, from its start to the
#     game's start (list download, parsing, planning, the worker and its
#     engine, IPC), against `curl --parallel --parallel-max 4` fetching the
#     same files followed by `md5sum -c`, and that followed by `sync` (the
#     road flushes the game's files to disk before it reports the end; curl
#     and md5sum do not);
#   - the peak memory of the worker (QVFerrow) and of the launcher (the
#     kernel's figure when each ends: bench/road/peak_memory.py runs the
#     launcher and reaps the worker it detaches, polling nothing);
#   - a repair: 1 % of the installed files damaged (a few bytes changed in
#     each) and the install marked unfinished, `launcher --quiet` again, and
#     the bytes the server sent (its access log) against the damaged files'
#     bytes;
#   - the machine's limits: disk write (dd with fdatasync), one loopback
#     HTTPS connection (curl to /dev/null), and its load (uptime) before and
#     after, since a shared machine gives misleading figures.
# Everything is removed at the end.
set -euo pipefail

SOURCE_DIR=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$SOURCE_DIR/build
RUNS=3
FILES=30000
SIZE_MIB=2048
while (($#)); do
  case $1 in
    --build) BUILD=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --files) FILES=$2; shift 2 ;;
    --size-mib) SIZE_MIB=$2; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--runs N] [--files N] [--size-mib N]" >&2; exit 2 ;;
  esac
done
BIN=$BUILD/bin
for program in launcher QVFerrow qvpublish; do
  [[ -x $BIN/$program ]] || { echo "build $program first (cmake --build $BUILD --target launcher QVFerrow qvpublish)" >&2; exit 1; }
done
for tool in curl md5sum python3 openssl nginx; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh)" >&2; exit 1; }
done

source "$SOURCE_DIR/bench/bench_lib.sh"
LOAD_BEFORE=$(load_average)
make_work_dir qv_road_bench
mkdir -p "$WORK/tree"
serve_tree "$WORK/tree" --access-log
URL=https://127.0.0.1:$HTTPS_PORT

echo "making the demo game ($FILES files, $SIZE_MIB MiB) in $WORK ..."
python3 "$SOURCE_DIR/tools/demo_game/make_demo_game.py" --out "$WORK/game" --version 1.0.0 \
  --files "$FILES" --size-mb "$SIZE_MIB" --seed 1 --update-url "$URL/whelk/patch_list.txt"
publish_start=$(date +%s.%N)
"$BIN/qvpublish" --game "$WORK/game" --out "$WORK/tree" --content-url "$URL/content" --kind 6 \
  2>&1 | grep -v '^hashing' || true
PUBLISH_S=$(awk -v a="$publish_start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
printf 'telemetry_http = http://127.0.0.1:%s/telemetry\ntelemetry_https = %s/telemetry\n' \
  "$HTTP_PORT" "$URL" >>"$WORK/deploy.ini"
export HOME=$WORK/home
mkdir -p "$HOME"
ACCESS_LOG=$WORK/server/access.log

# The same files for curl and md5sum -c, relative to their output folder.
(cd "$WORK/game" && find . -type f -printf '%P\n' | sort) > "$WORK/files.list"
BYTES=$(cd "$WORK/game" && find . -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
(cd "$WORK/game" && xargs -d '\n' md5sum < "$WORK/files.list") > "$WORK/md5.list"
awk -v base="$URL/content/1.0.0/" -v out="$WORK/curl_out/" \
  '{ printf "url = \"%s%s\"\noutput = \"%s%s\"\n", base, $0, out, $0 }' "$WORK/files.list" > "$WORK/curl.conf"

source "$SOURCE_DIR/bench/road/keep_failure.sh"
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }
# Runs the launcher in $WORK/L with "$@"; prints: wall worker_kib launcher_kib
# (the wall time from the launcher's start to its exit; the peaks are the
# kernel's own figures for the worker it detaches and for itself).
launcher_run() {
  local dir=$WORK/L status=0
  (cd "$dir" && { ulimit -c unlimited 2>/dev/null || true; } &&
    python3 "$SOURCE_DIR/bench/road/peak_memory.py" "$WORK/run.out" "$dir/launcher" --quiet "$@") \
    >"$WORK/launcher.log" 2>&1 || status=$?
  if ((status)) || ! grep -q 'Ardune3 1.0.0 started' "$WORK/launcher.log"; then
    # The game's files go with the rest; the evidence stays.
    local kept
    kept=$(keep_road_failure "$dir" "$WORK/launcher.log" "$BIN")
    echo "the launcher failed ($status); its last lines:" >&2
    tail -5 "$WORK/launcher.log" >&2
    echo "its logs (and any core dump and crash report) are kept in $kept" >&2
    exit 1
  fi
  awk '$1 == "wall" { w = $2 } $1 == "QVFerrow" { q = $2 } $1 == "launcher" { l = $2 }
       END { print w, q + 0, l + 0 }' "$WORK/run.out"
}
fresh_launcher() {
  rm -rf "$WORK/L"
  mkdir -p "$WORK/L"
  cp -a "$BIN/launcher" "$BIN/QVFerrow" "$BIN"/lib*.so "$WORK/L/"
  [[ -x $BIN/qvnetworkcheck ]] && cp -a "$BIN/qvnetworkcheck" "$WORK/L/"
  sync
}
# Body bytes the server sent (the content server's log: request, status,
# body bytes, completion).
served_bytes() { awk '{ s += $3 } END { print s + 0 }' "$ACCESS_LOG"; }

declare -a R_WALL R_WORKER R_LAUNCHER C_WALL S_WALL P_WALL P_TRAFFIC P_DAMAGED
for ((run = 1; run <= RUNS; run++)); do
  echo "run $run of $RUNS ..."
  fresh_launcher
  read -r w wk lk < <(launcher_run)
  R_WALL+=("$w"); R_WORKER+=("$wk"); R_LAUNCHER+=("$lk")
  diff -rq -x launch_report.txt -x download "$WORK/game" "$WORK/L/qv_tech" >/dev/null ||
    { echo "the installed game differs from the published one" >&2; exit 1; }

  rm -rf "$WORK/curl_out"; sync
  start=$(now)
  curl -s --no-progress-meter --parallel --parallel-max 4 --create-dirs --cacert "$CA" \
    -K "$WORK/curl.conf" >/dev/null
  (cd "$WORK/curl_out" && md5sum -c --quiet "$WORK/md5.list")
  C_WALL+=("$(since "$start")")
  # The road ends with the game's files on disk; the same for curl's.
  sync
  S_WALL+=("$(since "$start")")
  rm -rf "$WORK/curl_out"

  # Repair: every 100th file gets 16 changed bytes in its middle.
  damaged=$(awk 'NR % 100 == 50' "$WORK/files.list" | while read -r f; do
    p=$WORK/L/qv_tech/$f; s=$(stat -c %s "$p")
    printf 'damaged%08d' "$run" | dd of="$p" bs=1 seek=$((s / 2)) conv=notrunc status=none
    echo "$s"; done | awk '{ s += $1 } END { print s }')
  # The launcher then finds the full package unfinished, as after an
  # interrupted install, and its worker checks every file and fetches what
  # differs. (--is_repair_fullbag asks the player first, which a quiet run
  # cannot answer.)
  rm -f "$WORK/L/state.data"
  : > "$ACCESS_LOG"
  read -r w _ _ < <(launcher_run)
  diff -rq -x launch_report.txt -x download "$WORK/game" "$WORK/L/qv_tech" >/dev/null ||
    { echo "the repaired game differs from the published one" >&2; exit 1; }
  P_WALL+=("$w"); P_TRAFFIC+=("$(served_bytes)"); P_DAMAGED+=("$damaged")
done

mb() { awk -v t="$1" -v b="$BYTES" 'BEGIN { printf "%.1f", b / 1000000 / t }'; }
rw=$(median "${R_WALL[@]}"); cw=$(median "${C_WALL[@]}"); sw=$(median "${S_WALL[@]}")
wk=$(median "${R_WORKER[@]}"); lk=$(median "${R_LAUNCHER[@]}")
pw=$(median "${P_WALL[@]}"); pt=$(median "${P_TRAFFIC[@]}"); pd=$(median "${P_DAMAGED[@]}")

DISK=$(disk_write_speed "$WORK")
LOOP=$(loopback_https "$WORK/tree/content" "$URL/content" "$CA")

echo
echo "game: $(wc -l < "$WORK/files.list") files, $BYTES bytes (published in $PUBLISH_S s); $(nproc) cores; median of $RUNS runs"
printf '%-44s %8s %10s\n' "" "wall s" "MB/s"
printf '%-44s %8s %10s\n' "launcher --quiet, start to game start" "$rw" "$(mb "$rw")"
printf '%-44s %8s %10s\n' "curl --parallel-max 4 + md5sum -c" "$cw" "$(mb "$cw")"
printf '%-44s %8s %10s\n' "the same, then sync (its files on disk too)" "$sw" "$(mb "$sw")"
printf '%-44s %8s\n' "repair of 1 % damaged files (launcher --quiet)" "$pw"
echo "road / curl+md5sum wall:        $(div "$rw" "$cw")  (goal <= 0.75)"
echo "road / curl+md5sum+sync wall:   $(div "$rw" "$sw")  (both with their files on disk)"
echo "worker peak memory:             $((wk / 1024)) MiB  (goal <= 48)"
echo "launcher peak memory:           $((lk / 1024)) MiB"
echo "repair traffic / damaged bytes: $(div "$pt" "$pd")  ($pt bytes sent for $pd bytes of damaged files; goal <= 1.10)"
echo "machine: disk write $DISK; loopback HTTPS $LOOP MB/s (one connection)"
echo "load average: before $LOAD_BEFORE; after $(load_average)"

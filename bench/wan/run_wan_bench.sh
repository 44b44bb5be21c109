#!/usr/bin/env bash
# Downloads over emulated wide-area links, run by hand as root (not part of
# scripts/test.sh):
#
#   bench/wan/run_wan_bench.sh [--build DIR] [--runs N] [--profiles home,far,wifi]
#                              [--workloads many,large] [--tools engine,road,curl,aria2c]
#
# Two network namespaces made for the run (a server and a player) are joined
# by bench/wan's link emulator (build/bench/link_emulator: the kernel here has
# no netem), with the addresses 198.18.0.1 (server) and 198.18.0.2 (player)
# from the range set aside for benchmarks, used only inside them. The
# project's nginx serves the trees over HTTPS from the server side; every
# tool runs on the player side:
#   - engine: ferrow_cli with the engine's "download" command, md5-verified;
#   - road:   `launcher --quiet` in a fresh launcher directory (lists,
#             planning, worker, engine), on the same files published as a game;
#   - curl:   `curl --parallel --parallel-max 4` (HTTP/2), unverified;
#   - aria2c: `aria2c -x4 -j4` with md5 checks.
# Profiles (round-trip time, rate, loss; both directions alike):
#   home  40 ms,        200 Mbit/s, no loss
#   far   150 ms,        50 Mbit/s, 0.5 % loss
#   wifi  60 ms ± 20 ms, 30 Mbit/s, 2 % loss
# Workloads: many (home: 5,000 files, 148 MiB; else 1,000 files, 31 MiB),
# large (12 files; home 297 MiB, else 31 MiB). Every figure is the median of
# --runs runs, the tools alternating within a run; beside each row the
# link's rate and TCP's loss bound for one connection (Mathis:
# MSS / RTT · 1.22 / √p), so "% of link" can be read against what TCP allows.
# Everything it starts it stops (emulator, server, namespaces, work folder).
set -euo pipefail

SOURCE_DIR=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$SOURCE_DIR/build
RUNS=3
PROFILES=home,far,wifi
WORKLOADS=many,large
TOOLS=engine,road,curl,aria2c
while (($#)); do
  case $1 in
    --build) BUILD=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --profiles) PROFILES=$2; shift 2 ;;
    --workloads) WORKLOADS=$2; shift 2 ;;
    --tools) TOOLS=$2; shift 2 ;;
    *) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done

if (($(id -u) != 0)); then
  echo "bench/wan needs root: it makes network namespaces and TUN devices" >&2
  exit 1
fi
BIN=$BUILD/bin
EMULATOR=$BUILD/bench/link_emulator
for program in "$EMULATOR" "$BIN/ferrow_cli" "$BIN/launcher" "$BIN/QVFerrow" "$BIN/qvpublish"; do
  [[ -x $program ]] || { echo "build $(basename "$program") first (cmake --build $BUILD)" >&2; exit 1; }
done
for tool in curl aria2c md5sum python3 openssl ip; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh)" >&2; exit 1; }
done
[[ -c /dev/net/tun ]] || { echo "bench/wan needs /dev/net/tun" >&2; exit 1; }

source "$SOURCE_DIR/bench/bench_lib.sh"
SERVER_NS=qvwan_server_$$
PLAYER_NS=qvwan_player_$$
SERVER_IP=198.18.0.1
PLAYER_IP=198.18.0.2
WORK=$(mktemp -d /tmp/qv_wan_bench.XXXXXX)
EMULATOR_PID=""

stop_emulator() {
  if [[ -n $EMULATOR_PID ]]; then
    kill -TERM "$EMULATOR_PID" 2>/dev/null || true
    wait "$EMULATOR_PID" 2>/dev/null || true
    EMULATOR_PID=""
  fi
}
cleanup() {
  stop_emulator
  if ip netns list | grep -qw "$SERVER_NS"; then
    ip netns exec "$SERVER_NS" "$SOURCE_DIR/tools/servers/content_server.sh" stop \
      --state "$WORK/server" >/dev/null 2>&1 || true
  fi
  ip netns del "$SERVER_NS" 2>/dev/null || true
  ip netns del "$PLAYER_NS" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

ip netns add "$SERVER_NS" || { echo "bench/wan: cannot make network namespaces here" >&2; exit 1; }
ip netns add "$PLAYER_NS"
ip -n "$SERVER_NS" link set lo up
ip -n "$PLAYER_NS" link set lo up
on_player() { ip netns exec "$PLAYER_NS" "$@"; }

# profile -> one-way delay ms, jitter ms, rate Mbit/s, loss fraction
profile_values() {
  case $1 in
    home) echo "20 0 200 0" ;;
    far) echo "75 0 50 0.005" ;;
    wifi) echo "30 10 30 0.02" ;;
    *) echo "unknown profile $1" >&2; exit 2 ;;
  esac
}

# Starts the link for profile $1 and gives both ends their addresses. The
# queue holds one round trip of the line (a bandwidth-delay product).
start_link() {
  local delay jitter rate loss
  read -r delay jitter rate loss < <(profile_values "$1")
  stop_emulator
  "$EMULATOR" --ns-a "/run/netns/$SERVER_NS" --ns-b "/run/netns/$PLAYER_NS" \
    --rate-mbit "$rate" --delay-ms "$delay" --jitter-ms "$jitter" --loss "$loss" \
    --queue-ms $((2 * delay)) --seconds 14400 >"$WORK/emulator.out" 2>"$WORK/emulator.err" &
  EMULATOR_PID=$!
  local i
  for ((i = 0; i < 100; i++)); do
    grep -q ready "$WORK/emulator.out" 2>/dev/null && break
    kill -0 "$EMULATOR_PID" 2>/dev/null || { cat "$WORK/emulator.err" >&2; exit 1; }
    sleep 0.05
  done
  ip -n "$SERVER_NS" addr add "$SERVER_IP/30" dev qvwan0
  ip -n "$SERVER_NS" link set qvwan0 up
  ip -n "$PLAYER_NS" addr add "$PLAYER_IP/30" dev qvwan1
  ip -n "$PLAYER_NS" link set qvwan1 up
}

# The link's own limit in MB/s, and one TCP connection's loss bound.
link_mb_s() { awk -v r="$3" 'BEGIN { printf "%.2f", r / 8 }'; }
loss_bound_mb_s() {
  awk -v d="$1" -v p="$4" 'BEGIN { if (p == 0) { print "-"; exit }
    printf "%.2f", 1448 / (2 * d / 1000) * 1.22 / sqrt(p) / 1e6 }'
}

# Serves $WORK/tree from the server side on fixed ports (the namespace is
# ours). The server's address comes with the link; a later profile's link
# gives the same address again, and nginx's sockets keep listening on it.
IFS=, read -r -a profile_list <<<"$PROFILES"
start_link "${profile_list[0]}"
HTTPS_PORT=8443
HTTP_PORT=8080
ip netns exec "$SERVER_NS" "$SOURCE_DIR/tools/servers/content_server.sh" start \
  --root "$(mkdir -p "$WORK/tree" && echo "$WORK/tree")" --state "$WORK/server" \
  --https-port "$HTTPS_PORT" --http-port "$HTTP_PORT" --address "$SERVER_IP" \
  --deployment "$WORK/deploy.ini" --owner-pid $$ >/dev/null
URL=https://$SERVER_IP:$HTTPS_PORT
CA=$WORK/server/pki/ca.pem
printf 'telemetry_http = http://%s:%s/telemetry\ntelemetry_https = %s/telemetry\n' \
  "$SERVER_IP" "$HTTP_PORT" "$URL" >>"$WORK/deploy.ini"
export QV_DEPLOYMENT_FILE=$WORK/deploy.ini
export HOME=$WORK/home
mkdir -p "$HOME"

# Lays out workload $2 of profile $1: the engine's tree under /engine and the
# same files as a published game under /content (for the road).
make_workload() {
  local profile=$1 workload=$2 files mib
  case $profile/$workload in
    home/many) files=5000 mib=148 ;;
    home/large) files=12 mib=297 ;;
    */many) files=1000 mib=31 ;;
    */large) files=12 mib=31 ;;
  esac
  rm -rf "$WORK/tree"/* "$WORK/inputs"
  mkdir -p "$WORK/inputs"
  python3 "$SOURCE_DIR/bench/engine/make_tree.py" --dir "$WORK/inputs" --url "$URL/engine" \
    --total-mib "$mib" --files "$files" --equal-sizes >/dev/null
  mv "$WORK/inputs/content" "$WORK/tree/engine"
  BYTES=$(du -sb "$WORK/tree/engine" | cut -f1)
  FILE_COUNT=$files
  if [[ ,$TOOLS, == *,road,* ]]; then
    rm -rf "$WORK/game"
    mkdir -p "$WORK/game"
    cp -a "$WORK/tree/engine/." "$WORK/game/"
    printf '[Setting]\nVersion=1.0.0\nUpdateURL=%s/whelk/patch_list.txt\n' "$URL" >"$WORK/game/update.ini"
    printf '#!/bin/sh\necho "Ardune3 $(sed -n "s/^Version=//p" "$(dirname "$0")/update.ini") started"\n' \
      >"$WORK/game/launch.exe"
    chmod +x "$WORK/game/launch.exe"
    "$BIN/qvpublish" --game "$WORK/game" --out "$WORK/tree" --content-url "$URL/content" \
      --kind 6 >/dev/null 2>&1
  fi
}

timed() {  # prints the wall seconds of "$@" run on the player side
  local start status=0
  start=$(date +%s.%N)
  on_player "$@" >"$WORK/tool.out" 2>&1 || status=$?
  if ((status)); then
    echo "failed ($status): $*" >&2
    tail -5 "$WORK/tool.out" >&2
    return 1
  fi
  awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }'
}

run_tool() {  # prints wall seconds
  local tool=$1
  case $tool in
    engine)
      rm -rf "$WORK/inputs/engine_out"
      timed "$BIN/ferrow_cli" --no-progress "$WORK/inputs/command.json" || return 1
      grep -q '"finished":true' "$WORK/tool.out" || { echo "engine run failed" >&2; return 1; }
      ;;
    road)
      rm -rf "$WORK/L"
      mkdir -p "$WORK/L"
      cp -a "$BIN/launcher" "$BIN/QVFerrow" "$BIN"/lib*.so "$WORK/L/"
      (cd "$WORK/L" && timed ./launcher --quiet) || return 1
      grep -q 'Ardune3 1.0.0 started' "$WORK/tool.out" || { echo "road run failed" >&2; return 1; }
      ;;
    curl)
      rm -rf "$WORK/inputs/curl_out"
      timed curl -s --no-progress-meter --parallel --parallel-max 4 --create-dirs --cacert "$CA" \
        -K "$WORK/inputs/curl.conf"
      rm -rf "$WORK/inputs/curl_out"
      ;;
    aria2c)
      rm -rf "$WORK/inputs/aria2_out"
      timed aria2c -x4 -j4 --ca-certificate="$CA" -i "$WORK/inputs/aria2.input" \
        -d "$WORK/inputs/aria2_out" --check-integrity=true --file-allocation=none \
        --allow-overwrite=true --auto-file-renaming=false --summary-interval=0 \
        --console-log-level=error
      rm -rf "$WORK/inputs/aria2_out"
      ;;
  esac
}

LOAD_BEFORE=$(load_average)
declare -a REPORT
IFS=, read -r -a workload_list <<<"$WORKLOADS"
IFS=, read -r -a tool_list <<<"$TOOLS"
for profile in "${profile_list[@]}"; do
  read -r delay jitter rate loss < <(profile_values "$profile")
  [[ $profile == "${profile_list[0]}" ]] || start_link "$profile"
  for workload in "${workload_list[@]}"; do
    echo "$profile / $workload: making the files ..."
    make_workload "$profile" "$workload"
    declare -A walls=()
    for ((run = 1; run <= RUNS; run++)); do
      for tool in "${tool_list[@]}"; do
        w=$(run_tool "$tool") || exit 1
        echo "  run $run: $tool $w s"
        walls[$tool]="${walls[$tool]:-} $w"
      done
    done
    limit=$(link_mb_s "$delay" "$jitter" "$rate" "$loss")
    bound=$(loss_bound_mb_s "$delay" "$jitter" "$rate" "$loss")
    for tool in "${tool_list[@]}"; do
      # shellcheck disable=SC2086
      m=$(median ${walls[$tool]})
      REPORT+=("$(printf '%-6s %-6s %6s files %8.1f MB  %-7s %8s s %7.2f MB/s %5s %% of link  (link %s MB/s, loss bound %s MB/s per connection)' \
        "$profile" "$workload" "$FILE_COUNT" "$(awk -v b="$BYTES" 'BEGIN { print b / 1e6 }')" "$tool" "$m" \
        "$(awk -v b="$BYTES" -v t="$m" 'BEGIN { print b / 1e6 / t }')" \
        "$(awk -v b="$BYTES" -v t="$m" -v l="$limit" 'BEGIN { printf "%.0f", 100 * b / 1e6 / t / l }')" \
        "$limit" "$bound")")
    done
    unset walls
  done
done
stop_emulator

echo
echo "median of $RUNS runs, tools alternating; $(nproc) cores"
printf '%s\n' "${REPORT[@]}"
echo "emulator counters of the last profile:"
cat "$WORK/emulator.err"
echo "load average: before $LOAD_BEFORE; after $(load_average)"

#!/usr/bin/env bash
# Download-engine benchmark, run by hand (not part of scripts/test.sh):
#
#   bench/engine/run_engine_bench.sh [--build DIR] [--runs N] [--total-mib N] [--files N]
#
# Generates one content tree in /tmp (default about 1.1 GiB in 2000 files of
# mixed sizes), serves it with the local nginx content server over HTTPS
# (HTTP/2), and measures side by side on that tree:
#   - a full download with 4 connections: the engine (ferrow_cli, with its
#     md5 checks) against `curl --parallel --parallel-max 4` followed by
#     `md5sum -c`, against the same curl transfer alone (unverified: the pure
#     transfer, which the engine's throughput is reported as a fraction of,
#     also with a `sync` after it, since the engine reports the end only
#     once its files are on disk),
#     and against `aria2c -x4 -j4` with md5 checks;
#   - the local check of the installed tree: the engine against md5sum run
#     as two parallel processes on halves of equal bytes;
#   - the engine process's peak memory;
#   - the machine's limits: disk write (dd with fdatasync) and one loopback
#     HTTPS connection (curl to /dev/null), and its load (uptime) before
#     and after, since a shared machine gives misleading figures.
# Every figure is the median of --runs runs (the tools alternate within a
# run). The tree and the server are removed at the end.
set -euo pipefail

SOURCE_DIR=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$SOURCE_DIR/build
RUNS=3
TOTAL_MIB=1100
FILES=2000
while (($#)); do
  case $1 in
    --build) BUILD=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --total-mib) TOTAL_MIB=$2; shift 2 ;;
    --files) FILES=$2; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--runs N] [--total-mib N] [--files N]" >&2; exit 2 ;;
  esac
done
CLI=$BUILD/bin/ferrow_cli
[[ -x $CLI ]] || { echo "build ferrow_cli first: ninja -C $BUILD ferrow_cli" >&2; exit 1; }
for tool in curl md5sum aria2c python3 openssl; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install aria2 curl)" >&2; exit 1; }
done

source "$SOURCE_DIR/bench/bench_lib.sh"
make_work_dir qv_engine_bench
serve_tree "$WORK"
URL=https://127.0.0.1:$HTTPS_PORT/content

echo "generating the tree in $WORK ..."
python3 "$SOURCE_DIR/bench/engine/make_tree.py" --dir "$WORK" --url "$URL" \
  --total-mib "$TOTAL_MIB" --files "$FILES"
BYTES=$(du -sb "$WORK/content" | cut -f1)
mkdir -p "$WORK/launcher"
cp "$CLI" "$WORK/launcher/"   # its own launcher directory (temp_download)

# Bash's own timer over a command and its children: wall user sys.
timed() {
  local TIMEFORMAT="%R %U %S" status=0
  { time "$@" >/dev/null 2>"$WORK/err.out" || status=$?; } 2>"$WORK/time.out"
  if ((status)); then echo "failed: $*" >&2; tail -5 "$WORK/err.out" >&2; exit 1; fi
  cat "$WORK/time.out"
}
add() { awk -v s="$*" 'BEGIN { n = split(s, v, " "); t = 0; for (i = 1; i <= n; i++) t += v[i]; printf "%.3f", t }'; }
fresh() { rm -rf "$WORK/$1"; sync; }

engine_run() {  # prints: wall cpu maxrss_kb
  local out
  out=$("$WORK/launcher/ferrow_cli" --no-progress --stats "$WORK/command.json")
  grep -q '"finished":true' <<<"$out" || { echo "engine run failed" >&2; tail -3 <<<"$out" >&2; exit 1; }
  awk '/^stats/ { for (i = 2; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
                  printf "%s %.3f %s\n", v["wall_s"], v["user_s"] + v["sys_s"], v["maxrss_kb"] }' <<<"$out"
}

LOAD_BEFORE=$(load_average)
declare -a E_WALL E_CPU E_RSS U_WALL U_CPU Y_WALL C_WALL C_CPU A_WALL A_CPU L_WALL L_CPU M_WALL M_CPU
for ((run = 1; run <= RUNS; run++)); do
  echo "run $run of $RUNS ..."
  fresh engine_out
  read -r w c r < <(engine_run); E_WALL+=("$w"); E_CPU+=("$c"); E_RSS+=("$r")

  fresh curl_out
  read -r w1 u1 s1 < <(timed curl -s --parallel --parallel-max 4 --create-dirs --cacert "$CA" -K "$WORK/curl.conf")
  # The engine's files are on disk when it reports the end; curl's only
  # after a sync (md5sum reads them from the page cache all the same).
  read -r w3 _ _ < <(timed sync)
  read -r w2 u2 s2 < <(cd "$WORK/curl_out" && timed md5sum -c --quiet "$WORK/md5.list")
  U_WALL+=("$w1"); U_CPU+=("$(add "$u1" "$s1")"); Y_WALL+=("$(add "$w1" "$w3")")
  C_WALL+=("$(add "$w1" "$w2")"); C_CPU+=("$(add "$u1" "$s1" "$u2" "$s2")")

  fresh aria2_out
  read -r w u s < <(timed aria2c -x4 -j4 --ca-certificate="$CA" -i "$WORK/aria2.input" \
    -d "$WORK/aria2_out" --check-integrity=true --file-allocation=none --allow-overwrite=true \
    --auto-file-renaming=false --summary-interval=0 --console-log-level=error)
  A_WALL+=("$w"); A_CPU+=("$(add "$u" "$s")")
  rm -rf "$WORK/aria2_out" "$WORK/curl_out"

  # Local check of the installed tree (everything present: nothing is fetched).
  read -r w c _ < <(engine_run); L_WALL+=("$w"); L_CPU+=("$c")
  read -r w u s < <(cd "$WORK/engine_out" && timed bash -c \
    'md5sum -c --quiet "$0" & a=$!; md5sum -c --quiet "$1" & b=$!; wait $a && wait $b' \
    "$WORK/md5_a.list" "$WORK/md5_b.list")
  M_WALL+=("$w"); M_CPU+=("$(add "$u" "$s")")
done

mb() { awk -v b="$BYTES" -v t="$1" 'BEGIN { printf "%.1f", b / 1000000 / t }'; }

# The machine's limits.
DISK=$(disk_write_speed "$WORK")
LOOP_HTTPS=$(loopback_https "$WORK/content" "$URL" "$CA")

ew=$(median "${E_WALL[@]}"); ec=$(median "${E_CPU[@]}"); er=$(median "${E_RSS[@]}")
uw=$(median "${U_WALL[@]}"); uc=$(median "${U_CPU[@]}"); yw=$(median "${Y_WALL[@]}")
cw=$(median "${C_WALL[@]}"); cc=$(median "${C_CPU[@]}")
aw=$(median "${A_WALL[@]}"); ac=$(median "${A_CPU[@]}")
lw=$(median "${L_WALL[@]}"); lc=$(median "${L_CPU[@]}")
mw=$(median "${M_WALL[@]}"); mc=$(median "${M_CPU[@]}")
echo
echo "tree: $(ls -R "$WORK/content" | grep -c '\.pak$') files, $BYTES bytes; $(nproc) cores; median of $RUNS runs"
printf '%-44s %8s %8s %10s\n' "" "wall s" "cpu s" "MB/s"
printf '%-44s %8s %8s %10s\n' "engine, 4 connections, verified" "$ew" "$ec" "$(mb "$ew")"
printf '%-44s %8s %8s %10s\n' "curl --parallel-max 4, unverified" "$uw" "$uc" "$(mb "$uw")"
printf '%-44s %8s %8s %10s\n' "the same, then sync (its files on disk)" "$yw" "" "$(mb "$yw")"
printf '%-44s %8s %8s %10s\n' "curl --parallel-max 4 + md5sum -c" "$cw" "$cc" "$(mb "$cw")"
printf '%-44s %8s %8s %10s\n' "aria2c -x4 -j4 with md5 checks" "$aw" "$ac" "$(mb "$aw")"
printf '%-44s %8s %8s %10s\n' "engine local check" "$lw" "$lc" "$(mb "$lw")"
printf '%-44s %8s %8s %10s\n' "md5sum -c, two parallel halves" "$mw" "$mc" "$(mb "$mw")"
echo "engine wall / curl+md5sum wall:      $(div "$ew" "$cw")  (goal <= 0.80)"
echo "engine throughput / unverified curl: $(div "$uw" "$ew")  (next goal >= 0.80)"
echo "  the same, both with files on disk:   $(div "$yw" "$ew")"
echo "engine cpu / curl+md5sum cpu:        $(div "$ec" "$cc")  (goal <= 1.00)"
echo "local check throughput / md5sum x2:  $(div "$mw" "$lw")  (goal >= 0.95)"
echo "engine peak memory:                  $((er / 1024)) MiB  (goal <= 64)"
echo "machine: disk write $DISK; loopback HTTPS $LOOP_HTTPS MB/s (one connection)"
echo "load average: before $LOAD_BEFORE; after $(load_average)"

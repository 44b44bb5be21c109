#!/usr/bin/env bash
# Update-file benchmark, run by hand (not part of scripts/test.sh):
#
#   bench/patch/run_patch_bench.sh [--memory] [BUILD_DIR] [SIZE_MIB] [RUNS] [ONE_FILE_MIB]
#
# Generates an update file of about SIZE_MIB (default 512) decompressed in a
# temporary directory and measures side by side, the tools alternating within
# each run, the median of RUNS (default 3) runs of each:
#   - applying it (qvpatch apply: the launcher's applier, decoding the payload
#     on every core) against decompressing the same bzip2 payload into one
#     file with `bzip2 -dc` and `lbzip2 -dc -n2`, with the applier's peak
#     memory;
#   - compressing the decompressed payload as qvpublish-patch does
#     (patch_bench_gen --compress) against `bzip2 -9 -c` and
#     `lbzip2 -9 -n2 -c`; its output is checked with `bzip2 -t`;
#   - the applier's peak memory and time on a zero-heavy update file of the
#     same size (files of zeros: each 900 kB bzip2 block stands for 46 MB) at
#     2 and 8 decoding threads (QV_PATCH_THREADS), whatever the cores, and
#     the same for an update file that adds one file of ONE_FILE_MIB (default
#     256) of zeros, which the applier must not hold whole, and for one that
#     rewrites an existing file of ONE_FILE_MIB whole through one modify
#     section of zeros, which it must not hold whole either;
#   - the machine's limits (disk write with fdatasync) and its load (uptime)
#     before and after, since a shared machine gives misleading figures.
# Everything is removed at the end. With --memory only the zero-heavy rows
# (peak memory) are run.
#
# BUILD_DIR defaults to ./build and must hold bin/qvpatch and
# bench/patch_bench_gen (cmake --build build --target qvpatch patch_bench_gen).
set -euo pipefail

memory_only=false
if [[ ${1:-} == --memory ]]; then
  memory_only=true
  shift
fi
build=$(realpath "${1:-build}")
size_mib=${2:-512}
runs=${3:-3}
one_file_mib=${4:-256}
qvpatch=$build/bin/qvpatch
gen=$build/bench/patch_bench_gen
for tool in "$qvpatch" "$gen"; do
  [[ -x $tool ]] || { echo "missing $tool (build qvpatch and patch_bench_gen)" >&2; exit 2; }
done
for tool in bzip2 lbzip2 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install bzip2 lbzip2 time)" >&2; exit 2; }
done

source "$(dirname "$0")/../bench_lib.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/qv_patch_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
load_before=$(load_average)

calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }

# "wall cpu maxrss_kb" of one run of "$@" (its output discarded), after
# flushing earlier writes so that no run pays for the one before.
timed() {
  sync
  /usr/bin/time -f '%e %U %S %M' -o "$work/time.out" "$@" >/dev/null 2>"$work/err.out" ||
    { echo "failed: $*" >&2; tail -3 "$work/err.out" >&2; exit 1; }
  awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/time.out"
}

# "$1" runs with standard output into "$2".
into() { timed sh -c "$1"' > "$0"' "$2"; }
run_apply() {
  rm -rf "$work/game" && cp -a "$work/game.orig" "$work/game" && sync
  timed "$qvpatch" apply "$update" 1.0.1 "$work/game"
}

declare -A W C M

# The realistic payload against bzip2 and lbzip2.
main_rows() {
  echo "generating ${size_mib} MiB of update payload in $work ..."
  payload_bytes=$("$gen" "$work" "$size_mib")
  update=$work/download/patch1.0.1.tw2
  tail -c +13 "$update" > "$work/payload.bz2"
  bzip2 -dc "$work/payload.bz2" > "$work/payload"
  compressed=$(stat -c %s "$work/payload.bz2")
  printf 'payload: %.1f MiB decompressed, %.1f MiB compressed\n' \
    "$(calc "$payload_bytes / 1048576")" "$(calc "$compressed / 1048576")"
  cp -a "$work/game" "$work/game.orig"

  rows=("bzip2 -dc" "qvpatch apply" "lbzip2 -dc -n2" "bzip2 -9 -c" "qvpublish-patch" "lbzip2 -9 -n2 -c")
  for ((i = 1; i <= runs; i++)); do
    echo "run $i of $runs ..."
    for row in "${rows[@]}"; do
      case $row in
        "bzip2 -dc") r=$(into "bzip2 -dc $work/payload.bz2" "$work/out") ;;
        "qvpatch apply") r=$(run_apply) ;;
        "lbzip2 -dc -n2") r=$(into "lbzip2 -dc -n2 $work/payload.bz2" "$work/out") ;;
        "bzip2 -9 -c") r=$(into "bzip2 -9 -c $work/payload" "$work/out.bz2") ;;
        "qvpublish-patch") r=$(timed "$gen" --compress "$work/payload" "$work/out.bz2")
          bzip2 -t "$work/out.bz2" || { echo "bzip2 -t refuses the compressed payload" >&2; exit 1; }
          cmp -s <(bzip2 -dc "$work/out.bz2") "$work/payload" ||
            { echo "the compressed payload decodes to other bytes" >&2; exit 1; } ;;
        "lbzip2 -9 -n2 -c") r=$(into "lbzip2 -9 -n2 -c $work/payload" "$work/out.bz2") ;;
      esac
      read -r w c m <<<"$r"
      W[$row]+="$w "; C[$row]+="$c "; M[$row]+="$m "
      rm -f "$work/out" "$work/out.bz2"
    done
  done
}

main_report() {
  # The applier must have brought the game to the state it describes.
  rm -rf "$work/game" && cp -a "$work/game.orig" "$work/game"
  "$qvpatch" apply "$update" 1.0.1 "$work/game" | tail -n 1 | grep -q '^更新完成' ||
    { echo "qvpatch apply failed" >&2; exit 1; }

  rate() { calc "$payload_bytes / $1 / 1000000"; }
  echo
  echo "$(nproc) cores; median of $runs runs; MB/s of decompressed bytes"
  printf '%-20s %8s %9s %8s %9s %9s\n' "" "wall s" "MB/s" "cpu s" "MB/s" "peak MiB"
  for row in "${rows[@]}"; do
    w=$(median ${W[$row]}); c=$(median ${C[$row]}); m=$(median ${M[$row]})
    printf '%-20s %8.2f %9.1f %8.2f %9.1f %9d\n' "$row" "$w" "$(rate "$w")" "$c" "$(rate "$c")" \
      "$((m / 1024))"
  done
  ratio() { calc "$(median ${W[$1]}) / $(median ${W[$2]})"; }
  printf 'apply / bzip2 -dc:            %.2f x  (goal >= 2.0)\n' "$(ratio "bzip2 -dc" "qvpatch apply")"
  printf 'apply / lbzip2 -dc -n2:       %.2f x  (goal >= 0.85)\n' "$(ratio "lbzip2 -dc -n2" "qvpatch apply")"
  printf 'publish / bzip2 -9 -c:        %.2f x\n' "$(ratio "bzip2 -9 -c" "qvpublish-patch")"
  printf 'publish / lbzip2 -9 -n2 -c:   %.2f x\n' "$(ratio "lbzip2 -9 -n2 -c" "qvpublish-patch")"
}

$memory_only || main_rows

# The zero-heavy payload, the one large added file and the one file rewritten
# whole at 2 and 8 decoding threads.
zeros=$work/zeros
one=$work/one
modify=$work/modify
"$gen" --zeros "$zeros" "$size_mib" >/dev/null
"$gen" --one-file "$one" "$one_file_mib" >/dev/null
"$gen" --modify "$modify" "$one_file_mib" >/dev/null
mv "$modify/game" "$modify/game.orig"
zero_threads=(2 8)
declare -A ZW ZM
for ((i = 1; i <= runs; i++)); do
  echo "zero-heavy run $i of $runs ..."
  for dir in "$zeros" "$one" "$modify"; do
    for t in "${zero_threads[@]}"; do
      rm -rf "$dir/game"
      if [[ -d $dir/game.orig ]]; then
        cp -a --sparse=always "$dir/game.orig" "$dir/game"
      else
        mkdir "$dir/game"
      fi
      r=$(timed env QV_PATCH_THREADS="$t" "$qvpatch" apply "$dir/download/patch1.0.1.tw2" 1.0.1 \
        "$dir/game")
      read -r w c m <<<"$r"
      ZW[$dir$t]+="$w "; ZM[$dir$t]+="$m "
    done
  done
done
# The rewritten file must hold the new bytes: zeros, no longer sparse.
cmp -s -n "$((one_file_mib << 20))" "$modify/game/big.dat" /dev/zero &&
  [[ $(stat -c %s "$modify/game/big.dat") -eq $((one_file_mib << 20)) ]] ||
  { echo "the modify section left other bytes" >&2; exit 1; }
rm -rf "$zeros/game" "$one/game" "$modify/game"

$memory_only || main_report
echo
printf 'zero-heavy payload: %d MiB of zeros in 16 MiB files, %d bytes compressed\n' "$size_mib" \
  "$(stat -c %s "$zeros/download/patch1.0.1.tw2")"
printf 'one added file: %d MiB of zeros, %d bytes compressed\n' "$one_file_mib" \
  "$(stat -c %s "$one/download/patch1.0.1.tw2")"
printf 'one modified file: %d MiB rewritten with zeros, %d bytes compressed\n' "$one_file_mib" \
  "$(stat -c %s "$modify/download/patch1.0.1.tw2")"
printf '%-44s %8s %9s\n' "" "wall s" "peak MiB"
for dir in "$zeros" "$one" "$modify"; do
  case $dir in
    "$zeros") label="zero-heavy" ;;
    "$one") label="one file" ;;
    *) label="one modified file" ;;
  esac
  for t in "${zero_threads[@]}"; do
    printf '%-44s %8.2f %9d  (goal <= 96)\n' "$label: qvpatch apply, $t threads" \
      "$(median ${ZW[$dir$t]})" "$(( $(median ${ZM[$dir$t]}) / 1024 ))"
  done
done
echo "machine: disk write $(disk_write_speed "$work")"
echo "load average: before $load_before; after $(load_average)"

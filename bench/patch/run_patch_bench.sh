#!/usr/bin/env bash
# Applying an update file (qvpatch apply, the launcher's applier) against
# decompressing the same bzip2 payload into one file with bzip2 -dc, and
# lbzip2 -dc -n2 for reference. Generates the data in a temporary directory,
# runs each side ROUNDS times alternately, prints the best MB/s of each
# (decompressed bytes per second) and removes everything.
#
#   bench/patch/run_patch_bench.sh [BUILD_DIR] [SIZE_MIB] [ROUNDS]
#
# BUILD_DIR defaults to ./build and must hold bin/qvpatch and
# bench/patch_bench_gen (ninja qvpatch patch_bench_gen).
set -euo pipefail

build=$(realpath "${1:-build}")
size_mib=${2:-512}
rounds=${3:-3}
qvpatch=$build/bin/qvpatch
gen=$build/bench/patch_bench_gen
for tool in "$qvpatch" "$gen"; do
  [[ -x $tool ]] || { echo "missing $tool (build qvpatch and patch_bench_gen)" >&2; exit 2; }
done
command -v bzip2 >/dev/null || { echo "bzip2 is not installed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/qv_patch_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "generating ${size_mib} MiB of update payload in $work ..."
payload_bytes=$("$gen" "$work" "$size_mib")
update=$work/download/patch1.0.1.tw2
tail -c +13 "$update" > "$work/payload.bz2"
compressed=$(stat -c %s "$work/payload.bz2")
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
printf 'payload: %.1f MiB decompressed, %.1f MiB compressed\n' \
  "$(calc "$payload_bytes / 1048576")" "$(calc "$compressed / 1048576")"

# "wall cpu" seconds of one run of "$@" (its output discarded), after flushing
# earlier writes so that no run pays for the one before. The machine may be
# shared: the CPU time (user + system) shows the work itself.
timed() {
  sync
  local TIMEFORMAT='%R %U %S' t
  t=$({ time "$@" >/dev/null 2>&1; } 2>&1)
  read -r real user sys <<<"$t"
  echo "$real $(calc "$user + $sys")"
}
# Best (lowest) of two "wall cpu" pairs, each field on its own.
best() {
  if [[ -z $1 ]]; then echo "$2"; return; fi
  read -r w1 c1 <<<"$1"; read -r w2 c2 <<<"$2"
  echo "$(calc "($w2 < $w1) ? $w2 : $w1") $(calc "($c2 < $c1) ? $c2 : $c1")"
}

run_bzip2() { bzip2 -dc "$work/payload.bz2" > "$work/bzip2.out"; }
run_lbzip2() { lbzip2 -dc -n2 "$work/payload.bz2" > "$work/lbzip2.out"; }
run_qvpatch() { "$qvpatch" apply "$update" 1.0.1 "$work/game"; }

b_bzip2="" b_qvpatch="" b_lbzip2=""
have_lbzip2=$(command -v lbzip2 || true)
for ((i = 1; i <= rounds; i++)); do
  b_bzip2=$(best "$b_bzip2" "$(timed run_bzip2)")
  b_qvpatch=$(best "$b_qvpatch" "$(timed run_qvpatch)")
  if [[ -n $have_lbzip2 ]]; then b_lbzip2=$(best "$b_lbzip2" "$(timed run_lbzip2)"); fi
  rm -f "$work/bzip2.out" "$work/lbzip2.out"
done

# The applier must have brought the game to the state it describes.
"$qvpatch" apply "$update" 1.0.1 "$work/game" | tail -n 1 | grep -q '^更新完成' ||
  { echo "qvpatch apply failed" >&2; exit 1; }

rate() { calc "$payload_bytes / $1 / 1000000"; }
report() {  # name, "wall cpu"
  read -r wall cpu <<<"$2"
  printf '%-16s wall %7.2f s %7.1f MB/s   cpu %7.2f s %7.1f MB/s\n' "$1" "$wall" \
    "$(rate "$wall")" "$cpu" "$(rate "$cpu")"
}
echo "best of $rounds rounds:"
report "bzip2 -dc" "$b_bzip2"
report "qvpatch apply" "$b_qvpatch"
if [[ -n $have_lbzip2 ]]; then
  report "lbzip2 -dc -n2" "$b_lbzip2"
else
  echo "lbzip2 -dc -n2   not installed (apt-get install lbzip2)"
fi
read -r wb cb <<<"$b_bzip2"; read -r wq cq <<<"$b_qvpatch"
printf 'qvpatch apply / bzip2 -dc: %.2f (wall), %.2f (cpu)\n' "$(calc "$wb / $wq")" "$(calc "$cb / $cq")"

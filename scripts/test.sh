#!/usr/bin/env bash
# Builds everything and runs every test: the full suite on the normal build,
# the Release configuration's programs and packages (no tests) so a plain
# Release build stays clean, the unit tests again under AddressSanitizer +
# UndefinedBehaviorSanitizer, and every fuzz target for a short, bounded time
# (clang builds). Every build treats warnings as errors (QV_WERROR in the
# presets).
#
#   scripts/test.sh               # all of it
#   QV_SKIP_ASAN=1 scripts/test.sh   # skip the sanitizer pass (quicker, local use)
#   QV_FUZZ_SECONDS=60 scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
fuzz_seconds=${QV_FUZZ_SECONDS:-15}
started=$(date +%s)
stamp() { echo "== $(( $(date +%s) - started ))s: $*"; }

stamp "dependencies"
scripts/install-deps.sh

stamp "configure and build (RelWithDebInfo)"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"

stamp "all tests"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300

stamp "Release programs and packages (no tests)"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target package

if [[ -z "${QV_SKIP_ASAN:-}" ]]; then
  stamp "configure and build (ASan + UBSan)"
  cmake --preset asan >/dev/null
  cmake --build --preset asan -j "$jobs" --target qv_unit_tests
  stamp "unit tests under ASan + UBSan"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" -L unit --timeout 600
fi

if [[ -z "${QV_SKIP_FUZZ:-}" ]] && command -v clang++ >/dev/null; then
  stamp "fuzz targets (${fuzz_seconds}s each)"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs" --target qv_fuzzers
  shopt -s nullglob
  for fuzzer in build-fuzz/fuzz/*_fuzzer; do
    name=$(basename "$fuzzer")
    corpus=$(find fuzz -type d -path "*/corpus/$name" | head -n 1)
    work=$(mktemp -d)
    [[ -n "$corpus" ]] && cp -r "$corpus"/. "$work"/
    echo "-- $name"
    # A memory cap makes growth a finding: no reader of outside bytes may
    # let a small input take much memory.
    "$fuzzer" -max_total_time="$fuzz_seconds" -rss_limit_mb=512 -malloc_limit_mb=512 \
      -print_final_stats=1 "$work" 2>&1 | tail -n 4
    rm -rf "$work"
  done
fi

stamp "done"

#!/usr/bin/env bash
# The fault campaign at a larger size and count than the CI tests run it,
# for the figures: the worker killed at random moments of a full download
# (kills survived, bytes fetched again after each kill), a longer server
# outage in the middle of a download, the applier killed after every section
# of an update file (reruns converged), and full disks (as root).
#
#   scripts/faults.sh                      # 30 kills of a 128 MiB download, a 45 s outage
#   QV_FAULTS_KILLS=50 QV_FAULTS_GAME_MB=512 scripts/faults.sh
#
# The same tests run small in scripts/test.sh (ctest -R Faults); here they
# get bigger through QV_FAULTS_KILLS, QV_FAULTS_GAME_MB, QV_FAULTS_FILES,
# QV_FAULTS_OUTAGE_S and QV_FAULTS_SEED, and print lines starting "[faults]".
set -euo pipefail
cd "$(dirname "$0")/.."

export QV_FAULTS_KILLS=${QV_FAULTS_KILLS:-30}
export QV_FAULTS_GAME_MB=${QV_FAULTS_GAME_MB:-128}
export QV_FAULTS_FILES=${QV_FAULTS_FILES:-60}
export QV_FAULTS_OUTAGE_S=${QV_FAULTS_OUTAGE_S:-45}

if [[ -z ${QV_FAULTS_NO_BUILD:-} ]]; then
  scripts/install-deps.sh
  cmake --preset default >/dev/null
  cmake --build --preset default -j "$(nproc)" --target faults_download_e2e_tests \
    faults_patch_e2e_tests
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
for program in faults_download_e2e_tests faults_patch_e2e_tests; do
  echo "== $program"
  if ! build/tests/$program --gtest_color=no 2>&1 | tee -a "$log" | grep -E '^\[faults\]|^\[  (FAILED|SKIPPED|PASSED) '; then
    :
  fi
  if grep -q '^\[  FAILED  \]' "$log"; then status=1; fi
done

echo
echo "== figures"
grep '^\[faults\]' "$log" | sed 's/^\[faults\] //'
kills=$(grep -c '^\[faults\] kill [0-9]' "$log" || true)
again=$(grep '^\[faults\] kill [0-9]' "$log" | sed -E 's/.*, ([0-9-]+) bytes fetched again.*/\1/' |
  awk '{ sum += $1; if ($1 > max) max = $1 } END { printf "%d in all, %d at most after one kill", sum, max }')
echo "worker kills survived: $kills; bytes fetched again: $again"
if ((status)); then echo "faults: some faults were not survived (see above)"; fi
exit $status

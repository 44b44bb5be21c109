#!/usr/bin/env bash
# The packages of a build, made with cpack into a fresh folder, unpacked into
# another: each holds exactly what ships, every program starts from there,
# and every program and library finds our libraries beside it through
# $ORIGIN, never in the build tree.
#
#   tests/shipping/package_contents_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/qv-package-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
unset LD_LIBRARY_PATH LD_PRELOAD

fail=0
problem() { echo "FAIL: $*"; fail=1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
suffix=$version-linux-$(uname -m)

player_files="QVFerrow README icons/hicolor/128x128/apps/ardune3-launcher.png
icons/hicolor/256x256/apps/ardune3-launcher.png icons/hicolor/48x48/apps/ardune3-launcher.png
launcher libBrakwell_PC3.so libFerrowSDK.so qvpatch"
[[ -e $build/bin/qvnetworkcheck ]] && player_files+=" qvnetworkcheck"
studio_files="README ferrow_cli libFerrowSDK.so qvpublish qvpublish-patch"

# check_package NAME "FILES" PROGRAM...: contents, then each program's
# libraries and start.
check_package() {
  local name=$1 files=$2
  shift 2
  local archive=$work/out/$name-$suffix.tar.gz
  [[ -f $archive ]] || { problem "no $name-$suffix.tar.gz"; return; }
  echo "== $name-$suffix.tar.gz ($(stat -c %s "$archive") bytes)"
  local expected listed
  expected=$(tr ' ' '\n' <<<"$files" | sed '/^$/d' | sed "s|^|$name-$suffix/|" | sort)
  listed=$(tar tzf "$archive" | grep -v '/$' | sort)
  if [[ $listed != "$expected" ]]; then
    problem "$name: contents differ from what ships"
    diff <(echo "$expected") <(echo "$listed") | sed 's/^/  /' || true
  fi

  local unpacked=$work/unpacked-$name
  mkdir "$unpacked"
  tar xzf "$archive" -C "$unpacked"
  local dir=$unpacked/$name-$suffix
  local file
  for file in "$dir"/*; do
    [[ -f $file ]] && head -c 4 "$file" | grep -q 'ELF' || continue
    local base=${file##*/} runpath libraries
    runpath=$(readelf -d "$file" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
    [[ -z $runpath || $runpath == '$ORIGIN' ]] || problem "$base: run path $runpath"
    libraries=$(ldd "$file")
    grep -q 'not found' <<<"$libraries" && problem "$base: $(grep 'not found' <<<"$libraries" | xargs)"
    grep -q -e "$build" -e "$source_dir" <<<"$libraries" && problem "$base: loads from the build tree"
    local ours
    for ours in libFerrowSDK.so libBrakwell_PC3.so; do
      local where
      where=$(awk -v lib="$ours" '$1 == lib { print $3 }' <<<"$libraries")
      [[ -z $where || $(realpath "$where") == "$dir/$ours" ]] || problem "$base: $ours from $where"
    done
    echo "$base: $(awk '$3 ~ /^\// { print $3 }' <<<"$libraries" | grep -c "^$dir/" || true) of our libraries beside it"
  done
  local program
  for program in "$@"; do
    local said
    said=$(cd "$unpacked" && "$dir/$program" --version 2>&1) || problem "$program does not start: $said"
    [[ $said == "$program $version" ]] || problem "$program --version said: $said"
  done
}

player_programs=(launcher QVFerrow qvpatch)
[[ -e $build/bin/qvnetworkcheck ]] && player_programs+=(qvnetworkcheck)
check_package ardune3-launcher "$player_files" "${player_programs[@]}"
check_package ardune3-studio-tools "$studio_files" qvpublish qvpublish-patch ferrow_cli

# The crash reporter is loaded at run time, so ldd of the launcher does not
# show it: it must load by itself from the unpacked folder.
python3 - "$work/unpacked-ardune3-launcher/ardune3-launcher-$suffix/libBrakwell_PC3.so" <<'PY' ||
import ctypes, sys
ctypes.CDLL(sys.argv[1], mode=ctypes.RTLD_LOCAL)
PY
  problem "libBrakwell_PC3.so does not load"

if ((fail)); then
  echo "package check failed"
  exit 1
fi
echo "packages complete and relocatable"

#!/usr/bin/env bash
# Installs, from Debian's archive, everything the build, the tests, the demo
# and the benchmarks need. Safe to run again: installed packages are skipped.
set -euo pipefail

PACKAGES=(
  # Toolchain and build.
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  # Libraries.
  libcurl4-openssl-dev zlib1g-dev libbz2-dev libcjson-dev libtinyxml2-dev libssl-dev
  # The diagnostics tool's resolver library (it asks extra DNS servers directly).
  libc-ares-dev
  # Tests and benchmarks.
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # Local servers and their tools (tests, demo, benchmarks).
  python3 nginx-light openssl ca-certificates curl
  # Fault tests: the order of the applier's flushes, seen from outside.
  strace
  # Benchmarks: reference tools run side by side with ours.
  lbzip2 bzip2 aria2
  # The WAN benchmark: network namespaces joined by its own link emulator.
  iproute2
  # Window toolkit: Qt 6 Widgets with its platform plugins (offscreen for tests
  # and headless runs), a CJK font, a virtual X server for visible checks and
  # a notification area to put the launcher's tray icon in there.
  qt6-base-dev qt6-qpa-plugins fonts-wqy-microhei xvfb xauth trayer
  # The window demo plays a player's clicks and keeps pictures of the screen.
  # The window tests run once without and once with a window manager (a
  # small one, openbox) and a compositor: stacking, focus, transient windows
  # and translucent margins differ.
  xdotool imagemagick x11-utils openbox xcompmgr
  # The web engine of the launcher's pages: Qt WebEngine with its page
  # process, Qt WebChannel for the pages' query function, and Mesa's
  # software GL for a virtual screen.
  qt6-webengine-dev qt6-webchannel-dev libqt6webenginecore6-bin libgl1-mesa-dri
)

missing=()
for package in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "install-deps: all packages present"
fi

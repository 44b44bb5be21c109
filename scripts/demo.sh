#!/usr/bin/env bash
# The main job of the system, end to end on this machine: the launcher
# installing, patching and starting the demo game from local servers.
#
#   scripts/demo.sh            without a window (launcher --quiet)
#   scripts/demo.sh --window   the same in the launcher's window (needs a
#                              display; under xvfb-run it runs unseen). Before
#                              the install it plays a player's clicks: the
#                              hall of fame, the notices asked for by its
#                              page, then the start button; pictures of the
#                              screen go to build-release/demo-screens/
#   scripts/demo.sh --keep     keep the work folder (game, servers' tree, logs)
#
# Steps: install the build dependencies, build the Release packages (the
# player's launcher package and the studio tools), unpack both into a fresh
# folder, make the demo game 1.0.0 and the local game site (the window's
# background picture and web pages), publish the game with the unpacked tools
# on the local content server (nginx over HTTPS with a throw-away CA), let the
# unpacked launcher download, verify and start it; then publish 1.0.1 and
# 1.0.2 as update files with a patch list, let the launcher apply both and
# start the game at 1.0.2; run the network diagnostics tool against the same
# servers (its report goes to a local recording endpoint); stop the servers
# and print a summary.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)

mode=quiet keep=0
for arg in "$@"; do
  case $arg in
    --window) mode=window ;;
    --keep) keep=1 ;;
    -h|--help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "demo: unknown argument $arg" >&2; exit 2 ;;
  esac
done
if [[ $mode == window && -z ${DISPLAY:-}${WAYLAND_DISPLAY:-} ]]; then
  echo "demo: --window needs a display (or run it as: xvfb-run -a scripts/demo.sh --window)" >&2
  exit 2
fi

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target package

work=$(mktemp -d /tmp/ardune3-demo.XXXXXX)
server_state=$work/server
report_sink_pid=""
cleanup() {
  tools/servers/content_server.sh stop --state "$server_state" >/dev/null 2>&1 || true
  [[ -n $report_sink_pid ]] && kill "$report_sink_pid" 2>/dev/null || true
  if ((keep)); then echo "work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
https_port=$(free_port)
http_port=$(free_port)
while [[ $http_port == "$https_port" ]]; do http_port=$(free_port); done
url=https://127.0.0.1:$https_port
now() { date +%s.%N; }
mib() { awk -v b="$1" 'BEGIN { printf "%.1f MiB", b / 1048576 }'; }
rate() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.1f MiB/s", (s > 0 ? b / s : 0) / 1048576 }'; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }
bytes_in() { find "$@" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }'; }

# What a player and the studio get: the packages, unpacked in a fresh folder.
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' build-release/CPackConfig.cmake)
player_package=build-release/packages/ardune3-launcher-$version-linux-$(uname -m).tar.gz
tools_package=build-release/packages/ardune3-studio-tools-$version-linux-$(uname -m).tar.gz
tar xzf "$player_package" -C "$work"
tar xzf "$tools_package" -C "$work"
# Each package holds one folder named as the package.
launcher_dir=$work/$(basename "$player_package" .tar.gz)
bin=$work/$(basename "$tools_package" .tar.gz)
echo "unpacked $(basename "$player_package") ($(mib "$(stat -c %s "$player_package")")) into $launcher_dir"

echo
echo "== the demo game and the local content server"
game_args=(--files 300 --size-mb 64 --seed 1 --update-url "$url/whelk/patch_list.txt")
python3 tools/demo_game/make_demo_game.py --out "$work/game-1.0.0" --version 1.0.0 "${game_args[@]}"
mkdir -p "$work/tree"
# The game site (the main window's background picture, the web views' pages)
# is drawn meanwhile.
python3 tools/game_site/make_game_site.py --out "$work/tree" &
site_pid=$!
"$bin/qvpublish" --game "$work/game-1.0.0" --out "$work/tree" --content-url "$url/content" --kind 6 \
  2>&1 | grep -v '^hashing'
wait "$site_pid"
echo "game site: $url/site/game, background picture $url/site/background.png"
tools/servers/content_server.sh start --root "$work/tree" --state "$server_state" \
  --https-port "$https_port" --http-port "$http_port" --deployment "$work/deploy.ini" --owner-pid $$
# Telemetry goes to the same server (it answers and forgets).
printf 'telemetry_http = http://127.0.0.1:%s/telemetry\ntelemetry_https = %s/telemetry\n' \
  "$http_port" "$url" >>"$work/deploy.ini"
export QV_DEPLOYMENT_FILE=$work/deploy.ini
# Desktop shortcuts land in the work folder, not on this user's desktop.
export HOME=$work/home
mkdir -p "$HOME/Desktop"

# The launcher prints its progress, its questions and answers, its errors and
# a result line on standard error; the game's output follows. Its traces go to
# its logs in the launcher directory. The demo shows what a player would see
# and keeps a copy in launcher-*.log.
run_launcher() {
  local log=$1
  shift
  local switches=("$@")
  if [[ $mode == quiet ]]; then switches=(--quiet "${switches[@]}"); else switches=(--auto_start_download "${switches[@]}"); fi
  local code=0
  (cd "$launcher_dir" && ./launcher "${switches[@]}") > >(tee "$work/$log") 2>&1 || code=$?
  wait
  return $code
}

# The window demo's first start, as a player makes it: the main window (its
# background from the game site) waits for a click; the player opens the
# hall of fame, whose page asks the launcher for the notice window, closes
# both pages and clicks the start button. Positions are the windows' design
# positions at scale 100 (the layouts and the game site's pages).
shots=$source_dir/build-release/demo-screens
find_window() { timeout 30 xdotool search --sync --onlyvisible --name "$1" | head -n 1; }
click_in() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove --sync $((X + $2)) $((Y + $3)) click 1
}
shoot() { sleep "${2:-1.5}"; import -window root "$shots/$1.png"; echo "  screen: $shots/$1.png"; }
look_around_then_install() {
  rm -rf "$shots"
  mkdir -p "$shots"
  (cd "$launcher_dir" && exec ./launcher) > >(tee "$work/launcher-install.log") 2>&1 &
  local pid=$! main famous notice width
  main=$(find_window '^Ardune3$') || { echo "demo: no launcher window"; return 1; }
  shoot 1-main-window
  echo "  the player opens the hall of fame (btn_famous)"
  click_in "$main" 1095 63
  famous=$(find_window '^Ardune名人$') || { echo "demo: no hall of fame"; return 1; }
  shoot 2-hall-of-fame 3
  echo "  its page asks for the notices (openNotice)"
  width=$(xdotool getwindowgeometry --shell "$famous" | sed -n 's/^WIDTH=//p')
  click_in "$famous" $((width - 136)) 32
  notice=$(find_window '^公告$') || { echo "demo: the page did not open the notice window"; return 1; }
  shoot 3-notice-over-hall-of-fame 3
  echo "  the player closes the hall of fame and the notices (their pages' CloseWnd)"
  click_in "$famous" $((width - 39)) 32
  shoot 4-notice-window
  click_in "$notice" $((940 - 39)) 32
  shoot 5-main-window-again 1
  echo "  the player clicks the start button"
  start=$(now)
  click_in "$main" 1075 653
  wait "$pid"
}

echo
echo "== launcher: first start, nothing installed (full package)"
start=$(now)
if [[ $mode == window ]]; then
  look_around_then_install || { echo "demo: the launcher failed; see $work/launcher-install.log"; keep=1; exit 1; }
else
  run_launcher launcher-install.log || { echo "demo: the launcher failed (exit $?); see $work/launcher-install.log"; keep=1; exit 1; }
fi
install_seconds=$(seconds "$start" "$(now)")
installed=$(sed -n 's/^Version=//p' "$launcher_dir/qv_tech/update.ini" | tr -d '\r')
full_bytes=$(bytes_in "$work/game-1.0.0")
diff -rq -x launch_report.txt -x download "$work/game-1.0.0" "$launcher_dir/qv_tech" >/dev/null ||
  { echo "demo: the installed game differs from the published one"; keep=1; exit 1; }
echo "installed $installed: every file identical to the published game"

echo
echo "== two updates published: 1.0.1 and 1.0.2"
for release in 1 2; do
  python3 tools/demo_game/make_demo_game.py --out "$work/game-1.0.$release" --version "1.0.$release" \
    --release "$release" "${game_args[@]}"
  "$bin/qvpublish-patch" --old "$work/game-1.0.$((release - 1))" --new "$work/game-1.0.$release" \
    --out "$work/tree" --content-url "$url/content"
done
patch_bytes=$(bytes_in "$work/tree/content/patch")

echo
echo "== launcher: next start, looking for updates"
start=$(now)
run_launcher launcher-update.log --open_patch_module || { echo "demo: the launcher failed (exit $?); see $work/launcher-update.log"; keep=1; exit 1; }
update_seconds=$(seconds "$start" "$(now)")
updated=$(sed -n 's/^Version=//p' "$launcher_dir/qv_tech/update.ini" | tr -d '\r')
diff -rq -x launch_report.txt -x download "$work/game-1.0.2" "$launcher_dir/qv_tech" >/dev/null ||
  { echo "demo: the updated game differs from 1.0.2"; keep=1; exit 1; }
echo "updated to $updated: every file identical to the published 1.0.2"

echo
echo "== qvnetworkcheck --no-popup: what a support agent sees"
# The servers carry the files the tool probes: the patch list and an update
# file under the names the tool asks for.
mkdir -p "$work/tree/pl"
cp "$work/tree/whelk/patch_list.txt" "$work/tree/pl/kaldorpatch_list9.txt"
update_file=$(find "$work/tree/content/patch" -type f -name '*.tw2' | sort | head -n 1)
cp "$update_file" "$work/tree/whelk/kaldorpatch2.0.1442.tw2.data"
cp "$update_file" "$work/tree/kaldorpatch2.0.1442.tw2"
mkdir -p "$work/reports"
python3 tools/servers/report_sink.py --record-dir "$work/reports" >/dev/null 2>&1 &
report_sink_pid=$!
for _ in $(seq 100); do [[ -s $work/reports/port ]] && break; sleep 0.05; done
printf 'netcheck_report_url = http://127.0.0.1:%s/netcheck/report\n' "$(cat "$work/reports/port")" \
  >>"$work/deploy.ini"
netcheck_code=0
(cd "$launcher_dir" && ./qvnetworkcheck --no-popup) | tr -d '\r' || netcheck_code=$?
reports=$(find "$work/reports" -name '*.json' | wc -l)
echo "qvnetworkcheck exit code $netcheck_code; $reports report(s) received;" \
  "log: $launcher_dir/network_check.log"
((netcheck_code == 0 && reports >= 1)) || { echo "demo: the network check failed"; keep=1; exit 1; }

tools/servers/content_server.sh stop --state "$server_state" >/dev/null

echo
echo "== summary"
printf '%-34s %s in %s s (%s, start-up and game start included)\n' "full package 1.0.0:" \
  "$(mib "$full_bytes")" "$install_seconds" "$(rate "$full_bytes" "$install_seconds")"
printf '%-34s %s of update files in %s s\n' "updates 1.0.1 + 1.0.2:" \
  "$(mib "$patch_bytes")" "$update_seconds"
printf '%-34s %s\n' "game started at:" "$(tail -n 1 "$launcher_dir/qv_tech/launch_report.txt")"
printf '%-34s %s\n' "player package:" "$(basename "$player_package"), $(mib "$(stat -c %s "$player_package")")"
shortcut=$HOME/Desktop/Ardune-Sunfold.desktop
if [[ -f $shortcut ]]; then
  printf '%-34s %s\n' "desktop shortcut:" "$(sed -n 's/^Exec=//p' "$shortcut")"
  printf '%-34s %s\n' "  its icon:" "$(sed -n 's/^Icon=//p' "$shortcut")"
fi

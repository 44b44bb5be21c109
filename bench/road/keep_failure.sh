# Sourced by run_road_bench.sh: what a failed launcher run leaves for its
# diagnosis, kept after the bench removes its work folder.
#
#   kept=$(keep_road_failure "$launcher_dir" "$launcher_output" "$bin")
#
# Copies into a new folder /tmp/qv_road_failure.* (its name is printed): the
# launcher's output, the logs of the launcher directory (the previous
# worker's qv_ferrow.log.1 too), any core dump with the programs that made
# it, and the crash reporter's queue (<local data>/Ardune3/crash_queue,
# whose reports hold the backtraces).
keep_road_failure() {
  local dir=$1 output=$2 bin=$3 kept
  local queue=${XDG_DATA_HOME:-$HOME/.local/share}/Ardune3/crash_queue
  kept=$(mktemp -d /tmp/qv_road_failure.XXXXXX)
  cp -a "$output" "$dir"/*.log "$dir"/*.log.1 "$kept/" 2>/dev/null || true
  find "$dir" -maxdepth 1 -name 'core*' -exec cp -a "$bin/launcher" "$bin/QVFerrow" {} "$kept/" \;
  if [[ -d $queue ]]; then
    cp -a "$queue" "$kept/crash_queue"
  fi
  echo "$kept"
}

# Shared by the benchmark scripts (sourced): free ports, medians, ratios, and
# the machine's limits and load printed beside every figure.

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
# The median of the numbers given.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
div() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
load_average() { uptime | sed 's/.*load average: //'; }
# Writing 1 GiB in DIR with fdatasync, as dd reports it.
disk_write_speed() {
  dd if=/dev/zero of="$1/dd.bin" bs=1M count=1024 conv=fdatasync 2>"$1/dd.out" || true
  rm -f "$1/dd.bin"
  tail -1 "$1/dd.out" | awk -F, '{ print $NF }'
}
# MB/s of one HTTPS connection fetching a 1 GiB sparse file made in the
# served folder $1, reached as $2 (a URL), trusting CA file $3.
loopback_https() {
  truncate -s 1G "$1/loopback.bin"
  div "$(curl -s -o /dev/null --cacert "$3" -w '%{speed_download}' "$2/loopback.bin")" 1000000
  rm -f "$1/loopback.bin"
}

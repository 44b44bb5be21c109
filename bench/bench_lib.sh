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

# A fresh work folder in WORK (/tmp/$1.XXXXXX), removed at exit together with
# the content server serve_tree starts in it.
make_work_dir() {
  WORK=$(mktemp -d "/tmp/$1.XXXXXX")
  trap '"$SOURCE_DIR/tools/servers/content_server.sh" stop --state "$WORK/server" >/dev/null 2>&1 || true; rm -rf "$WORK"' EXIT
}
# Serves the folder $1 with the local content server on free ports (HTTPS_PORT,
# HTTP_PORT), its state in $WORK/server (CA: its certificate authority) and its
# deployment file in $WORK/deploy.ini, exported as QV_DEPLOYMENT_FILE. More
# arguments go to content_server.sh start.
serve_tree() {
  local root=$1
  shift
  HTTPS_PORT=$(free_port)
  HTTP_PORT=$(free_port)
  while [[ $HTTP_PORT == "$HTTPS_PORT" ]]; do HTTP_PORT=$(free_port); done
  "$SOURCE_DIR/tools/servers/content_server.sh" start --root "$root" --state "$WORK/server" \
    --https-port "$HTTPS_PORT" --http-port "$HTTP_PORT" --deployment "$WORK/deploy.ini" \
    --owner-pid $$ "$@" >/dev/null
  export QV_DEPLOYMENT_FILE=$WORK/deploy.ini
  CA=$WORK/server/pki/ca.pem
}

#!/usr/bin/env bash
# The local content server for the demo, the tests and the benchmarks:
# Debian's nginx, run as the current user, serving one directory on loopback
# over HTTPS (HTTP/2 offered through ALPN) and over plain HTTP.
#
#   content_server.sh start --root DIR --state DIR --https-port N --http-port N
#                           [--deployment FILE] [--deployment-http FILE]
#                           [--owner-pid PID] [--access-log] [--limit-rate RATE]
#                           [--address ADDR]
#   content_server.sh stop --state DIR
#   content_server.sh status --state DIR
#
# The state directory holds everything the server writes: its configuration,
# pid file, logs, temp paths and a throw-away certificate authority made with
# the openssl command (kept and reused when the state directory is reused).
# The server certificate is issued for 127.0.0.1, ::1 and localhost, and for
# --address when that is given.
#
# --deployment writes a deployment file ([deployment] keys, QV_DEPLOYMENT_FILE
# form) whose server hosts point at the HTTPS port and whose ca_file is the
# CA's PEM; --deployment-http writes the same pointing at the plain HTTP port
# (for requests that do not use https). The content network root is
# <scheme>://127.0.0.1:<port>/content, the game site (game_site) is
# <scheme>://127.0.0.1:<port>/site/game and the main window's background
# (background_picture) <scheme>://127.0.0.1:<port>/site/background.png, as
# tools/game_site/make_game_site.py --out ROOT lays them out.
#
# Pages are served as UTF-8 text/html, pictures as image/png; the game
# site's extension-less hall-of-fame page is HTML too.
#
# --owner-pid: the server stops itself once that process has gone, so a test
# that dies without cleaning up leaves no server behind.
#
# --access-log writes $state/access.log, one line per request:
#   <uri> <status> <body bytes sent> <"OK" when the request completed, else "-">
# --limit-rate paces every response body at RATE (nginx's limit_rate, e.g.
# 2m for 2 MiB/s), for tests that need a download to last.
# --address listens on ADDR instead of 127.0.0.1 (the WAN benchmark serves
# from inside a network namespace); the deployment files name ADDR too.
set -euo pipefail

NGINX=${NGINX:-/usr/sbin/nginx}
OPENSSL=${OPENSSL:-openssl}

die() { echo "content_server: $*" >&2; exit 1; }

usage() {
  sed -n '2,39p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

cmd=${1:-}
[[ -n $cmd ]] || usage
shift

root="" state="" https_port="" http_port="" deployment="" deployment_http=""
owner_pid="" access_log=0 limit_rate=0 address=127.0.0.1
while (($#)); do
  case $1 in
    --root) root=$2; shift 2 ;;
    --state) state=$2; shift 2 ;;
    --https-port) https_port=$2; shift 2 ;;
    --http-port) http_port=$2; shift 2 ;;
    --deployment) deployment=$2; shift 2 ;;
    --deployment-http) deployment_http=$2; shift 2 ;;
    --owner-pid) owner_pid=$2; shift 2 ;;
    --access-log) access_log=1; shift ;;
    --limit-rate) limit_rate=$2; shift 2 ;;
    --address) address=$2; shift 2 ;;
    -h|--help) usage ;;
    *) die "unknown argument: $1" ;;
  esac
done
[[ -n $state ]] || die "--state is required"
[[ $address =~ ^[0-9]+(\.[0-9]+){3}$ ]] || die "--address must be an IPv4 address"

is_port() { [[ $1 =~ ^[0-9]+$ ]] && (($1 > 0 && $1 < 65536)); }

running_pid() {
  local pid
  [[ -f $state/nginx.pid ]] || return 1
  pid=$(<"$state/nginx.pid")
  [[ $pid =~ ^[0-9]+$ ]] || return 1
  kill -0 "$pid" 2>/dev/null || return 1
  echo "$pid"
}

make_ca_and_certificate() {
  local pki=$state/pki
  mkdir -p "$pki"
  chmod 700 "$pki"
  if [[ ! -s $pki/ca.pem || ! -s $pki/ca.key ]]; then
    "$OPENSSL" req -x509 -newkey rsa:2048 -nodes -days 30 -sha256 \
      -subj "/CN=Ardune3 local test CA" \
      -addext "basicConstraints=critical,CA:TRUE" \
      -addext "keyUsage=critical,keyCertSign,cRLSign" \
      -keyout "$pki/ca.key" -out "$pki/ca.pem" 2>/dev/null || die "openssl: CA"
    rm -f "$pki/server.pem"
  fi
  local extra_name=""
  [[ $address != 127.0.0.1 ]] && extra_name=",IP:$address"
  # A certificate made earlier for another address is made again.
  if [[ -s $pki/server.pem && -n $extra_name ]] &&
    ! "$OPENSSL" x509 -in "$pki/server.pem" -noout -text 2>/dev/null | grep -q "IP Address:$address\b"; then
    rm -f "$pki/server.pem"
  fi
  if [[ ! -s $pki/server.pem || ! -s $pki/server.key ]]; then
    "$OPENSSL" req -newkey rsa:2048 -nodes -sha256 -subj "/CN=127.0.0.1" \
      -keyout "$pki/server.key" -out "$pki/server.csr" 2>/dev/null || die "openssl: request"
    printf '%s\n' \
      "basicConstraints=CA:FALSE" \
      "keyUsage=critical,digitalSignature,keyEncipherment" \
      "extendedKeyUsage=serverAuth" \
      "subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost$extra_name" >"$pki/server.ext"
    "$OPENSSL" x509 -req -in "$pki/server.csr" -CA "$pki/ca.pem" -CAkey "$pki/ca.key" \
      -CAcreateserial -days 30 -sha256 -extfile "$pki/server.ext" \
      -out "$pki/server.pem" 2>/dev/null || die "openssl: certificate"
  fi
  chmod 600 "$pki/ca.key" "$pki/server.key"
}

write_config() {
  local user_line=""
  if (($(id -u) == 0)); then
    # A master started by root would hand its workers to "nobody", who may
    # not read the served tree; keep them as the caller.
    user_line="user $(id -un) $(id -gn);"
  fi
  local log="off"
  ((access_log)) && log="$state/access.log qv"
  [[ $limit_rate =~ ^[0-9]+[kKmM]?$ ]] || die "--limit-rate must be a rate such as 2m"
  mkdir -p "$state/tmp"
  local site_locations
  site_locations=$(cat <<'SITE'
    location /site/ {
      charset utf-8;
      location = /site/game/h5/qv3/mb/hof/qv3/index { default_type text/html; }
    }
SITE
)
  cat >"$state/nginx.conf" <<CONF
$user_line
daemon on;
worker_processes 2;
pid $state/nginx.pid;
error_log $state/error.log warn;
events { worker_connections 1024; }
http {
  log_format qv '\$request_uri \$status \$body_bytes_sent \$request_completion';
  access_log $log;
  limit_rate $limit_rate;
  client_body_temp_path $state/tmp/client_body;
  proxy_temp_path $state/tmp/proxy;
  fastcgi_temp_path $state/tmp/fastcgi;
  uwsgi_temp_path $state/tmp/uwsgi;
  scgi_temp_path $state/tmp/scgi;
  types { text/xml xml; text/plain txt; text/html html; image/png png; }
  default_type application/octet-stream;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  keepalive_timeout 60s;
  server_tokens off;
  server {
    listen $address:$http_port;
    root $root;
$site_locations
  }
  server {
    listen $address:$https_port ssl http2;
    ssl_certificate $state/pki/server.pem;
    ssl_certificate_key $state/pki/server.key;
    ssl_protocols TLSv1.2 TLSv1.3;
    ssl_session_cache shared:qvssl:1m;
    root $root;
$site_locations
  }
}
CONF
}

write_deployment() {
  local file=$1 scheme=$2 port=$3 tmp
  tmp=$file.tmp.$$
  cat >"$tmp" <<INI
; Written by tools/servers/content_server.sh for the server in $state.
[deployment]
fast_download_host = $address:$port
patch_host = $address:$port
update_host = $address:$port
content_root = $scheme://$address:$port/content
game_site = $scheme://$address:$port/site/game
background_picture = $scheme://$address:$port/site/background.png
netcheck_list_host = $address:$port
netcheck_cdn_host = $address:$port
netcheck_file_host = $address:$port
netcheck_http_port = $http_port
ca_file = $state/pki/ca.pem
INI
  mv -f "$tmp" "$file"
}

wait_listening() {
  local port=$1 i
  for ((i = 0; i < 100; i++)); do
    if (exec 3<>"/dev/tcp/$address/$port") 2>/dev/null; then return 0; fi
    sleep 0.05
  done
  return 1
}

stop_server() {
  local pid i
  pid=$(running_pid) || { rm -f "$state/nginx.pid"; return 0; }
  # TERM is nginx's fast shutdown: the master ends its workers, then itself.
  kill -TERM "$pid" 2>/dev/null || true
  for ((i = 0; i < 100; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null || true
    pkill -KILL -P "$pid" 2>/dev/null || true
  fi
  rm -f "$state/nginx.pid"
}

case $cmd in
  start)
    [[ -n $root && -d $root ]] || die "--root must name a directory"
    is_port "$https_port" || die "--https-port must be a port number"
    is_port "$http_port" || die "--http-port must be a port number"
    [[ -x $NGINX ]] || die "$NGINX not found (scripts/install-deps.sh installs nginx-light)"
    mkdir -p "$state"
    state=$(cd "$state" && pwd)
    root=$(cd "$root" && pwd)
    if running_pid >/dev/null; then die "already running (state $state)"; fi
    make_ca_and_certificate
    write_config
    : >"$state/error.log"
    "$NGINX" -p "$state" -c "$state/nginx.conf" -e "$state/error.log" \
      || die "nginx did not start: $(tail -n 3 "$state/error.log" 2>/dev/null)"
    if ! wait_listening "$https_port" || ! wait_listening "$http_port"; then
      stop_server
      die "nginx is not listening on $https_port/$http_port"
    fi
    [[ -n $deployment ]] && write_deployment "$deployment" https "$https_port"
    [[ -n $deployment_http ]] && write_deployment "$deployment_http" http "$http_port"
    if [[ -n $owner_pid ]]; then
      # Detached watcher: stops the server when its owner is gone.
      nohup setsid bash -c '
        while kill -0 "$1" 2>/dev/null && [[ -f "$3/nginx.pid" ]]; do sleep 1; done
        exec "$2" stop --state "$3"' watcher "$owner_pid" "$0" "$state" \
        >/dev/null 2>&1 </dev/null &
    fi
    echo "content_server: https://$address:$https_port http://$address:$http_port root $root"
    ;;
  stop)
    [[ -d $state ]] || exit 0
    state=$(cd "$state" && pwd)
    stop_server
    ;;
  status)
    if running_pid >/dev/null; then echo running; else echo stopped; exit 1; fi
    ;;
  *) usage ;;
esac

#!/usr/bin/env bash
# The station's web server beside lighttpd in one run (release preset): a 4 KiB static file and a
# script page, 64 concurrent clients, one request per connection, 30 s each with wrk; then 1,000
# idle connections and 50 slow-header clients against the station's server while normal requests
# are timed.
# usage: bench/web_bench.sh [BUILD=build/release] [SECONDS=30]
set -euo pipefail
build=${1:-build/release}
seconds=${2:-30}
web_run=$build/bin/web-run
slowloris=$build/bin/web_slowloris
dir=$(mktemp -d)
trap 'kill $web_pid $lighttpd_pid 2>/dev/null || true; rm -rf "$dir"' EXIT
root=$dir/root
mkdir -p "$root"
head -c 4096 /dev/zero | tr '\0' 'a' > "$root/static.htm"
cat > "$root/page.asp" <<'PAGE'
<html><body><p>Date <% currDate(); %></p>
<% for (i = 0; i < 10; i++) { VykWebShow('<p>row', i, '</p>'); } %>
</body></html>
PAGE
lighttpd_port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > "$dir/lighttpd.conf" <<CONF
server.document-root = "$root"
server.port = $lighttpd_port
server.bind = "127.0.0.1"
server.max-keep-alive-requests = 0
server.errorlog = "$dir/lighttpd-error.log"
server.max-fds = 4096
mimetype.assign = (".htm" => "text/html", ".asp" => "text/html")
CONF
# One core for each server, two for the load.
taskset -c 0 "$web_run" --port 0 --bind 127.0.0.1 --root "$root" --max-connections 1024 > "$dir/web.log" &
web_pid=$!
for _ in $(seq 100); do grep -q "listening on port" "$dir/web.log" 2>/dev/null && break; sleep 0.1; done
web_port=$(awk '/listening on port/ {print $4}' "$dir/web.log")
taskset -c 1 /usr/sbin/lighttpd -D -f "$dir/lighttpd.conf" &
lighttpd_pid=$!
sleep 1
run() { # name url
  local out
  out=$(taskset -c 2,3 wrk -t2 -c64 -d"${seconds}s" --latency -H "Connection: close" "$2")
  local rps p99 errors
  rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
  errors=$(grep -E "Socket errors|Non-2xx" <<<"$out" | tr '\n' ' ' || true)
  printf '%-28s %10s req/s   p99 %8s   %s\n' "$1" "$rps" "$p99" "$errors"
}
echo "wrk: 64 connections, one request each, ${seconds} s, $(date -u +%FT%TZ)"
run "station  4 KiB static" "http://127.0.0.1:$web_port/static.htm"
run "lighttpd 4 KiB static" "http://127.0.0.1:$lighttpd_port/static.htm"
run "station  script page" "http://127.0.0.1:$web_port/page.asp"
run "lighttpd page (as a file)" "http://127.0.0.1:$lighttpd_port/page.asp"
echo "pressure on the station's server:"
taskset -c 2,3 "$slowloris" "$web_port" 1000 50 "$seconds" /static.htm

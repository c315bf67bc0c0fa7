#!/usr/bin/env bash
# The station's web server beside lighttpd in one run (release preset): a 4 KiB static file and a
# script page (lighttpd serves the page as a file), 64 concurrent clients, one request per
# connection. Each round runs the station and lighttpd back to back for each page with the same
# client on the same cores; the ratios (station / lighttpd) of every round and their medians are
# printed with the machine's load. Then 1,000 idle connections and 50 slow-header clients press the
# station's server while normal requests are timed.
#
# The client is bench/http_load: each connection sends one GET with "Connection: close", reads the
# answer to its Content-length or, for an answer without one, to the server's close (the station's
# script pages end so, HTTP/1.0 style), closes and connects again; a reset or an answer cut short
# fails. Both servers so take exactly one connection per request. WEB_BENCH_CLIENT=wrk runs wrk
# instead, for comparison: wrk counts every answer that ends with the close as a read error (only
# the errors beyond those are shown as failed) and then opens a connection and closes it unused
# before its next one, so with wrk the station's script page costs two connections per request and
# lighttpd's copy of the page (served with a length) one.
#
# usage: bench/web_bench.sh [BUILD=build/release] [SECONDS=10] [ROUNDS=3]
#   WEB_BENCH_CLIENT=http_load|wrk chooses the client (default http_load).
#   WEB_BENCH_PERF=FILE records the station's profile (perf, DWARF call graphs) during the first
#   round into FILE.<page> and prints where its time goes (each function with what it calls).
set -euo pipefail
build=${1:-build/release}
seconds=${2:-10}
rounds=${3:-3}
web_run=$build/bin/web-run
slowloris=$build/bin/web_slowloris
http_load=$build/bin/http_load
client=${WEB_BENCH_CLIENT:-http_load}
case $client in
  http_load | wrk) ;;
  *) echo "WEB_BENCH_CLIENT must be http_load or wrk" >&2; exit 2 ;;
esac
dir=$(mktemp -d)
web_pid="" lighttpd_pid=""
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
for _ in $(seq 100); do
  /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1', $lighttpd_port))" 2>/dev/null && break
  sleep 0.1
done

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; } # the process's CPU time in clock ticks
hz=$(getconf CLK_TCK)

# One client run: "requests/s p99-ms failed-requests CPU-us-per-request" (the server's CPU time,
# which other work on the machine disturbs far less than the rate).
measure() { # url server-pid
  local out before after
  before=$(ticks "$2")
  if [[ $client == wrk ]]; then
    out=$(taskset -c 2,3 wrk -t2 -c64 -d"${seconds}s" --latency -H "Connection: close" "$1")
  else
    out=$(taskset -c 2,3 "$http_load" -t 2 -c 64 -d "$seconds" "$1")
  fi
  after=$(ticks "$2")
  awk -v cpu=$((after - before)) -v hz="$hz" -v client="$client" '
    function ms(v) { if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000; return v }
    # http_load
    /^requests\/s / { rps = $2 }
    /^latency ms / { p99 = $8 }
    /^completed / { done = $2 }
    /^failed / { failed = $2 }
    # wrk
    /requests in/ { done = $1 }
    /Requests\/sec/ { rps = $2 }
    $1 == "99%" { p99 = ms($2) }
    /Socket errors/ { gsub(",", ""); connect = $4; read = $6; write = $8; timeout = $10 }
    /Non-2xx/ { non2xx = $NF }
    END {
      # Answers that end with the close count as read errors in wrk: only reads beyond them failed.
      if (client == "wrk") failed = connect + write + timeout + non2xx + (read > done ? read - done : 0)
      printf "%s %.3f %d %.1f\n", rps, p99, failed, (done > 0 ? cpu * 1e6 / hz / done : 0)
    }' <<<"$out"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

pages=("4 KiB static:static.htm" "script page:page.asp")
echo "$client: 64 connections, one request each, ${seconds} s a run, ${rounds} rounds, $(date -u +%FT%TZ)"
printf '%-6s %-13s %11s %11s %6s %8s %8s %6s %7s %7s %6s %s\n' round page station/s lighttpd/s ratio \
  "p99 st" "p99 lt" "p99 x" "cpu st" "cpu lt" "cpu x" "failed st/lt  load"
echo "(p99 in ms; cpu: the server's CPU time per request in us)"
for round in $(seq "$rounds"); do
  for entry in "${pages[@]}"; do
    name=${entry%%:*} file=${entry#*:}
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    if [[ -n ${WEB_BENCH_PERF:-} && $round == 1 ]]; then
      perf record -q --call-graph dwarf,16384 -F 400 -p "$web_pid" -o "$WEB_BENCH_PERF.$file" \
        -- sleep "$seconds" 2>/dev/null &
      perf_pid=$!
    fi
    read -r st_rps st_p99 st_failed st_cpu <<<"$(measure "http://127.0.0.1:$web_port/$file" "$web_pid")"
    [[ -n ${perf_pid:-} ]] && { wait "$perf_pid" || true; perf_pid=""; }
    read -r lt_rps lt_p99 lt_failed lt_cpu <<<"$(measure "http://127.0.0.1:$lighttpd_port/$file" "$lighttpd_pid")"
    ratio=$(awk -v a="$st_rps" -v b="$lt_rps" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    p99x=$(awk -v a="$st_p99" -v b="$lt_p99" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    cpux=$(awk -v a="$st_cpu" -v b="$lt_cpu" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    printf '%-6s %-13s %11.0f %11.0f %6s %8.2f %8.2f %6s %7s %7s %6s %s\n' "$round" "$name" "$st_rps" "$lt_rps" \
      "$ratio" "$st_p99" "$lt_p99" "$p99x" "$st_cpu" "$lt_cpu" "$cpux" "$st_failed/$lt_failed  $load"
    echo "$file $ratio $p99x $cpux" >> "$dir/ratios"
  done
done
for entry in "${pages[@]}"; do
  name=${entry%%:*} file=${entry#*:}
  r=$(awk -v f="$file" '$1 == f { print $2 }' "$dir/ratios" | median)
  p=$(awk -v f="$file" '$1 == f { print $3 }' "$dir/ratios" | median)
  c=$(awk -v f="$file" '$1 == f { print $4 }' "$dir/ratios" | median)
  printf 'median %-13s station / lighttpd: %.2f x requests/s, p99 %.2f x, CPU per request %.2f x\n' "$name" "$r" "$p" "$c"
done
if [[ -n ${WEB_BENCH_PERF:-} ]]; then
  for entry in "${pages[@]}"; do
    file=${entry#*:}
    echo "station's profile, $file (share of its time with what each calls; $WEB_BENCH_PERF.$file):"
    perf report -i "$WEB_BENCH_PERF.$file" --children --sort sym -g none --percent-limit 3 --stdio 2>/dev/null |
      grep -E '^ +[0-9].*\[\.\]' | grep -vE 'inlined|_Function_handler|__invoke|start_thread|clone|_M_run|0x0' |
      cut -c1-110 | head -40 || true
  done
fi
echo "pressure on the station's server:"
taskset -c 2,3 "$slowloris" "$web_port" 1000 50 "$seconds" /static.htm

#!/usr/bin/env bash
# engine-run with its servers and four simulated cameras; the remote configuration client, headless,
# reads and writes every record of it.
# usage: farconf_e2e.sh ENGINE_RUN CLIENT
set -euo pipefail
engine_run=$1 client=$2
home=$(mktemp -d)
log=$home/engine-run.log
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT
# An address block and ports of this run's own, so that parallel runs do not meet: the servers
# listen on an address of the block, so their live UDP ports are this run's too.
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5)) # a block of five ports per run
serve=$((port + 1))
config=$((port + 2))
host="$net.250"
TAVO_HOME=$home "$engine_run" --seconds 120 --net "$net" --port "$port" --serve "$host:$serve" \
    --config-port "$config" --http-port "$((port + 3))" --output "$home/export.mp4" >"$log" 2>&1 &
pid=$!
for _ in $(seq 1 300); do
    grep -q "serving on" "$log" && break
    kill -0 "$pid" 2>/dev/null || { cat "$log"; exit 1; }
    sleep 1
done
grep -q "serving on" "$log" || { cat "$log"; exit 1; }
TAVO_HOME=$home "$client" "$host" "$config" "$net.2" "$port" "$serve" "$((port + 3))"

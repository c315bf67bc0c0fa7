#!/usr/bin/env bash
# engine-run killed -9 while it records and started again on the same store, so that the controls'
# real-client tests meet a gap that a crash left in the recordings (CONTROLS_GAP: when it was killed).
set -euo pipefail
engine_run=$1 tests=$2
home=$(mktemp -d)
log=$home/engine-run.log
pid=
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5))
serve=$((port + 1))
config=$((port + 2))
host="$net.250"
start() {
    : >"$log"
    TAVO_HOME=$home "$engine_run" --seconds 420 --net "$net" --port "$port" --serve "$host:$serve" \
        --config-port "$config" --output "$home/export.mp4" >"$log" 2>&1 &
    pid=$!
    for _ in $(seq 1 300); do
        grep -q "serving on" "$log" && return 0
        kill -0 "$pid" 2>/dev/null || { cat "$log"; exit 1; }
        sleep 1
    done
    cat "$log"; exit 1
}
start
sleep 25
killed=$(date +%s)
kill -KILL "$pid"; wait "$pid" 2>/dev/null || true
sleep 5
start
CONTROLS_SERVER="$host:$serve" CONTROLS_DEVICE="$net.2:$port" CONTROLS_GAP="$killed" "$tests" "${@:3}"

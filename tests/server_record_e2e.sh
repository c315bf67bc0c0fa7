#!/usr/bin/env bash
# engine-run with the remote access server records four simulated cameras; once channel 1's first
# file holds a minute, a device-SDK client searches its recordings, downloads that minute and plays
# the file back; then the recording ends and engine-run exports the minute through the local reader.
# The minute must pass the recorded-stream analyser with a 60 s span, and the playback must carry the
# same bytes as engine-run's export.
# usage: server_record_e2e.sh ENGINE_RUN CLIENT EXPORT_CHECK
set -euo pipefail
engine_run=$1 client=$2 check=$3
home=$(mktemp -d)
log=$home/engine-run.log
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5)) # a block of five ports per run
serve=$((port + 1))
config=$((port + 2))
host="$net.250" # the servers listen on an address of the block: their UDP ports are this run's too
# The recording time only bounds the run: SIGUSR1 ends it once the client is done.
TAVO_HOME=$home "$engine_run" --seconds 900 --net "$net" --port "$port" \
    --serve "$host:$serve" --config-port "$config" --output "$home/export.mp4" >"$log" 2>&1 &
pid=$!
for _ in $(seq 1 3000); do
    grep -q "recording [0-9]* cameras" "$log" && break
    kill -0 "$pid" 2>/dev/null || { cat "$log"; exit 1; }
    sleep 0.1
done
grep -q "recording [0-9]* cameras" "$log" || { cat "$log"; exit 1; }
"$client" fetch "$host" "$serve" "$home" || { cat "$log"; exit 1; }
"$check" "$home/download.mp4" 60
kill -USR1 "$pid"
wait "$pid" || { cat "$log"; exit 1; }
pid=
"$client" compare "$home/export.mp4" "$home/playback.bin"

#!/usr/bin/env bash
# engine-run --alarms in a fresh program folder: a motion alarm on the second simulated camera must
# record, move the PTZ, switch the relay on and off, play its sound, log and end in time.
# usage: engine_alarms_e2e.sh ENGINE_RUN SECONDS
set -euo pipefail
engine_run=$1 seconds=$2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5)) # a block of five ports per run
export SDL_AUDIODRIVER=dummy
TAVO_HOME=$home "$engine_run" --alarms --seconds "$seconds" --net "$net" --port "$port" \
  --output "$home/export.mp4" | tee "$home/out.txt"
grep -q "engine-run: alarm demo passed" "$home/out.txt"

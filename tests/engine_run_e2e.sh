#!/usr/bin/env bash
# engine-run for a while in a fresh program folder, then the export is checked: the first minute of
# the recording, or the whole recording when it is shorter.
# usage: engine_run_e2e.sh ENGINE_RUN EXPORT_CHECK SECONDS
set -euo pipefail
engine_run=$1 check=$2 seconds=$3
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# An address block and port of this run's own, so that parallel runs do not meet.
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5)) # a block of five ports per run
TAVO_HOME=$home "$engine_run" --seconds "$seconds" --net "$net" --port "$port" --output "$home/export.mp4"
"$check" "$home/export.mp4" $((seconds < 60 ? seconds : 60))

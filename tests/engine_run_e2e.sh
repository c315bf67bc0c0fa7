#!/usr/bin/env bash
# engine-run for a short time in a fresh program folder, then the export is checked.
# usage: engine_run_e2e.sh ENGINE_RUN EXPORT_CHECK SECONDS
set -euo pipefail
engine_run=$1 check=$2 seconds=$3
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# An address block and port of this run's own, so that parallel runs do not meet.
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5)) # a block of five ports per run
TAVO_HOME=$home "$engine_run" --seconds "$seconds" --net "$net" --port "$port" --output "$home/export.mp4"
"$check" "$home/export.mp4" "$seconds"

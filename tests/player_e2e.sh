#!/usr/bin/env bash
# engine-run records for a short time and exports a recording; player-e2e plays a simulated camera
# live and that recording in file mode on a headless desktop.
# usage: player_e2e.sh ENGINE_RUN PLAYER_E2E OUTDIR
set -euo pipefail
engine_run=$1 player=$2 out=$3
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$out"
# Address blocks and ports of this run's own, so that parallel runs do not meet.
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5)) # a block of five ports per run
TAVO_HOME=$home "$engine_run" --seconds 12 --net "$net" --port "$port" --output "$home/export.mp4"
"$player" "127.$((100 + $$ % 100)).$(( ($$ / 100 + 7) % 250 + 1 )).9" "$((port + 1))" "$home/export.mp4" "$out"

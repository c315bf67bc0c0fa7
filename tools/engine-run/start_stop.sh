#!/usr/bin/env bash
# Starts and stops engine-run over and over in one program folder: the first run adds the four demo
# devices, every later one logs in to them from the database (the start-up path where a lock cycle
# once hung the engine). Each run records a short while and exports; a run that does not end within
# the time limit counts as a hang.
# usage: start_stop.sh ENGINE_RUN [RUNS (30)] [LOAD (0): busy processes started beside the runs]
set -uo pipefail
engine_run=$1 runs=${2:-30} load=${3:-0}
limit=180
home=$(mktemp -d)
burners=()
cleanup() {
  for pid in "${burners[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$home"
}
trap cleanup EXIT
for ((i = 0; i < load; i++)); do
  (while :; do :; done) &
  burners+=($!)
done
# An address block and port of this script's own, so that parallel runs do not meet.
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + (($$ + 7) % 8000) * 5)) # a block of five ports per run
hangs=0 failures=0 longest=0
for ((run = 1; run <= runs; run++)); do
  begin=$(date +%s)
  TAVO_HOME=$home timeout -s KILL "$limit" "$engine_run" --seconds 2 --net "$net" --port "$port" \
    --output "$home/export.mp4" >"$home/run.log" 2>&1
  rc=$?
  took=$(($(date +%s) - begin))
  ((took > longest)) && longest=$took
  if ((rc == 137)); then
    hangs=$((hangs + 1))
    echo "start_stop: run $run hung after: $(grep '^engine-run:' "$home/run.log" | tail -1)"
  elif ((rc != 0)); then
    failures=$((failures + 1))
    echo "start_stop: run $run failed ($rc): $(tail -1 "$home/run.log")"
  fi
done
echo "start_stop: $runs runs, $hangs hung, $failures failed, longest ${longest} s (load: $load busy processes)"
((hangs == 0 && failures == 0))

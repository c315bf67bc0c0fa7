#!/bin/bash
# Runs inside xvfb-run: guidemo on the SDL display ends on SIGTERM and on SIGINT as when its main
# window is closed (exit status 0), and prints how long that took and its resident size.
set -u
# Job control: a background job keeps SIGINT (a plain script would start it with SIGINT ignored).
set -m
guidemo=$1
for signal in TERM INT; do
    log=$(mktemp)
    "$guidemo" --seconds 120 2>"$log" &
    pid=$!
    for _ in $(seq 1 600); do
        grep -q "shown on the display" "$log" && break
        sleep 0.1
    done
    if ! grep -q "shown on the display" "$log"; then
        echo "guidemo did not come up on the display"; cat "$log"; kill -KILL $pid; exit 1
    fi
    sleep 1
    echo "resident: $(grep VmRSS /proc/$pid/status)"
    start=$(date +%s%N)
    kill -$signal $pid
    # Generous bound: the machine is shared; the time taken is printed.
    for _ in $(seq 1 300); do
        kill -0 $pid 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 $pid 2>/dev/null; then
        echo "guidemo still runs 15 s after SIG$signal"; kill -KILL $pid; exit 1
    fi
    wait $pid
    rc=$?
    echo "SIG$signal: ended with $rc after $(( ($(date +%s%N) - start) / 1000000 )) ms"
    if [ $rc -ne 0 ]; then
        cat "$log"; exit 1
    fi
    rm -f "$log"
done

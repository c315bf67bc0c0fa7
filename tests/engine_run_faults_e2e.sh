#!/usr/bin/env bash
# engine-run's ends on failure and on request: an export cut by a full disk is reported as failed, an
# output folder that cannot be written ends the run in order with a message, and SIGTERM stops the
# recording, closes the store and ends with 0.
# usage: engine_run_faults_e2e.sh ENGINE_RUN
set -uo pipefail
engine_run=$1
home=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    rm -rf "$home"
}
trap cleanup EXIT
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5))
run() { TAVO_HOME=$home "$engine_run" --seconds 3 --net "$net" --port "$port" "$@"; }
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# An export onto a full disk: the write failure is reported, never "exported".
rc=0
run --output /dev/full >"$home/full.out" 2>&1 || rc=$?
cat "$home/full.out"
[ "$rc" -eq 1 ] || fail "export onto a full disk ended with $rc, not 1"
grep -q "exported camera" "$home/full.out" && fail "a cut export was reported as made"
grep -q "export of camera .* failed after" "$home/full.out" || fail "no message about the failed export"

# An output folder that is not there: a message, an orderly end (no crash, no signal).
rc=0
run --output "$home/missing/export.mp4" >"$home/missing.out" 2>&1 || rc=$?
cat "$home/missing.out"
[ "$rc" -eq 1 ] || fail "an output that cannot be written ended with $rc, not 1"
grep -q "cannot write $home/missing/export.mp4" "$home/missing.out" || fail "no message naming the output"

# SIGTERM while recording: recording stops, the store closes, exit 0.
TAVO_HOME=$home "$engine_run" --seconds 600 --net "$net" --port "$port" --output "$home/e.mp4" \
    >"$home/term.out" 2>&1 &
pid=$!
for _ in $(seq 1200); do
    grep -q "recording .* cameras for" "$home/term.out" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
grep -q "recording .* cameras for" "$home/term.out" || fail "recording did not start"
kill -TERM "$pid"
rc=0
wait "$pid" || rc=$?
pid=
cat "$home/term.out"
[ "$rc" -eq 0 ] || fail "SIGTERM ended engine-run with $rc, not 0"
grep -q "ended by a signal: recording stopped and the record store closed" "$home/term.out" ||
    fail "no orderly end after SIGTERM"
[ "$failed" -eq 0 ] && echo "PASS"
exit "$failed"

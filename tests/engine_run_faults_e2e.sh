#!/usr/bin/env bash
# engine-run's ends on failure and on request: an export cut by a full disk is reported as failed, an
# output folder that cannot be written ends the run in order with a message, a disk that refuses every
# write is reported camera by camera instead of a recording, a second run on a store
# that is open is refused, SIGTERM stops the recording, closes the store and ends with 0, and a drive
# whose folder is gone is named.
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

# Writes the disk refuses (a file size limit below the record files' offsets stands in for a failing
# disk): each camera is named with the cause, the run ends with 1 and never says it records.
rc=0
(ulimit -f 200 && trap '' XFSZ && run --output "$home/refused.mp4") >"$home/refused.out" 2>&1 || rc=$?
cat "$home/refused.out"
[ "$rc" -eq 1 ] || fail "a run whose every write fails ended with $rc, not 1"
grep -q "recording .* cameras for" "$home/refused.out" && fail "recording was claimed while every write failed"
for camera in 0 1 2 3; do
  grep -q "camera $camera does not record: the store refused its writes" "$home/refused.out" ||
    fail "camera $camera is not named as not recording"
done
grep -q "no camera records: every write to the record store on R: failed" "$home/refused.out" ||
  fail "no message that nothing records"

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
# A second run on the same store while the first records: refused, with the cause.
rc=0
run --output "$home/second.mp4" >"$home/second.out" 2>&1 || rc=$?
cat "$home/second.out"
[ "$rc" -eq 1 ] || fail "a second run on the open store ended with $rc, not 1"
grep -q "the store on demo drive R: is open in another program" "$home/second.out" ||
    fail "no message that the store is open in another program"
kill -TERM "$pid"
rc=0
wait "$pid" || rc=$?
pid=
cat "$home/term.out"
[ "$rc" -eq 0 ] || fail "SIGTERM ended engine-run with $rc, not 0"
grep -q "ended by a signal: recording stopped and the record store closed" "$home/term.out" ||
    fail "no orderly end after SIGTERM"
# A drive whose folder is gone: named with its path, nothing prepared.
gone=$(mktemp -d)
echo "R: $gone/disk" >"$gone/drives.conf"
rc=0
TAVO_HOME=$gone "$engine_run" --seconds 3 --net "$net" --port "$port" >"$gone/out" 2>&1 || rc=$?
cat "$gone/out"
[ "$rc" -eq 1 ] || fail "a drive whose folder is gone ended with $rc, not 1"
grep -q "drive R: names $gone/disk, which does not exist" "$gone/out" || fail "no cause for the missing folder"
rm -rf "$gone"
[ "$failed" -eq 0 ] && echo "PASS"
exit "$failed"

#!/usr/bin/env bash
# engine-run on a store it cannot use and on devices that do not answer: a store with a file that
# cannot be written is named as such (not as damaged), a drive whose store cannot be prepared names
# the cause, and SIGTERM while it waits for devices that do not answer ends the run at once, in order.
# usage: engine_run_store_e2e.sh ENGINE_RUN
set -uo pipefail
engine_run=$1
home=$(mktemp -d)
pid=
silent=
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    [ -n "$silent" ] && kill -KILL "$silent" 2>/dev/null
    chmod -R u+w "$home" 2>/dev/null
    rm -rf "$home"
}
trap cleanup EXIT
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
other="127.$((100 + $$ % 100)).$(( ($$ / 100 + 7) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5 + 3))
run() { TAVO_HOME=$home "$engine_run" --seconds 2 --port "$port" --output "$home/e.mp4" "$@"; }
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# A first run prepares the demo drive and adds the devices at $net.
rc=0
run --net "$net" >"$home/first.out" 2>&1 || rc=$?
[ "$rc" -eq 0 ] || { cat "$home/first.out"; fail "the first run ended with $rc"; }
store=$(ls -d "$home"/demo-drive-r/_NVR_DIR_ 2>/dev/null)
[ -n "$store" ] || fail "no store was prepared"

# SIGTERM while the devices of the database (at $net, no simulator there now) take the connection and
# never answer: each login waits for its answer, and a stop ends the logins after the one under way.
python3 -c '
import socket, sys, time
held = []
for host in sys.argv[2:]:
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((host, int(sys.argv[1])))
    s.listen(16)
    held.append(s)
print("listening", flush=True)
time.sleep(600)
' "$port" "$net.2" "$net.3" "$net.4" "$net.5" >"$home/silent.out" 2>&1 &
silent=$!
for _ in $(seq 100); do
    grep -q listening "$home/silent.out" && break
    sleep 0.1
done
grep -q listening "$home/silent.out" || fail "no silent devices: $(cat "$home/silent.out")"
TAVO_HOME=$home "$engine_run" --seconds 600 --net "$other" --port "$port" --output "$home/t.mp4" \
    >"$home/term.out" 2>&1 &
pid=$!
for _ in $(seq 600); do
    grep -q "logging in" "$home/term.out" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
grep -q "logging in" "$home/term.out" || fail "no log-in to the database's devices"
sleep 1
start=$(date +%s%N)
kill -TERM "$pid"
rc=0
wait "$pid" || rc=$?
pid=
ms=$(( ($(date +%s%N) - start) / 1000000 ))
cat "$home/term.out"
echo "ended ${ms} ms after SIGTERM"
[ "$rc" -eq 0 ] || fail "SIGTERM while logging in ended engine-run with $rc, not 0"
grep -q "ended by a signal" "$home/term.out" || fail "no orderly end after SIGTERM"
[ "$ms" -lt 15000 ] || fail "SIGTERM took ${ms} ms to end the run"
kill -KILL "$silent" 2>/dev/null
wait "$silent" 2>/dev/null
silent=

# An index file that cannot be written: named, not called damaged; nothing is changed.
chmod a-w "$store/Package000/Index00.bin"
before=$(md5sum "$store/Package000/Index00.bin")
rc=0
run --net "$net" >"$home/ro.out" 2>&1 || rc=$?
cat "$home/ro.out"
[ "$rc" -eq 1 ] || fail "a store that cannot be written ended the run with $rc, not 1"
grep -q "cannot be written (.*Index00.bin: read-only or no rights)" "$home/ro.out" ||
    fail "the file that cannot be written is not named"
grep -q "damaged" "$home/ro.out" && fail "a store that cannot be written was called damaged"
grep -q "could not be prepared" "$home/ro.out" && fail "a store that cannot be written is said to need preparing"
[ "$(md5sum "$store/Package000/Index00.bin")" = "$before" ] || fail "the store was changed"
chmod u+w "$store/Package000/Index00.bin"

# A preparation refused: the cause is named.
rm -rf "$store"
echo "S: \"$home/tiny\" capacity=100 alloc=sparse" >>"$home/drives.conf"
mkdir -p "$home/tiny"
rc=0
TAVO_HOME=$home "$engine_run" --seconds 2 --drive S --net "$net" --port "$port" --output "$home/s.mp4" \
    >"$home/tiny.out" 2>&1 || rc=$?
cat "$home/tiny.out"
[ "$rc" -eq 1 ] || fail "a drive too small to prepare ended the run with $rc, not 1"
grep -q "demo drive S: the drive has not enough free space" "$home/tiny.out" ||
    fail "the cause of the refused preparation is not named"
exit $failed

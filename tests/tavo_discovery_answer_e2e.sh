#!/usr/bin/env bash
# Tavo-2000 answers the discovery tools of its network while it runs and no longer once it has
# ended: in a network namespace of its own, the program captures on one end of a veth pair and a
# discovery probe asks on the other end, before the start, while it runs and after its end.
# usage: tavo_discovery_answer_e2e.sh TAVO ENGINE_RUN PROBE
# Exits 77 (skipped) where no network namespace can be made (not root, or no veth support).
set -uo pipefail
tavo=$1 engine_run=$2 probe=$3
if [ "${TAVO_NETNS_INNER:-}" != 1 ]; then
  unshare -n true 2>/dev/null || { echo "no network namespace here: skipped"; exit 77; }
  exec env TAVO_NETNS_INNER=1 unshare -n "$0" "$@"
fi
# The pair is made once; the run on the display (below) finds it.
if ! ip link show brixa >/dev/null 2>&1 &&
   ! { ip link set lo up && ip link add brixa type veth peer name brixb && ip link set brixa up &&
       ip link set brixb up && ip addr add 10.77.0.1/24 dev brixa; } 2>/dev/null; then
  echo "no veth pair in the namespace: skipped"
  exit 77
fi
source "$(dirname "$0")/ui_idle.sh"
scene_display 1280x1024 "$0" "$@"
home=$(mktemp -d)
export TAVO_HOME=$home TAVO_BRIX_ADAPTER=brixa
log=$home/tavo.log
tavo_pid=
cleanup() {
  [ -n "$tavo_pid" ] && kill -KILL "$tavo_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP
fail() {
  echo "tavo_discovery_answer_e2e: $*"
  echo "---- program output:"; cat "$log"
  exit 1
}
wait_for() {
  for _ in $(seq 1 $(( $2 * 10 ))); do
    grep -qE "$1" "$log" && return 0
    kill -0 "$tavo_pid" 2>/dev/null || fail "the program ended while waiting for: $1"
    nap 0.1
  done
  fail "no \"$1\" within $2 s"
}
login() {
  for _ in 1 2 3; do
    ui_idle
    xdotool mousemove 640 512
    ui_idle
    xdotool key End
    for _ in $(seq 1 12); do xdotool key BackSpace; done
    xdotool type --delay 30 admin
    xdotool key Tab
    xdotool type --delay 30 80613
    xdotool key Return
    for _ in $(seq 1 100); do grep -q "logged in as admin" "$log" && return 0; nap 0.1; done
  done
  fail "no login as admin"
}

"$engine_run" --setup-demo --devices 1 --unrecorded --net 127.0.0.1 --port 30000 --client-port 30001 >/dev/null ||
  exit 1
"$probe" brixb 1500 >/dev/null
[ $? -eq 1 ] || fail "an answer before the program started"

"$tavo" >"$log" 2>&1 &
tavo_pid=$!
wait_for "login dialog" 60
login
wait_for "main frame up, logged in" 120
answer=$("$probe" brixb 20000) || fail "no answer to the discovery probe while the program runs"
echo "$answer" | grep -q " mqlrtokaz51736284$" || fail "the answer names another station: $answer"
echo "tavo_discovery_answer_e2e: $answer"

kill -TERM "$tavo_pid"
for _ in $(seq 1 600); do kill -0 "$tavo_pid" 2>/dev/null || break; nap 0.1; done
kill -0 "$tavo_pid" 2>/dev/null && fail "still running 60 s after SIGTERM"
wait "$tavo_pid"
rc=$?
tavo_pid=
[ $rc -eq 0 ] || fail "ended with $rc"
grep -q "Tavo-2000: ended" "$log" || fail "no orderly end"
"$probe" brixb 3000 >/dev/null
[ $? -eq 1 ] || fail "an answer after the program ended"
echo "tavo_discovery_answer_e2e: answered while running, silent before and after"

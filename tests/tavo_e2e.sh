#!/usr/bin/env bash
# Tavo-2000 as an operator uses it, on a virtual X display: the demo configuration with four device
# simulators, a login typed with synthetic keys, the main frame and the engine's first recording, a
# lock by the menu and an unlock by a click and a login, then the end by SIGTERM. Afterwards
# the record store is sound and holds the recording, and no process of the run is left.
# usage: tavo_e2e.sh TAVO ENGINE_RUN DEVSIM STORE_CHECK
set -uo pipefail
tavo=$1 engine_run=$2 devsim=$3 store_check=$4
source "$(dirname "$0")/ui_idle.sh"
scene_display 1280x1024 "$0" "$@"
home=$(mktemp -d)
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5)) # a block of five ports per run
export TAVO_HOME=$home
log=$home/tavo.log
sims=()
tavo_pid=
cleanup() {
  [ -n "$tavo_pid" ] && kill -KILL "$tavo_pid" 2>/dev/null
  for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP
fail() {
  echo "tavo_e2e: $*"
  echo "---- program output:"; cat "$log"
  exit 1
}
# Waits up to $2 seconds for a line matching $1 in the program's output.
wait_for() {
  for _ in $(seq 1 $(( $2 * 10 ))); do
    grep -qE "$1" "$log" && return 0
    kill -0 "$tavo_pid" 2>/dev/null || fail "the program ended while waiting for: $1"
    nap 0.1
  done
  fail "no \"$1\" within $2 s"
}
count() { grep -cE "$1" "$log"; }
# Typed once the program waits idle with its login dialog.
type_login() {
  ui_idle
  xdotool mousemove 640 512
  # The name field may hold the recent user already: emptied first.
  xdotool key End
  for _ in $(seq 1 12); do xdotool key BackSpace; done
  xdotool type --delay 30 admin
  xdotool key Tab
  xdotool type --delay 30 80613
  xdotool key Return
}

"$engine_run" --setup-demo --net "$net" --port "$port" --client-port $((port + 1)) >/dev/null || exit 1
for i in 2 3 4 5; do
  "$devsim" --address "$net.$i" --port "$port" --channels 1 >"$home/sim-$i.log" &
  sims+=($!)
done
devsim_listening 120 "$home/sim-*.log" || exit 1
"$tavo" >"$log" 2>&1 &
tavo_pid=$!
wait_for "shown on the display" 60
wait_for "login dialog" 60
type_login
wait_for "main frame up, logged in" 120
# All four: the store is checked for camera 0, which may connect after the others on a loaded machine.
wait_for "4 cameras recording" 120
echo "tavo_e2e: main frame up and recording"
# Lock through the System menu: its title on the menu bar, then its first item.
xdotool mousemove 20 27 click 1
ui_idle
xdotool mousemove 50 46 click 1
wait_for "station locked" 30
# A click on the locked station opens the login; a login unlocks it.
before=$(count "login dialog")
xdotool mousemove 640 600 click 1
for _ in $(seq 1 100); do [ "$(count "login dialog")" -gt "$before" ] && break; nap 0.1; done
[ "$(count "login dialog")" -gt "$before" ] || fail "a click on the locked station opened no login"
# Typed again while the dialog still waits: on a loaded machine the first keys can come before the
# dialog has the focus.
for try in 1 2 3; do
  [ "$try" = 1 ] || sleep 1
  type_login
  for _ in $(seq 1 200); do [ "$(count "logged in as admin")" -ge 2 ] && break; nap 0.1; done
  [ "$(count "logged in as admin")" -ge 2 ] && break
done
[ "$(count "logged in as admin")" -ge 2 ] || fail "the station was not unlocked"
echo "tavo_e2e: locked and unlocked"
# The session ends: the program closes in order without asking.
kill -TERM "$tavo_pid"
for _ in $(seq 1 600); do kill -0 "$tavo_pid" 2>/dev/null || break; nap 0.1; done
kill -0 "$tavo_pid" 2>/dev/null && fail "still running 60 s after the close"
wait "$tavo_pid"
rc=$?
tavo_pid=
[ $rc -eq 0 ] || fail "ended with $rc"
grep -q "Tavo-2000: ended" "$log" || fail "no orderly end"
"$store_check" R || fail "the store is not sound"
# Nothing of this run's program is left behind (its simulators are this script's own).
# Other runs of the program (parallel tests) have program folders of their own.
for pid in $(pgrep -f "^$tavo( |$)"); do
  if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "TAVO_HOME=$home"; then
    fail "a Tavo-2000 process is left"
  fi
done
echo "tavo_e2e: passed"

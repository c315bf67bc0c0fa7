#!/usr/bin/env bash
# Tavo-2000 ended by SIGTERM at random moments of its start, on a virtual X display with the demo
# configuration's four device simulators: from the login to the first recordings, where the engine,
# its recorders and the record plan start while the end stops them. Each time the program ends in
# order and promptly (no fault, no end lost on a start-up window such as the splash), says so, and
# its crash log's last entry is "End".
# usage: tavo_start_stop_e2e.sh TAVO ENGINE_RUN DEVSIM [ROUNDS]
set -uo pipefail
tavo=$1 engine_run=$2 devsim=$3 rounds=${4:-8}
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
  echo "tavo_start_stop_e2e: $*"
  echo "---- program output:"; tail -60 "$log"
  exit 1
}
wait_for() {
  for _ in $(seq 1 $(( $2 * 10 ))); do
    grep -qE "$1" "$log" && return 0
    kill -0 "$tavo_pid" 2>/dev/null || return 1
    nap 0.1
  done
  fail "no \"$1\" within $2 s"
}
type_login() {
  ui_idle
  xdotool mousemove 640 512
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
crash_log=$home/$(basename "$tavo" | sed 's/\.[^.]*$//')_exp.log
for round in $(seq 1 "$rounds"); do
  : >"$log"
  "$tavo" >"$log" 2>&1 &
  tavo_pid=$!
  wait_for "login dialog" 120 || fail "round $round: the program ended before its login"
  type_login
  # The end comes while the engine starts: 0 to 3 s after the login, in tenths; the first round ends
  # it at once, while the login dialog takes the password (the end reaches that dialog, which then
  # closes as the login succeeds).
  delay=$((round == 1 ? 0 : RANDOM % 31))
  nap "$((delay / 10)).$((delay % 10))"
  end_program 30 || fail "round $round: SIGTERM at $((delay * 100)) ms: $end_failure"
  wait "$tavo_pid"
  rc=$?
  tavo_pid=
  [ $rc -lt 128 ] || fail "round $round: ended by signal $((rc - 128)) after SIGTERM at $((delay * 100)) ms"
  grep -q "Tavo-2000: ended" "$log" || fail "round $round: no orderly end after SIGTERM at $((delay * 100)) ms"
  last=$(tail -n 1 "$crash_log" 2>/dev/null | tr -d '\r')
  [[ "$last" == *" End" ]] || fail "round $round: the crash log ends with \"$last\", not \"End\""
  echo "tavo_start_stop_e2e: round $round: SIGTERM $((delay * 100)) ms after the login, ended with $rc"
done
echo "tavo_start_stop_e2e: passed"

#!/usr/bin/env bash
# "Restart now?" in Tavo-2000 as an operator meets it, on a virtual X display with a simulated camera
# recorded all day: the network page's client port changed and saved, the restart confirmed; the
# program ends and starts itself again (a new process with the same arguments, once the old one has
# ended), which after the login records the camera again on the new port.
# usage: tavo_restart_e2e.sh TAVO ENGINE_RUN DEVSIM DB_QUERY
set -uo pipefail
tavo=$1 engine_run=$2 devsim=$3 db_query=$4
export TAVO_MONITORS=1280x1024
source "$(dirname "$0")/ui_idle.sh"
scene_display 1280x1024 "$0" "$@"
home=$(mktemp -d)
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5)) # a block of five ports per run
export TAVO_HOME=$home SDL_AUDIODRIVER=dummy
log=$home/tavo.log
tavo_pid= new_pid= sim=
cleanup() {
  [ -n "$tavo_pid" ] && kill -KILL "$tavo_pid" 2>/dev/null
  [ -n "$new_pid" ] && kill -KILL "$new_pid" 2>/dev/null
  [ -n "$sim" ] && kill "$sim" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP
shot() {
  [ -n "${TAVO_E2E_SHOTS:-}" ] && ffmpeg -loglevel quiet -y -f x11grab -video_size 1280x1024 -i "$DISPLAY" \
    -frames:v 1 "$TAVO_E2E_SHOTS/tavo_restart_e2e-$1.png"
  return 0
}
fail() {
  echo "tavo_restart_e2e: $*"
  shot failure
  echo "---- program output:"; grep -av '^\[' "$log" | tail -40
  exit 1
}
# Waits until the pattern is in the log $3 times (default once) while process $4 (default the
# program) runs.
wait_for() {
  local pid=${4:-$tavo_pid}
  for _ in $(seq 1 $(( $2 * 10 ))); do
    [ "$(grep -acE "$1" "$log")" -ge "${3:-1}" ] && return 0
    running "$pid" || fail "the program ended while waiting for: $1"
    nap 0.1
  done
  fail "no \"$1\" within $2 s"
}
# A process runs while it exists and is not a zombie (the new process is not this script's child:
# whoever collects it may take a while).
running() { [ -r "/proc/$1/stat" ] && ! grep -qE '^[0-9]+ \(.*\) Z' "/proc/$1/stat" 2>/dev/null; }
# A click at x y, then the wait until the program has taken it.
click() { xdotool mousemove "$1" "$2" click 1; ui_idle; }
retype() {
  xdotool key End
  for _ in $(seq 1 10); do xdotool key BackSpace; done
  xdotool type --delay 20 "$1"
}
# The login typed into process $1's login dialog once the process waits idle with it.
login() {
  local tavo_pid=$1
  ui_idle
  xdotool mousemove 640 512
  xdotool key End
  for _ in $(seq 1 12); do xdotool key BackSpace; done
  xdotool type --delay 30 admin
  xdotool key Tab
  xdotool type --delay 30 80613
  xdotool key Return
}

# Positions at 1280 x 1024 (main frame maximised): the View menu and its configuration item, the
# network page's button, on the page the client port field and Save.
view_menu="70 27" view_config="80 127" button_net="52 154"
client_port="400 235" save="278 514"

"$engine_run" --setup-demo --devices 1 --net "$net" --port "$port" --client-port $((port + 1)) >/dev/null || exit 1
"$devsim" --address "$net.2" --port "$port" --channels 1 >"$home/sim-2.log" &
sim=$!
devsim_listening 120 "$home/sim-*.log" || exit 1
"$tavo" >"$log" 2>&1 &
tavo_pid=$!
wait_for "login dialog" 60
login "$tavo_pid"
wait_for "main frame up, logged in" 60
wait_for "1 cameras recording" 90
ui_idle
click $view_menu
click $view_config
click $button_net
click $client_port
retype $((port + 3))
shot page
click $save
shot question
xdotool key Return # OK: restart now
wait_for "restarting as process [0-9]+" 60
new_pid=$(grep -aoE "restarting as process [0-9]+" "$log" | tail -1 | grep -oE "[0-9]+$")
# The old process ends by itself, successfully; the new one is another process of the same program.
# Once seen ended it stays ended: the shell collects its child at once, and the number may then be
# given to another process or thread.
ended=0
for _ in $(seq 1 600); do running "$tavo_pid" || { ended=1; break; }; nap 0.1; done
[ $ended = 1 ] || fail "the old process still runs 60 s after the restart"
wait "$tavo_pid"
rc=$?
tavo_pid=
[ $rc -eq 0 ] || fail "the old process ended with $rc"
[ "$(readlink "/proc/$new_pid/exe")" = "$(readlink -f "$tavo")" ] || fail "process $new_pid is not the program"
echo "tavo_restart_e2e: the program ended and started again as process $new_pid"
wait_for "login dialog" 60 2 "$new_pid"
login "$new_pid"
wait_for "main frame up, logged in" 60 2 "$new_pid"
[ "$("$db_query" "$home/sys.mdb" "select ClientPort from Net")" = $((port + 3)) ] ||
  fail "the client port stored is $("$db_query" "$home/sys.mdb" "select ClientPort from Net")"
wait_for "1 cameras recording" 90 2 "$new_pid"
echo "tavo_restart_e2e: the new process records the camera again"
kill -TERM "$new_pid"
sleep 1
xdotool key Return # a close question, when the program asks one
ended=0
for _ in $(seq 1 300); do running "$new_pid" || { ended=1; break; }; nap 0.1; done
[ $ended = 1 ] || fail "the new process did not end on SIGTERM"
new_pid=
echo "tavo_restart_e2e: passed"

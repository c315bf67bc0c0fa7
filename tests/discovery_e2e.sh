#!/usr/bin/env bash
# Adding channels found by discovery in Tavo-2000 on a virtual X display: two simulators answer
# discovery on the run's own UDP port; the add-device dialog opens on its discovery page and lists
# their channels; the first simulator, which refuses logins at its present address, is given a new
# address through the network-parameter dialog (the change goes by its MAC, authenticated with its
# password) and moves there; the page's rows follow; all rows are checked and added. Checked in the
# program's output, at the simulator and in "sys.mdb" (DeviceInfo and the system log's 333).
# usage: discovery_e2e.sh TAVO ENGINE_RUN DEVSIM DB_QUERY
set -uo pipefail
tavo=$1 engine_run=$2 devsim=$3 db_query=$4
export TAVO_MONITORS=1280x1024
if [ -z "${DISPLAY:-}" ] || [ "${TAVO_E2E_INNER:-}" != 1 ]; then
  exec env TAVO_E2E_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
home=$(mktemp -d)
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5)) # a block of five ports per run
export TAVO_HOME=$home
# Discovery on this run's own port, broadcast on the loopback network.
export TAVO_SCOUTRA_PORT=$((port + 3)) TAVO_SCOUTRA_BROADCAST=127.255.255.255 TAVO_SCOUTRA_INTERVAL_MS=500
log=$home/tavo.log
tavo_pid= sim_pids=()
cleanup() {
  [ -n "$tavo_pid" ] && kill -KILL "$tavo_pid" 2>/dev/null
  for p in "${sim_pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
shot() {
  [ -n "${TAVO_E2E_SHOTS:-}" ] && ffmpeg -loglevel quiet -y -f x11grab -video_size 1280x1024 -i "$DISPLAY" \
    -frames:v 1 "$TAVO_E2E_SHOTS/discovery_e2e-$1.png"
  return 0
}
fail() {
  echo "discovery_e2e: $*"
  shot failure
  echo "---- program output:"; cat "$log"
  echo "---- simulator output:"; cat "$home"/sim*.log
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
query() { "$db_query" "$home/sys.mdb" "$1"; }
wait_query() {
  for _ in $(seq 1 200); do [ "$(query "$1")" = "$2" ] && return 0; nap 0.1; done
  fail "\"$1\" gives $(query "$1"), not $2"
}
control() { printf '%s\n' "$1" | timeout 5 socat - "TCP:$net.3:$((port + 2))" 2>/dev/null; }
. "$(dirname "$0")/ui_idle.sh"
# A click, and the program has taken it.
click() { xdotool mousemove "$1" "$2" click 1; ui_idle || fail "the program did not take the click at $1 $2"; }
login() {
  for _ in 1 2 3; do
    ui_idle
    xdotool mousemove 640 512
    ui_idle
    xdotool key End
    for _ in $(seq 1 12); do xdotool key BackSpace; done
    xdotool type --delay 30 "$1"
    xdotool key Tab
    xdotool type --delay 30 "$2"
    xdotool key Return
    for _ in $(seq 1 100); do grep -q "logged in as $1" "$log" && return 0; nap 0.1; done
  done
  fail "no login as $1"
}

# Positions at 1280 x 1024 (main frame maximised): the View menu and its configuration item, the
# channel page's button and its Add button; on the discovery page the password field, the network
# parameters button and the first row; the dialog's "Select all" and OK; in the network-parameter
# dialog the last field of the address and OK.
view_menu="70 27" view_config="80 127" button_channel="52 193" channel_add="160 161"
auto_password="694 366" auto_netparam="833 365" auto_row_1="464 441"
add_select_all="423 707" add_ok="753 707"
net_address_last="732 444" net_ok="603 588"

"$engine_run" --setup-demo --devices 1 --unrecorded --net "$net" --port "$port" --client-port $((port + 1)) >/dev/null || exit 1
"$devsim" --address "$net.2" --port "$port" --channels 1 >"$home/sim2.log" 2>&1 &
sim_pids+=($!)
"$devsim" --address "$net.3" --port "$port" --channels 4 --serial SIM-DISC-A --control-port $((port + 2)) \
  --discovery-port $((port + 3)) >"$home/sim3.log" 2>&1 &
sim_pids+=($!)
# A device that announces no channels: it gives no rows.
"$devsim" --address "$net.5" --port "$port" --channels 2 --serial SIM-DISC-C --discovery-port $((port + 3)) \
  --announce-channels 0 >"$home/sim5.log" 2>&1 &
sim_pids+=($!)
devsim_listening 120 "$home/sim[235].log" || exit 1
"$tavo" >"$log" 2>&1 &
tavo_pid=$!
wait_for "login dialog" 60
login admin 80613
wait_for "main frame up, logged in" 60
ui_idle
click $view_menu
click $view_config
click $button_channel

# The dialog opens on the discovery page: the first simulator's four channels (the one that announces
# none adds no rows); then the second simulator comes up and its two channels follow.
click $channel_add
wait_for "discovery: 4 channels listed" 20
"$devsim" --address "$net.4" --port "$port" --channels 2 --serial SIM-DISC-B --discovery-port $((port + 3)) \
  >"$home/sim4.log" 2>&1 &
sim_pids+=($!)
devsim_listening 120 "$home/sim4.log" || fail "the second simulator is not listening"
wait_for "discovery: 6 channels listed" 20
shot listed
echo "discovery_e2e: the discovery page lists the channels of both simulators"

# The first simulator refuses logins at its present address: the new address goes by discovery.
[ "$(control "refuse-login on")" != "" ] || fail "no answer on the simulator's control port"
click $auto_password
xdotool type --delay 40 12345
click $auto_row_1
click $auto_netparam
shot netparam
click $net_address_last
xdotool key End BackSpace # the field holds one digit
xdotool type --delay 40 9
click $net_ok
# The change runs on a worker (the refused login waits for its time-out), then the question comes.
wait_for "network parameters: change done" 60
ui_idle
xdotool key Tab Return # the restart question: Cancel
ui_idle
xdotool key Return # the parameters take effect after a restart
wait_for "discovery: 4 channels moved to $net.9:$port" 20
grep -q "serving $net.9:$port" "$home/sim3.log" || fail "the simulator did not move to $net.9"
shot moved
echo "discovery_e2e: the simulator was given a new address and the rows followed"

click $add_select_all
click $add_ok
wait_for "channel list: 6 channels added" 30
wait_query "select count(*) from DeviceInfo where IsUsed = 1 and DevIP = '$net.9' and ServPort = $port" 4
wait_query "select count(*) from DeviceInfo where IsUsed = 1 and DevIP = '$net.4' and ServPort = $port" 2
wait_query "select count(*) from DeviceInfo where IsUsed = 1 and DevIP = '$net.3'" 0
wait_query "select count(*) from DeviceInfo where IsUsed = 1 and DevIP = '$net.5'" 0
shot added
echo "discovery_e2e: the checked channels were added at the addresses shown"

# The orderly end writes the queued system log: one entry for the add run.
end_program 30 || fail "$end_failure"
tavo_pid=
[ "$(query "select count(*) from SystemLog where MajorLogType = 3 and SubLogType = 333")" = 1 ] ||
  fail "no add entry in the system log"
echo "discovery_e2e: passed"

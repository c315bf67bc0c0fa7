#!/usr/bin/env bash
# A device added while Tavo-2000 runs raises its alarms at once, on a virtual X display: a simulator
# added by its address on the channel page (one channel, the engine's default plan: all day, motion
# only) reports motion; the alarm bar lists it with the camera recording, and the record store holds
# its recording once the program has ended. Then the channel is deleted: the simulator's alarm
# channel is closed with it.
# usage: tavo_runtime_device_e2e.sh TAVO ENGINE_RUN DEVSIM DB_QUERY STORE_CHECK
set -uo pipefail
tavo=$(realpath "$1") engine_run=$2 devsim=$3 db_query=$4 store_check=$5
source "$(dirname "$0")/ui_idle.sh"
scene_display 1280x1024 "$0" "$@"
home=$(mktemp -d)
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5)) # a block of five ports per run
export TAVO_HOME=$home TAVO_MONITORS=1280x1024 SDL_AUDIODRIVER=dummy
log=$home/tavo.log
tavo_pid= sim_pids=()
cleanup() {
  [ -n "$tavo_pid" ] && kill -KILL "$tavo_pid" 2>/dev/null
  for p in "${sim_pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP
shot() {
  [ -n "${TAVO_E2E_SHOTS:-}" ] && ffmpeg -loglevel quiet -y -f x11grab -video_size 1280x1024 -i "$DISPLAY" \
    -frames:v 1 "$TAVO_E2E_SHOTS/tavo_runtime_device_e2e-$1.png"
  return 0
}
fail() {
  echo "tavo_runtime_device_e2e: $*"
  shot failure
  echo "---- program output:"; grep -av '^\[' "$log" | tail -40
  exit 1
}
wait_for() {
  for _ in $(seq 1 $(( $2 * 10 ))); do
    grep -aqE "$1" "$log" && return 0
    [ -z "$tavo_pid" ] || kill -0 "$tavo_pid" 2>/dev/null || fail "the program ended while waiting for: $1"
    nap 0.1
  done
  fail "no \"$1\" within $2 s"
}
query() { "$db_query" "$home/sys.mdb" "$1"; }
wait_query() {
  for _ in $(seq 1 200); do [ "$(query "$1")" = "$2" ] && return 0; nap 0.1; done
  fail "\"$1\" gives $(query "$1"), not $2"
}
# A command to the simulator added at run time; its one-line answer.
sim() { printf '%s\n' "$1" | timeout 5 socat - "TCP:$net.3:$((port + 2))" 2>/dev/null; }
# The simulator's open alarm channels (its status line).
alarm_channels() { sim status | sed -n 's/.* alarm \([0-9]*\).*/\1/p'; }
click() { xdotool mousemove "$1" "$2" click 1; ui_idle || fail "the program did not take the click at $1 $2"; }

# Positions at 1280 x 1024 (main frame maximised), as in the channel page's scene: the View menu and
# its configuration item, the channel page's button, its Add and Delete buttons and its second row;
# in the add-device dialog the single-device mode, the address, port and password fields, "Get
# channels", "Select all" and OK.
view_menu="70 27" view_config="80 127" button_channel="52 193"
channel_add="160 161" channel_delete="346 161" row_2="351 232"
add_single="684 329" add_address="465 364" add_port="708 364" add_password="708 393" add_get="829 393"
add_select_all="423 707" add_ok="753 707"

mkdir -p "$home/demo-drive-r"
echo "R: \"$home/demo-drive-r\" capacity=4096 alloc=thin" >"$home/drives.conf"
"$engine_run" --setup-demo --devices 1 --unrecorded --net "$net" --port "$port" --client-port $((port + 1)) \
  >/dev/null || fail "setup"
"$devsim" --address "$net.2" --port "$port" --channels 1 >"$home/sim-2.log" 2>&1 &
sim_pids+=($!)
"$devsim" --address "$net.3" --port "$port" --channels 1 --control-port $((port + 2)) >"$home/sim-3.log" 2>&1 &
sim_pids+=($!)
devsim_listening 120 "$home/sim-*.log" || fail "no simulator listening"
(cd "$home" && exec "$tavo") >"$log" 2>&1 &
tavo_pid=$!
wait_for "login dialog" 60
ui_idle
xdotool mousemove 640 512; ui_idle; xdotool key End
for _ in $(seq 1 12); do xdotool key BackSpace; done
xdotool type --delay 30 admin; xdotool key Tab; xdotool type --delay 30 80613; xdotool key Return
wait_for "main frame up, logged in" 120
wait_for "live view: 1 cameras listed, 1 online, 0 recording" 60
close_exception_window 1280 1024
[ "$(alarm_channels)" = 0 ] || fail "the simulator has an alarm channel before it was added: $(sim status)"

# The simulator at .3 added by its address on the channel page.
ui_idle
click $view_menu
click $view_config
click $button_channel
click $channel_add
click $add_single
click $add_address
type_address "$net.3"
click $add_port
xdotool key End BackSpace BackSpace BackSpace BackSpace BackSpace
xdotool type --delay 40 "$port"
click $add_password
xdotool type --delay 40 12345
click $add_get
click $add_select_all
click $add_ok
wait_for "channel list: 1 channels added" 30
wait_query "select count(*) from DeviceInfo where IsUsed = 1 and DevIP = '$net.3' and ServPort = $port" 1
slot=$(query "select DeviceID from DeviceInfo where IsUsed = 1 and DevIP = '$net.3'")
wait_query "select Enable from MoveDetect where DevChanID = $slot" 1
for _ in $(seq 1 200); do [ "$(alarm_channels)" = 1 ] && break; nap 0.1; done
[ "$(alarm_channels)" = 1 ] || fail "the station opened no alarm channel to the added device: $(sim status)"
shot added
echo "tavo_runtime_device_e2e: the device added at run time has its alarm channel open"

# A motion on it: the alarm bar lists it with its own camera recording.
sim "alarm motion 1 on" >/dev/null
wait_for "alarm window: key $((300000 + slot * 100)) at .*, recording 0x$(printf '%x' $((1 << slot)))" 30
# Its recording has begun (the store took the stream's header; the first camera records nothing),
# so that the channel deleted below leaves a recording in the store.
wait_for "^Tavo-2000: 1 cameras recording" 60
sim "alarm motion 1 off" >/dev/null
shot alarm
echo "tavo_runtime_device_e2e: its motion raised an alarm and recorded the camera"

# Deleted again: its alarm channel goes with it.
click $row_2
click $channel_delete
xdotool key Return # Yes
wait_for "channel list: 1 channels deleted" 30
wait_query "select count(*) from DeviceInfo where IsUsed = 1 and DevIP = '$net.3'" 0
for _ in $(seq 1 200); do [ "$(alarm_channels)" = 0 ] && break; nap 0.1; done
[ "$(alarm_channels)" = 0 ] || fail "the deleted device's alarm channel stays open: $(sim status)"
echo "tavo_runtime_device_e2e: the deleted device's alarm channel was closed"

end_program 30 || fail "$end_failure"
tavo_pid=
"$store_check" R "$slot" || fail "the store holds no recording of the added camera"
echo "tavo_runtime_device_e2e: passed"

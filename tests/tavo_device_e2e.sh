#!/usr/bin/env bash
# The channel and record schedule pages of Tavo-2000's configuration tab as an operator uses them,
# on a virtual X display: a four-channel simulator added by its address (the channels of the device
# that are not configured yet, checked and handed to the engine), one of its cameras renamed and
# given another PTZ protocol and a custom main stream (the record parameters and custom quality
# dialogs; the simulator's stream block follows), an address range with a simulator that refuses the
# password, one that answers and an address where nothing answers (its online channels added), the
# demo channel's record plan set to record today and copied to another channel (the engine starts
# recording it), the record templates stored, then the first simulator's channels deleted again. Each
# step is checked in "sys.mdb" (DeviceInfo, NVRCameraInfo, CameraView, ChanPTZCfg, Compress, RecSchedule,
# RecSchedTemplate and the system log's 333, 334, 336, 341 and 343), in the program's output and at
# the simulators, whose live streams follow the engine's connections.
# usage: tavo_device_e2e.sh TAVO ENGINE_RUN DEVSIM DB_QUERY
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
    -frames:v 1 "$TAVO_E2E_SHOTS/tavo_device_e2e-$1.png"
  return 0
}
fail() {
  echo "tavo_device_e2e: $*"
  shot failure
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
query() { "$db_query" "$home/sys.mdb" "$1"; }
# Waits up to 20 s for the query $1 to print $2.
wait_query() {
  for _ in $(seq 1 200); do [ "$(query "$1")" = "$2" ] && return 0; nap 0.1; done
  fail "\"$1\" gives $(query "$1"), not $2"
}
# The live streams of the simulator at .3 (or at $2) (its status line over the control port).
live() {
  printf 'status\n' | timeout 5 socat - "TCP:$net.${1:-3}:$((port + 2))" 2>/dev/null |
    sed -n 's/.* live \([0-9]*\).*/\1/p'
}
wait_live() {
  for _ in $(seq 1 200); do [ "$(live "${2:-3}")" = "$1" ] && return 0; nap 0.1; done
  fail "the simulator at .${2:-3} has $(live "${2:-3}") live streams, not $1"
}
. "$(dirname "$0")/ui_idle.sh"
# A click, and the program has taken it.
click() { xdotool mousemove "$1" "$2" click 1; ui_idle || fail "the program did not take the click at $1 $2"; }
step() { click "$1" "$2"; }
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
# channel page's button; on the channel page its Add and Delete buttons and its first rows; in the
# add-device dialog the address, port and password fields, "Get channels", "Select all" and OK.
view_menu="70 27" view_config="80 127" button_channel="52 193"
channel_add="160 161" channel_delete="346 161" row_2="351 232" row_5="351 283"
add_address="465 364" add_port="708 364" add_password="708 393" add_get="829 393"
add_select_all="423 707" add_ok="753 707"
# The address-range page: its mode button, start and end address, port, password, "online channels
# only" and "Get channels".
add_single="684 329" add_range="535 329" range_start="488 362" range_end="732 362" range_port="515 392"
range_password="820 392" range_online="484 421" range_get="828 421"
# The camera settings dialog's name field, OK button, PTZ "Set", picture-quality list and
# "Advanced"; the PTZ dialog's OK.
cam_name="443 338" cam_ok="440 730" cam_ptz_set="540 516" cam_quality="399 654" ptz_ok="664 623"
cam_advanced="554 565"
# The camera settings dialog's preview canvas (352 x 288: the simulator streams 576-line pictures)
# and its privacy "Set"; in the area dialog (privacy masks of a 576-line camera) the picture's
# top-left corner and OK.
cam_canvas="686,330" cam_privacy_set="813 653" area_picture_x=284 area_picture_y=195 area_privacy_ok="878 836"
# The record parameters dialog's quality list, its Settings and OK; the custom dialog's OK.
stream_quality="633 549" stream_custom="732 549" stream_ok="663 636" custom_ok="685 616"
# The record schedule page's button, its first row and its Modify button; in the schedule editor
# the label of day $1 (0 Sunday), OK and "Copy plan to"; in the copy-to dialog its second row and OK.
button_record="52 271" sched_row_1="351 215" sched_modify="253 161" editor_ok="715 694"
editor_copy="390 694" copy_row_2="512 439" copy_ok="685 632"
# The schedule editor's mode list, its item "Template" and the motion-area "Settings"; the area
# dialog's "Whole area" and OK.
editor_mode="550 372" mode_template="519 406" editor_motion="447 371" area_whole="566 833" area_ok="879 833"
# The page's Templates button and the record templates dialog's OK.
sched_templates="439 161" templates_ok="808 705"
day_label() { echo "373 $((473 + $1 * 30))"; }

"$engine_run" --setup-demo --devices 1 --unrecorded --net "$net" --port "$port" --client-port $((port + 1)) >/dev/null || exit 1
"$devsim" --address "$net.2" --port "$port" --channels 1 >"$home/sim-2.log" &
sim_pids+=($!)
"$devsim" --address "$net.3" --port "$port" --channels 4 --control-port $((port + 2)) >"$home/sim-3.log" &
sim_pids+=($!)
"$devsim" --address "$net.4" --port "$port" --channels 2 --accounts admin:other >"$home/sim-4.log" &
sim_pids+=($!)
"$devsim" --address "$net.5" --port "$port" --channels 2 --control-port $((port + 2)) >"$home/sim-5.log" &
sim_pids+=($!)
devsim_listening 120 "$home/sim-*.log" || exit 1
"$tavo" >"$log" 2>&1 &
tavo_pid=$!
wait_for "login dialog" 60
login admin 80613
wait_for "main frame up, logged in" 60
ui_idle
click $view_menu
click $view_config
click $button_channel
wait_live 0

# The simulator at .3 by its address: its four channels listed, all checked, added.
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
wait_for "channel list: 4 channels added" 30
wait_query "select count(*) from DeviceInfo where IsUsed = 1 and DevIP = '$net.3' and ServPort = $port" 4
wait_query "select group_concat(CameraIndex) from (select c.CameraIndex from NVRCameraInfo c join DeviceInfo d on d.DeviceID = c.iDevID where d.DevIP = '$net.3' order by c.CameraIndex)" "0,1,2,3"
wait_live 8 # each channel's main and sub stream
shot added
echo "tavo_device_e2e: the simulator's four channels were added by address"

# The first channel of .3 renamed in the camera settings dialog (a double click on its row), which
# plays its live picture with the name and date/time drawn over it.
slot3=$(query "select DeviceID from DeviceInfo where DevIP = '$net.3' and ServPort = $port order by DeviceID limit 1")
ptz_before=$(query "select Type from ChanPTZCfg where DevChanID = $slot3")
ui_idle # the two presses come close enough together only to a program that is not busy
xdotool mousemove ${row_2/ / } click --repeat 2 --delay 80 1
ui_idle
shot camera
# The preview plays the camera's picture under the name and date/time: the canvas is neither dark
# nor still (two grabs of it differ).
grab() {
  ffmpeg -loglevel quiet -y -f x11grab -video_size 352x288 -i "$DISPLAY+$cam_canvas" -frames:v 1 \
    -f rawvideo -pix_fmt gray "$1"
}
grab "$home/canvas-1"
playing=0
for _ in $(seq 1 50); do
  grab "$home/canvas-2"
  python3 - "$home/canvas-1" "$home/canvas-2" <<'PY' && { playing=1; break; }
import sys
a, b = (open(p, "rb").read() for p in sys.argv[1:3])
changed = sum(1 for x, y in zip(a, b) if abs(x - y) > 16)
sys.exit(0 if len(b) == 352 * 288 and sum(b) / len(b) > 40 and changed > len(b) // 200 else 1)
PY
  nap 0.1
done
[ $playing = 1 ] || fail "the camera settings' preview is dark or still"
echo "tavo_device_e2e: the camera settings' preview plays the camera's picture under its texts"
# A privacy mask drawn in the area dialog (privacy mode, its buttons in view): x 96 to 288, y 64 to
# 192 of the picture, taken with the dialog's OK (the simulator's channel has privacy on).
step $cam_privacy_set
shot privacy
xdotool mousemove $((area_picture_x + 100)) $((area_picture_y + 68)) mousedown 1
ui_idle
xdotool mousemove $((area_picture_x + 200)) $((area_picture_y + 130))
ui_idle
xdotool mousemove $((area_picture_x + 290)) $((area_picture_y + 196)) mouseup 1
ui_idle
shot privacy-mask
step $area_privacy_ok
click $cam_name
xdotool key End
for _ in $(seq 1 32); do xdotool key BackSpace; done
xdotool type --delay 40 "Gate 3"
# Its PTZ decoder: the protocol after the one it has (the list has the focus).
click $cam_ptz_set
shot ptz
xdotool key Down
click $ptz_ok
# Its main stream (read from the simulator: 4CIF, 1024 kbit/s) set to the first level: 768 kbit/s.
click $cam_quality
nap 0.6 # longer than the double-click time: two single clicks
click $cam_quality
xdotool key Home
ui_idle
# The same stream in the record parameters dialog ("Advanced"): made custom, its custom dialog's
# values (768 kbit/s) taken with OK, and the dialog left with OK.
click $cam_advanced
shot stream
click $stream_quality
nap 0.6 # longer than the double-click time: two single clicks
click $stream_quality
xdotool key End
ui_idle
click $stream_custom
shot stream-custom
click $custom_ok
click $stream_ok
shot camera-done
click $cam_ok
wait_for "channel settings stored" 20
wait_query "select CameraName from NVRCameraInfo where iDevID = $slot3" "Gate 3"
wait_query "select EnableHide, HideAreaTopLeftX0, HideAreaTopLeftY0, HideAreaWidth0, HideAreaHeight0 from CameraView where DevChanID = $slot3" "1	96	64	192	128"
# The simulator's picture block of the channel: privacy on (a word at 844), the mask (x, y, width,
# height, little-endian) at 848.
picture=$(printf 'block 200 1\n' | timeout 5 socat - "TCP:$net.3:$((port + 2))" 2>/dev/null)
[ "${picture:1688:8}" != 00000000 ] && [ "${picture:1696:16}" = 60004000c0008000 ] ||
  fail "the simulator's privacy mask is ${picture:1688:24}"
echo "tavo_device_e2e: a privacy mask drawn in the area dialog reached the database and the simulator"
wait_query "select Type != $ptz_before from ChanPTZCfg where DevChanID = $slot3" 1
wait_query "select VideoBitrate & 2147483647 from Compress where DevChanID = $slot3" $((768 * 1024))
wait_query "select recCustom from Compress where DevChanID = $slot3" 1
# The simulator's compression block of that channel carries the new bit rate (little-endian at 8).
block=$(printf 'block 204 1\n' | timeout 5 socat - "TCP:$net.3:$((port + 2))" 2>/dev/null)
[ "${block:16:8}" = "00000c80" ] || fail "the simulator's stream block is $block"
echo "tavo_device_e2e: a camera was renamed, given a PTZ protocol and a new main stream"

# The range .4 to .6: .4 refuses the password, .5 answers with two channels, nothing answers at .6.
# With "online channels only" the two channels of .5 are listed, checked and added.
click $channel_add
click $add_range
click $range_start
type_address "$net.4"
click $range_end
type_address "$net.6"
click $range_port
xdotool key End BackSpace BackSpace BackSpace BackSpace BackSpace
xdotool type --delay 40 "$port"
click $range_password
xdotool type --delay 40 12345
click $range_get
# The range is read on a worker: .6 answers nothing until its login times out.
wait_for "add channels: address range read" 60
click $range_online
click $add_select_all
shot range
click $add_ok
wait_for "channel list: 2 channels added" 30
wait_query "select count(*) from DeviceInfo where IsUsed = 1 and DevIP = '$net.5' and ServPort = $port" 2
wait_query "select count(*) from DeviceInfo where IsUsed = 1 and DevIP in ('$net.4', '$net.6')" 0
wait_live 4 5
echo "tavo_device_e2e: the answering simulator of the range was added"

# Every channel has the empty plan the engine gives it (nothing recorded). The demo channel's plan
# modified: today as a whole day of scheduled recording.
click $button_record
click $sched_row_1
click $sched_modify
shot sched-editor
click $(day_label "$(date +%w)")
shot sched-day
# The plan copied to the first channel of .3 as well (ticked in the copy-to dialog).
click $editor_copy
shot copy-to
click $copy_row_2
click $copy_ok
click $editor_ok
wait_for "record schedules: modified" 20
wait_query "select count(*) from RecSchedule where IsRecord = 1 and DevChanID = 0" 7
wait_query "select RecSched_Rectype0 || ' ' || RecSched_RecTime0 from RecSchedule where DevChanID = 0 and DayIdx = $(date +%w)" "1 $(( 23 * 256 + 59 ))"
wait_query "select count(*) from RecSchedule where IsRecord = 1 and DevChanID = $slot3" 7
# The record templates dialog of the page, left with OK: the ten templates stored, its log entry.
click $sched_templates
shot templates
click $templates_ok
wait_query "select count(*) from RecSchedTemplate where DayIdx = 0" 10
# Both record by the plan: the demo channel and the channel added by address.
wait_for "2 cameras recording" 90
echo "tavo_device_e2e: the demo channel and the added channel record by their new plan"
# The demo channel switched to the first template, with the whole picture as its motion area.
step $sched_row_1
step $sched_modify
step $editor_mode
step $mode_template
shot sched-template
step $editor_motion
shot area-open
step $area_whole
step $area_ok
step $editor_ok
wait_query "select distinct UseTemplete from RecSchedule where DevChanID = 0" 0
wait_query "select LeftTop0 || ' ' || (RightBottom0 & 65535) from MoveDetect where DevChanID = 0" "0 704"
echo "tavo_device_e2e: the demo channel follows a template and has a motion area"
click $button_channel

# Its four rows selected and deleted: the rows, the streams and the table rows are gone.
click $row_2
xdotool keydown shift; click $row_5; xdotool keyup shift
click $channel_delete
xdotool key Return # Yes
wait_for "channel list: 4 channels deleted" 30
wait_query "select count(*) from DeviceInfo where IsUsed = 1 and DevIP = '$net.3'" 0
wait_query "select count(*) from DeviceInfo where IsUsed = 1 and DevIP = '$net.2'" 1
wait_query "select count(*) from DeviceInfo where IsUsed = 1 and DevIP = '$net.5'" 2
wait_live 0
echo "tavo_device_e2e: the four channels were deleted, the demo channel kept"

# The orderly end writes the queued system log: one entry for each add run, one for the delete run.
end_program 30 || fail "$end_failure"
tavo_pid=
[ "$(query "select count(*) from SystemLog where MajorLogType = 3 and SubLogType = 333")" = 2 ] ||
  fail "not one add entry per run in the system log"
[ "$(query "select count(*) from SystemLog where MajorLogType = 3 and SubLogType = 334")" = 1 ] ||
  fail "no single delete entry in the system log"
[ "$(query "select count(*) from SystemLog where MajorLogType = 3 and SubLogType = 336")" = 1 ] ||
  fail "no single modify entry in the system log"
[ "$(query "select count(*) from SystemLog where MajorLogType = 3 and SubLogType = 341")" = 2 ] ||
  fail "not one schedule entry per change in the system log"
[ "$(query "select count(*) from SystemLog where MajorLogType = 3 and SubLogType = 343")" = 1 ] ||
  fail "no single template entry in the system log"
echo "tavo_device_e2e: passed"

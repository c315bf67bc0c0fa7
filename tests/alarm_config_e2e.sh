#!/usr/bin/env bash
# The alarm linkage page of Tavo-2000 as an operator uses it, on a virtual X display with two
# simulated devices: the demo's motion source of camera 2 deleted, then added again through the
# wizard with the editor's record tab set to cameras 1 and 2 (and camera 2 popping up); the rows in
# the database say so, with the second simulator's relay held 10 s; a motion on that simulator makes
# both cameras record and switches its relay on, and off again after the hold. Its alarm output and
# pop-up copied onto camera 1's motion source reach that source's rows; a last delete switches camera
# 2's motion off. The alarm bar above the status bar lists the motion with both cameras, and a
# double click on its row plays them back on the playback tab. First of all, the peripherals page
# adds an alarm box on a pseudo-terminal line with its first input in use and saves; the box's
# report of that input raises an alarm that the alarm bar lists; the network alarm device page's test
# lights the network input that the second simulator reports. The editor's area button draws camera
# 2's motion area, which the second simulator takes.
# usage: alarm_config_e2e.sh TAVO ENGINE_RUN DEVSIM DB_QUERY
set -uo pipefail
tavo=$1 engine_run=$2 devsim=$3 db_query=$4
if [ -z "${DISPLAY:-}" ] || [ "${TAVO_E2E_INNER:-}" != 1 ]; then
  exec env TAVO_E2E_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
home=$(mktemp -d)
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5)) # a block of five ports per run, the simulators' control ports 10 above
export TAVO_HOME=$home TAVO_MONITORS=1280x1024 SDL_AUDIODRIVER=dummy
log=$home/tavo.log
sims=() tavo_pid= line_pid=
cleanup() {
  [ -n "$tavo_pid" ] && kill -KILL "$tavo_pid" 2>/dev/null
  [ -n "$line_pid" ] && kill "$line_pid" 2>/dev/null
  for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
# TAVO_E2E_SHOTS=FOLDER keeps pictures of the screen at some steps and at a failure.
shot() {
  [ -n "${TAVO_E2E_SHOTS:-}" ] && ffmpeg -loglevel quiet -y -f x11grab -video_size 1280x1024 -i "$DISPLAY" \
    -frames:v 1 "$TAVO_E2E_SHOTS/alarm_config_e2e$1.png"
  return 0
}
fail() {
  echo "alarm_config_e2e: $*"
  shot ""
  echo "---- program output:"; grep -av '^\[' "$log" | tail -30
  exit 1
}
wait_log() {
  for _ in $(seq 1 $(( $2 * 10 ))); do
    grep -aqE "$1" "$log" && return 0
    kill -0 "$tavo_pid" 2>/dev/null || fail "the program ended while waiting for: $1"
    nap 0.1
  done
  fail "no \"$1\" within $2 s"
}
. "$(dirname "$0")/ui_idle.sh"
query() { "$db_query" "$home/sys.mdb" "$1"; }
# Waits up to 10 s for the query to answer $2.
wait_query() {
  for _ in $(seq 1 100); do [ "$(query "$1")" = "$2" ] && return 0; nap 0.1; done
  fail "\"$1\" answers '$(query "$1")', not '$2'"
}
# A click, and the program has taken it.
click() { xdotool mousemove "$1" "$2" click 1; ui_idle || fail "the program did not take the click at $1 $2"; }
# A command to the second simulator; its answer.
sim2() {
  exec 3<>"/dev/tcp/$net.3/$((port + 13))"
  echo "$1" >&3
  local answer=
  read -r -t 5 answer <&3
  exec 3>&-
  echo "$answer"
}
motion() { sim2 "alarm motion 1 $1" >/dev/null; }
relays() { sim2 status | sed -n 's/.*relays \(0x[0-9a-f]*\).*/\1/p'; }
wait_relays() {
  for _ in $(seq 1 $(( $2 * 10 ))); do [ "$(relays)" = "$1" ] && return 0; nap 0.1; done
  fail "the second simulator's relays are $(relays), not $1, after $2 s"
}

# Positions at 1280 x 1024 (main frame maximised): the View menu's configuration item, the centre's
# alarm page button; on the page the rows of camera 2's motion source (below the alarm box's input,
# camera 1's three kinds and camera 2's video loss) and the Add and Delete buttons; the question's OK button; in the wizard
# camera 2's motion box and Next; in the editor the record tab with camera 1's box, the alarm output
# tab with its switch, the second device's output, the delay type list and its "off after a delay"
# entry, the delay number (seconds by default), and OK.
view_menu="70 27" view_config="80 127" button_alarm="52 310"
row_motion2="230 372" page_add="1035 951" page_delete="1227 951" question_ok="594 543"
wizard_motion2="361 377" wizard_next="865 783"
tab_record="524 346" record_camera1="378 411" tab_relay="751 346" relay_on="373 379" relay_output2="378 427"
relay_delay_type="602 379" relay_delay_after="602 413" relay_delay="748 379" editor_ok="617 729"
# The page's Modify button; the editor's copy button; in the copy dialog the alarm output and pop-up
# boxes, camera 1's box and OK.
page_modify="1131 951" editor_copy="416 729" copy_relay="761 362" copy_popup="652 384" copy_camera1="441 458"
copy_ok="718 696"
# The alarm bar above the status bar, and the first row of its list once open.
alarm_bar="640 985" alarm_row1="300 929"

# The alarm box's serial line: the program opens one end as COM1, the test writes the box's reports
# into the other.
socat pty,raw,echo=0,link="$home/com1" pty,raw,echo=0,link="$home/box" &
line_pid=$!
for _ in $(seq 1 50); do [ -e "$home/box" ] && [ -e "$home/com1" ] && break; nap 0.1; done
[ -e "$home/box" ] || fail "socat made no serial line"
export TAVO_COM1=$home/com1
mkdir -p "$home/demo-drive-r"
echo "R: \"$home/demo-drive-r\" capacity=16384 alloc=thin" >"$home/drives.conf"
"$engine_run" --setup-demo --devices 2 --unrecorded --net "$net" --port "$port" --client-port $((port + 1)) \
  >/dev/null || exit 1
for i in 2 3; do
  "$devsim" --address "$net.$i" --port "$port" --channels 1 --control-port $((port + 10 + i)) >"$home/sim-$i.log" 2>&1 &
  sims+=($!)
done
devsim_listening 120 "$home/sim-*.log" || exit 1
"$tavo" >"$log" 2>&1 &
tavo_pid=$!
wait_log "login dialog" 60
ui_idle
xdotool mousemove 640 512; ui_idle; xdotool key End
for _ in $(seq 1 12); do xdotool key BackSpace; done
xdotool type --delay 30 admin; xdotool key Tab; xdotool type --delay 30 80613; xdotool key Return
wait_log "main frame up, logged in" 120
wait_log "live view: 2 cameras listed, 2 online, 0 recording" 60
ui_idle
click $view_menu
click $view_config
# The peripherals page (the centre's button under the alarm page's): Add alarm box, the first input
# ticked, OK, Save.
button_periph="52 349" periph_add_box="296 313" box_input1="401 480" box_ok="760 729" periph_save="585 186"
step() { click "$1" "$2"; }
step $button_periph
step $periph_add_box
step $box_input1
step $box_ok
step $periph_save
wait_query "select boxIsAdd, boxComPort from SysEquip" "1	1"
wait_query "select IsUsed, IsLocal, Enable from SensorDevice where SensorDeviceID = 0" "1	1	1"
echo "alarm_config_e2e: the peripherals page stored the alarm box on COM1 with its first input"
# The network inputs' test: the second simulator's input, selected on the page and modified, lights
# its row in the network alarm device page while the simulator reports it.
periph_net_input2="282 436" periph_modify="392 313" net_test="434 675" net_cancel="854 730"
step $periph_net_input2
step $periph_modify
step $net_test
sim2 "alarm input 1 on" >/dev/null
wait_log "network alarm device page: input 0 of entry [0-9]+ fired, row 1 lit" 10
ui_idle
shot -net-test
sim2 "alarm input 1 off" >/dev/null
step $net_test
step $net_cancel
echo "alarm_config_e2e: the network alarm device page's test lit the input the simulator reported"
printf 'IN 0 0 1\r\n' >"$home/box"
wait_log "alarm window: key 100000 at " 10
echo "alarm_config_e2e: the alarm box's first input raised an alarm"
click $button_alarm

motion2="select HandleType, RecordChannel0 from Actions where AlarmID = 300100"
enabled2="select Enable from MoveDetect where DevChanID = 1"
[ "$(query "$enabled2")" = 1 ] || fail "the demo's motion source of camera 2 is not on"
# Deleted: switched off, its linkage rows gone.
click $row_motion2
click $page_delete
click $question_ok
wait_query "$enabled2" 0
wait_query "select count(*) from Actions where AlarmID = 300100" 0
echo "alarm_config_e2e: the motion source of camera 2 deleted"
# Added again: the wizard offers it, the editor records camera 2 itself and pops it up; camera 1 ticked.
click $page_add
click $wizard_motion2
click $wizard_next
click $tab_record
click $record_camera1
click $tab_relay
click $relay_on
click $relay_output2
click $relay_delay_type
click $relay_delay_after
click $relay_delay
xdotool key End
for _ in $(seq 1 6); do xdotool key BackSpace; done
xdotool type --delay 30 10
click $editor_ok
wait_query "$enabled2" 1
# Record, relay, pop-up and e-map (0xB1); cameras 1 and 2 (slots 0 and 1); one output held 10 s.
wait_query "$motion2" "177	3"
[ "$(query "select RelayOutTime from Actions where AlarmID = 300100")" = 10 ] || fail "the relay hold is not 10 s: $(query "select RelayOutTime from Actions where AlarmID = 300100")"
[ "$(query "select PopChan from Actions where AlarmID = 300100")" = -255 ] || fail "camera 2 does not pop up"
echo "alarm_config_e2e: the wizard and the editor stored motion on camera 2 recording cameras 1 and 2"
# The running engine took it: a motion on the second simulator records both cameras.
[ "$(relays)" = 0x0 ] || fail "the second simulator's relay is on before the alarm ($(relays))"
motion on
wait_log "live view: 2 cameras listed, 2 online, 2 recording" 20
wait_relays 0x1 10
motion off
echo "alarm_config_e2e: a motion on camera 2 recorded cameras 1 and 2 and switched the relay on"
wait_log "alarm window: key 300100 at .*, recording 0x3" 10
echo "alarm_config_e2e: the alarm bar lists the motion with cameras 1 and 2"
# The alarm ends a few seconds after the last report; the relay follows 10 s later.
wait_relays 0x0 40
echo "alarm_config_e2e: the relay went off after its hold"
# Copy to camera 1: its motion source keeps its own recording and takes the output and the pop-up.
click $row_motion2
click $page_modify
click $editor_copy
click $copy_relay
click $copy_popup
click $copy_camera1
click $copy_ok
click $editor_ok
relay2=$(query "select RelayOut0, RelayOut1 from Actions where AlarmID = 300100")
wait_query "select HandleType & 48, RelayOut0, RelayOut1, PopChan from Actions where AlarmID = 300000" "48	$relay2	-255"
echo "alarm_config_e2e: the alarm output and pop-up copied to camera 1"
# The editor's area button on camera 2's motion: the area dialog over its picture (480 lines), its
# areas deleted and one drawn from x 96, y 64 to x 288, y 192, stored on OK and pushed to the second
# simulator, whose picture block's motion grid (from byte 176, 22 cells of 32 x 32 a row) holds
# rows 2 to 5, columns 3 to 8.
editor_area="517 729" area_delete_all="644 833" area_ok="879 833" area_picture_x=282 area_picture_y=241
step $row_motion2
step $page_modify
step $editor_area
step $area_delete_all
xdotool mousemove $((area_picture_x + 108)) $((area_picture_y + 76)) mousedown 1
ui_idle
xdotool mousemove $((area_picture_x + 200)) $((area_picture_y + 150))
ui_idle
xdotool mousemove $((area_picture_x + 304)) $((area_picture_y + 208)) mouseup 1
ui_idle
shot -motion-area
step $area_ok
step $editor_ok
wait_query "select LeftTop0, RightBottom0, LeftTop1 from MoveDetect where DevChanID = 1" \
  "$(( (64 << 16) + 96 ))	$(( (192 << 16) + 288 ))	0"
cells() {
  python3 -c '
import sys
b = bytes.fromhex(sys.argv[1])
print(" ".join("%d,%d" % divmod(i - 176, 22) for i in range(176, 176 + 22 * 18) if b[i] == 1))' "$(sim2 "block 200 1")"
}
expected=$(for r in 2 3 4 5; do for c in 3 4 5 6 7 8; do printf '%d,%d ' $r $c; done; done)
for _ in $(seq 1 100); do [ "$(cells)" = "${expected% }" ] && break; nap 0.1; done
[ "$(cells)" = "${expected% }" ] || fail "the second simulator's motion grid holds the cells $(cells)"
echo "alarm_config_e2e: the editor's area button stored camera 2's motion area and the simulator took it"
click $row_motion2
click $page_delete
click $question_ok
wait_query "$enabled2" 0
echo "alarm_config_e2e: deleted again"
# The alarm bar opens upward at a click; a double click on the motion's row plays cameras 1 and 2
# back on the playback tab from before the alarm.
click $alarm_bar
nap 0.5 # the bar slides open on a 25 ms timer, a few steps
# A double click that a busy program took as two clicks only selects the row: given again then.
for _ in 1 2 3 4 5; do
  ui_idle
  xdotool mousemove $alarm_row1 click --repeat 2 --delay 80 1
  ui_idle
  grep -aq "Tavo-2000: alarm playback of 0x3 from" "$log" && break
done
wait_log "Tavo-2000: alarm playback of 0x3 from" 10
echo "alarm_config_e2e: the alarm row played back on the playback tab"
echo "alarm_config_e2e: passed"

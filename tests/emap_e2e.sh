#!/usr/bin/env bash
# The e-map of Tavo-2000 as an operator uses it, on a virtual X display with two simulated devices:
# a floor plan imported as a map, a child map and a link to it, two cameras and an alarm input
# placed and dragged, a zoom step, edit mode left; after a restart the positions are kept; a motion
# alarm whose linkage names the e-map raises the e-map and blinks its camera; a double click opens
# the camera's live pop-up; the system log holds the e-map's entries. The e-map's state comes from
# the line it writes on its console when what it shows changes.
# usage: emap_e2e.sh TAVO ENGINE_RUN DEVSIM
set -uo pipefail
tavo=$1 engine_run=$2 devsim=$3
if [ -z "${DISPLAY:-}" ] || [ "${TAVO_E2E_INNER:-}" != 1 ]; then
  exec env TAVO_E2E_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
. "$(dirname "$0")/../tools/devsim/listening.sh"
home=$(mktemp -d)
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5))
export TAVO_HOME=$home TAVO_MONITORS=1280x1024
log=$home/tavo.log
sims=() tavo_pid=
cleanup() {
  [ -n "$tavo_pid" ] && kill -KILL "$tavo_pid" 2>/dev/null
  for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
fail() {
  echo "emap_e2e: $*"
  # EMAP_E2E_SHOT=file.png keeps a picture of the display at the failure.
  [ -n "${EMAP_E2E_SHOT:-}" ] && ffmpeg -loglevel error -f x11grab -video_size 1280x1024 -i "$DISPLAY" \
    -frames:v 1 -y "$EMAP_E2E_SHOT"
  echo "---- program output:"; grep -av '^\[' "$log" | tail -30
  exit 1
}
status() { grep -a "e-map:" "$log" | tail -1; }
wait_status() {
  for _ in $(seq 1 $(( $2 * 10 ))); do
    status | LC_ALL=C grep -aqE "$1" && return 0
    kill -0 "$tavo_pid" 2>/dev/null || fail "the program ended while waiting for: $1"
    sleep 0.1
  done
  fail "no status \"$1\" within $2 s (last: $(status))"
}
wait_log() {
  for _ in $(seq 1 $(( $2 * 10 ))); do
    grep -aqE "$1" "$log" && return 0
    kill -0 "$tavo_pid" 2>/dev/null || fail "the program ended while waiting for: $1"
    sleep 0.1
  done
  fail "no \"$1\" within $2 s"
}
# Screen positions below were taken on a 1225-pixel wide picture of the 1280-pixel display.
s() { echo $(( $1 * 1045 / 1000 )); }
click() { xdotool mousemove "$(s "$1")" "$(s "$2")" click 1; sleep "${3:-0.7}"; }
drag() {
  xdotool mousemove "$(s "$1")" "$(s "$2")" mousedown 1 mousemove "$(s $(($1 + 5)))" "$(s $(($2 + 5)))" sleep 0.2 \
    mousemove "$(s "$3")" "$(s "$4")" sleep 0.3 mousemove "$(s $(($3 + 1)))" "$(s "$4")" sleep 0.2 mouseup 1
  sleep 0.7
}
start_tavo() {
  "$tavo" >>"$log" 2>&1 &
  tavo_pid=$!
  wait_log "login dialog" 60
  sleep 1
  xdotool mousemove 640 512; sleep 0.5; xdotool key End
  for _ in $(seq 1 12); do xdotool key BackSpace; done
  xdotool type --delay 30 admin; xdotool key Tab; xdotool type --delay 30 80613; xdotool key Return
  wait_log "main frame up, logged in" 120
  wait_log "live view: 2 cameras listed, 2 online" 60
  sleep 1
}
# Closed as the window manager would, the question confirmed with Enter.
stop_tavo() {
  kill -TERM "$tavo_pid"
  sleep 1
  xdotool key Return
  for _ in $(seq 1 600); do kill -0 "$tavo_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$tavo_pid" 2>/dev/null && fail "still running 60 s after the close"
  wait "$tavo_pid"
  local rc=$?
  tavo_pid=
  [ $rc -eq 0 ] || fail "ended with $rc"
}
# The view menu's e-map item (tried again while the menu bar is still settling after the login).
open_emap() {
  for _ in 1 2 3; do
    click 68 27 1; click 88 140 1.5
    status | grep -aq "frame shown" && return 0
    sleep 2
  done
  wait_status "frame shown" 5
}
# The map dialog: its browse button, the C: drive in the file dialog, the picture's name.
choose_picture() {
  click 754 413 1.5
  xdotool mousemove "$(s 440)" "$(s 423)" click --repeat 2 --delay 80 1; sleep 1
  xdotool mousemove "$(s 600)" "$(s 592)" click --repeat 3 --delay 50 1
  xdotool type --delay 20 "$1"; xdotool key Return; sleep 1
}
# The floor plan chosen, OK.
choose_plan() {
  choose_picture floor.bmp
  click 656 656 1.5
}
# A property dialog's first or second list row, then OK.
pick_row() { click 540 $((437 + 16 * ($1 - 1))) 0.4; click 656 656 1.2; }
motion() { exec 3<>"/dev/tcp/$net.2/$((port + 12))"; echo "alarm motion 1 $1" >&3; exec 3>&-; }

mkdir -p "$home/demo-drive-r" "$home/drive-c"
{
  echo "R: \"$home/demo-drive-r\" capacity=16384 alloc=thin"
  echo "C: \"$home/drive-c\" capacity=4096 alloc=thin"
} >"$home/drives.conf"
# A 640 x 480 floor plan (24-bit BMP) on drive C:.
python3 - "$home/drive-c/floor.bmp" <<'PY'
import struct, sys
w, h = 640, 480
rows = []
for y in range(h):
    r = bytearray()
    for x in range(w):
        wall = x < 6 or x > w - 7 or y < 6 or y > h - 7 or abs(x - 320) < 3 or (abs(y - 240) < 3 and x < 320)
        r += bytes((80, 72, 64)) if wall else bytes((216, 228, 232))
    rows.append(bytes(r))
data = b"".join(reversed(rows))
head = b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54)
head += struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
open(sys.argv[1], "wb").write(head + data)
PY
# A file named as a picture that is none.
printf 'BM not a picture' >"$home/drive-c/bad.bmp"
"$engine_run" --setup-demo --devices 2 --motion-emap --unrecorded --net "$net" --port "$port" \
  --client-port $((port + 1)) >/dev/null || exit 1
for i in 2 3; do
  "$devsim" --address "$net.$i" --port "$port" --channels 1 --control-port $((port + 10 + i)) >"$home/sim-$i.log" 2>&1 &
  sims+=($!)
done
devsim_listening 120 "$home/sim-*.log" || exit 1
start_tavo
open_emap
wait_status "0 maps; open -1 .*edit on" 10

# A file that is no picture is refused (its message box closed with Enter) and the map dialog left
# with Escape; then the plan itself.
click 283 100 1.5; choose_picture bad.bmp; xdotool key Return; sleep 1; xdotool key Escape; sleep 1
wait_status "0 maps; open -1 " 5
click 283 100 1.5; choose_plan
wait_status "1 maps; open 1 " 10
click 537 100 1.5; pick_row 1
click 537 100 1.5; pick_row 2
click 697 100 1.5; pick_row 1
wait_status "Demo 1@498,508 Demo 2@498,508 \[$net.2\][^ ]*@[0-9]+,508" 10
echo "emap_e2e: a floor plan imported, two cameras and an alarm input placed"
drag 726 532 500 400
drag 726 532 900 400
drag 726 532 600 650
click 363 100 1.5; choose_plan
wait_status "2 maps; open 2 " 10
wait_log "e-map: 2 maps; open 2 " 1
click 42 131 1
wait_status "open 1 .*Demo 1@293,764 Demo 2@782,220 \[[^ ]*@132,220" 10
click 617 100 1.5; pick_row 1
wait_status "Demo 1@293,764 Demo 2@782,220 \[[^ ]*@132,220 [^ ]*@498,508" 10
echo "emap_e2e: dragged, a child map and a link to it added"
click 267 205
wait_status "zoom 11" 5
click 26 100 1
wait_status "edit off; zoom 11" 5
echo "emap_e2e: zoomed in and left edit mode"

stop_tavo
: >"$log"
start_tavo
open_emap
wait_status "2 maps; open 1 .*edit off.*Demo 1@293,764 Demo 2@782,220 \[[^ ]*@132,220 [^ ]*@498,508" 10
echo "emap_e2e: after a restart the maps and positions are kept"

click 80 59 1 # the main console's tab
wait_status "frame hidden" 5
motion on
wait_status "1 alarms; elements: Demo 1@293,764\(blinking\).*frame shown" 20
echo "emap_e2e: the motion alarm raised the e-map and blinks its camera"
# Demo 1's anchor on the plan: 640 x 480 at (440, 290) of the display, 293 and 764 per mille.
xdotool mousemove $((440 + 640 * 293 / 1000)) $((290 + 480 * 764 / 1000)) click --repeat 2 --delay 80 1
wait_status "0 alarms; .*1 pop-ups playing" 20
echo "emap_e2e: a double click opened the live pop-up and cleared the alarm"
motion off

stop_tavo
entries=$("$engine_run" --operation-log --net "$net" --port "$port" | grep "operation log:")
for sub in 560 563 566 569; do
  echo "$entries" | grep -qw "$sub" || fail "no system-log entry $sub (log: $entries)"
done
echo "emap_e2e: the system log holds the e-map entries ($entries)"
echo "emap_e2e: passed"

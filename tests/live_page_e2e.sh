#!/usr/bin/env bash
# The live view page of Tavo-2000 as an operator uses it, on a virtual X display with 16 simulated
# cameras and the real player: the camera tree lists them online and recording; a double click and a
# drag start video in panes; the tool strip's picker switches 4, 9, 16 and 64 panes and a double
# click on a pane shows it alone; full screen and back; manual recording of every camera on and off;
# a simulator stopped shows its camera lost and its pane still, and its return brings the picture
# back; a snapshot through the pane's bar writes a picture file that decodes. Pictures are read from the display itself (ffmpeg's X11 grab);
# the page's state from the line it writes on its console when what it shows changes.
# usage: live_page_e2e.sh TAVO ENGINE_RUN DEVSIM
set -uo pipefail
tavo=$1 engine_run=$2 devsim=$3
if [ -z "${DISPLAY:-}" ] || [ "${TAVO_E2E_INNER:-}" != 1 ]; then
  exec env TAVO_E2E_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
source "$(dirname "$0")/ui_idle.sh"
home=$(mktemp -d)
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5))
export TAVO_HOME=$home TAVO_MONITORS=1280x1024
log=$home/tavo.log
declare -A sims
tavo_pid=
cleanup() {
  [ -n "$tavo_pid" ] && kill -KILL "$tavo_pid" 2>/dev/null
  for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
fail() {
  echo "live_page_e2e: $*"
  echo "---- program output (its idle answers left out):"; grep -v -e '^\[' -e '^Tavo-2000: ui idle ' "$log" | tail -40
  exit 1
}
# The page's last status line.
status() { grep "live view:" "$log" | tail -1; }
# Waits up to $2 seconds for the page's status to match $1.
wait_status() {
  for _ in $(seq 1 $(( $2 * 10 ))); do
    status | grep -qE "$1" && return 0
    kill -0 "$tavo_pid" 2>/dev/null || fail "the program ended while waiting for: $1"
    nap 0.1
  done
  fail "no status \"$1\" within $2 s (last: $(status))"
}
wait_log() {
  for _ in $(seq 1 $(( $2 * 10 ))); do
    grep -qE "$1" "$log" && return 0
    kill -0 "$tavo_pid" 2>/dev/null || fail "the program ended while waiting for: $1"
    nap 0.1
  done
  fail "no \"$1\" within $2 s"
}
# Two grabs of the display a second apart: "<brightness> <change>" of the region x y w h, each the
# mean of the pixel values (0..255) and of their differences.
grab() { ffmpeg -loglevel error -f x11grab -video_size 1280x1024 -i "$DISPLAY" -frames:v 1 -f rawvideo -pix_fmt gray -y "$1"; }
region() {
  grab "$home/a.raw"; sleep 1; grab "$home/b.raw"
  python3 - "$home/a.raw" "$home/b.raw" "$@" <<'EOF'
import sys
a, b = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
x, y, w, h = map(int, sys.argv[3:7])
rows = [(y + r) * 1280 + x for r in range(h)]
pa = [p for s in rows for p in a[s:s + w]]
pb = [p for s in rows for p in b[s:s + w]]
print("%.1f %.2f" % (sum(pb) / len(pb), sum(abs(i - j) for i, j in zip(pa, pb)) / len(pa)))
EOF
}
# A pane region shows live video: bright enough, and changing between the grabs.
expect_live() {
  local r
  for _ in $(seq 1 10); do
    r=$(region "$@")
    awk -v r="$r" 'BEGIN { split(r, v, " "); exit !(v[1] > 20 && v[2] > 0.5) }' && return 0
  done
  fail "no live picture at $* (brightness, change: $r)"
}
expect_still() {
  local r
  for _ in $(seq 1 10); do
    r=$(region "$@")
    awk -v r="$r" 'BEGIN { split(r, v, " "); exit !(v[2] < 0.05) }' && return 0
  done
  fail "the picture at $* still moves (brightness, change: $r)"
}
start_sim() { "$devsim" --address "$net.$1" --port "$port" --channels 1 >"$home/sim-$1.log" 2>&1 & sims[$1]=$!; }
# Clicks at x y and waits until the program has taken the click.
click() { xdotool mousemove "$1" "$2" click 1; ui_idle; }

# Positions of the page at 1280 x 1024 (main frame maximised, the live tab shown): where the pointer
# hits them, which lies a little above where the lower part of the picture shows them.
row_y() { echo $(( 148 + 16 * ($1 - 1) )); } # the camera tree's row of "Demo k" (x 92)
pane0="215 95 400 300"                        # a part of each pane of the four-pane layout
pane1="780 95 400 300"
strip_y=955 layout_x=591 full_x=626 record_x=699
picker_y=920 picker_x=(410 451 493 534 575 617 658 700 741)
exit_full_x=632 exit_full_y=500
snap_x="700 690" snap_y=95                    # the snapshot button of pane 0's bar (the first that hits)

# A demo drive large enough for sixteen cameras writing at once (sparse files), and drive C: for
# the snapshots ("C:\CapPic").
mkdir -p "$home/demo-drive-r" "$home/drive-c"
{
  echo "R: \"$home/demo-drive-r\" capacity=16384 alloc=thin"
  echo "C: \"$home/drive-c\" capacity=4096 alloc=thin"
} >"$home/drives.conf"
"$engine_run" --setup-demo --devices 16 --net "$net" --port "$port" --client-port $((port + 1)) >/dev/null || exit 1
for i in $(seq 2 17); do start_sim "$i"; done
# Sixteen simulators encode their video loops at once, which takes minutes on a busy machine.
devsim_listening 300 "$home/sim-*.log" || exit 1
"$tavo" >"$log" 2>&1 &
tavo_pid=$!
wait_log "login dialog" 60
ui_idle
xdotool mousemove 640 512
ui_idle
xdotool key End
for _ in $(seq 1 12); do xdotool key BackSpace; done
xdotool type --delay 30 admin
xdotool key Tab
xdotool type --delay 30 80613
xdotool key Return
wait_log "main frame up, logged in" 120
up=$(date +%s.%N)
wait_status "16 cameras listed, 16 online, 16 recording" 180
echo "live_page_e2e: the tree lists 16 cameras online and recording $(echo "$(date +%s.%N) - $up" | bc) s after the main frame came up"
close_exception_window 1280 1024

# A double click on a row, a drag of another onto the second pane.
xdotool mousemove 92 "$(row_y 1)" click --repeat 2 --delay 80 1
wait_status "4 panes, 1 showing" 20
expect_live $pane0
xdotool mousemove 92 "$(row_y 2)" mousedown 1 mousemove 100 "$(( $(row_y 2) + 6 ))" sleep 0.3 \
  mousemove 600 200 sleep 0.3 mousemove 1009 298 sleep 0.3 mouseup 1
wait_status "4 panes, 2 showing" 20
expect_live $pane1
echo "live_page_e2e: a double click and a drag started video"

# The picker's layouts, then one pane alone by a double click on it.
for step in "3 9" "5 16" "8 64" "0 4"; do
  set -- $step
  click $layout_x $strip_y
  click "${picker_x[$1]}" $picker_y
  wait_status "; $2 panes, 2 showing" 20
done
xdotool mousemove 475 298 click --repeat 2 --delay 80 1
wait_status "4 panes \(one at full size\)" 20
expect_live 215 95 800 600
xdotool mousemove 640 500 click --repeat 2 --delay 80 1
wait_status "; 4 panes, 2 showing" 20
echo "live_page_e2e: layouts of 9, 16, 64 and 4 panes and one pane alone"

# Full screen and back.
click $full_x $strip_y
wait_status "full screen on" 20
click $exit_full_x $exit_full_y
wait_status "full screen off" 20
expect_live $pane0
echo "live_page_e2e: full screen and back"

# Manual recording of every camera, on and off.
click $record_x $strip_y
wait_status "record all on" 20
wait_status "16 recording \(16 by hand\)" 30
click $record_x $strip_y
wait_status "record all off" 20
wait_status "\(0 by hand\)" 30
echo "live_page_e2e: every camera recorded by hand and back"

# Demo 1's simulator stops: its camera is lost and its pane stands still; back, the picture moves.
kill "${sims[2]}"
wait "${sims[2]}" 2>/dev/null
wait_status "16 cameras listed, 15 online" 60
expect_still $pane0
start_sim 2
wait_status "16 cameras listed, 16 online" 90
expect_live $pane0
echo "live_page_e2e: a lost camera and its return"

# A snapshot of pane 0's camera through its bar: a new picture file that decodes.
touch "$home/before-snapshot"
click 475 298
shot=
for x in $snap_x; do
  click "$x" $snap_y
  for _ in $(seq 1 50); do
    shot=$(find "$home" -name '*.jpg' -newer "$home/before-snapshot" 2>/dev/null | head -1)
    [ -n "$shot" ] && break 2
    nap 0.1
  done
done
[ -n "$shot" ] || fail "no snapshot file was written"
# The file may still be being written when it is first seen.
for _ in $(seq 1 50); do ffmpeg -loglevel quiet -i "$shot" -f null - && break; nap 0.1; done
ffmpeg -loglevel error -i "$shot" -f null - || fail "the snapshot $shot does not decode"
echo "live_page_e2e: snapshot $(basename "$shot") written and decoded"
exit 0

#!/usr/bin/env bash
# Tavo-2000 used as an operator uses it, on a virtual X display with the four demo cameras, one
# scene per run (the first argument):
#   fullscreen  full screen from the tool strip and from the pane menu, left by Esc and by the pane
#               menu: live pictures in the panes in full screen and after it, the tab row back
#   esc         a backup leaves the record backup dialog whole; Esc in the record backup and work
#               log dialogs closes them, Esc and Enter in the main frame do not end the program
#   layout      two cameras started and nine panes picked, the program ended by SIGTERM;
#               the next start shows the same cameras in nine panes
#   overlay     the current pane's button bar (and the split-mode picker) stay whole over live video;
#               its snapshot is told in the snapshot notice, not the exception window; back from the
#               playback tab, the live tab is drawn at once; the playback tab's alarm log panel keeps
#               the mode buttons around it; the cancelled time search leaves no strip behind
#   menus       the menu bar still drops after the shortcut keys dialog and on the locked station
#               (whose log-in item unlocks it); SIGTERM with a dialog open ends the program in order
#   cameras     two cameras down when the program starts show in their panes once they come up; a
#               camera that drops leaves its pane, which plays it again when it is back; a pane
#               waiting for its camera keeps it in the saved layout
#   instant     the current pane's instant playback of the last 30 s of its recording camera: the
#               clip plays in the pane, whose bar shows the player's buttons; back to live after it,
#               by the bar's button and by the end of the clip
#   clips       a clip exported from the playback tab's A-B span plays in the program's own play
#               window when chosen in the clip player's file dialog; a file that is no clip is
#               refused with a box, and the menu access keys drop their menus after it
#   rights      an operator without the e-map-edit and TV-wall rights tries every way to change the
#               e-map and the TV wall (edit button, its panel, tree menu, double clicks, keys,
#               Ctrl+4, a drag, "Save Layout"), after a start and after switches from and back to the
#               administrator, who can (needs DB_QUERY)
#   starttab    the program ended on each tab (the TV wall's included) starts again on that tab
# Pictures are read from the display (ffmpeg's X11 grab); with TAVO_SHOTS=DIR each step's picture
# is kept there as a PNG. The program's state comes from the lines it writes on its console.
# TAVO_LANGUAGE=enu runs the program in English (its language library beside the program).
# usage: tavo_operator_e2e.sh SCENE TAVO ENGINE_RUN DEVSIM [DB_QUERY]
set -uo pipefail
scene=$1 tavo=$2 engine_run=$3 devsim=$4 db_query=${5:-}
source "$(dirname "$0")/ui_idle.sh"
scene_display 1280x1024 "$0" "$@"
home=$(mktemp -d)
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5))
export TAVO_HOME=$home TAVO_MONITORS=1280x1024
# The program looks for its language library in its program folder.
if [ -n "${TAVO_LANGUAGE:-}" ]; then
  ln -s "$(dirname "$tavo")/lib$(basename "$tavo")${TAVO_LANGUAGE^^}.so" "$home/" || exit 1
fi
log=$home/tavo.log
sims=()
tavo_pid=
cleanup() {
  [ -n "$tavo_pid" ] && kill -KILL "$tavo_pid" 2>/dev/null
  for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  [ -n "${TAVO_SHOTS:-}" ] && cp "$log" "$TAVO_SHOTS/$scene.log"
  rm -rf "$home"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP
fail() {
  echo "tavo_operator_e2e $scene: $*"
  shot "failed"
  echo "---- program output (its idle answers left out):"; grep -v -e '^\[' -e '^Tavo-2000: ui idle ' "$log" | tail -40
  exit 1
}
say() { echo "tavo_operator_e2e $scene: $*"; }
shot() {
  [ -n "${TAVO_SHOTS:-}" ] || return 0
  mkdir -p "$TAVO_SHOTS"
  ffmpeg -loglevel error -f x11grab -video_size 1280x1024 -i "$DISPLAY" -frames:v 1 -y "$TAVO_SHOTS/$scene-$1.png"
}
status() { grep "live view:" "$log" | tail -1; }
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
grab() { ffmpeg -loglevel error -f x11grab -video_size 1280x1024 -i "$DISPLAY" -frames:v 1 -f rawvideo -pix_fmt gray -y "$1"; }
# "<brightness> <change>" of the region x y w h over two grabs a second apart.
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
# How many of N button faces side by side (each W wide, H high, from x y) are drawn: grey, not the
# colourful video, with a light grey icon (not a blank black or dark square).
faces() {
  ffmpeg -loglevel error -f x11grab -video_size 1280x1024 -i "$DISPLAY" -frames:v 1 -f rawvideo -pix_fmt rgb24 -y "$home/c.raw"
  python3 - "$home/c.raw" "$@" <<'EOF'
import sys
a = open(sys.argv[1], "rb").read()
x, y, n, w, h = map(int, sys.argv[2:7])
drawn = 0
for k in range(n):
    colour = light = 0
    for r in range(h):
        for c in range(x + k * w, x + (k + 1) * w):
            p = a[((y + r) * 1280 + c) * 3:((y + r) * 1280 + c) * 3 + 3]
            colour += max(p) - min(p)
            light += min(p) > 120 and max(p) - min(p) < 30
    drawn += colour / (w * h) < 40 and light >= 8
print(drawn)
EOF
}
# Whether the rows x y w h are plain: each one colour (a text over them leaves pixels of another),
# the last two the colour at bx by. Prints "plain" or the first row that is not.
plain_rows() {
  ffmpeg -loglevel error -f x11grab -video_size 1280x1024 -i "$DISPLAY" -frames:v 1 -f rawvideo -pix_fmt rgb24 -y "$home/c.raw"
  python3 - "$home/c.raw" "$@" <<'EOF'
import sys
a = open(sys.argv[1], "rb").read()
x, y, w, h, bx, by = map(int, sys.argv[2:8])
at = lambda c, r: a[(r * 1280 + c) * 3:(r * 1280 + c) * 3 + 3].hex()
for r in range(y, y + h):
    colours = sorted({at(c, r) for c in range(x, x + w)})
    if len(colours) > 1 or (r >= y + h - 2 and colours != [at(bx, by)]):
        print("row %d holds %s (background %s)" % (r, " ".join(colours[:4]), at(bx, by)))
        sys.exit()
print("plain")
EOF
}
# The region's brightness x y w h in one grab.
brightness() {
  grab "$home/a.raw"
  python3 - "$home/a.raw" "$@" <<'EOF'
import sys
a = open(sys.argv[1], "rb").read()
x, y, w, h = map(int, sys.argv[2:6])
p = [v for r in range(h) for v in a[(y + r) * 1280 + x:(y + r) * 1280 + x + w]]
print("%.1f" % (sum(p) / len(p)))
EOF
}
# Waits until the region's brightness and change satisfy an awk condition on b and c (a condition
# on the brightness alone is looked at in one grab, again every 0.3 s).
expect_region() {
  local what=$1 cond=$2 r
  shift 2
  if ! echo "$cond" | grep -qE '(^|[^a-z])c([^a-z]|$)'; then
    for _ in $(seq 1 60); do
      r=$(brightness "$@")
      awk -v b="$r" "BEGIN { exit !($cond) }" && return 0
      nap 0.3
    done
    fail "$what at $* (brightness: $r)"
  fi
  for _ in $(seq 1 10); do
    r=$(region "$@")
    awk -v r="$r" "BEGIN { split(r, v, \" \"); b = v[1]; c = v[2]; exit !($cond) }" && return 0
  done
  fail "$what at $* (brightness, change: $r)"
}
pixel() { ffmpeg -loglevel error -f x11grab -video_size 1x1 -i "$DISPLAY+$1,$2" -frames:v 1 -f rawvideo \
  -pix_fmt rgb24 - | od -An -tx1 | tr -d ' \n'; }
expect_live() { expect_region "no live picture" "b > 20 && b < 200 && c > 0.5" "$@"; }
expect_still() { expect_region "the picture moves" "c < 0.05" "$@"; }
# Clicks button $3 (default 1) at x y and waits until the program has taken the click.
click() { xdotool mousemove "$1" "$2" click "${3:-1}"; ui_idle; }
# Types a login (admin's unless $user and $password say another) into the open login dialog once the
# program waits idle with it, again while no login follows (on a loaded machine the first keys can
# come before the dialog has the focus).
log_in() {
  local before try name=${user:-admin}
  before=$(grep -c "logged in as $name\$" "$log")
  for try in 1 2 3; do
    [ "$try" = 1 ] || sleep 1
    ui_idle
    xdotool mousemove 640 512
    xdotool key End
    for _ in $(seq 1 12); do xdotool key BackSpace; done
    xdotool type --delay 30 "$name"
    xdotool key Tab
    xdotool type --delay 30 "${password:-80613}"
    xdotool key Return
    for _ in $(seq 1 100); do [ "$(grep -c "logged in as $name\$" "$log")" -gt "$before" ] && return 0; nap 0.1; done
  done
  return 1
}
# Each start has a log of its own, so that no wait matches a line of an earlier run.
start_program() {
  [ -s "$log" ] && cat "$log" >>"$log.earlier"
  : >"$log"
  exception_closed=0
  "$tavo" ${TAVO_LANGUAGE:+--language "$TAVO_LANGUAGE"} "$@" >>"$log" 2>&1 &
  tavo_pid=$!
  wait_log "login dialog" 60
  log_in
  wait_log "main frame up, logged in" 120
  wait_status "4 cameras listed, ${online:-4} online" 90
  close_exception_window 1280 1024
}
# Ends the program by SIGTERM: in order, with exit status 0, without a question. Its orderly end
# takes about 1.3 s in the sanitizer build (the bound below leaves room for a loaded machine); the
# times are printed. After its "ended" line the process still runs the sanitizer's leak check,
# which takes long on a loaded machine: its exit is awaited as end_program awaits it.
sigterm_ends() {
  local start ended= rc
  start=$(date +%s%N)
  kill -TERM "$tavo_pid"
  for _ in $(seq 1 300); do
    grep -q "Tavo-2000: ended" "$log" && ended=$(( ($(date +%s%N) - start) / 1000000 )) && break
    kill -0 "$tavo_pid" 2>/dev/null || break
    nap 0.05
  done
  [ -z "$ended" ] && kill -0 "$tavo_pid" 2>/dev/null && fail "no orderly end 15 s after SIGTERM"
  for _ in $(seq 1 2400); do
    kill -0 "$tavo_pid" 2>/dev/null || break
    nap 0.1
  done
  kill -0 "$tavo_pid" 2>/dev/null && fail "said it ended, but its process still ran 4 minutes after SIGTERM"
  wait "$tavo_pid"
  rc=$?
  tavo_pid=
  [ $rc -eq 0 ] || fail "ended with $rc after SIGTERM"
  grep -q "Tavo-2000: ended" "$log" || fail "no orderly end after SIGTERM"
  say "SIGTERM: orderly end after ${ended:-?} ms, process gone after $(( ($(date +%s%N) - start) / 1000000 )) ms"
}
# The playback tab's clip player: its button, then the clip's name typed into its file dialog. The
# program says what came of it; when it says nothing (the dialog, or a box over it, still open), Esc
# closes them (the main frame ignores the key) and the clip is chosen again.
clip_said() { grep -c -e "CPlaybackDlg clip: playing" -e "the clip could not be played" -e "no clip chosen" "$log"; }
choose_clip() {
  local before try
  for try in 1 2 3; do
    before=$(clip_said)
    click 123 506
    xdotool type --delay 20 "$1"
    xdotool key Return
    ui_idle
    for _ in $(seq 1 50); do
      [ "$(clip_said)" -gt "$before" ] && return 0
      nap 0.1
    done
    say "choosing $1 came to nothing (try $try; brightness, change at the centre: $(region $centre))"
    for _ in 1 2; do
      xdotool key Escape
      ui_idle
    done
  done
  fail "the clip player took no clip in 3 tries"
}
seed_four_cameras() {
  printf '[Last Config]\r\nOpenWindowCount =1\r\nFirst =0\r\nPreviewMode =1\r\n' >"$home/LastConfig.ini"
  printf 'CameraWnd_0=0\r\nCameraWnd_1=1\r\nCameraWnd_2=2\r\nCameraWnd_3=3\r\n' >>"$home/LastConfig.ini"
}

# The rights scene's station: a TV-wall card of two outputs, the administrator's map on the e-map (a
# picture on drive C:), and the operator "oper" (password 1234) with every right but the TV wall's
# (406) and e-map editing (407). The e-map's tab is docked beside the live tab, the TV wall's after.
dbq() { "$db_query" "$home/sys.mdb" "$1" || fail "db-query: $1"; }
rights_station() {
  export VANTSDK_DISPLAYS=2 VANTSDK_DECODERS=4
  printf '[Last Config]\r\nOpenWindowCount =2\r\nFirst =0\r\nSecond =4\r\nCuShowWindow =0\r\n' >"$home/LastConfig.ini"
  python3 - "$home/demo-files-c/plan.bmp" <<'PY'
import struct, sys
w, h = 320, 240
rows = [b"".join(bytes((200, 210, 214) if 4 < x < w - 5 and 4 < y < h - 5 else (70, 64, 60)) for x in range(w))
        for y in range(h)]
data = b"".join(reversed(rows))
head = b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54)
head += struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
open(sys.argv[1], "wb").write(head + data)
PY
  dbq "insert into EmapInfo values(1, 0, 'C:\\plan.bmp', 'Admin plan', 320, 240, 0, 0, '', '')"
  dbq "insert into NVRUser values(1, 1, 0, 'oper', '1234', 0, 0, 0, 0, 0, 0, 0)"
  for t in 0 1 2 3; do dbq "insert into UserRight values(1, $t, -1, -1, 0, 0)"; done
  dbq "insert into UserRight values(1, 4, $(( 0xFFFFFFFF & ~(1 << 6) & ~(1 << 7) )), 0, 0, 0)"
}
maps() { dbq "select count(*) from EmapInfo"; }
emap_state() { grep "e-map:" "$log" | tail -1; }
wall_state() { grep "TV wall:" "$log" | tail -1; }
emap_tab="198 62" wall_tab="313 62" emap_edit="27 106" emap_tree_map="54 138"
emap_delete_map="462 108" # the edit panel's "删除当前地图"
wall_out1="460 530" wall_out2="854 530" wall_save="734 113" switch_user="52 74"
row_y_wall() { echo $(( 158 + 17 * ($1 - 1) )); } # the TV wall tree's row of "Demo k" (x 109)
# A drag with the left button held, in steps the drag detection sees.
drag() {
  xdotool mousemove "$1" "$2" mousedown 1 mousemove $(( $1 + 8 )) $(( $2 + 6 )) sleep 0.3 \
    mousemove 600 300 sleep 0.3 mousemove "$3" "$4" sleep 0.3 mousemove $(( $3 + 3 )) $(( $4 + 3 )) sleep 0.3 mouseup 1
  ui_idle
}

# Places at 1280 x 1024 (main frame maximised, the live tab shown).
pane0="215 95 400 300" pane3="780 560 400 300"
strip_y=955 layout_x=591 full_x=626
picker_y=920 picker_x=(410 451 493 534 575 617 658 700 741)
row_y() { echo $(( 148 + 16 * ($1 - 1) )); } # the camera tree's row of "Demo k" (x 92)
centre="440 400 400 200"                      # where a centred dialog lies
view="260 120 420 240"                         # the playback tab's play windows (window 0)
menu_system="22 27" menu_tools_x=118          # menu bar titles
tools_work_log="150 105" tools_shortcuts="150 141" # Tools items: backup, disks, log, work log, pictures, shortcut keys

"$engine_run" --setup-demo --net "$net" --port "$port" --client-port $((port + 1)) >/dev/null || exit 1
declare -A sim_of
# The live scenes look at pictures a second apart: 10 a second are plenty and cost the program's
# decoding less; the clips scene records and plays at the cameras' usual rate.
fps=10
[ "$scene" = clips ] && fps=25
start_sim() {
  "$devsim" --address "$net.$1" --port "$port" --channels 1 --fps "$fps" >"$home/sim-$1.log" 2>&1 &
  sims+=($!)
  sim_of[$1]=$!
}
stop_sim() { kill "${sim_of[$1]}"; wait "${sim_of[$1]}" 2>/dev/null; }
# Demo 3 and 4 (at .4 and .5) come up late in the cameras scene.
for i in 2 3 4 5; do
  [ "$scene" = cameras ] && [ "$i" -ge 4 ] && continue
  start_sim "$i"
done
devsim_listening 120 "$home/sim-*.log" || exit 1

case $scene in
fullscreen)
  seed_four_cameras
  start_program
  wait_status "4 panes, 4 showing" 30
  expect_live $pane0
  shot "1-normal"
  # The tool strip's button; in full screen the panel covers the screen, pane 0 its top left quarter.
  click $full_x $strip_y
  wait_status "full screen on" 20
  expect_live 100 100 400 300
  expect_live 740 600 400 300
  shot "2-full-from-strip"
  # Esc leaves it: the tabs and the tool strip are back, the panes live.
  xdotool key Escape
  wait_status "full screen off" 20
  expect_live $pane0
  expect_region "no tool strip" "b < 200" 300 945 600 20
  shot "3-back-by-esc"
  # The pane menu's last item enters and leaves it.
  click 400 250 3
  xdotool key Up Return
  wait_status "full screen on" 20
  expect_live 100 100 400 300
  click 400 250 3
  xdotool key Up Return
  wait_status "full screen off" 20
  expect_live $pane3
  expect_region "no tool strip" "b < 200" 300 945 600 20
  shot "4-back-by-pane-menu"
  ;;
esc)
  start_program
  expect_still $centre
  empty=$(region $centre | cut -d' ' -f1)
  # Ctrl+B opens the record backup dialog, Esc closes it; Enter afterwards changes nothing.
  xdotool key ctrl+b
  expect_region "no record backup dialog" "b > $empty + 20" $centre
  shot "1-backup-dialog"
  # A backup of today's recordings of every camera to the local disk (the dialog's start button);
  # after its "done" box the dialog is whole again: its channel list is dark, not the bare background.
  wait_log "4 cameras recording" 120
  sleep 2
  click 974 774
  expect_region "no box at the end of the backup" "b > 150" 610 522 60 10
  shot "1-backup-done"
  xdotool key Return
  ui_idle
  expect_region "the backup dialog lost its channel list after the backup" "b < 120" 300 600 600 60
  shot "1-backup-after"
  xdotool key Escape
  expect_region "Esc left the record backup dialog open" "b < $empty + 5" $centre
  xdotool key Return
  # The work log from the Tools menu, closed by Esc.
  click $menu_tools_x 27
  click $tools_work_log
  expect_region "no work log dialog" "b > $empty + 20" $centre
  shot "2-work-log"
  xdotool key Escape
  expect_region "Esc left the work log open" "b < $empty + 5" $centre
  # Esc and Enter in the main frame: the program goes on.
  xdotool key Escape
  ui_idle
  xdotool key Return
  ui_idle
  sleep 1
  kill -0 "$tavo_pid" 2>/dev/null || fail "Esc and Enter ended the program"
  grep -q "Tavo-2000: ended" "$log" && fail "Esc and Enter ended the program"
  shot "3-after-esc-enter"
  say "Esc closed the record backup and work log dialogs; Esc and Enter in the main frame left the program running"
  ;;
layout)
  start_program
  # Two cameras by double clicks, then nine panes by the picker.
  xdotool mousemove 92 "$(row_y 1)" click --repeat 2 --delay 80 1
  wait_status "4 panes, 1 showing" 20
  click 780 400
  xdotool mousemove 92 "$(row_y 2)" click --repeat 2 --delay 80 1
  wait_status "4 panes, 2 showing" 20
  click $layout_x $strip_y
  click "${picker_x[3]}" $picker_y
  wait_status "; 9 panes, 2 showing" 20
  shot "1-before-exit"
  sigterm_ends
  grep -q "^CameraWnd_0=0" "$home/LastConfig.ini" || fail "pane 0's camera was not kept: $(grep CameraWnd_[0-3]= "$home/LastConfig.ini")"
  start_program
  wait_status "; 9 panes, 2 showing" 30
  expect_live 215 95 250 180
  shot "2-after-restart"
  say "the next start shows the same two cameras in nine panes"
  ;;
overlay)
  seed_four_cameras
  start_program
  wait_status "4 panes, 4 showing" 30
  expect_live $pane3
  # The current pane's bar over its video: all six buttons (PTZ, instant playback, zoom, snapshot,
  # record, stop) drawn, none covered by the picture or left blank.
  click 400 250
  for _ in $(seq 1 10); do
    n=$(faces 623 90 6 22 16)
    [ "$n" = 6 ] && break
    nap 0.5
  done
  [ "$n" = 6 ] || fail "$n of the pane bar's 6 buttons drawn over live video"
  shot "1-pane-bar"
  # The bar's snapshot button: the result in the snapshot notice, not in the exception window (which
  # would stand still over the middle of the live panes).
  click 700 98
  wait_log "Tavo-2000: snapshot saved" 20
  expect_live $centre
  shot "1-snapshot"
  # The picker lies over the lower panes' video (looked at in the picture).
  click $layout_x $strip_y
  shot "2-picker"
  click "${picker_x[0]}" $picker_y
  say "the pane's bar stays whole over live video"
  # The playback tab (View, Playback), then the live tab again: the camera tree, the current pane's
  # green mark and its bar are drawn at once, not when the pointer passes.
  click 68 27
  click 85 110
  shot "3-playback"
  xdotool mousemove 640 600
  click 80 60
  expect_region "the camera tree is not drawn on the live tab again" "b > 150" 10 160 180 40
  expect_region "pane 0 lost its current-pane mark" "b > 120" 232 200 2 200
  n=$(faces 623 90 6 22 16)
  [ "$n" = 6 ] || fail "$n of the pane bar's 6 buttons drawn on the live tab again"
  shot "4-live-again"
  # The PTZ section opened and closed again by its header: nothing of the PTZ panel stays over the
  # camera tree that takes its place.
  click 115 938
  # Between the preset list's last row and its buttons lie the list's bottom border and the page's
  # grey: nothing of the alarm output header that stood there before the PTZ section opened.
  for _ in $(seq 1 10); do
    r=$(plain_rows 12 919 194 4 20 935)
    [ "$r" = plain ] && break
    nap 0.5
  done
  [ "$r" = plain ] || fail "the alarm output header stays over the PTZ preset list's border: $r"
  shot "4b-ptz"
  click 115 629
  expect_region "the PTZ panel left pixels behind over the camera tree" "b > 150" 10 660 190 200
  shot "4c-ptz-closed"
  # The playback tab's alarm log mode: its panel lies between the mode buttons, which stay at hand
  # (the time search at the top, the pictures at the bottom); the time search brings back the
  # buttons under the board and its dialog whole over the play windows.
  click 190 60
  click 110 616
  expect_region "the alarm log panel's result list is not shown" "b > 215" 10 620 190 200
  expect_region "no time search button above the alarm log panel" "b > 150" 10 95 190 50
  expect_region "no pictures button below the alarm log panel" "b > 150" 10 930 190 30
  shot "5-alarm-log"
  click 110 120
  expect_region "the alarm log panel stayed after the time search" "b < 215" 10 620 190 200
  expect_region "the time search dialog is not drawn whole" "b > 150" 320 705 450 30
  shot "6-time-search"
  # Cancelled, it leaves nothing of itself over the dark play windows.
  click 931 728
  expect_region "a strip of the time search dialog stayed over the play windows" "b < 60" 320 705 450 30
  shot "7-time-search-closed"
  # The lock-key indicators at the status bar's right end follow the keyboard: "CAP" while Caps Lock
  # is on, nothing while it is off.
  cap="1194 1008 24 10"
  expect_region "\"CAP\" shown while Caps Lock is off" "b > 145" $cap
  xdotool key Caps_Lock
  ui_idle
  expect_region "no \"CAP\" while Caps Lock is on" "b < 140" $cap
  shot "8-caps-on"
  xdotool key Caps_Lock
  ui_idle
  expect_region "\"CAP\" stays after Caps Lock went off" "b > 145" $cap
  shot "8-caps-off"

  ;;
menus)
  start_program
  expect_still $centre
  empty=$(region $centre | cut -d' ' -f1)
  # Tools, then its shortcut keys item; Esc closes the dialog.
  click $menu_tools_x 27
  shot "1-tools-menu"
  click $tools_shortcuts
  expect_region "no shortcut keys dialog" "b > $empty + 20" $centre
  shot "2-shortcut-dialog"
  xdotool key Escape
  expect_region "Esc left the shortcut keys dialog open" "b < $empty + 5" $centre
  # The System menu drops by a click after the dialog.
  before=$(region 0 40 120 120 | cut -d' ' -f1)
  click $menu_system
  expect_region "the System menu did not drop" "b > $before + 15 || b < $before - 15" 0 40 120 120
  shot "3-system-menu"
  xdotool key Escape
  ui_idle
  # The menu access keys drop their menus too: Alt+S the System menu, Alt+T the Tools menu.
  expect_region "Esc left the System menu open" "b > $before - 5 && b < $before + 5" 0 40 120 120
  xdotool key alt+s
  ui_idle
  expect_region "Alt+S did not drop the System menu" "b > $before + 15 || b < $before - 15" 0 40 120 120
  shot "3-alt-s"
  xdotool key Escape
  ui_idle
  xdotool key alt+t
  ui_idle
  expect_region "Alt+T did not drop the Tools menu" "b > $before + 15 || b < $before - 15" 100 40 120 120
  shot "3-alt-t"
  xdotool key Escape
  ui_idle
  click 164 27
  shot "3-applications"
  xdotool key Escape
  ui_idle
  # The user manual (Help menu) that the program folder lacks: a box says so, instead of nothing.
  click 203 27
  click 235 69
  wait_log "could not open .*User_Manual" 20
  expect_region "no box for the missing user manual" "b > $empty + 20" $centre
  shot "3-no-manual"
  xdotool key Return
  expect_region "the missing manual's box stayed" "b < $empty + 5" $centre
  # Locked by the System menu's first item, the station still drops that menu (its items disabled
  # but the first, now "log in"); that item opens the login, which unlocks it.
  click $menu_system
  click 50 50
  wait_log "station locked" 20
  before=$(region 0 40 120 120 | cut -d' ' -f1)
  click $menu_system
  expect_region "the System menu did not drop on the locked station" "b > $before + 15 || b < $before - 15" 0 40 120 120
  shot "4-locked-system-menu"
  logins=$(grep -c "login dialog" "$log")
  click 50 50
  for _ in $(seq 1 100); do [ "$(grep -c "login dialog" "$log")" -gt "$logins" ] && break; nap 0.1; done
  [ "$(grep -c "login dialog" "$log")" -gt "$logins" ] || fail "the locked System menu's first item opened no login"
  # An unknown user, then a wrong password: the second message replaces the first (looked at in the
  # picture), and the focus goes back to the name for the real login.
  ui_idle
  xdotool key End
  for _ in $(seq 1 12); do xdotool key BackSpace; done
  xdotool type --delay 30 nobody
  xdotool key Tab
  xdotool type --delay 30 secret
  xdotool key Return
  ui_idle
  xdotool key End
  for _ in $(seq 1 12); do xdotool key BackSpace; done
  xdotool type --delay 30 admin
  xdotool key Tab
  xdotool type --delay 30 wrong
  xdotool key Return
  ui_idle
  shot "4-login-refused"
  xdotool key shift+Tab
  log_in || fail "no login from the locked station"
  ui_idle
  say "the locked station drops its System menu, whose log-in item unlocks it"
  # SIGTERM with the dialog open again.
  click $menu_tools_x 27
  click $tools_shortcuts
  expect_region "no shortcut keys dialog" "b > $empty + 20" $centre
  sigterm_ends
  ;;
clips)
  clear_of_midnight 180
  start_program
  wait_log "4 cameras recording" 120
  # The search ends where the recordings end when it is made: it holds 60 s and more, so that the
  # play does not reach that end (which stops it and takes the export dialog with it) before the
  # export starts, on a busy machine too.
  sleep 60
  click 68 27
  click 85 110
  shot "1-playback"
  click 123 381
  shot "2-time-search"
  click 847 728
  wait_log "CPlaybackDlg search: 4 windows" 30
  # The control panel's A-B button marks A and, a few seconds of play later, B (refused until B is
  # after A, so tried again); its save button opens the clip export dialog for the span. The span is
  # at least 20 s, so that the clip still plays when it is looked at on a starved machine.
  click 881 814
  sleep 17
  for _ in $(seq 1 20); do
    sleep 3
    # The search's end stops the play and clears the span: no later try can open the dialog.
    grep -q "CPlaybackDlg end of the search" "$log" &&
      fail "the play reached the end of the search before the clip export dialog opened"
    click 881 814
    # A B not after A (the play starved on a busy machine) is refused with a message box, which
    # would hold every later click: Return closes it (the page swallows the key when none shows).
    xdotool key Return
    ui_idle
    click 982 814
    [ "$(pixel 627 491)" = 504d4a ] && break
  done
  [ "$(pixel 627 491)" = 504d4a ] || fail "no clip export dialog: $(pixel 627 491) at its list"
  shot "3-export"
  # The current window's camera comes ticked: the start button; the "done" box's OK, the exit button.
  click 698 673
  wait_log "CDlgPlaybackBackupSet export started: 1 channels" 20
  wait_log "CDlgPlaybackBackupSet export (done|ended early)" 120
  grep -q "CDlgPlaybackBackupSet export ended early" "$log" && fail "the export ended early"
  shot "4-export-done"
  xdotool key Return
  ui_idle
  click 783 673
  # The stop button: the play windows are dark and still.
  click 599 814
  expect_still $view
  # The clip player's button: its file dialog opens in the clip folder, where the clip is chosen by
  # its name under the camera's folder; it plays in one window over the whole view.
  clips=$(sed -n 's/^C: "\(.*\)" .*/\1/p' "$home/drives.conf" | head -n 1)/PlaybackClip
  [ "${clips#/}" = "$clips" ] && clips=$home/$clips # relative to the program folder
  clip=$(cd "$clips" && find . -name '*.mp4' -size +1k | head -n 1 | sed 's|^\./||; s|/|\\|g')
  [ -n "$clip" ] || fail "no clip in $clips: $(find "$clips")"
  choose_clip "$clip"
  # A clip of some 20 s may be over before a starved machine first looks at it (two grabs of the
  # screen there take seconds each): chosen again, it plays again from its start.
  for _ in $(seq 1 10); do
    awk -v r="$(region $view)" 'BEGIN { split(r, v, " "); exit !(v[1] > 20 && v[1] < 200 && v[2] > 0.5) }' && break
    choose_clip "$clip"
  done
  expect_live $view "(the clip: $clip, $(stat -c %s "$clips/${clip//\\//}") bytes, played $(grep -c "CPlaybackDlg clip: playing" "$log") times)"
  shot "5-clip-playing"
  # A file that is no clip: a box says it cannot be played; after it the menu access keys still
  # drop their menus.
  head -c 4096 /dev/urandom >"$clips/Demo 1/broken.mp4"
  choose_clip 'Demo 1\broken.mp4'
  wait_log "the clip could not be played" 20
  shot "6-clip-refused"
  xdotool key Return
  ui_idle
  before=$(region 0 40 120 120 | cut -d' ' -f1)
  before_t=$(region 105 180 100 80 | cut -d' ' -f1) # below the Tools title, left of the windows
  xdotool key alt+s
  ui_idle
  expect_region "Alt+S did not drop the System menu after a refused clip" "b > $before + 15 || b < $before - 15" 0 40 120 120
  shot "7-alt-s"
  xdotool key Escape
  ui_idle
  xdotool key alt+t
  ui_idle
  expect_region "Alt+T did not drop the Tools menu after a refused clip" "b > $before_t + 15 || b < $before_t - 15" 105 180 100 80
  shot "7-alt-t"
  xdotool key Escape
  ui_idle
  ;;
instant)
  seed_four_cameras
  start_program
  wait_status "4 panes, 4 showing" 30
  wait_log "4 cameras recording" 120
  # Some seconds of recording of Demo 1 to play.
  sleep 10
  expect_live $pane0
  # Pane 0's bar: its instant playback button (second of six), the menu's first item (30 s) under it.
  click 400 250
  xdotool mousemove 656 98 click 1
  expect_region "no instant playback menu" "b > 150" 665 100 60 95
  shot "1-menu"
  click 700 109
  wait_status "4 panes, 3 showing, 1 playing a clip" 60
  expect_live $pane0
  # The bar has swapped its buttons for the player's row, drawn over the clip: five grey faces (the
  # play button's is green while it plays).
  xdotool mousemove 640 600
  n=$(faces 623 90 6 22 16)
  [ "$n" -ge 5 ] || fail "$n of the player row's 6 buttons drawn over the clip"
  shot "2-playing"
  grep -q "nothing recorded" "$log" && fail "the clip found no recording"
  # Its last button goes back to live video.
  click 744 98
  wait_status "4 panes, 4 showing, 0 playing a clip" 30
  expect_live $pane0
  shot "3-live-again"
  say "the last 30 s of Demo 1 played in its pane, then live video again"
  # A clip that plays to its end gives the pane back to live video by itself.
  xdotool mousemove 656 98 click 1
  click 700 109
  wait_status "4 panes, 3 showing, 1 playing a clip" 60
  wait_status "4 panes, 4 showing, 0 playing a clip" 90
  expect_live $pane0
  shot "4-ended"
  say "a clip played to its end gave the pane back to live video"
  ;;
cameras)
  # The reconnect pass looks for devices every 2 s instead of every minute.
  export TAVO_RECONNECT_MS=2000
  seed_four_cameras
  online=2 start_program
  wait_status "4 panes, 2 showing" 30
  shot "1-two-down"
  start_sim 4
  start_sim 5
  wait_status "4 cameras listed, 4 online" 60
  wait_status "4 panes, 4 showing" 30
  expect_live $pane3
  shot "2-up-late"
  say "two cameras that came up after the program show in their panes"
  # Demo 1 drops: its pane lets the stream go and stands empty; back, it plays again.
  stop_sim 2
  wait_status "4 cameras listed, 3 online" 60
  wait_status "4 panes, 3 showing" 20
  expect_region "pane 0 still shows a picture" "b < 20 && c < 0.05" $pane0
  shot "3-dropped"
  start_sim 2
  wait_status "4 panes, 4 showing" 60
  expect_live $pane0
  shot "4-back"
  say "a camera that dropped plays again in its pane when it is back"
  # Demo 4 drops and the program ends: its pane's camera is saved with the layout.
  stop_sim 5
  wait_status "4 panes, 3 showing" 60
  sigterm_ends
  grep -q "^CameraWnd_3=3" "$home/LastConfig.ini" || fail "the waiting pane's camera was not kept: $(grep CameraWnd_[0-3]= "$home/LastConfig.ini")"
  say "a pane waiting for its camera keeps it in the saved layout"
  ;;
rights)
  [ -n "$db_query" ] || fail "the scene needs db-query"
  rights_station
  user=oper password=1234 start_program
  wait_log "e-map: 1 maps; .*edit off" 30
  wait_log "TV wall: 2 outputs; out1 split 0: -; out2 split 0: -" 30
  layout=$(md5sum <"$home/TVWallConfig.ini")
  # The e-map as the operator without its editing right: the tab shows the map, and neither the
  # edit button (nor the panel's "delete the current map" under it), the map tree's menu, a double
  # click, the keyboard nor the shortcut reach anything.
  click $emap_tab
  wait_log "e-map: 1 maps; .*edit off.*frame shown" 20
  emap_before=$(emap_state)
  shot "1-emap-operator"
  click $emap_edit
  click $emap_delete_map
  xdotool key Return
  ui_idle
  click $emap_tree_map 3
  xdotool key Down Down Down Return
  ui_idle
  xdotool mousemove $emap_tree_map click --repeat 2 --delay 80 1
  xdotool mousemove 700 500 click --repeat 2 --delay 80 1
  xdotool key Tab Tab space Tab Return Delete
  ui_idle
  xdotool key ctrl+4
  ui_idle
  shot "2-emap-operator-tried"
  [ "$(emap_state)" = "$emap_before" ] || fail "the operator changed the e-map: $(emap_state)"
  [ "$(maps)" = 1 ] || fail "the operator's clicks left $(maps) maps"
  say "without the e-map right the edit button, tree menu, double clicks, keys and Ctrl+4 change nothing"
  # The TV wall as the operator without its right: a camera dragged onto an output, a double click,
  # the keyboard and "Save Layout" change neither the outputs nor the stored layout.
  click $wall_tab
  shot "3-wall-operator"
  drag 109 "$(row_y_wall 1)" $wall_out1
  xdotool mousemove 109 "$(row_y_wall 2)" click --repeat 2 --delay 80 1
  xdotool key Tab Tab space Return
  click $wall_save
  ui_idle
  shot "4-wall-operator-tried"
  wall_state | grep -q "TV wall: 2 outputs; out1 split 0: -; out2 split 0: -$" || fail "the operator changed the TV wall: $(wall_state)"
  [ "$(md5sum <"$home/TVWallConfig.ini")" = "$layout" ] || fail "the operator's \"Save Layout\" stored the layout"
  say "without the TV-wall right a drag, a double click, keys and \"Save Layout\" change nothing"
  # Switched to the administrator: both work.
  click $menu_system
  click $switch_user
  user=admin log_in || fail "no switch to the administrator"
  ui_idle
  click $emap_tab
  click $emap_edit
  wait_log "e-map: 1 maps; .*edit on" 20
  shot "5-emap-admin-edit"
  click $wall_tab
  drag 109 "$(row_y_wall 1)" $wall_out1
  wait_log "TV wall: 2 outputs; out1 split 0: [0-9]+; out2 split 0: -" 20
  shot "6-wall-admin"
  say "the administrator edits the e-map and puts a camera on the TV wall"
  # Switched back to the operator: the edit the administrator left open ends, and nothing works again.
  click $menu_system
  click $switch_user
  user=oper password=1234 log_in || fail "no switch back to the operator"
  wait_log "e-map: 1 maps; .*edit off" 20
  wall_before=$(wall_state)
  click $emap_tab
  click $emap_edit
  click $emap_delete_map
  xdotool key Return
  ui_idle
  click $wall_tab
  drag 109 "$(row_y_wall 2)" $wall_out2
  click $wall_save
  ui_idle
  shot "7-operator-again"
  emap_state | grep -q "edit off" || fail "the operator opened the e-map's edit: $(emap_state)"
  [ "$(wall_state)" = "$wall_before" ] || fail "the operator changed the TV wall after the switch: $(wall_state)"
  [ "$(maps)" = 1 ] || fail "$(maps) maps after the operator's clicks"
  say "after a switch back to the operator the e-map's edit is closed and the TV wall stays as it was"
  sigterm_ends
  ;;
starttab)
  # Five tabs: the live view, playback, configuration, e-map and the TV wall (a card of two outputs).
  # The program ended on each tab in turn starts again on that tab, its page drawn (not left white).
  export VANTSDK_DISPLAYS=2 VANTSDK_DECODERS=4
  printf '[Last Config]\r\nOpenWindowCount =4\r\nFirst =0\r\nSecond =2\r\nThird =3\r\nForth =4\r\nCuShowWindow =0\r\n' >"$home/LastConfig.ini"
  start_program
  for tab in 2:playback 3:config 4:emap 5:wall 0:live; do
    code=${tab%%:*} name=${tab#*:}
    click $(( code == 0 ? 62 : 62 + 115 * (code - 1) )) 62
    sigterm_ends
    grep -q "^CuShowWindow =$code" "$home/LastConfig.ini" || fail "the exit from the $name tab saved $(grep CuShowWindow "$home/LastConfig.ini")"
    start_program
    ui_idle
    shot "after-exit-from-$name"
    expect_region "a white page after an exit from the $name tab" "b < 240" 300 150 700 600
    say "an exit from the $name tab: the next start shows it"
  done
  sigterm_ends
  ;;
*)
  echo "unknown scene $scene"; exit 2
  ;;
esac
say "passed"
exit 0

#!/usr/bin/env bash
# The POS road of Tavo-2000 as an operator uses it, on a virtual X display with a simulated camera and
# a socat pty as the till's printer line (COM3): a serial source is defined in the POS application
# window, its rule captured from a receipt on the line and marked (start, end, line break, replace);
# the display region is dragged and stored; the rule is exported and imported again; the source is
# tested over live video of the camera in its dialog's test view; the receipt text
# is paged over the live pane, recorded with the video, found by a keyword in the playback page's POS
# search and played back with its text over the picture. The windows are child windows that the
# window layer does not expose as X windows, so they are clicked at fixed positions of this
# 1280x1024 display; their state is read from the lines the program writes on its console.
# usage: pos_e2e.sh TAVO ENGINE_RUN DEVSIM
set -uo pipefail
tavo=$1 engine_run=$2 devsim=$3
source "$(dirname "$0")/ui_idle.sh"
scene_display 1280x1024 "$0" "$@"
home=$(mktemp -d)
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5))
export TAVO_HOME=$home TAVO_MONITORS=1280x1024 TAVO_COM3=$home/till
log=$home/tavo.log
pids=()
tavo_pid=
cleanup() {
  [ -n "$tavo_pid" ] && kill -KILL "$tavo_pid" 2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP
fail() {
  echo "pos_e2e: $*"
  # POS_E2E_SHOT names a file for a picture of the display at the failure.
  [ -n "${POS_E2E_SHOT:-}" ] && ffmpeg -loglevel error -f x11grab -video_size 1280x1024 -i "$DISPLAY" -frames:v 1 -y "$POS_E2E_SHOT"
  echo "---- program output (its idle answers left out):"; grep -v -e '^\[' -e '^Tavo-2000: ui idle ' "$log" | tail -40
  exit 1
}
# POS_E2E_SHOTS names a folder for pictures of the display at some steps.
shot() {
  [ -n "${POS_E2E_SHOTS:-}" ] || return 0
  mkdir -p "$POS_E2E_SHOTS"
  ffmpeg -loglevel error -f x11grab -video_size 1280x1024 -i "$DISPLAY" -frames:v 1 -y "$POS_E2E_SHOTS/$1.png"
}
wait_for() {
  for _ in $(seq 1 $(( $2 * 10 ))); do
    grep -qE "$1" "$log" && return 0
    kill -0 "$tavo_pid" 2>/dev/null || fail "the program ended while waiting for: $1"
    nap 0.1
  done
  fail "no \"$1\" within $2 s"
}
# A click and a double click at x y, each followed by the wait until the program has taken it.
click() { xdotool mousemove "$1" "$2" click 1; ui_idle; }
dclick() { xdotool mousemove "$1" "$2" click --repeat 2 --delay 80 1; ui_idle; }
# Selects n characters of the rule editor's raw view from position p with the keyboard; the
# selection snaps to whole escapes when the shift key is released.
select_raw() {
  click 400 450; xdotool key ctrl+Home
  for _ in $(seq "$1"); do xdotool key Right; done
  xdotool keydown shift; for _ in $(seq "$2"); do xdotool key Right; done; xdotool keyup shift; ui_idle
}
# Waits until the display's region (a crop W:H:X:Y) shows running video, four looks in a row that
# differ: the text over the video is drawn with its pictures, so a view whose pictures have not
# started, or only begin to come, cannot show it yet.
wait_video() {
  local prev= cur changed=0
  for _ in $(seq 150); do
    cur=$(ffmpeg -loglevel error -f x11grab -video_size 1280x1024 -i "$DISPLAY" -frames:v 1 \
      -vf "crop=$1,format=gray" -f rawvideo - | md5sum)
    if [ -n "$prev" ] && [ "$cur" != "$prev" ]; then changed=$((changed + 1)); else changed=0; fi
    [ "$changed" -ge 3 ] && return 0
    prev=$cur
    nap 0.3
  done
  fail "no running video in the display's region $1"
}
# Films the display's region (a crop W:H:X:Y) in the background, 10 pictures a second, N pictures
# into FILE as raw grey bytes; returns once the first picture is in the file, so that what follows
# is filmed even when starting the filming is slow. The filming's pid is in $film.
start_film() {
  local crop=$1 frames=$2 file=$3 size
  size=$(( ${crop%%:*} * $(echo "$crop" | cut -d: -f2) ))
  rm -f "$file"
  ffmpeg -loglevel error -f x11grab -framerate 10 -video_size 1280x1024 -i "$DISPLAY" -frames:v "$frames" \
    -vf "crop=$crop,format=gray" -flush_packets 1 -f rawvideo -y "$file" &
  film=$!
  for _ in $(seq 300); do
    [ "$(stat -c %s "$file" 2>/dev/null || echo 0)" -ge "$size" ] && return 0
    kill -0 "$film" 2>/dev/null || fail "the filming of $crop ended early"
    nap 0.1
  done
  fail "the filming of $crop did not start"
}
# Ends the film once the program has drawn what it was given (and the grabber has taken a few more
# pictures of it).
end_film() {
  ui_idle
  nap 0.5
  kill -INT "$film" 2>/dev/null
  wait "$film"
}
# A file dialog: drive C: (a folder of TAVO_HOME), the file name, OK.
file_in_c() {
  dclick 460 442; click 643 619; xdotool key End
  for _ in $(seq 20); do xdotool key BackSpace; done
  xdotool type --delay 30 "$1"; click 800 619
}

"$engine_run" --setup-demo --net "$net" --port "$port" --client-port $((port + 1)) >/dev/null || exit 1
"$devsim" --address "$net.2" --port "$port" --channels 1 >"$home/sim-2.log" &
pids+=($!)
socat pty,raw,echo=0,link="$home/till" pty,raw,echo=0,link="$home/tillside" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -e "$home/tillside" ] && break; nap 0.1; done
[ -e "$home/tillside" ] || fail "no pty from socat"
devsim_listening 120 "$home/sim-*.log" || exit 1
"$tavo" >"$log" 2>&1 &
tavo_pid=$!
wait_for "login dialog" 60
ui_idle
xdotool mousemove 640 512
xdotool key End; for _ in $(seq 1 12); do xdotool key BackSpace; done
xdotool type --delay 30 admin; xdotool key Tab; xdotool type --delay 30 80613; xdotool key Return
wait_for "main frame up, logged in" 120
wait_for "1 cameras recording" 120
wait_for "live view:" 60
ui_idle

# Application menu, "POS应用...": the POS application window. Add: name, serial on COM3, Demo 1.
click 162 27; click 190 48
click 374 329
click 491 341; xdotool type --delay 40 till1
click 451 373; click 425 393
click 582 374; click 565 408
click 346 551
# New rule (its row closed up under the serial connection's): the rule editor captures from the
# source being defined.
click 588 409
click 455 261; xdotool type --delay 40 shop
click 925 261; xdotool key Return; ui_idle
printf 'X\002SALE\r\nMILK 1.20\r\nTOTAL 1.20\003' >"$home/tillside"
# The editor takes the line's bytes on its own time: they are given two seconds.
sleep 2
ui_idle
select_raw 1 4; click 276 588
wait_for "CDlgPOSRule item 3: <02>" 10
click 400 450; xdotool key ctrl+End; xdotool keydown shift
for _ in 1 2 3 4; do xdotool key Left; done; xdotool keyup shift; ui_idle
click 356 588
wait_for "CDlgPOSRule item 4: <03>" 10
select_raw 9 8; click 438 588
wait_for "CDlgPOSRule item 0: <0D><0A>" 10
select_raw 18 4; click 599 588
xdotool type --delay 40 BREAD; click 668 547
wait_for "CDlgPOSRule item 2: MILK" 10
echo "pos_e2e: rule captured and marked: start, end, line break, replace"
# The editor's OK stores the rule; the source dialog's OK the source, which starts.
click 921 787
click 823 700
# Display settings: the region dragged up and saved.
click 572 292
xdotool mousemove 760 560 mousedown 1; nap 0.2; xdotool mousemove 750 540; nap 0.2
xdotool mousemove 740 520; nap 0.2; xdotool mouseup 1; nap 0.3
click 820 728
wait_for "CDlgPOSDisplay stored region 0,104,352,248" 10
echo "pos_e2e: display region stored"
# The rule list: the rule exported to C:\shop2.pos and imported as the rule shop2.
click 473 292; click 380 384
click 898 328; file_in_c shop2.pos
wait_for "CDlgPOSRuleManage export C:.shop2.pos: done" 10
click 820 328; file_in_c shop2.pos
wait_for "CDlgPOSRuleManage import C:.shop2.pos: [0-9]+" 10
[ -f "$home/POS/shop2.pos" ] || fail "the imported rule file is not in the POS folder"
echo "pos_e2e: rule exported and imported"
# The source test: till1 modified, Demo 1 live in the test view, Test, a receipt on the line; its text
# is paged over the camera's picture in the view's text region (dark text rows over a picture that
# has no black there, while the rest of the view shows video, not the dark empty view).
click 378 292; click 453 329
click 400 551
wait_for "CDlgPOSSet test view: camera 0 live" 10
click 743 700
wait_for "CDlgPOSSet test started" 10
wait_video 250:220:690:334
# The view's text rows are filmed from before the receipt until its page has gone again.
start_film 200:40:688:412 600 "$home/view.gray"
printf 'junk\002SALE 77\r\nMILK 1.20\r\nTOTAL 1.20\003' >"$home/tillside"
wait_for "CDlgPOSSet test text: 3 lines" 20
wait_for "CDlgPOSSet test text gone" 20
end_film
# Per picture: dark (text) and lit (video) pixels; the text must show over video in some picture.
read -r first_dark best_dark best_lit < <(python3 -c "
d=open('$home/view.gray','rb').read(); n=200*40
f=[d[i:i+n] for i in range(0,len(d)-n+1,n)]
s=[(sum(1 for b in p if b<40), sum(1 for b in p if b>60)) for p in f]
b=max(s) if s else (0,0)
print(s[0][0] if s else 0, b[0], b[1])")
[ "$best_lit" -gt 3000 ] || fail "no live video in the test view ($best_lit lit pixels)"
[ "$best_dark" -gt $((first_dark + 40)) ] || fail "no receipt text over the test view's video ($first_dark -> $best_dark dark pixels)"
echo "pos_e2e: source test paged the receipt over the camera's picture ($first_dark -> $best_dark dark pixels)"
# Stop test, Cancel: till1 runs again as it was.
click 743 700; click 908 700
click 941 263

# Demo 1 in a pane, then a receipt on the line: its text over the live picture, in the region.
dclick 91 148
wait_video 480:380:240:110
# The region's rows of the first pane are filmed from before the receipt until its page has gone
# again: the page stays one second (the source's delay). Text is dark pixels (the picture has no
# black there).
start_film 300:90:235:235 600 "$home/pane.gray"
printf 'junk\002SALE 42\r\nMILK 1.20\r\nTOTAL 1.20\003' >"$home/tillside"
wait_for "CDlgPrwPane 0 POS text gone" 30
end_film
read -r dark counts < <(python3 -c "
d=open('$home/pane.gray','rb').read(); n=300*90
s=[sum(1 for b in d[i:i+n] if b<40) for i in range(0,len(d)-n+1,n)]
print(max(s) if s else 0, ','.join(map(str,s)))")
[ "$dark" -gt 200 ] || fail "no POS text over the live pane (dark pixels per picture: $counts)"
echo "pos_e2e: receipt paged over the live pane"
sleep 3

# Playback tab, POS search by the keyword BREAD, the found transaction played with its text.
click 71 27; click 80 110
click 127 561
# The POS panel opens below its mode button, 245 pixels down the mode panel, its header bar on top.
click 13 483; click 136 483; xdotool type --delay 40 BREAD
click 170 538
wait_for "CDLgPosPLay search of POS 0: 1 rows" 20
# The played windows' region is filmed from the double click on, until the text has gone again: the
# receipt is drawn over the played picture, in the region's rows of the play window (dark text over a
# picture that has no black there), and goes after the source's delay of play time.
start_film 220:110:223:355 600 "$home/playback.gray"
dclick 52 610
wait_for "CDLgPosPLay play row 0 of POS 0" 10
wait_for "CPlaybackDlg POS text: 3 lines" 40
wait_for "CPlaybackDlg POS text gone" 20
shot 1-pos-playback
sleep 1.5
kill -INT "$film" 2>/dev/null
wait "$film"
read -r dark last counts < <(python3 -c "
d=open('$home/playback.gray','rb').read(); n=220*110
s=[sum(1 for b in d[i:i+n] if b<40) for i in range(0,len(d)-n+1,n)]
print(max(s) if s else 0, max(s[-5:]) if s else 0, ','.join(map(str,s[-40:])))")
[ "$dark" -gt 500 ] || fail "no POS text over the playback (dark pixels per picture, the last 40: $counts)"
[ "$last" -lt 100 ] || fail "the POS text stays over the playback (dark pixels per picture, the last 40: $counts)"
echo "pos_e2e: transaction found by keyword and played back with its text over the picture, which went after its time"
# A time search of the day plays the camera from its first recording: no receipt over that playback.
click 110 120
shot 2-time-search
click 847 728
wait_for "CPlaybackDlg search: [1-9][0-9]* windows" 30
# The search's four windows: the first one's text rows lie higher up.
wait_video 200:100:225:200
start_film 200:100:225:200 30 "$home/later.gray"
wait "$film"
shot 3-later-playback
read -r dark counts < <(python3 -c "
d=open('$home/later.gray','rb').read(); n=200*100
s=[sum(1 for b in d[i:i+n] if b<40) for i in range(0,len(d)-n+1,n)]
print(max(s) if s else 0, ','.join(map(str,s)))")
[ "$dark" -lt 100 ] || fail "the receipt is drawn over a later playback (dark pixels per picture: $counts)"
echo "pos_e2e: a later playback shows no receipt"

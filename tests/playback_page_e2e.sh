#!/usr/bin/env bash
# The playback tab as an operator uses it, on a virtual X display: the demo configuration with four
# device simulators recording, a login, the playback tab opened from the View menu, a search of the
# four cameras' recordings from the mode panel confirmed in the search dialog (four windows with a
# time bar row each, playing), x4 and pause, single steps and play again on the control panel, a seek
# by a click on the time bar, a click after the last recording (refused with a message), a new
# search, a clip of two cameras exported from A-B points on the time bar (read back by ffprobe), then
# the close. The playing controls (play, x4, pause, step, A-B, save) sit on the control panel under
# the windows.
# usage: playback_page_e2e.sh TAVO ENGINE_RUN DEVSIM
set -uo pipefail
tavo=$1 engine_run=$2 devsim=$3
source "$(dirname "$0")/ui_idle.sh"
scene_display 1920x1080 "$0" "$@"
home=$(mktemp -d)
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5))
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
  echo "playback_page_e2e: $*"
  echo "---- program output:"; tail -n 200 "$log"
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
count() { grep -cE "$1" "$log"; }

clear_of_midnight 180
"$engine_run" --setup-demo --net "$net" --port "$port" --client-port $((port + 1)) >/dev/null || exit 1
for i in 2 3 4 5; do
  "$devsim" --address "$net.$i" --port "$port" --channels 1 >"$home/sim-$i.log" &
  sims+=($!)
done
devsim_listening 120 "$home/sim-*.log" || exit 1
"$tavo" >"$log" 2>&1 &
tavo_pid=$!
wait_for "shown on the display" 60
wait_for "login dialog" 60
ui_idle
xdotool mousemove 960 540
xdotool key End
for _ in $(seq 1 12); do xdotool key BackSpace; done
xdotool type --delay 30 admin
xdotool key Tab
xdotool type --delay 30 80613
xdotool key Return
wait_for "main frame up, logged in" 120
wait_for "4 cameras recording" 120
# Some seconds of recording of every camera: the playback below must not reach their end before the seek.
sleep 14
# View menu, its "playback" item: the playback tab.
xdotool mousemove 70 27 click 1
ui_idle
xdotool mousemove 100 110 click 1
ui_idle
# The mode panel's time search button, then the dialog's OK (today until now, every camera checked).
xdotool mousemove 110 380 click 1
ui_idle
xdotool mousemove 1167 757 click 1
wait_for "CPlaybackDlg search: 4 windows" 30
echo "playback_page_e2e: four cameras in four windows"
# The control panel under the windows: speed up twice (x4), pause, two single steps, play.
sleep 2
xdotool mousemove 539 869 click 1
ui_idle
xdotool mousemove 539 869 click 1
wait_for "CPlaybackDlg speed 2" 10
xdotool mousemove 567 869 click 1
wait_for "CPlaybackDlg command 0x2203" 10
xdotool mousemove 632 869 click 1
ui_idle
xdotool mousemove 632 869 click 1
wait_for "CPlaybackDlg step" 10
xdotool mousemove 567 869 click 1
wait_for "CPlaybackDlg command 0x2202" 10
echo "playback_page_e2e: x4, pause, step, play"
# Back to x1 before the seek: at x4 the windows soon reach the end of the search (the recording of a
# few seconds), where the page stops playing and a click on the time bar only moves the position.
xdotool mousemove 494 869 click 1
ui_idle
xdotool mousemove 494 869 click 1
wait_for "CPlaybackDlg speed 0" 10
grep -q "CPlaybackDlg end of the search" "$log" && fail "the playback reached the search's end before the seek"
# A click on the time bar seeks every window there: well left of its centre (the current time), as
# a click within a few pixels of it may move the time by less than a second at the bar's zoom, and one
# to its right may be cut to the search's end.
sleep 1
# Every window looks for the recorded time nearest to the new position.
seek="ctNearestDataTime|m_pPlayTime|QV-TRACE Failed!"
before=$(count "$seek")
xdotool mousemove 900 949 click 1
for _ in $(seq 1 50); do [ "$(count "$seek")" -gt "$before" ] && break; nap 0.1; done
[ "$(count "$seek")" -gt "$before" ] || fail "a click on the time bar did not seek"
echo "playback_page_e2e: seek by the time bar"
# A click far right of the centre chooses a time after the search's last recording: the page says so
# and every window plays on (no end-of-search stop); Enter closes the message.
xdotool mousemove 1800 949 click 1
wait_for "no recording after the time chosen" 10
ui_idle
xdotool key Return
ui_idle
grep -q "CPlaybackDlg end of the search" "$log" && fail "a click after the last recording stopped the playback"
echo "playback_page_e2e: a click after the last recording keeps playing"
# The clip needs some seconds of play before the search's end. A loaded machine may have spent them
# on the steps above (or written the first recordings late), so the clip comes from a new search:
# every recording until now, played from the first.
# That play must not reach the search's end before the span is marked, however slowly the steps go
# on a loaded machine (where the station may also have started recording late): the recording is let
# grow to a minute and a half from its first second before the search.
first=$(grep -aoE "ctNearestDataTime = [0-9]+" "$log" | head -n 1 | awk '{print $3}')
[ -n "$first" ] || fail "no recorded time in the program's output"
for _ in $(seq 1 1200); do [ $(($(date +%s) - first)) -ge 90 ] && break; nap 0.1; done
searches=$(count "CPlaybackDlg search: 4 windows")
xdotool mousemove 110 380 click 1
ui_idle
xdotool mousemove 1167 757 click 1
for _ in $(seq 1 300); do [ "$(count "CPlaybackDlg search: 4 windows")" -gt "$searches" ] && break; nap 0.1; done
[ "$(count "CPlaybackDlg search: 4 windows")" -gt "$searches" ] || fail "no second search"
ends=$(count "CPlaybackDlg end of the search")
# A clip of a few seconds: the control panel's A-B button marks A on the time bar and, a few seconds
# of play later, B; its save button opens the clip export dialog for that span. The panel's buttons
# and the dialog (centred on the display) are child controls the window layer does not expose as X
# windows, so they are clicked at fixed positions of this 1920x1080 display.
# Point A once the windows play at their new time; B a few seconds later. The time bar refuses a B
# not after A (the button then stays for B) and the save button waits for B, so both are tried again
# until the dialog shows; it is up when its channel list's background (0x504D4A) shows below the
# four rows.
pixel() { ffmpeg -loglevel error -f x11grab -video_size 1x1 -i "$DISPLAY+$1,$2" -frames:v 1 -f rawvideo \
  -pix_fmt rgb24 - | od -An -tx1 | tr -d ' \n'; }
sleep 3
xdotool mousemove 879 869 click 1
for _ in $(seq 1 20); do
  sleep 3
  xdotool mousemove 879 869 click 1
  ui_idle
  xdotool mousemove 980 869 click 1
  for _ in $(seq 1 10); do [ "$(pixel 923 521)" = 504d4a ] && break 2; nap 0.3; done
done
[ "$(pixel 923 521)" = 504d4a ] ||
  fail "no clip export dialog: $(pixel 923 521) at its list; ends of the search since: $(( $(count "CPlaybackDlg end of the search") - ends ))"
ui_idle
# The dialog: the current window's camera (the first) comes ticked; check the second, then the start
# button. The clips go to the demo's clip folder on C:, a folder of TAVO_HOME in the drive table.
xdotool mousemove 789 456 click 1
ui_idle
xdotool mousemove 1018 700 click 1
wait_for "CDlgPlaybackBackupSet export started: 2 channels" 30
wait_for "CDlgPlaybackBackupSet export (done|ended early)" 300
grep -q "CDlgPlaybackBackupSet export ended early" "$log" && fail "the export ended early"
clips=$(sed -n 's/^C: "\(.*\)" .*/\1/p' "$home/drives.conf" | head -n 1)
[ "${clips#/}" = "$clips" ] && clips=$home/$clips # relative to the program folder
[ -d "$clips" ] || fail "no folder of drive C: in the drive table"
# The clips are there and no longer growing.
sizes() { find "$clips" -name '*.mp4' -printf '%p %s\n' | sort; }
last=
for _ in $(seq 1 60); do
  now=$(sizes)
  [ -n "$now" ] && [ "$now" = "$last" ] && break
  last=$now
  sleep 1
done
[ -n "$now" ] && [ "$now" = "$last" ] || fail "no clip, or clips still growing after 60 s: $now"
echo "$now"
clip=$(find "$clips" -name '*.mp4' -size +1k | head -n 1)
[ -n "$clip" ] || fail "every clip is empty: $now"
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=codec_type,nb_read_frames \
  -of csv=p=0 "$clip")
echo "ffprobe: $frames"
echo "$frames" | grep -qE '^video,[1-9]' || fail "ffprobe reads no video frames from $clip: $frames"
echo "playback_page_e2e: clip export"
# The "finished" box's OK, then the dialog's exit button.
xdotool mousemove 957 571 click 1
ui_idle
xdotool mousemove 1102 700 click 1
ui_idle
kill -TERM "$tavo_pid"
sleep 1
xdotool key Return
for _ in $(seq 1 600); do kill -0 "$tavo_pid" 2>/dev/null || break; nap 0.1; done
kill -0 "$tavo_pid" 2>/dev/null && fail "still running 60 s after the close"
wait "$tavo_pid"
rc=$?
tavo_pid=
[ $rc -eq 0 ] || fail "ended with $rc"
grep -q "Tavo-2000: ended" "$log" || fail "no orderly end"
echo "playback_page_e2e: passed"

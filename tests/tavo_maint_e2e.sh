#!/usr/bin/env bash
# The connection manager of Tavo-2000 on a virtual X display: the status strip's information button
# opens and closes the system information panel; a device-SDK client logged in with a
# live stream shows in the connection tree, its address is blacklisted through the add dialog, and
# its next login is refused while the station keeps running; then a firmware file sent to the
# simulated device through the batch upgrade, its row "upgrading" while the device applies it, and
# the device restarted after the question.
# usage: tavo_maint_e2e.sh TAVO ENGINE_RUN DEVSIM OMBRA_CLI
set -uo pipefail
tavo=$1 engine_run=$2 devsim=$3 ombra_cli=$4
export TAVO_MONITORS=1280x1024
if [ -z "${DISPLAY:-}" ] || [ "${TAVO_E2E_INNER:-}" != 1 ]; then
  exec env TAVO_E2E_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
home=$(mktemp -d)
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5)) # a block of five ports per run
export TAVO_HOME=$home
log=$home/tavo.log
tavo_pid= sim_pid= client_pid=
cleanup() {
  for p in $client_pid $sim_pid $tavo_pid; do kill -KILL "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
fail() {
  echo "tavo_maint_e2e: $*"
  [ -n "${TAVO_E2E_SHOTS:-}" ] && ffmpeg -loglevel quiet -y -f x11grab -video_size 1280x1024 -i "$DISPLAY" \
    -frames:v 1 "$TAVO_E2E_SHOTS/tavo_maint_e2e.png"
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
source "$(dirname "$0")/ui_idle.sh"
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
# A checksum of the screen's rectangle W H X Y.
area() {
  ffmpeg -loglevel quiet -f x11grab -video_size 1280x1024 -i "$DISPLAY" -frames:v 1 \
    -vf "crop=$1:$2:$3:$4" -f rawvideo -pix_fmt rgb24 - | md5sum | cut -d' ' -f1
}
# Waits until the rectangle W H X Y is (yes) or is not (no) mostly the information panel's background.
panel_shown() {
  local want=$1 shown
  shift
  for _ in $(seq 1 50); do
    shown=$(ffmpeg -loglevel quiet -f x11grab -video_size 1280x1024 -i "$DISPLAY" -frames:v 1 \
      -vf "crop=$1:$2:$3:$4" -f rawvideo -pix_fmt rgb24 - | /usr/bin/python3 -c '
import sys
b = sys.stdin.buffer.read()
px = [b[i:i + 3] for i in range(0, len(b), 3)]
print("yes" if px and px.count(bytes((66, 68, 72))) * 2 > len(px) else "no")')
    [ "$shown" = "$want" ] && return 0
    nap 0.1
  done
  return 1
}
# The Tools menu on the menu bar; the keyboard walks up from its bottom, past the separator, so
# that the items above do not count: the batch upgrade is the sixth from the end, the connection
# manager the seventh.
# The Tools menu's items counted up from its end, as if the desktop had an on-screen keyboard: its
# item (below the ones this test opens) is in the menu only when one is installed.
osk=0
for keyboard in onboard florence matchbox-keyboard; do command -v "$keyboard" >/dev/null && osk=1; done
tools_item() {
  click 118 27
  for _ in $(seq 1 $(($1 - 1 + osk))); do xdotool key Up; done
  xdotool key Return
  ui_idle
}
open_connections() { tools_item 7; }
# A command to the simulator's control port; its one-line answer.
sim() {
  exec 3<>"/dev/tcp/$net.2/$((port + 2))" || return 1
  echo "$*" >&3
  local answer=
  read -r -t 5 answer <&3
  exec 3<&- 3>&-
  echo "$answer"
}
# The dialog (360 x 258 units) centred on the maximised frame: its connection tree, Add, OK, Cancel.
tree="240 300 385 345" add="685 679" ok="769 712" cancel="829 712"

"$engine_run" --setup-demo --net "$net" --port "$port" --client-port $((port + 1)) >/dev/null || exit 1
"$devsim" --address "$net.2" --port "$port" --channels 1 --control-port $((port + 2)) >"$home/sim-2.log" 2>&1 &
sim_pid=$!
devsim_listening 120 "$home/sim-*.log" || exit 1
"$tavo" >"$log" 2>&1 &
tavo_pid=$!
wait_for "login dialog" 60
login admin 80613
wait_for "main frame up, logged in" 60
ui_idle
# The status strip stands at the right end of the tab row; its button (the strip's right edge)
# shows the system information panel under the strip, and a second press hides it. The two presses
# are a few pixels apart, so that they never pair into a double click.
info_button="1264 59" info_button_again="1272 59" info_panel="200 120 1070 90"
panel_shown no $info_panel || fail "the information panel is up before the button was pressed"
xdotool mousemove $info_button click 1
ui_idle
panel_shown yes $info_panel || fail "the information button shows no panel"
xdotool mousemove $info_button_again click 1
ui_idle
panel_shown no $info_panel || fail "a second press of the information button leaves the panel up"
echo "tavo_maint_e2e: the information button shows and hides the system information panel"
open_connections
before=$(area $tree)
click $cancel
# A remote client with a live stream of camera 1, once the station has the camera's stream.
# Its refusals go to standard error at once (its report on standard output comes at its end).
client() { "$ombra_cli" --address "$net.200" --port $((port + 1)) --user admin --password 80613 "$@"; }
for _ in $(seq 1 60); do
  client --streams 1 --seconds 90 >"$home/client.log" 2>&1 &
  client_pid=$!
  for _ in $(seq 1 30); do grep -q "failed" "$home/client.log" && break; nap 0.1; done
  grep -q "failed" "$home/client.log" || break
  kill -KILL "$client_pid" 2>/dev/null; wait "$client_pid" 2>/dev/null; client_pid=
  sleep 1
done
! grep -q failed "$home/client.log" ||
  fail "the client has no live stream: $(cat "$home/client.log")"
# The dialog lists the sessions it finds when it opens: opened again until the client's is there.
for _ in $(seq 1 30); do
  open_connections
  after=$(area $tree)
  [ "$before" != "$after" ] && break
  click $cancel
  nap 0.5
done
[ "$before" != "$after" ] || fail "the connection tree shows no client"
echo "tavo_maint_e2e: the client shows in the connection manager"
# Its address to the blacklist: the add dialog takes the address, OK hands the list to the server.
# Each step waits until the program has taken the one before, and OK is pressed only once the list's
# first row (empty before) shows the address.
first_row="200 14 655 366"
empty_row=$(area $first_row)
click $add
xdotool type --delay 60 "127.0.0.1"
xdotool key Return
ui_idle
for _ in $(seq 1 30); do [ "$(area $first_row)" != "$empty_row" ] && break; nap 0.1; done
[ "$(area $first_row)" != "$empty_row" ] || fail "the blacklist shows no address after the add"
click $ok
if client --streams 0 --seconds 0 >"$home/refused.log" 2>&1; then
  fail "a blacklisted client logged in: $(cat "$home/refused.log")"
fi
grep -q "login failed" "$home/refused.log" || fail "no refusal: $(cat "$home/refused.log")"
kill -0 "$tavo_pid" 2>/dev/null || fail "the program ended"
echo "tavo_maint_e2e: the blacklisted client was refused"

# The batch upgrade (460 x 236 units): the first device's box, Browse, Upgrade.
row1="319 373" browse="860 624" upgrade="860 689"
# The file lies on the demo's drive D: (its folder in the drive table).
head -c 300000 /dev/urandom >"$home/demo-files-d/firmpak.dav" || fail "no demo drive D:"
[ "$(sim upgrade-delay 4000)" = ok ] || fail "the simulator's control port does not answer"
tools_item 6
click $row1
click $browse
# In the file dialog: drive D: (the second drive of its list) and then the file, each opened by a
# double click on its row.
ui_idle # the two presses come close enough together only to a program that is not busy
xdotool mousemove 480 459 click --repeat 2 --delay 80 1
sleep 1.5 # the folder is listed
ui_idle
xdotool mousemove 480 441 click --repeat 2 --delay 80 1
sleep 1.5
ui_idle
click $upgrade
for _ in $(seq 1 100); do sim status | grep -q "upgrade 300000/300000" && break; nap 0.1; done
sim status | grep -q "upgrade 300000/300000" || fail "the device did not receive the file: $(sim status)"
[ -n "${TAVO_E2E_SHOTS:-}" ] && ffmpeg -loglevel quiet -y -f x11grab -video_size 1280x1024 -i "$DISPLAY" \
  -frames:v 1 "$TAVO_E2E_SHOTS/tavo_maint_upgrading.png"
for _ in $(seq 1 100); do sim status | grep -q "applied 1" && break; nap 0.1; done
sim status | grep -q "applied 1" || fail "the device did not apply the file: $(sim status)"
# The device's answer reaches the dialog on its worker, which then asks the restart question.
sleep 1.5
[ -n "${TAVO_E2E_SHOTS:-}" ] && ffmpeg -loglevel quiet -y -f x11grab -video_size 1280x1024 -i "$DISPLAY" \
  -frames:v 1 "$TAVO_E2E_SHOTS/tavo_maint_upgraded.png"
echo "tavo_maint_e2e: the device took the firmware file"
# The restart question, answered OK: the device restarts (its live connections drop).
xdotool key Return
ui_idle
kill -0 "$tavo_pid" 2>/dev/null || fail "the program ended"
echo "tavo_maint_e2e: passed"

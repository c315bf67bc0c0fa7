#!/usr/bin/env bash
# The live tab's camera tree and alarm-output list follow a device added, renamed and deleted while
# Tavo-2000 runs, on a virtual X display: a simulator with one channel and one alarm output is added
# by its address on the channel page (its camera then shows in a pane by a double click on its new
# row), its camera renamed in the camera settings dialog, its output on the peripherals page, then
# the channel deleted. After each step the live tab is shown and the program's "live tree" line (the
# tree's rows as drawn, then the alarm outputs listed) names the camera and the output, or no longer
# names them.
# With TAVO_E2E_SHOTS=DIR the live tab's picture after each step is kept there; TAVO_LANGUAGE=enu
# runs the program in English.
# usage: tavo_live_tree_e2e.sh TAVO ENGINE_RUN DEVSIM DB_QUERY
set -uo pipefail
tavo=$(realpath "$1") engine_run=$2 devsim=$3 db_query=$4
source "$(dirname "$0")/ui_idle.sh"
scene_display 1280x1024 "$0" "$@"
home=$(mktemp -d)
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5)) # a block of five ports per run
export TAVO_HOME=$home TAVO_MONITORS=1280x1024 SDL_AUDIODRIVER=dummy
lang=${TAVO_LANGUAGE:-}
if [ -n "$lang" ]; then
  ln -s "$(dirname "$tavo")/lib$(basename "$tavo")${lang^^}.so" "$home/" || exit 1
fi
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
    -frames:v 1 "$TAVO_E2E_SHOTS/tavo_live_tree_e2e${lang:+-$lang}-$1.png"
  return 0
}
fail() {
  echo "tavo_live_tree_e2e: $*"
  shot failure
  echo "---- program output:"; grep -av -e '^\[' -e '^Tavo-2000: ui idle ' "$log" | iconv -f GBK -t UTF-8 -c | tail -40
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
click() { xdotool mousemove "$1" "$2" click 1; ui_idle || fail "the program did not take the click at $1 $2"; }
# The program's last "live tree" line, in UTF-8.
tree() { grep -a "^Tavo-2000: live tree:" "$log" | tail -1 | iconv -f GBK -t UTF-8 -c | sed 's/^Tavo-2000: //'; }
# Waits until the page's last status line counts $1 cameras listed.
wait_listed() {
  for _ in $(seq 1 300); do
    grep -a "^Tavo-2000: live view:" "$log" | tail -1 | grep -q "live view: $1 cameras listed" && return 0
    nap 0.1
  done
  fail "the live page does not count $1 cameras: $(grep -a "^Tavo-2000: live view:" "$log" | tail -1)"
}
# Waits until the page's last status line counts $1 panes showing a camera.
wait_showing() {
  for _ in $(seq 1 300); do
    grep -a "^Tavo-2000: live view:" "$log" | tail -1 | grep -q " panes, $1 showing" && return 0
    nap 0.1
  done
  fail "the live page does not show $1 cameras: $(grep -a "^Tavo-2000: live view:" "$log" | tail -1)"
}
# Waits until the last tree line matches (grep -E) or, with "!", does not match the pattern.
wait_tree() {
  local not=
  [ "$1" = "!" ] && not=1 && shift
  for _ in $(seq 1 $(( $2 * 10 ))); do
    if tree | grep -qE -- "$1"; then [ -z "$not" ] && return 0; else [ -n "$not" ] && return 0; fi
    nap 0.1
  done
  if [ -n "$not" ]; then fail "the live tree still matches \"$1\" after $2 s: $(tree)"; fi
  fail "the live tree does not match \"$1\" within $2 s: $(tree)"
}

# Positions at 1280 x 1024 (main frame maximised), as in the channel page's scenes: the View menu and
# its configuration item, the channel page's button, its Add and Delete buttons and its second row;
# in the add-device dialog the single-device mode, the address, port and password fields, "Get
# channels", "Select all" and OK; the camera settings dialog's name field and OK; the live tab.
view_menu="70 27" view_config="80 127" button_channel="52 193"
channel_add="160 161" channel_delete="346 161" row_2="351 232"
add_single="684 329" add_address="465 364" add_port="708 364" add_password="708 393" add_get="829 393"
add_select_all="423 707" add_ok="753 707"
cam_name="443 338" cam_ok="440 730"
live_tab="45 62" config_tab="135 62"
# The peripherals page's button, its Modify and Save buttons and the row of the added device's output;
# in its output dialog the second row, the name field and OK.
button_periph="52 349" periph_modify="392 313" periph_save="585 186" periph_output_2="277 538"
outputs_row_2="522 359" outputs_name="561 636" outputs_ok="760 729"
# The live tab's alarm-output header (its list opens below it) and the camera tree's third row (the
# second camera).
alarm_out_header="115 915" tree_row_4="100 164"

mkdir -p "$home/demo-drive-r"
echo "R: \"$home/demo-drive-r\" capacity=4096 alloc=thin" >"$home/drives.conf"
"$engine_run" --setup-demo --devices 1 --unrecorded --net "$net" --port "$port" --client-port $((port + 1)) \
  >/dev/null || fail "setup"
"$devsim" --address "$net.2" --port "$port" --channels 1 >"$home/sim-2.log" 2>&1 &
sim_pids+=($!)
"$devsim" --address "$net.3" --port "$port" --channels 1 --outputs 1 >"$home/sim-3.log" 2>&1 &
sim_pids+=($!)
devsim_listening 120 "$home/sim-*.log" || fail "no simulator listening"
(cd "$home" && exec "$tavo" ${lang:+--language "$lang"}) >"$log" 2>&1 &
tavo_pid=$!
wait_for "login dialog" 60
ui_idle
xdotool mousemove 640 512; ui_idle; xdotool key End
for _ in $(seq 1 12); do xdotool key BackSpace; done
xdotool type --delay 30 admin; xdotool key Tab; xdotool type --delay 30 80613; xdotool key Return
wait_for "main frame up, logged in" 120
wait_for "live view: 1 cameras listed, 1 online" 60
close_exception_window 1280 1024
wait_for "^Tavo-2000: live tree:" 30
echo "tavo_live_tree_e2e: at start: $(tree)"
click $alarm_out_header
shot 1-start

# The simulator at .3 added by its address on the channel page.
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
camera=$(query "select CameraName from NVRCameraInfo where iDevID = $slot" | iconv -f GBK -t UTF-8 -c)
output=$(query "select RelayName from RelayDevice where IsUsed = 1 and RelayName like '[$net.3]%'" | iconv -f GBK -t UTF-8 -c)
[ -n "$camera" ] && [ -n "$output" ] || fail "the added device's camera \"$camera\" or output \"$output\" is not stored"
fixed() { printf '%s' "$1" | sed 's/[][\.*^$(){}|+?]/\\&/g'; }
wait_tree "[ |]$(fixed "$camera")( \||;)" 30
# The output keeps the default name it was added with: the list names it in the program's language.
wait_tree "alarm outputs:.*$(fixed "[$net.3]")" 30
wait_tree "\(2\)" 10 # the IP branch counts two channels
wait_listed 2
click $live_tab
# The new row is a camera like the others: a double click shows it in a pane.
xdotool mousemove ${tree_row_4/ / } click --repeat 2 --delay 80 1
ui_idle
wait_showing 1
shot 2-added
echo "tavo_live_tree_e2e: added \"$camera\" with \"$output\": $(tree)"

# Renamed in the camera settings dialog (a double click on its row of the channel page).
click $config_tab
ui_idle
xdotool mousemove ${row_2/ / } click --repeat 2 --delay 80 1
ui_idle
click $cam_name
xdotool key End
for _ in $(seq 1 32); do xdotool key BackSpace; done
xdotool type --delay 40 "Lobby 3"
click $cam_ok
wait_for "channel settings stored" 20
wait_query "select CameraName from NVRCameraInfo where iDevID = $slot" "Lobby 3"
wait_tree "[ |]Lobby 3( \||;)" 30
wait_tree ! "[ |]$(fixed "$camera")( \||;)" 10
click $live_tab
shot 3-renamed
echo "tavo_live_tree_e2e: renamed \"$camera\" to \"Lobby 3\": $(tree)"

# Its output renamed on the peripherals page (the output dialog of the network alarm devices).
click $config_tab
click $button_periph
click $periph_output_2
click $periph_modify
click $outputs_row_2
click $outputs_name
xdotool key End
for _ in $(seq 1 32); do xdotool key BackSpace; done
xdotool type --delay 40 "Siren 3"
click $outputs_ok
click $periph_save
wait_query "select count(*) from RelayDevice where IsUsed = 1 and RelayName = 'Siren 3'" 1
wait_tree "alarm outputs:.*[ |]Siren 3$" 30
wait_tree ! "$(fixed "[$net.3]")" 10
click $live_tab
shot 4-output-renamed
echo "tavo_live_tree_e2e: renamed \"$output\" to \"Siren 3\": $(tree)"

# Deleted: the camera's row and the device's output leave the live tab.
click $config_tab
click $button_channel
click $row_2
click $channel_delete
xdotool key Return # Yes
wait_for "channel list: 1 channels deleted" 30
wait_query "select count(*) from DeviceInfo where IsUsed = 1 and DevIP = '$net.3'" 0
wait_tree ! "Lobby 3" 30
wait_tree ! "Siren 3" 30
wait_tree "\(1\)" 10
wait_listed 1
wait_showing 0 # its pane stopped with it
click $live_tab
shot 5-deleted
echo "tavo_live_tree_e2e: deleted \"Lobby 3\" and \"Siren 3\": $(tree)"

end_program 30 || fail "$end_failure"
tavo_pid=
echo "tavo_live_tree_e2e: passed"

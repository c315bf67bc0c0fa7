#!/usr/bin/env bash
# Recording disk management in Tavo-2000 as an operator uses it, on a virtual X display: the dialog
# from the Tools menu lists the running store's disk and a new one, the new disk is added and
# pre-allocated by the record store library while the progress shows, and OK stores the new set.
# With "startup": no recording disk is set, so after the login the start-up asks whether to handle
# it; OK opens the dialog, the demo drive R: is added, and its OK stores the set that the start-up
# then opens. With "prompt": the question is declined, so the record store is not open; the live
# view's recording button then asks to open disk management, where R: is added and stored, and the
# two restart questions are declined.
# usage: tavo_disk_e2e.sh TAVO ENGINE_RUN DB_QUERY [startup|prompt]
set -uo pipefail
tavo=$1 engine_run=$2 db_query=$3 mode=${4:-menu}
export TAVO_MONITORS=1280x1024
if [ -z "${DISPLAY:-}" ] || [ "${TAVO_E2E_INNER:-}" != 1 ]; then
  exec env TAVO_E2E_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
home=$(mktemp -d)
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5)) # a block of five ports per run
export TAVO_HOME=$home SDL_AUDIODRIVER=dummy
log=$home/tavo.log
tavo_pid=
cleanup() {
  [ -n "$tavo_pid" ] && kill -KILL "$tavo_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
shot() {
  [ -n "${TAVO_E2E_SHOTS:-}" ] && ffmpeg -loglevel quiet -y -f x11grab -video_size 1280x1024 -i "$DISPLAY" \
    -frames:v 1 "$TAVO_E2E_SHOTS/tavo_disk_e2e-$1.png"
  return 0
}
fail() {
  echo "tavo_disk_e2e: $*"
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
disks() { "$db_query" "$home/sys.mdb" "select Disk_Name from SysDiskSet" | tr -d '\n'; }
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

# Positions at 1280 x 1024: the Tools menu and its disk item; in the dialog (centred on the screen)
# the second row of the available disks (S:, after D:), Add, OK, and the restart question's Cancel.
tools_menu="113 27" tools_disks="146 68"
second_available="324 395" add="605 445" ok="846 698" restart_cancel="690 543"

if [ "$mode" != menu ]; then
  "$engine_run" --setup-demo --net "$net" --port "$port" --client-port $((port + 1)) >/dev/null || exit 1
  "$db_query" "$home/sys.mdb" "delete from SysDiskSet" >/dev/null || fail "the disk set was not emptied"
  [ -z "$(disks)" ] || fail "recording disks before the test: $(disks)"
  "$tavo" >"$log" 2>&1 &
  tavo_pid=$!
  wait_for "login dialog" 60
  login admin 80613
  ui_idle
  shot $mode-question
  if [ "$mode" = startup ]; then
    xdotool key Return # OK: handle it now
  else
    xdotool key Escape # not now: the program starts without a record store
    wait_for "main frame up, logged in" 60
    ui_idle
    # The live view's record-all button in the tool strip under the panes, then Yes to the question.
    xdotool mousemove 708 953 click 1
    ui_idle
    shot prompt-record
    xdotool key Return
  fi
  ui_idle
  shot $mode-dialog
  # The available disks are D: and R: (the system's C: is never offered): R: is the second row.
  for xy in "$second_available" "$add" "$ok"; do
    xdotool mousemove $xy click 1
    ui_idle
  done
  [ "$(disks)" = R ] || fail "recording disks after the dialog: $(disks)"
  if [ "$mode" = startup ]; then
    wait_for "main frame up, logged in" 60
  else
    shot prompt-restart
    xdotool key Escape # the dialog's restart question
    ui_idle
    shot prompt-restart-again
    xdotool key Escape # the live view's restart question
    ui_idle
    kill -0 "$tavo_pid" 2>/dev/null || fail "the program ended although the restart was declined"
  fi
  echo "tavo_disk_e2e: the $mode's disk management stored R: as the recording disk"
  echo "tavo_disk_e2e: $mode passed"
  exit 0
fi

# S: a second sparse disk beside the demo drive R: that engine-run prepares and sets as recording disk.
mkdir -p "$home/disk-s"
echo "S: \"$home/disk-s\" capacity=4096 alloc=sparse" >"$home/drives.conf"
"$engine_run" --setup-demo --net "$net" --port "$port" --client-port $((port + 1)) >/dev/null || exit 1
[ "$(disks)" = R ] || fail "recording disks before the test: $(disks)"
"$tavo" >"$log" 2>&1 &
tavo_pid=$!
wait_for "login dialog" 60
login admin 80613
wait_for "main frame up, logged in" 60
ui_idle
click $tools_menu
click $tools_disks
shot dialog
click $second_available
click $add
shot preparing
# The library prepares S: on its worker; the package table appears when it has started.
for _ in $(seq 1 600); do [ -e "$home/disk-s/_NVR_DIR_/AllocFiles.des" ] && break; nap 0.1; done
[ -e "$home/disk-s/_NVR_DIR_/AllocFiles.des" ] || fail "S: was not prepared within 60 s"

# OK is ignored while the disk is prepared; once done it stores the set and asks for the restart.
for _ in $(seq 1 120); do
  click $ok
  [ "$(disks)" = RS ] && break
  nap 0.5
done
shot question
[ "$(disks)" = RS ] || fail "recording disks after OK: $(disks)"
click $restart_cancel
ui_idle # a restart taken after all would end the program here
kill -0 "$tavo_pid" 2>/dev/null || fail "the program ended although the restart was declined"
echo "tavo_disk_e2e: S: was pre-allocated and stored as a recording disk"
echo "tavo_disk_e2e: passed"

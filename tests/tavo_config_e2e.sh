#!/usr/bin/env bash
# The configuration tab of Tavo-2000 as an operator uses it, on a virtual X display: the system page's
# log keeping changed and the page left with the save question answered OK (the System table holds
# the new value), an automatic-lock change left with Cancel (nothing stored) and then saved; an
# operator added on the users page with the playback right of every camera, who then logs in and
# finds every page but the users page closed to him.
# usage: tavo_config_e2e.sh TAVO ENGINE_RUN DB_QUERY
set -uo pipefail
tavo=$1 engine_run=$2 db_query=$3
# The program's desktop is the display's size, so that every page fits on the screen.
export TAVO_MONITORS=1280x1024
if [ -z "${DISPLAY:-}" ] || [ "${TAVO_E2E_INNER:-}" != 1 ]; then
  exec env TAVO_E2E_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
home=$(mktemp -d)
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5)) # a block of five ports per run
export TAVO_HOME=$home
log=$home/tavo.log
tavo_pid=
cleanup() {
  [ -n "$tavo_pid" ] && kill -KILL "$tavo_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
fail() {
  echo "tavo_config_e2e: $*"
  # TAVO_E2E_SHOTS=FOLDER keeps a picture of the screen at the failure.
  [ -n "${TAVO_E2E_SHOTS:-}" ] && ffmpeg -loglevel quiet -y -f x11grab -video_size 1280x1024 -i "$DISPLAY" \
    -frames:v 1 "$TAVO_E2E_SHOTS/tavo_config_e2e.png"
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
stored() { "$db_query" "$home/sys.mdb" "select $1 from System"; }
# Waits up to 10 s for the System table's column $1 to read $2.
wait_stored() {
  for _ in $(seq 1 100); do [ "$(stored "$1")" = "$2" ] && return 0; nap 0.1; done
  fail "System.$1 is $(stored "$1"), not $2"
}
rights() {
  "$db_query" "$home/sys.mdb" \
    "select r.NVRRight0 from NVRUser u join UserRight r on r.UserID = u.UserID where u.cUserName = '$1' and r.RightType = $2"
}
source "$(dirname "$0")/ui_idle.sh"
# Each click waits until the program has taken it (a dialog it opens is up).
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
# The users page's add-user dialog with a name, a password and its confirmation (one after the other
# in the tab order), then its OK.
new_user() {
  click $user_add
  xdotool type --delay 30 "$1"
  xdotool key Tab
  xdotool type --delay 30 "$2"
  xdotool key Tab
  xdotool type --delay 30 "$3"
  click $user_ok
}

# Positions at 1280 x 1024 (main frame maximised): the View menu and its configuration and e-map
# items, the configuration tab's button; on the configuration tab the page buttons, an empty spot of
# the page, the system page's log-keeping and automatic-lock lists with their drop-down entries, and
# its Save button.
view_menu="70 27" view_config="80 127" view_emap="80 146" tab_config="188 62"
system_menu="20 27" switch_user="60 73"
button_system="52 115" button_network="52 154" button_users="52 388" page_blank="900 800"
logdays="358 236" logdays_60="300 300" logdays_90="300 315"
lock="358 334" lock_10="300 397" save="303 514"
# The users page's Add button and, in the add-user dialog, the confirmation field, the playback tab,
# "select all", OK and Cancel.
user_add="1036 952" user_confirm="794 345" user_playback="728 457" user_all="444 727" user_ok="727 727"
user_cancel="823 727"

"$engine_run" --setup-demo --net "$net" --port "$port" --client-port $((port + 1)) >/dev/null || exit 1
[ "$(stored LogSaveDays)" != 90 ] || fail "the demo already keeps the log 90 days"
"$tavo" >"$log" 2>&1 &
tavo_pid=$!
wait_for "login dialog" 60
login admin 80613
wait_for "main frame up, logged in" 60
ui_idle
click $view_menu
click $view_config
# Log keeping 90 days, then the network page: the question, answered OK, saves the system page.
# Clicks on the main window behind the question (a page button, the page, the menu bar) leave it on
# top with the keyboard: the Return that follows answers it.
click $logdays
click $logdays_90
click $button_network
click $button_users
click $page_blank
click $view_menu
xdotool key Return
wait_stored LogSaveDays 90
echo "tavo_config_e2e: the changed system page was saved on leaving it, after clicks behind its question"
# The menus work again: the View menu's e-map item shows the e-map; the configuration tab's button
# returns.
click $view_menu
click $view_emap
wait_for "e-map: .*frame shown" 30
click $tab_config
# The automatic lock after 10 minutes, left with Cancel: nothing stored.
click $button_system
click $lock
click $lock_10
click $button_network
xdotool key Escape
ui_idle
xdotool key Tab Return # the box's Cancel button, where Escape does not close it
ui_idle
[ "$(stored LockScreen)" = 0 ] || fail "a cancelled change was stored (LockScreen $(stored LockScreen))"
[ "$(stored LogSaveDays)" = 90 ] || fail "the saved log keeping was lost"
# The same change saved with the page's Save button is stored (the positions above were right).
click $button_system
click $lock
click $lock_10
click $save
wait_stored LockScreen 10
echo "tavo_config_e2e: a change saved with the Save button"
# An operator with the playback right of the four cameras, first with a confirmation that does not
# match: after the program's message box the add-user dialog is still on top and takes the keys.
click $button_users
new_user op1 pw1 pw2
xdotool key Return
ui_idle
click $user_confirm
xdotool key End BackSpace BackSpace BackSpace
xdotool type --delay 30 pw1
click $user_playback
click $user_all
click $user_ok
for _ in $(seq 1 100); do [ "$(rights op1 3)" = 15 ] && break; nap 0.1; done
[ "$(rights op1 3)" = 15 ] || fail "the operator's playback rights are '$(rights op1 3)', not 15"
[ "$(( $(rights op1 4) >> 12 & 1 ))" = 0 ] || fail "the operator has the configure right"
echo "tavo_config_e2e: an operator added after a mismatched confirmation"
# The same name again: after its message box the dialog still takes the Cancel.
new_user op1 pw1 pw1
xdotool key Return
ui_idle
click $user_cancel
# Logged in as the operator, the system page stays closed: the log keeping cannot be changed. The
# System menu works again once the dialog is gone.
logins=$(grep -c "login dialog" "$log")
click $system_menu
click $switch_user
for _ in $(seq 1 300); do [ "$(grep -c "login dialog" "$log")" -gt "$logins" ] && break; nap 0.1; done
[ "$(grep -c "login dialog" "$log")" -gt "$logins" ] || fail "no login dialog: the add-user dialog kept the Cancel"
login op1 pw1
ui_idle
click $button_system
click $logdays
click $logdays_60
click $save
click $button_network
[ "$(stored LogSaveDays)" = 90 ] || fail "the operator changed the system page"
grep -q "logged in as op1" "$log" || fail "the operator is not logged in"
echo "tavo_config_e2e: passed"

#!/usr/bin/env bash
# The network page of Tavo-2000 as an operator uses it, on a virtual X display: DDNS switched on with
# a DynDNS-style account, saved, and the station's update seen at once by a DDNS stub; the record is
# in the database with its password, which the page never shows again and the program never logs.
# usage: tavo_netpage_e2e.sh TAVO ENGINE_RUN DB_QUERY PEERS_DIR
set -uo pipefail
tavo=$1 engine_run=$2 db_query=$3 peers=$4
export TAVO_MONITORS=1280x1024
if [ -z "${DISPLAY:-}" ] || [ "${TAVO_E2E_INNER:-}" != 1 ]; then
  exec env TAVO_E2E_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
home=$(mktemp -d)
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5)) # a block of five ports per run
export TAVO_HOME=$home SDL_AUDIODRIVER=dummy
log=$home/tavo.log
tavo_pid= peer=
cleanup() {
  [ -n "$tavo_pid" ] && kill -KILL "$tavo_pid" 2>/dev/null
  [ -n "$peer" ] && kill "$peer" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
shot() {
  [ -n "${TAVO_E2E_SHOTS:-}" ] && ffmpeg -loglevel quiet -y -f x11grab -video_size 1280x1024 -i "$DISPLAY" \
    -frames:v 1 "$TAVO_E2E_SHOTS/tavo_netpage_e2e-$1.png"
  return 0
}
fail() {
  echo "tavo_netpage_e2e: $*"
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
ddns() { "$db_query" "$home/sys.mdb" "select $1 from DDNS"; }
. "$(dirname "$0")/ui_idle.sh"
# A click, and the program has taken it.
click() { xdotool mousemove "$1" "$2" click 1; ui_idle || fail "the program did not take the click at $1 $2"; }
# Replaces the text of the focused edit.
retype() {
  xdotool key End
  for _ in $(seq 1 70); do xdotool key BackSpace; done
  xdotool type --delay 20 "$1"
}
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

# Positions at 1280 x 1024 (main frame maximised): the View menu and its configuration item, the
# network page's button, and on the page the DDNS list with its first entry, the domain edit and Save.
view_menu="70 27" view_config="80 127" button_net="52 154"
ddns_list="628 168" domain="628 233"
save="278 514" ddns_on="628 188"

/usr/bin/python3 "$peers/dyndns_stub.py" "$home/ddns.log" >"$home/port" &
peer=$!
for _ in $(seq 1 200); do [ -s "$home/port" ] && break; nap 0.1; done
ddns_port=$(head -1 "$home/port")
[ -n "$ddns_port" ] || fail "the DDNS stub did not start"

"$engine_run" --setup-demo --net "$net" --port "$port" --client-port $((port + 1)) >/dev/null || exit 1
[ "$(ddns dnsEnable)" != 1 ] || fail "DDNS is on before the test"
"$tavo" >"$log" 2>&1 &
tavo_pid=$!
wait_for "login dialog" 60
login admin 80613
wait_for "main frame up, logged in" 60
ui_idle
click $view_menu
click $view_config
click $button_net
shot page
# DDNS on: the list's first entry.
click $ddns_list
shot list
click $ddns_on
# Domain, server, port, user and password follow each other in the tab order.
click $domain; retype e2e.station
xdotool key Tab; retype 127.0.0.1
xdotool key Tab; retype "$ddns_port"
xdotool key Tab; retype e2euser
xdotool key Tab; retype e2esecret
shot filled
click $save
for _ in $(seq 1 200); do grep -q "GET /nic/update?.*hostname=e2e.station" "$home/ddns.log" 2>/dev/null && break; nap 0.1; done
grep -q "GET /nic/update?.*hostname=e2e.station" "$home/ddns.log" 2>/dev/null ||
  fail "the DDNS stub saw no update: $(cat "$home/ddns.log" 2>/dev/null)"
echo "tavo_netpage_e2e: the DDNS stub saw the station's update"
[ "$(ddns dnsEnable)" = 1 ] && [ "$(ddns dnsTavoDomain)" = e2e.station ] && [ "$(ddns dnsPassword)" = e2esecret ] ||
  fail "DDNS row: $(ddns '*')"
shot saved
# The page shows the stored account without its password; the program never logged it.
grep -q e2esecret "$log" && fail "the DDNS password reached the program's output"
echo "tavo_netpage_e2e: passed"

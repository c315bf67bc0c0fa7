#!/usr/bin/env bash
# The web-client controls in the scripted host's page window on a virtual X display, against the
# station (engine-run with its remote access server and simulated cameras): the live view control
# shows four channels whose pictures move and takes PTZ commands, the calendar and the time bar take a
# click, the playback control plays half a minute of recording into its window, the log control searches the
# station's log.
# usage: webctl_e2e.sh ENGINE_RUN CTRLHOST MODULE_FOLDER (WEBCTL_E2E_PICTURES=folder keeps the pictures)
set -uo pipefail
engine_run=$1 host=$2 bin=$3
if [ -z "${DISPLAY:-}" ] || [ "${TAVO_E2E_INNER:-}" != 1 ]; then
  exec env TAVO_E2E_INNER=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
home=$(mktemp -d)
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5))
serve=$((port + 1))
station="$net.250"
log=$home/engine-run.log
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
fail() {
  echo "webctl_e2e: $*"
  echo "---- host output:"; tail -40 "$home/host.out" 2>/dev/null
  exit 1
}
mkdir -p "$home/station"
TAVO_HOME=$home/station "$engine_run" --seconds 150 --net "$net" --port "$port" --serve "$station:$serve" \
  --config-port $((port + 2)) --output "$home/export.mp4" >"$log" 2>&1 &
pid=$!
for _ in $(seq 1 600); do
  grep -q "serving on" "$log" && break
  kill -0 "$pid" 2>/dev/null || { cat "$log"; fail "engine-run ended"; }
  sleep 0.1
done
grep -q "serving on" "$log" || fail "engine-run does not serve"

registry=$home/controls.reg
"$host" register "$registry" "$bin"/libLivara.so "$bin"/libReplayo.so "$bin"/libLogsift.so "$bin"/libTimora.so \
  "$bin"/libCalendar.so >/dev/null ||
  fail "cannot register the modules"
recorded_from=$(date '+%Y-%m-%d %H:%M:%S')
recorded_to=$(date -d '+30 sec' '+%Y-%m-%d %H:%M:%S')
w=640 h=480
run() { # runs a script in the host's page window
  HOME=$home timeout 180 "$host" run "$registry" "$1" --page "http://$station/" --allow "http://$station" \
    --window ${w}x$h >>"$home/host.out" 2>&1
}
live="regionfor 30 160 130
regionfor 30 480 130
regionfor 30 160 340
regionfor 30 480 340"
cat >"$home/live.txt" <<SCRIPT
create LIVARA.LivaraCtrl.1
call Login "$station" $serve "admin" "80613"
click 47 $((h - 17))
call StartRealPlay 0 0
call StartRealPlay 1 1
call StartRealPlay 2 2
call StartRealPlay 3 3
wait 1
$live
snapshot $home/live.png
call PTZCtrlStart 21 4
call PTZCtrlStop 21 4
destroy
SCRIPT
run "$home/live.txt"
# The station records half a minute, which the playback control then plays in its window (faster, by its
# panel's button).
while [ "$(date +%s)" -lt "$(( $(date -d "$recorded_to" +%s) + 2 ))" ]; do
  kill -0 "$pid" 2>/dev/null || fail "engine-run ended"
  sleep 1
done
day=$(date '+%Y-%m-%d')
cat >"$home/playback.txt" <<SCRIPT
create CALENDAR.CalendarCtrl.1
click 100 130
snapshot $home/calendar.png
destroy
create TIMORA.TimoraCtrl.1
call SetSearchRecFile "<SearchRemoteRecordFile><File><Index>1</Index><FileType>1</FileType><FileName>a</FileName><StartTime>$day 01:00:00</StartTime><StopTime>$day 02:00:00</StopTime><FileSize>1</FileSize></File></SearchRemoteRecordFile>" 1 0 "Door" "$day 00:00:00" "$day 23:59:59"
click 500 60
snapshot $home/timebar.png
destroy
create REPLAYO.ReplayoCtrl.1
call Login "$station" $serve "admin" "80613"
call GetRegeditInfo
waitfor 30 SearchRecordFile 0 "$recorded_from" "$recorded_to" 0 0 ""
call SetPlayBackTime "$recorded_from" "$recorded_to"
call PlayBackStart
clickfor 60 GetPlayBackSpeed 267 463
wait 1
regionfor 30 320 240
snapshot $home/playback.png
destroy
create LOGSIFT.LogsiftCtrl.1
call Login "$station" $serve "admin" "80613"
call SearchRemoteLogInfo 0 255 255 "2000-01-01 00:00:00" "2037-01-01 00:00:00" 0
call GetError
destroy
SCRIPT
run "$home/playback.txt"
grep -q "call Login = -1" "$home/host.out" && fail "a login failed"
for want in "call StartRealPlay = TRUE" "call PTZCtrlStart = TRUE" "call PTZCtrlStop = TRUE" \
            "call PlayBackStart = TRUE" "event GetPlayBackSpeed(6)" "call GetError = 0" "snapshot $home/playback.png: written"; do
  grep -qF "$want" "$home/host.out" || fail "missing: $want"
done
[ "$(grep -c "call StartRealPlay = TRUE" "$home/host.out")" = 4 ] || fail "not every channel started"
# The calendar fires the present time when created and the clicked day; the time bar the clicked time.
[ "$(grep -c "^event GetSelectTime(" "$home/host.out")" -ge 2 ] || fail "the calendar's day choice did not fire"
grep -q "^event GetMovePlaybackTime(\"$day" "$home/host.out" || fail "the time bar's click did not fire"
grep -q "SearchRecordFile = \"<" "$home/host.out" || fail "no recording of the half minute found"
# Each of the four live windows shows a picture that moves; the playback window too.
declare -A seen
while read -r _ x y _ colours _ sum; do
  key="$x,$y"
  [ "$colours" -gt 20 ] || fail "window at $key shows no picture ($colours colours)"
  [ "${seen[$key]:-}" != "$sum" ] || fail "the picture at $key does not move"
  seen[$key]=$sum
done < <(grep "^region" "$home/host.out")
[ "${#seen[@]}" = 5 ] || fail "not every window was looked at"
[ -n "${WEBCTL_E2E_PICTURES:-}" ] && cp "$home"/*.png "$WEBCTL_E2E_PICTURES"/
echo "webctl_e2e: ok"

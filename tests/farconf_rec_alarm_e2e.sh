#!/usr/bin/env bash
# The record and alarm pages of the remote configuration window on a virtual X display, against
# engine-run's station: the first camera's record schedule changed to its own schedule with a
# pre-record time of 7 seconds and, in the area editor, the whole picture as its motion area; its
# motion detection deleted as an alarm source, added again with its default linkage (record the
# camera, pop up its video and the map), given the second camera to record, the alarm output with
# a 10-second hold and, in the pop-up camera selection, the second camera's video to pop up as well.
# The station's "sys.mdb" keeps all of it.
# usage: farconf_rec_alarm_e2e.sh ENGINE_RUN FARCONF_HOST DB_QUERY
set -uo pipefail
engine_run=$1 host_program=$2 db_query=$3
if [ -z "${DISPLAY:-}" ] || [ "${TAVO_E2E_INNER:-}" != 1 ]; then
  exec env TAVO_E2E_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
home=$(mktemp -d)
export TAVO_HOME=$home
log=$home/engine-run.log
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
fail() {
  echo "farconf_rec_alarm_e2e: $*"
  [ -f "$home/host.log" ] && tail -n 60 "$home/host.log"
  exit 1
}
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5))
serve=$((port + 1))
config=$((port + 2))
server="$net.250"
"$engine_run" --seconds 600 --net "$net" --port "$port" --serve "$server:$serve" --config-port "$config" \
    --output "$home/export.mp4" >"$log" 2>&1 &
pid=$!
for _ in $(seq 1 600); do
  grep -q "serving on" "$log" && break
  kill -0 "$pid" 2>/dev/null || { cat "$log"; exit 1; }
  sleep 0.1
done
grep -q "serving on" "$log" || { cat "$log"; exit 1; }
query() { "$db_query" "$home/sys.mdb" "$1"; }
. "$(dirname "$0")/farconf_steps.sh"
[ "$(query "select count(*) from RecSchedule where PreRecordTime = 7")" = 0 ] || fail "the station had the plan before"

cat >"$home/script.txt" <<SCRIPT
wait 2
page 3
wait 4
row 1043 0
click 1084
select 1217 0
text 1243 "7"
click 1387
wait 3
click 1354
click 1
wait 2
click 1
wait 2
$readd_motion_steps
row 1612 0
select 1492 1
text 1613 "10"
click 1751
click 1545
wait 2
row 1330 1
click 1033
wait 2
click 1
wait 2
close
SCRIPT
FARCONF_PASSWORD=80613 timeout -k 5 240 "$host_program" --server "$server" --port "$serve" --config-port "$config" \
    --script "$home/script.txt" >"$home/host.log" 2>&1 || fail "the run did not finish its script"
[ "$(grep -c '^box:' "$home/host.log")" = 1 ] && grep -q '^box: 是否確定刪除選取的警報來源' "$home/host.log" ||
  fail "the delete question was not the one message shown"
[ "$(query "select count(*) from RecSchedule where DevChanID = 0 and PreRecordTime = 7 and IsRecord = 1 and UseTemplete = -1")" = 7 ] ||
  fail "the record schedule is not stored"
[ "$(query "select Enable from MoveDetect where DevChanID = 0")" = 1 ] || fail "the motion detection is not on again"
# The whole picture: left and top 0, right 704 in the low half of the bottom-right corner.
area=$(query "select LeftTop0, RightBottom0 from MoveDetect where DevChanID = 0")
[ "${area%%	*}" = 0 ] && [ $(( ${area##*	} & 0xFFFF )) = 704 ] || fail "the motion area is not stored: $area"
# Record, alarm output, pop-up video and map (0xB1); cameras 0 and 1; outputs held 10 seconds.
[ "$(query "select EnableHandle, HandleType, RecordChannel0, RelayOutTime from Actions where AlarmID = 300000")" = "1	177	3	10" ] ||
  fail "the motion detection's linkage is not stored"
# The pop-up slots in camera order: cameras 0 and 1, the other two empty (0xFF).
[ "$(query "select PopChan from Actions where AlarmID = 300000")" = "$(( 0xFFFF0100 - (1 << 32) ))" ] ||
  fail "the pop-up cameras are not stored: $(query "select PopChan from Actions where AlarmID = 300000")"
echo "farconf_rec_alarm_e2e: passed"

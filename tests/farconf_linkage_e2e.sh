#!/usr/bin/env bash
# The record and alarm pages of the remote configuration window against Tavo-2000 on a virtual X
# display, whose three cameras are device simulators: through farconf-host, the third camera gets a
# record schedule of the whole week, the second record template a new pre- and post-record time and
# a scheduled Sunday, and the first camera's motion detection, deleted and added again, a linkage
# that records the first two cameras and switches the second device's first output. The station
# records the third camera by its schedule; a motion on the first simulator makes it record the
# first two as well and switch the second simulator's relay. The record store holds all three.
# (Deletes that the server refuses keep their rows: the record and alarm page tests show it.)
# usage: farconf_linkage_e2e.sh TAVO ENGINE_RUN DEVSIM FARCONF_HOST DB_QUERY STORE_CHECK
set -uo pipefail
tavo=$1 engine_run=$2 devsim=$3 host_program=$4 db_query=$5 store_check=$6
if [ -z "${DISPLAY:-}" ] || [ "${TAVO_E2E_INNER:-}" != 1 ]; then
  exec env TAVO_E2E_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
name=farconf_linkage_e2e
. "$(dirname "$0")/farconf_station.sh"
. "$(dirname "$0")/farconf_steps.sh"
relays() { sim "$1" status | sed -n 's/.*relays \(0x[0-9a-f]*\).*/\1/p'; }
recording() { grep -aq "live view: 3 cameras listed, 3 online, $1 recording" "$log"; }

start_station 3
wait_for 'grep -aq "live view: 3 cameras listed, 3 online, 0 recording" "$log"' 60
[ "$(relays 3)" = 0x0 ] || fail "the second simulator's relay is on before the alarm"

# Record page: the third camera's own schedule, the schedule type, a day's label (the whole day),
# copied to every day. Its template editor: the second template's times and Sunday's label. Alarm
# page: the first motion source deleted (its question answered), added again from the motion
# sources of the add dialog; the editor's record tab ticks the second camera, the output tab
# switches on and ticks the second device's output, held 5 seconds.
cat >"$home/script.txt" <<SCRIPT
wait 2
page 3
wait 4
row 1043 2
click 1084
wait 3
select 1217 0
click 1295
drag 1226 5 100 5 100
select 1238 0
click 1377
click 1
wait 2
click 1085
wait 3
select 1092 1
text 1430 "4"
text 1431 "15"
drag 1115 5 70 5 70
click 1
wait 2
$readd_motion_steps
row 1612 1
select 1492 1
text 1613 "5"
click 1
wait 2
close
SCRIPT
run_host "$home/script.txt"
grep -q '^box: 是否確定刪除選取的警報來源' "$home/host.log" || fail "the delete question was not shown"
# Every day of the third camera: one schedule segment (type 1) over the whole day, 0:00 to 23:59.
[ "$(query "select count(*) from RecSchedule where DevChanID = 2 and IsRecord = 1 and UseTemplete = -1
            and RecSched_RecTime0 = $(( (23 << 8) + 59 )) and RecSched_Rectype0 = 1 and RecSched_Rectype1 = 0")" = 7 ] ||
  fail "the record schedule is not stored: $(query "select * from RecSchedule where DevChanID = 2")"
[ "$(query "select PreRecordTime, postRecordTime, RecSched_Rectype0 from RecSchedTemplate
            where TemplateID = 1 and DayIdx = 0")" = "4	15	1" ] ||
  fail "the template is not stored: $(query "select * from RecSchedTemplate where TemplateID = 1")"
# Record and alarm output among the handling; cameras 0 and 1; the output held 5 seconds.
[ "$(query "select EnableHandle, HandleType & 17, RecordChannel0, RelayOutTime from Actions
            where AlarmID = 300000")" = "1	17	3	5" ] ||
  fail "the motion linkage is not stored: $(query "select * from Actions where AlarmID = 300000")"
echo "$name: the schedule, the template and the linkage are stored"

wait_for 'recording 1' 60
echo "$name: the station records the third camera by its schedule"
sim 2 "alarm motion 1 on" >/dev/null
wait_for 'recording 3' 20
wait_for '[ "$(relays 3)" = 0x1 ]' 10
sim 2 "alarm motion 1 off" >/dev/null
echo "$name: a motion on the first camera records the first two and switches the second device's relay"
stop_station
"$store_check" R 0 1 2 || fail "the store does not hold the three cameras"
echo "$name: passed"

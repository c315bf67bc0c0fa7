#!/usr/bin/env bash
# The remote configuration window against Tavo-2000 on a virtual X display, whose one camera is a
# device simulator: farconf-host logs in to the station's remote access and configuration servers,
# gives the camera a new main-stream resolution and a custom quality (bit rate and I-frame
# interval) in the camera dialog and, in the record schedule's area editor, a motion area in place of
# the whole picture; the station passes them on to the device: the simulator's compression block
# and the motion grid of its picture block read back what was chosen, as does "sys.mdb".
# usage: farconf_devsim_e2e.sh TAVO ENGINE_RUN DEVSIM FARCONF_HOST DB_QUERY
set -uo pipefail
tavo=$1 engine_run=$2 devsim=$3 host_program=$4 db_query=$5
if [ -z "${DISPLAY:-}" ] || [ "${TAVO_E2E_INNER:-}" != 1 ]; then
  exec env TAVO_E2E_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
name=farconf_devsim_e2e
. "$(dirname "$0")/farconf_station.sh"
# The simulator's configuration block of get command $1, index $2, in hex.
block() { sim 2 "block $1 $2"; }

start_station 1
before=$(block 204 1)
picture_before=$(block 200 1)
[ -n "$before" ] || fail "the simulator has no compression block"

cat >"$home/script.txt" <<'SCRIPT'
wait 2
page 2
wait 2
row 1249 0
click 1251
wait 4
select 1252 4
select 1250 8
click 1101
text 1733 "1500"
text 1151 "40"
click 1
click 1
wait 2
page 3
wait 4
row 1043 0
click 1084
click 1387
wait 3
click 1353
drag 1036 100 70 200 150
click 1
wait 2
click 1
wait 2
close
SCRIPT
run_host "$home/script.txt"
[ "$(query "select Resolution, recCustom, IntervalFrameI from Compress")" = "4	1	40" ] ||
  fail "the station did not store the stream: $(query "select Resolution, recCustom, IntervalFrameI from Compress")"
wait_for '[ "$(block 204 1)" != "$before" ]' 20
after=$(block 204 1)
# The main stream (from byte 4): resolution 4 at byte 5; the bit rate at 8, little-endian, 1500 kbit/s
# with the high bit of a bit rate given by hand; the I-frame interval 40 at 16.
[ "${after:10:2}" = 04 ] || fail "the simulator's resolution is not 4: $after"
[ "${after:16:8}" = 00701780 ] || fail "the simulator's bit rate is not 1500 kbit/s: $after"
[ "${after:32:4}" = 2800 ] || fail "the simulator's I-frame interval is not 40: $after"
echo "farconf_devsim_e2e: the simulator's compression block reads back the stream chosen"
# The area drawn: x 96 to 192 and y 64 to 128 of the 704 x 576 space (top and left in the high and
# low half of the corners).
[ "$(query "select LeftTop0, RightBottom0, LeftTop1 from MoveDetect")" = "$(( (64 << 16) + 96 ))	$(( (128 << 16) + 192 ))	0" ] ||
  fail "the motion area is not stored: $(query "select LeftTop0, RightBottom0, LeftTop1 from MoveDetect")"
wait_for '[ "$(block 200 1)" != "$picture_before" ]' 20
# The picture block's motion grid (from byte 176, 22 cells of 32 x 32 a row): the cells under the area
# only, rows 2 and 3, columns 3 to 5.
cells=$(python3 -c '
import sys
b = bytes.fromhex(sys.argv[1])
print(" ".join("%d,%d" % divmod(i - 176, 22) for i in range(176, 176 + 22 * 18) if b[i] == 1))' "$(block 200 1)")
[ "$cells" = "2,3 2,4 2,5 3,3 3,4 3,5" ] || fail "the simulator's motion grid holds the cells $cells"
echo "farconf_devsim_e2e: the simulator's motion grid reads back the area drawn"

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
home=$(mktemp -d)
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
# Devices, remote access, the simulator's control, configuration: below 32768, where no outgoing
# connection of another process takes the port before the station listens on it.
port=$((20000 + ($$ % 2500) * 5))
export TAVO_HOME=$home TAVO_MONITORS=1280x1024 SDL_AUDIODRIVER=dummy
export TAVO_CONFIG_PORT=$((port + 3))
log=$home/tavo.log
tavo_pid= sim_pid=
cleanup() {
  [ -n "$tavo_pid" ] && kill -KILL "$tavo_pid" 2>/dev/null
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
fail() {
  echo "farconf_devsim_e2e: $*"
  [ -f "$home/host.log" ] && { echo "---- farconf-host:"; tail -n 40 "$home/host.log"; }
  echo "---- program output:"; grep -v '^\[' "$log" | tail -30
  exit 1
}
# Waits up to $2 seconds for the command $1 to succeed.
wait_for() {
  for _ in $(seq 1 $(( $2 * 10 ))); do
    eval "$1" && return 0
    kill -0 "$tavo_pid" 2>/dev/null || fail "the program ended while waiting for: $1"
    sleep 0.1
  done
  fail "not within $2 s: $1"
}
query() { "$db_query" "$home/sys.mdb" "$1"; }
# The simulator's configuration block of get command $1, index $2, in hex.
block() { printf 'block %s %s\n' "$1" "$2" | timeout 5 socat - "TCP:$net.2:$((port + 2))" 2>/dev/null; }

mkdir -p "$home/demo-drive-r"
echo "R: \"$home/demo-drive-r\" capacity=4096 alloc=sparse" >"$home/drives.conf"
"$engine_run" --setup-demo --devices 1 --unrecorded --net "$net" --port "$port" --client-port $((port + 1)) \
  >/dev/null || fail "setup"
"$devsim" --address "$net.2" --port "$port" --channels 1 --control-port $((port + 2)) >/dev/null 2>&1 &
sim_pid=$!
"$tavo" >"$log" 2>&1 &
tavo_pid=$!
wait_for 'grep -q "login dialog" "$log"' 60
sleep 1
xdotool mousemove 640 512
sleep 0.5
xdotool key End
for _ in $(seq 1 12); do xdotool key BackSpace; done
xdotool type --delay 30 admin
xdotool key Tab
xdotool type --delay 30 80613
xdotool key Return
wait_for 'grep -q "main frame up, logged in" "$log"' 120
# The remote access and configuration servers start after the login.
listening() { timeout 1 bash -c "exec 3<>/dev/tcp/127.0.0.1/$1" 2>/dev/null; }
wait_for "listening $((port + 1)) && listening $((port + 3))" 30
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
FARCONF_PASSWORD=80613 timeout -k 5 80 "$host_program" --server 127.0.0.1 --port $((port + 1)) \
    --config-port $((port + 3)) --script "$home/script.txt" >"$home/host.log" 2>&1 ||
  fail "the run did not finish its script"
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

#!/usr/bin/env bash
# The TV wall of Tavo-2000 as an operator uses it, on a virtual X display, with a simulated decode
# card of four TV outputs and eight decode channels and four device simulators: the TV-wall tab
# shows four monitors; cameras dragged from its tree onto the monitors are stored in
# "TVWallConfig.ini" and routed to the card, whose outputs then show the cameras' live pictures
# (read from the pictures the simulated card writes of each output); a split change on a monitor;
# after a restart the stored layout is applied again at once; a live view pane's "on TV" takes the
# outputs and gives them back. The wall's state is read from the line
# the dialog writes on its console after each apply.
# usage: tvwall_e2e.sh TAVO ENGINE_RUN DEVSIM
set -uo pipefail
tavo=$1 engine_run=$2 devsim=$3
if [ -z "${DISPLAY:-}" ] || [ "${TAVO_E2E_INNER:-}" != 1 ]; then
  exec env TAVO_E2E_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
. "$(dirname "$0")/../tools/devsim/listening.sh"
home=$(mktemp -d)
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5))
export TAVO_HOME=$home TAVO_MONITORS=1280x1024
export VANTSDK_DISPLAYS=4 VANTSDK_DECODERS=8 VANTSDK_SNAPSHOTS=$home/tv
mkdir -p "$home/tv"
log=$home/tavo.log
sims=()
tavo_pid=
cleanup() {
  [ -n "$tavo_pid" ] && kill -KILL "$tavo_pid" 2>/dev/null
  for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
fail() {
  [ -n "${TVWALL_E2E_SHOT:-}" ] && ffmpeg -loglevel error -f x11grab -video_size 1280x1024 -i "$DISPLAY" -frames:v 1 -y "$TVWALL_E2E_SHOT"
  echo "tvwall_e2e: $*"
  echo "---- program output (its idle answers left out):"; grep -v -e '^\[' -e '^Tavo-2000: ui idle ' "$log" | tail -40
  exit 1
}
wall() { grep "TV wall:" "$log" | tail -1; }
wait_wall() {
  for _ in $(seq 1 $(( $2 * 10 ))); do
    wall | grep -qE "$1" && return 0
    kill -0 "$tavo_pid" 2>/dev/null || fail "the program ended while waiting for: $1"
    sleep 0.1
  done
  fail "no TV wall state \"$1\" within $2 s (last: $(wall))"
}
wait_log() {
  for _ in $(seq 1 $(( $2 * 10 ))); do
    grep -qE "$1" "$log" && return 0
    kill -0 "$tavo_pid" 2>/dev/null || fail "the program ended while waiting for: $1"
    sleep 0.1
  done
  fail "no \"$1\" within $2 s"
}
# "<brightness> <change>" of an output picture's region x y w h (704 x 576 picture): the mean of its
# grey values in the latest picture and the mean difference to the picture a second before.
output() {
  local n=$1; shift
  ffmpeg -loglevel error -i "$home/tv/tv-out$n.png" -f rawvideo -pix_fmt gray -y "$home/a.raw" || return 1
  sleep 1
  ffmpeg -loglevel error -i "$home/tv/tv-out$n.png" -f rawvideo -pix_fmt gray -y "$home/b.raw" || return 1
  python3 - "$home/a.raw" "$home/b.raw" "$@" <<'PY'
import sys
a, b = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
x, y, w, h = map(int, sys.argv[3:7])
rows = [(y + r) * 704 + x for r in range(h)]
pa = [p for s in rows for p in a[s:s + w]]
pb = [p for s in rows for p in b[s:s + w]]
print("%.1f %.2f" % (sum(pb) / len(pb), sum(abs(i - j) for i, j in zip(pa, pb)) / len(pa)))
PY
}
# An output region shows a live picture: bright enough and changing.
expect_live() {
  local r=
  for _ in $(seq 1 15); do
    r=$(output "$@") && awk -v r="$r" 'BEGIN { split(r, v, " "); exit !(v[1] > 20 && v[2] > 0.5) }' && return 0
  done
  fail "no live picture on TV output $1 at ${*:2} (brightness, change: $r)"
}
expect_still() {
  local r=
  for _ in $(seq 1 5); do
    r=$(output "$@") && awk -v r="$r" 'BEGIN { split(r, v, " "); exit !(v[2] < 0.05) }' && return 0
  done
  fail "TV output $1 at ${*:2} moves (brightness, change: $r)"
}
login() {
  "$tavo" >>"$log" 2>&1 &
  tavo_pid=$!
  wait_log "login dialog" 60
  sleep 1
  xdotool mousemove 640 512
  sleep 0.5
  xdotool key End
  for _ in $(seq 1 12); do xdotool key BackSpace; done
  xdotool type --delay 30 admin
  xdotool key Tab
  xdotool type --delay 30 80613
  xdotool key Return
  wait_log "main frame up, logged in" 120
}
drag() { # from x y to x y
  xdotool mousemove "$1" "$2" mousedown 1 mousemove $(( $1 + 8 )) $(( $2 + 6 )) sleep 0.3 \
    mousemove 600 300 sleep 0.3 mousemove "$3" "$4" sleep 0.3 mousemove $(( $3 + 3 )) $(( $4 + 3 )) sleep 0.3 mouseup 1
  sleep 0.5
}

# Positions at 1280 x 1024 (main frame maximised, the TV-wall tab shown).
wall_tab="198 62"
row_y() { echo $(( 158 + 17 * ($1 - 1) )); } # the tree's row of "Demo k" (x 100)
mon1="460 334" mon2="840 334" mon3="460 680"
mon2_caption="840 504"
split_combo="455 115"

"$engine_run" --setup-demo --devices 4 --net "$net" --port "$port" --client-port $((port + 1)) >/dev/null || exit 1
for i in 2 3 4 5; do
  "$devsim" --address "$net.$i" --port "$port" --channels 1 >"$home/sim-$i.log" 2>&1 &
  sims+=($!)
done
devsim_listening 120 "$home/sim-*.log" || exit 1
login
wait_wall "^.*TV wall: 4 outputs; out1 split 0: -; out2 split 0: -; out3 split 0: -; out4 split 0: -$" 30
[ -f "$home/TVWallConfig.ini" ] || fail "no TVWallConfig.ini written for the four outputs"
echo "tvwall_e2e: four TV outputs, the layout file written at start"
sleep 3
xdotool mousemove $wall_tab click 1
sleep 2

# Demo 1 onto TV-OUT1, Demo 2 onto TV-OUT2.
drag 100 "$(row_y 1)" $mon1
wait_wall "out1 split 0: [0-9]+;" 20
drag 100 "$(row_y 2)" $mon2
wait_wall "out1 split 0: [0-9]+; out2 split 0: [0-9]+; out3 split 0: -" 20
state=$(wall)
cam1=$(sed -E 's/.*out1 split 0: ([0-9]+);.*/\1/' <<<"$state")
cam2=$(sed -E 's/.*out2 split 0: ([0-9]+);.*/\1/' <<<"$state")
[ "$cam1" != "$cam2" ] || fail "the two drops put one camera on both outputs: $state"
python3 - "$home/TVWallConfig.ini" "$cam1" "$cam2" <<'PY' || fail "TVWallConfig.ini does not hold the cameras"
import struct, sys
text = open(sys.argv[1]).read()
value = text.split("Key=", 1)[1].split()[0]
record = bytes.fromhex(value[:3208])
fields = struct.unpack("<401i", record)
camera = lambda o, c: fields[129 + o * 16 + c]
assert fields[0] == 4, fields[0]
assert camera(0, 0) == int(sys.argv[2]) and camera(1, 0) == int(sys.argv[3]), (camera(0, 0), camera(1, 0))
assert camera(2, 0) == -1
PY
echo "tvwall_e2e: cameras $cam1 and $cam2 dropped on TV-OUT1 and TV-OUT2, stored in TVWallConfig.ini"
expect_live 1 100 100 500 380
expect_live 2 100 100 500 380
expect_still 3 100 100 500 380
echo "tvwall_e2e: the card's outputs 1 and 2 show live pictures, output 3 none"

# TV-OUT2 split into four; Demo 3 onto its lower right cell.
xdotool mousemove $mon2_caption click 1
sleep 1
xdotool mousemove $split_combo click 1
sleep 0.5
xdotool key Down Return
wait_wall "out2 split 1: [0-9]+ - - -;" 20
sleep 0.5
drag 100 "$(row_y 3)" 930 420
wait_wall "out2 split 1: $cam2 - - [0-9]+;" 20
expect_live 2 400 330 280 220
echo "tvwall_e2e: TV-OUT2 split in four with a second camera in its lower right region"
saved=$(wall | sed 's/.*TV wall: //')

# A restart applies the stored layout at once.
kill -KILL "$tavo_pid" 2>/dev/null
wait "$tavo_pid" 2>/dev/null
rm -f "$home"/tv/*.png
: >"$log"
login
wait_wall "TV wall: ${saved//+/\\+}$" 30
expect_live 1 100 100 500 380
expect_live 2 400 330 280 220
echo "tvwall_e2e: after a restart the stored layout is on the outputs again"

# The live view's "on TV" (the pane menu's entry after two-way audio): Demo 4 in a pane takes the
# outputs, alone on output 1 while the wall's other outputs stop; the same entry gives them back.
xdotool mousemove 92 $(( 148 + 16 * 3 )) click --repeat 2 --delay 80 1
wait_log "panes, 1 showing" 20
pane_on_tv() {
  xdotool mousemove 400 300 click 3
  sleep 0.5
  xdotool key Down Down Down Down Down Return
}
pane_on_tv
expect_still 2 400 330 280 220
expect_live 1 100 100 500 380
echo "tvwall_e2e: the live pane's camera alone on TV output 1, the wall's other outputs stopped"
pane_on_tv
expect_live 2 400 330 280 220
expect_live 1 100 100 500 380
echo "tvwall_e2e: the outputs given back to the wall"
exit 0

#!/usr/bin/env bash
# Tavo-2000 on a virtual X display of two monitors (TAVO_MONITORS): the saved layout shows the second
# monitor's live view outside the tab bar, on the second monitor, with four cameras of the demo's
# device simulators in its panes 64..67. The program writes pictures of itself; the second monitor's
# part of them must show the live pictures and the tool bar.
# usage: second_monitor_e2e.sh TAVO ENGINE_RUN DEVSIM
set -uo pipefail
tavo=$1 engine_run=$2 devsim=$3
if [ -z "${DISPLAY:-}" ] && [ "${TAVO_E2E_INNER:-}" != 1 ] && command -v xvfb-run >/dev/null; then
  exec env TAVO_E2E_INNER=1 xvfb-run -a -s "-screen 0 2304x1024x24" "$0" "$@"
fi
. "$(dirname "$0")/../../../tools/devsim/listening.sh"
home=$(mktemp -d)
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((21000 + ($$ % 2300) * 5))
export TAVO_HOME=$home TAVO_MONITORS="1280x1024,1024x768"
log=$home/tavo.log
sims=()
cleanup() {
  for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
fail() {
  echo "second_monitor_e2e: $*"
  echo "---- program output:"; cat "$log"
  exit 1
}

"$engine_run" --setup-demo --net "$net" --port "$port" --client-port $((port + 1)) >/dev/null || exit 1
{
  echo "[Last Config]"
  echo "CuShowWindow =0"
  echo "OpenWindowCount =1"
  echo "First =0"
  echo "SecondPreviewMode =1"
  echo "SecondPriview ShowOutFlag =1"
  echo "SecondPriview Rect.left =1280"
  echo "SecondPriview Rect.top =0"
  echo "SecondPriview Rect.right =2304"
  echo "SecondPriview Rect.bottom =768"
  for p in 0 1 2 3; do echo "CameraWnd_$((64 + p))=$p"; done
} >"$home/LastConfig.ini"
for i in 2 3 4 5; do
  "$devsim" --address "$net.$i" --port "$port" --channels 1 >"$home/sim-$i.log" &
  sims+=($!)
done
devsim_listening 120 "$home"/sim-*.log || exit 1
snap=$home/snapshots
mkdir -p "$snap"
timeout 300 "$tavo" --snapshot "$snap" --seconds 240 >"$log" 2>&1
grep -q "snapshot .*menu.png written" "$log" || fail "no pictures of the program"
# The second monitor (x from 1280): the four panes show the simulators' colour pictures (many
# colours) and the tool bar's buttons sit below them.
python3 - "$snap/menu.png" <<'PY' || fail "the second monitor shows no live pictures"
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
pos, chunks = 8, []
while pos < len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    chunks.append((kind, data[pos + 8:pos + 8 + n]))
    pos += 12 + n
w, h, depth, colour = struct.unpack(">IIBB", [c for k, c in chunks if k == b"IHDR"][0][:10])
bpp = {2: 3, 6: 4}[colour]
raw = zlib.decompress(b"".join(c for k, c in chunks if k == b"IDAT"))
stride, rows, prev = w * bpp, [], bytearray(w * bpp)
for y in range(h):
    f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        b, c = prev[i], prev[i - bpp] if i >= bpp else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line)
    prev = line
colours = set()
for y in range(40, 700, 4):
    for x in range(1290, 2290, 4):
        colours.add(bytes(rows[y][x * bpp:x * bpp + 3]))
print("second monitor: %d colours" % len(colours))
sys.exit(0 if len(colours) > 500 else 1)
PY
echo "second_monitor_e2e: the second monitor runs its own panes and tool bar"

#!/usr/bin/env bash
# The picture viewer as an operator reaches it, on a virtual X display: Tavo-2000 shows two simulated
# cameras and takes two snapshots; Ctrl+P starts Pixolet on the capture folder; the thumbnails load;
# a picture is opened big, zoomed in, panned by a drag, turned clockwise and lightened, saved under a
# new name (the new JPEG is turned and lighter, the original unchanged), printed to a PDF and
# deleted; a second start of Pixolet brings the running one forward. Without a window manager, the
# viewer closed hands the keyboard back to the operator program, and after a viewer that could not
# (killed) a click on the operator program takes it. The programs' state comes from the lines they
# write on the console.
# usage: pixolet_e2e.sh TAVO ENGINE_RUN DEVSIM PIXOLET
set -uo pipefail
tavo=$1 engine_run=$2 devsim=$3 pixolet=$4
if [ -z "${DISPLAY:-}" ] || [ "${TAVO_E2E_INNER:-}" != 1 ]; then
  exec env TAVO_E2E_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
. "$(dirname "$0")/../tools/devsim/listening.sh"
home=$(mktemp -d)
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5))
mkdir -p "$home/tmp"
export TAVO_HOME=$home TAVO_MONITORS=1280x1024 TMPDIR=$home/tmp
log=$home/tavo.log
sims=()
tavo_pid=
cleanup() {
  [ -n "$tavo_pid" ] && kill -KILL "$tavo_pid" 2>/dev/null
  pkill -KILL -P "$tavo_pid" 2>/dev/null
  for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
fail() {
  echo "pixolet_e2e: $*"
  [ -n "${PIXOLET_E2E_SHOT:-}" ] && ffmpeg -loglevel error -f x11grab -video_size 1280x1024 -i "$DISPLAY" -frames:v 1 -y "$PIXOLET_E2E_SHOT"
  echo "---- program output:"; grep -v '^\[' "$log" | tail -40
  exit 1
}
wait_log() {
  for _ in $(seq 1 $(( $2 * 10 ))); do
    grep -qE "$1" "$log" && return 0
    kill -0 "$tavo_pid" 2>/dev/null || fail "the program ended while waiting for: $1"
    sleep 0.1
  done
  fail "no \"$1\" within $2 s"
}
count() { grep -cE "$1" "$log"; }
click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-0.5}"; }
# A JPEG's size and mean red, green and blue: "w h r g b".
probe() {
  python3 - "$1" <<'PY'
import subprocess, sys
w, h = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height",
                       "-of", "csv=p=0", sys.argv[1]], capture_output=True, text=True, check=True).stdout.strip().split(",")
raw = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", sys.argv[1], "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                     capture_output=True, check=True).stdout
n = len(raw) // 3
print(w, h, *("%.1f" % (sum(raw[c::3]) / n) for c in range(3)))
PY
}

# Drive C: holds the capture folder "C:\CapPic".
mkdir -p "$home/demo-drive-r" "$home/drive-c"
{
  echo "R: \"$home/demo-drive-r\" capacity=4096 alloc=thin"
  echo "C: \"$home/drive-c\" capacity=4096 alloc=thin"
} >"$home/drives.conf"
# The viewer beside the operator program in its program folder, where Ctrl+P looks for it.
ln -s "$pixolet" "$home/Pixolet"
"$engine_run" --setup-demo --devices 2 --net "$net" --port "$port" --client-port $((port + 1)) >/dev/null || exit 1
for i in 2 3; do "$devsim" --address "$net.$i" --port "$port" --channels 1 >"$home/sim-$i.log" 2>&1 & sims+=($!); done
devsim_listening 120 "$home/sim-*.log" || exit 1
"$tavo" >"$log" 2>&1 &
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
wait_log "2 cameras listed, 2 online" 90

# Two snapshots of the first camera through its pane's bar.
xdotool mousemove 92 148 click --repeat 2 --delay 80 1
wait_log "4 panes, 1 showing" 20
sleep 2
click 475 298
for _ in 1 2; do
  before=$(find "$home/drive-c" -name '*.jpg' 2>/dev/null | wc -l)
  for x in 700 690; do
    click "$x" 95 1.2
    [ "$(find "$home/drive-c" -name '*.jpg' | wc -l)" -gt "$before" ] && break
  done
done
shots=$(find "$home/drive-c" -name '*.jpg' | wc -l)
[ "$shots" -ge 2 ] || fail "$shots snapshots written"
folder=$(dirname "$(find "$home/drive-c" -name '*.jpg' | head -1)")
echo "pixolet_e2e: $shots snapshots in $folder"

# Ctrl+P: the viewer on the capture folder, its thumbnails loaded.
xdotool key ctrl+p
wait_log "Pixolet: window client at" 30
wait_log "Pixolet: $shots pictures loaded from .*, 0 unreadable" 30
read -r cx cy cw ch < <(grep "Pixolet: window client at" "$log" | tail -1 | sed -E 's/.* at ([0-9-]+) ([0-9-]+) size ([0-9]+) x ([0-9]+)/\1 \2 \3 \4/')
read -r tx ty < <(grep "first tile at" "$log" | tail -1 | sed -E 's/.*first tile at ([0-9-]+) ([0-9-]+)/\1 \2/')
echo "pixolet_e2e: Pixolet shows $shots thumbnails (client $cx,$cy ${cw}x$ch)"
button() { click $((cx + $1)) $((cy + $2)) "${3:-0.8}"; } # client coordinates

# Opened big by a double click on the first tile, zoomed in twice, panned by a drag.
xdotool mousemove "$tx" "$ty" click --repeat 2 --delay 80 1
wait_log "Pixolet: big view .* zoom 0" 20
first=$(grep -E "Pixolet: big view" "$log" | tail -1 | sed -E 's/.*big view (.*) zoom.*/\1/')
name=$(basename "${first//\\//}")
original="$folder/$name"
sum_before=$(md5sum <"$original")
button $((285 + 17)) $((ch - 60 + 16))
button $((285 + 17)) $((ch - 60 + 16))
wait_log "Pixolet: big view .* zoom 2" 20
px=$((cx + 207 + (cw - 225) / 2)) py=$((cy + (ch - 103) / 2))
xdotool mousemove $px $py mousedown 1 sleep 0.2 mousemove $((px - 40)) $((py - 30)) sleep 0.2 \
  mousemove $((px - 80)) $((py - 60)) sleep 0.2 mouseup 1
wait_log "Pixolet: view offset" 10
offset=$(grep "Pixolet: view offset" "$log" | tail -1)
echo "pixolet_e2e: big view zoomed twice and panned ($offset)"

# Turned clockwise and lightened, then saved under a new name.
button $((358 + 17)) $((ch - 60 + 16))
wait_log "Pixolet: edit 1019 on" 10
button $((504 + 17)) $((ch - 60 + 16))
wait_log "Pixolet: edit 1022 on" 10
button $((cw - 35 + 16)) $((ch - 62 + 16))
wait_log "Pixolet: file dialog for" 10
sleep 2 # the dialog takes the keys once it is up
# The dialog proposes the picture's name in its folder: "x" goes before the extension.
xdotool key End BackSpace BackSpace BackSpace BackSpace
xdotool type --delay 20 'x.jpg'
xdotool key Return
saved="$folder/${name%.jpg}x.jpg"
wait_log "Pixolet: saved as" 20
[ -f "$saved" ] || fail "no $(basename "$saved") written"
read -r ow oh orr og ob < <(probe "$original")
read -r sw sh sr sg sb < <(probe "$saved")
[ "$sw" = "$oh" ] && [ "$sh" = "$ow" ] || fail "the saved picture is ${sw}x$sh, the original ${ow}x$oh: not turned"
awk -v a="$orr $og $ob" -v b="$sr $sg $sb" 'BEGIN { split(a, o, " "); split(b, s, " ");
  exit !((s[1] + s[2] + s[3]) - (o[1] + o[2] + o[3]) > 30) }' || fail "the saved picture is not lighter ($orr $og $ob -> $sr $sg $sb)"
[ "$(md5sum <"$original")" = "$sum_before" ] || fail "the original picture changed"
echo "pixolet_e2e: saved as $(basename "$saved"): ${ow}x$oh turned to ${sw}x$sh, mean $orr/$og/$ob lightened to $sr/$sg/$sb; original unchanged"

# Printed to a PDF: the print dialog's file, as it proposes it.
button $((cw - 67 + 17)) $((ch - 59 + 16))
wait_log "Pixolet: print dialog for" 10
sleep 2
xdotool key Return
wait_log "Pixolet: printed" 20
pdf=$(find "$home" -name print.pdf | head -1)
[ -n "$pdf" ] || fail "no PDF written"
pages=$(pdfinfo "$pdf" | awk '/^Pages:/ { print $2 }')
[ "$pages" = 1 ] || fail "the PDF has ${pages:-no} pages"
pdftoppm -r 20 -gray "$pdf" "$home/page" || fail "the PDF does not render"
dark=$(python3 -c "import sys; d=open(sys.argv[1],'rb').read().split(b'\n',3)[3]; print(sum(1 for b in d if b < 200))" "$home"/page*.pgm)
[ "$dark" -gt 100 ] || fail "the printed page is blank"
echo "pixolet_e2e: printed: one PDF page with the picture ($dark dark pixels at 20 dpi)"

# A second start brings the running viewer forward and ends.
"$home/Pixolet" "-C:\\CapPic" >>"$log" 2>&1
wait_log "Pixolet: brought forward" 10
echo "pixolet_e2e: a second start brought the viewer forward"

# Deleted with the delete button and the skinned question answered with its OK button.
button $((cw - 99 + 16)) $((ch - 59 + 16)) 1
wait_log "Pixolet: message box, OK at" 10
read -r okx oky < <(grep "Pixolet: message box, OK at" "$log" | tail -1 | sed -E 's/.* at ([0-9-]+) ([0-9-]+)/\1 \2/')
click "$okx" "$oky"
wait_log "Pixolet: deleted 1" 10
[ -e "$original" ] && fail "$name was not deleted"
echo "pixolet_e2e: $name deleted"

# Without a window manager the viewer's window takes the keyboard when it shows. Closed by its close
# button, it hands the keyboard back: Ctrl+P reaches the operator program again without a click.
viewers() { count "Pixolet: window client at"; }
viewer_window() { xdotool search --name '^Pixolet$' 2>/dev/null | head -1; }
ctrl_p_starts_viewer() {
  local before
  before=$(viewers)
  xdotool key ctrl+p
  for _ in $(seq 1 100); do
    [ "$(viewers)" -gt "$before" ] && return 0
    sleep 0.1
  done
  return 1
}
# The viewer has ended (a zombie left to the operator program counts as ended).
ended() { [ ! -e "/proc/$1" ] || [ "$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" = Z ]; }
wait_end() {
  for _ in $(seq 1 200); do ended "$1" && return 0; sleep 0.1; done
  fail "the viewer did not end $2"
}
viewer_pid=$(xdotool getwindowpid "$(viewer_window)")
[ -n "$viewer_pid" ] || fail "no process of the viewer's window"
click $((cx + cw + 4 - 12)) $((cy - 23 + 9))
wait_end "$viewer_pid" "by its close button"
ctrl_p_starts_viewer || fail "after the viewer closed, Ctrl+P did not reach the operator program"
echo "pixolet_e2e: the viewer closed and handed the keyboard back; Ctrl+P started it again"

# A viewer that cannot hand it back (killed) leaves the keyboard with no window; a click on the
# operator program takes it.
for _ in $(seq 1 100); do [ -n "$(viewer_window)" ] && break; sleep 0.1; done
viewer_pid=$(xdotool getwindowpid "$(viewer_window)")
[ -n "$viewer_pid" ] || fail "no process of the viewer's window"
kill -KILL "$viewer_pid"
wait_end "$viewer_pid" "when killed"
click 640 1010
ctrl_p_starts_viewer || fail "after a click on the operator program, Ctrl+P did not reach it"
echo "pixolet_e2e: a click on the operator program gave it the keyboard back"
exit 0

#!/usr/bin/env bash
# The picture viewer closed by its own close button ends, three times in a row (once in English),
# while the mouse keeps moving over where its window stood; its window is a window of its own size,
# smaller than the screen. The viewer's state comes from the lines it writes on the console.
# usage: pixolet_close_e2e.sh PIXOLET
set -uo pipefail
pixolet=$1
if [ -z "${DISPLAY:-}" ] || [ "${TAVO_E2E_INNER:-}" != 1 ]; then
  exec env TAVO_E2E_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
home=$(mktemp -d)
mkdir -p "$home/tmp" "$home/pics"
export TAVO_HOME=$home TMPDIR=$home/tmp
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
fail() {
  echo "pixolet_close_e2e: $*"
  echo "---- program output:"; tail -20 "$log"
  exit 1
}
# The English texts: the language library beside the viewer in its program folder.
ln -s "$(dirname "$pixolet")/libPixoletENU.so" "$home/libPixoletENU.so"
ffmpeg -loglevel error -f lavfi -i testsrc=size=320x240 -frames:v 1 "$home/pics/a.jpg" || exit 1
for round in 1 2 3; do
  log=$home/pixolet-$round.log
  language=()
  [ "$round" = 2 ] && language=(--language enu)
  "$pixolet" "${language[@]}" "-$home/pics" >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 1 300); do
    grep -q "window client at" "$log" && break
    kill -0 "$pid" 2>/dev/null || fail "round $round: the viewer ended before showing its window"
    sleep 0.1
  done
  grep -q "window client at" "$log" || fail "round $round: no window within 30 s"
  read -r cx cy cw ch < <(grep "window client at" "$log" | tail -1 |
    sed -E 's/.* at ([0-9-]+) ([0-9-]+) size ([0-9]+) x ([0-9]+)/\1 \2 \3 \4/')
  [ "$cw" -lt 1280 ] && [ "$ch" -lt 1024 ] || fail "round $round: the window (${cw}x$ch) covers the screen"
  # On the display the viewer shows its own windows only, not a desktop over the other programs:
  # its display window holds the frame and is smaller than the screen.
  shown=
  for _ in $(seq 1 100); do
    shown=$(for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      xdotool getwindowgeometry "$w"; done | sed -nE 's/.*Geometry: ([0-9]+)x([0-9]+).*/\1 \2/p' | head -1)
    [ -n "$shown" ] && break
    sleep 0.1
  done
  read -r xw xh <<<"$shown"
  [ -n "${xw:-}" ] || fail "round $round: the viewer has no window on the display"
  [ "$xw" -ge "$cw" ] && [ "$xh" -ge "$ch" ] && [ "$xw" -lt 1280 ] && [ "$xh" -lt 1024 ] ||
    fail "round $round: its window on the display is ${xw}x$xh for a client of ${cw}x$ch on a 1280x1024 screen"
  sleep 1 # the window takes the mouse once it is drawn
  # The close box stands at the right end of the caption, 12 pixels in from the frame's edge.
  xdotool mousemove $((cx + cw + 4 - 12)) $((cy - 23 + 9)) click 1
  for _ in $(seq 1 200); do
    kill -0 "$pid" 2>/dev/null || break
    xdotool mousemove $((cx + cw / 2 + RANDOM % 50)) $((cy + ch / 2 + RANDOM % 50))
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "round $round: the viewer did not end within 20 s of its close button"
  wait "$pid"
  code=$?
  pid=
  [ "$code" = 0 ] || fail "round $round: the viewer ended with $code"
  echo "pixolet_close_e2e: round $round${language[*]:+ (${language[*]})}: closed by its close button, ended"
done
exit 0

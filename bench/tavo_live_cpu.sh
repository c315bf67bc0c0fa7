#!/usr/bin/env bash
# The whole operator program's CPU while its live view plays, beside ffmpeg decoding the same streams
# in the same run. Simulated cameras (each its own devsim process, whose CPU is not counted) fill the
# live view's N panes: 16 cameras' 704x576 main streams at 25 fps in 16 panes, or 32 cameras' 352x288
# sub streams in 64 panes, each camera in two (the program's stream budget of 64 takes 32 devices
# with a sub stream). After the page reports every pane showing and a warm-up, the program's user +
# system CPU (/proc/PID/stat) is read over T seconds while one ombra-cli client per camera captures
# its H.264 (the stream its panes play); then, the program still running, one ffmpeg process decodes
# a capture per pane to null output with a single-threaded decoder per stream, and its CPU is taken.
# usage: bench/tavo_live_cpu.sh BIN [16|64]   (BIN: build/release/bin; TAVO_BENCH_SECONDS, default 20)
set -uo pipefail
bin=$(cd "${1:?usage: tavo_live_cpu.sh BIN [16|64]}" && pwd)
panes=${2:-16}
seconds=${TAVO_BENCH_SECONDS:-20}
case $panes in
  16) layout=4 cameras=16 sub= stream=main ;;   # the 4 x 4 layout
  64) layout=30 cameras=32 sub=--sub stream=sub ;; # the 8 x 8 layout
  *) echo "tavo_live_cpu: panes must be 16 or 64"; exit 2 ;;
esac
if [ -z "${DISPLAY:-}" ] || [ "${TAVO_BENCH_INNER:-}" != 1 ]; then
  exec env TAVO_BENCH_INNER=1 xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$bin" "$panes"
fi
bench=tavo_live_cpu
. "$(dirname "$0")/tavo_live_lib.sh"
# The program's CPU seconds (user + system, all threads) from /proc.
cpu() { awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%.2f\n", ($12 + $13) / hz }' "/proc/$1/stat"; }

extra=
[ "$panes" = 64 ] && extra=--sub-stream
start_cameras "$bin" "$cameras" --unrecorded $extra
start_program "$bin" "$layout" "$panes" "$cameras"
wait_log "; $panes panes, $panes showing" 120
echo "tavo_live_cpu: $(status)"
sleep 10

# The measured window: the program plays; the clients capture the same streams.
clients=()
for i in $(seq 2 $((cameras + 1))); do
  "$bin/ombra-cli" --address "$net.$i" --port "$port" --seconds "$seconds" $sub --dump "$home/cam$i.264" \
    >"$home/cam$i.out" 2>&1 &
  clients+=($!)
done
before=$(cpu "$tavo_pid") start=$(date +%s.%N)
sleep "$seconds"
after=$(cpu "$tavo_pid") end=$(date +%s.%N)
for pid in "${clients[@]}"; do wait "$pid"; done
status | grep -q "; $panes panes, $panes showing" || fail "not every pane showed to the end: $(status)"
pictures=$(cat "$home"/cam*.out | awk -v k=$((panes / cameras)) '/^dump:/ { n += $2 } END { print n * k }')

# ffmpeg decodes the N captures in one process, the program still running; a second one, started at
# the same time, reads them at their frame rate (-re) and so decodes each picture as it becomes due,
# as the program does: what real-time pacing costs ffmpeg itself.
read -r peer peer_wall paced < <(python3 - "$home" "$panes" "$cameras" <<'EOF'
import os, sys, time
home, n, cameras = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def args(paced):
    a = ["ffmpeg", "-nostdin", "-loglevel", "error"]
    for i in range(n):
        a += (["-re"] if paced else []) + ["-threads", "1", "-f", "h264", "-i", "%s/cam%d.264" % (home, i % cameras + 2)]
    for i in range(n):
        a += ["-map", "%d:v" % i, "-f", "null", "-"]
    return a
t = time.monotonic()
pids = [os.spawnvp(os.P_NOWAIT, "ffmpeg", args(paced)) for paced in (False, True)]
cpu, wall = [], []
for pid in pids:
    _, status, usage = os.wait4(pid, 0)
    if status != 0:
        sys.exit("ffmpeg failed")
    cpu.append(usage.ru_utime + usage.ru_stime)
    wall.append(time.monotonic() - t)
print("%.2f %.2f %.2f" % (cpu[0], wall[0], cpu[1]))
EOF
) || fail "ffmpeg did not decode the captures"

python3 - "$panes" "$stream" "$before" "$after" "$start" "$end" "$peer" "$peer_wall" "$paced" "$pictures" <<'EOF'
import sys
panes, stream = sys.argv[1], sys.argv[2]
before, after, start, end, peer, peer_wall, paced = map(float, sys.argv[3:10])
pictures = int(sys.argv[10])
window = end - start
ours = after - before
# The captures span the window, so ffmpeg decodes about the pictures the program decoded in it.
rate = pictures / window
print("tavo_live_cpu: %s panes (%s streams), %.1f s window, %.0f pictures/s shown" % (panes, stream, window, rate))
print("  Tavo-2000 whole program: %.2f CPU s (%.0f%% of a core), %.3f ms per picture" % (ours, 100 * ours / window, 1000 * ours / max(pictures, 1)))
print("  ffmpeg -f null, %d pictures: %.2f CPU s (%.1f s wall, %.0f pictures/s), %.3f ms per picture" % (pictures, peer, peer_wall, pictures / max(peer_wall, 1e-9), 1000 * peer / max(pictures, 1)))
print("  ratio program / ffmpeg: %.2f (target <= 1.3)" % (ours / peer if peer > 0 else float("inf")))
print("  ffmpeg -re (paced at the streams' rate): %.2f CPU s, %.3f ms per picture; ratio program / paced ffmpeg: %.2f" % (paced, 1000 * paced / max(pictures, 1), ours / paced if paced > 0 else float("inf")))
EOF

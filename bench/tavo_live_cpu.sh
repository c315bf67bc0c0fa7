#!/usr/bin/env bash
# The whole operator program's CPU while its live view plays, beside ffmpeg decoding the same streams
# in the same run. Simulated cameras (each its own devsim process, whose CPU is not counted) fill the
# live view's N panes: 16 cameras' 704x576 main streams at 25 fps in 16 panes, or 32 cameras' 352x288
# sub streams in 64 panes, each camera in two (the program's stream budget of 64 takes 32 devices
# with a sub stream). After the page reports every pane showing and a warm-up, the program's user +
# system CPU (/proc/PID/stat) is read over T seconds while one ombra-cli client per camera captures
# its H.264 (the stream its panes play); then, the program still running, one ffmpeg process decodes
# a capture per pane to null output with a single-threaded decoder per stream, and its CPU is taken;
# beside it the paced decoder alone and the paced decoder that also scales each stream to its pane's
# size (-vf scale=W:H, the scaling peer). The program's context switches a picture (all threads, from
# /proc) and its threads by name are printed too. TAVO_BENCH_PERF=FILE records a perf profile of the
# program over the window.
# usage: bench/tavo_live_cpu.sh BIN [16|64]   (BIN: build/release/bin; TAVO_BENCH_SECONDS, default 20)
set -uo pipefail
bin=$(cd "${1:?usage: tavo_live_cpu.sh BIN [16|64]}" && pwd)
panes=${2:-16}
seconds=${TAVO_BENCH_SECONDS:-20}
case $panes in
  16) layout=4 cameras=16 sub= stream=main scale=480:270 ;;   # the 4 x 4 layout
  64) layout=30 cameras=32 sub=--sub stream=sub scale=240:135 ;; # the 8 x 8 layout
  *) echo "tavo_live_cpu: panes must be 16 or 64"; exit 2 ;;
esac
if [ -z "${DISPLAY:-}" ] || [ "${TAVO_BENCH_INNER:-}" != 1 ]; then
  exec env TAVO_BENCH_INNER=1 xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$bin" "$panes"
fi
bench=tavo_live_cpu
. "$(dirname "$0")/tavo_live_lib.sh"
# The program's CPU seconds (user + system, all threads) from /proc.
cpu() { awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%.2f\n", ($12 + $13) / hz }' "/proc/$1/stat"; }
# The context switches (voluntary + involuntary) of each of the program's threads so far: lines of
# "tid name count".
switches() {
  for t in /proc/"$1"/task/*; do
    awk -v tid="${t##*/}" '/^Name:/ { name = $2 } /ctxt_switches/ { n += $2 } END { print tid, name, n + 0 }' \
      "$t/status" 2>/dev/null
  done
}

extra=
[ "$panes" = 64 ] && extra=--sub-stream
start_cameras "$bin" "$cameras" --unrecorded $extra
# A pane whose camera is not reachable when the program starts stays empty: on a busy machine the
# simulated cameras may take a while to listen, so the program starts once every one does.
command -v ss >/dev/null && for _ in $(seq 1 600); do
  listening=$(ss -ltnH 2>/dev/null | awk -v net="$net." -v port=":$port" 'index($4, net) == 1 && $4 ~ port "$"' | wc -l)
  [ "$listening" -ge "$cameras" ] && break
  sleep 0.1
done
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
echo "tavo_live_cpu: threads by name: $(cat /proc/"$tavo_pid"/task/*/comm | sort | uniq -c | awk '{ printf "%s %s, ", $2, $1 }')"
perf_pid=
if [ -n "${TAVO_BENCH_PERF:-}" ]; then
  perf record -g -o "$TAVO_BENCH_PERF" -p "$tavo_pid" -- sleep "$seconds" >/dev/null 2>&1 &
  perf_pid=$!
fi
switches "$tavo_pid" >"$home/switches.before"
before=$(cpu "$tavo_pid") start=$(date +%s.%N)
sleep "$seconds"
after=$(cpu "$tavo_pid") end=$(date +%s.%N)
switches "$tavo_pid" >"$home/switches.after"
# The switches in the window, summed by thread name (threads that ended in it are not counted).
switched=$(awk 'NR == FNR { was[$1] = $3; next } { d = $3 - was[$1]; n += d; by[$2] += d }
  END { for (k in by) printf "%s %d, ", k, by[k] > "/dev/stderr"; print n + 0 }' \
  "$home/switches.before" "$home/switches.after" 2>"$home/switches.by_name")
echo "tavo_live_cpu: context switches in the window by thread name: $(cat "$home/switches.by_name")"
echo "tavo_live_cpu: the busiest threads (tid name switches): $(awk 'NR == FNR { was[$1] = $3; next }
  { print $1, $2, $3 - was[$1] }' "$home/switches.before" "$home/switches.after" | sort -k3,3nr | head -6 |
  paste -sd, -)"
if [ -n "$perf_pid" ]; then
  wait "$perf_pid"
  # The profile's split by the program's threads (players, the display, the stream receivers) and,
  # within the players, by what they run.
  echo "tavo_live_cpu: profile: $(perf report -i "$TAVO_BENCH_PERF" --no-children -F period,comm,dso,sym --stdio -g none \
    -t '|' 2>/dev/null | awk -F'|' '
    /^#/ || NF < 4 { next }
    {
      share = $1 + 0; total += share; thread = $2; dso = $3; sym = $4
      gsub(/ /, "", thread)
      if (thread == "reelix-player") {
        if (dso ~ /libavcodec|libavutil/) what = "decoding"
        else if (dso ~ /libswscale/ || sym ~ /YuvToBgra|BlendRows|Row(Avx|Portable)|Pixels(16|32)/) what = "scaling"
        else if (sym ~ /^\[k\]/) what = "players in the kernel"
        else what = "players otherwise"
      } else if (thread == "gui-display") what = "composing (display)"
      else if (thread == "ombra-live") what = "receiving (stream threads)"
      else what = "other threads"
      by[what] += share
    }
    END {
      n = split("decoding,scaling,players otherwise,players in the kernel,composing (display),receiving (stream threads),other threads", order, ",")
      for (i = 1; i <= n; ++i) printf "%s%s %.1f%%", (i > 1 ? ", " : ""), order[i], 100 * by[order[i]] / (total > 0 ? total : 1)
    }')"
fi
for pid in "${clients[@]}"; do wait "$pid"; done
status | grep -q "; $panes panes, $panes showing" || fail "not every pane showed to the end: $(status)"
pictures=$(cat "$home"/cam*.out | awk -v k=$((panes / cameras)) '/^dump:/ { n += $2 } END { print n * k }')

# ffmpeg decodes the N captures in one process, the program still running; a second one, started at
# the same time, reads them at their frame rate (-re) and so decodes each picture as it becomes due,
# as the program does: what real-time pacing costs ffmpeg itself. A third, paced as well, scales each
# picture to the pane's size as the program does. The program's CPU is taken again over the paced
# decoder's run: both then share one window of the machine's load, which on a busy machine changes
# from one window to the next.
read -r peer peer_wall paced scaled paced_wall ours_paced < <(python3 - "$home" "$panes" "$cameras" "$scale" "$tavo_pid" <<'EOF'
import os, sys, time
home, n, cameras, scale, tavo = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
hz = os.sysconf("SC_CLK_TCK")
def program_cpu():
    with open("/proc/%s/stat" % tavo) as f:
        fields = f.read().rsplit(") ", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / hz
def args(paced, scaled):
    a = ["ffmpeg", "-nostdin", "-loglevel", "error"]
    for i in range(n):
        a += (["-re"] if paced else []) + ["-threads", "1", "-f", "h264", "-i", "%s/cam%d.264" % (home, i % cameras + 2)]
    for i in range(n):
        a += ["-map", "%d:v" % i] + (["-vf", "scale=" + scale] if scaled else []) + ["-f", "null", "-"]
    return a
t = time.monotonic()
ours0 = program_cpu()
pids = [os.spawnvp(os.P_NOWAIT, "ffmpeg", args(*how)) for how in ((False, False), (True, False), (True, True))]
cpu, wall, ours = {}, {}, 0.0
for _ in pids:
    pid, status, usage = os.wait4(-1, 0)
    if pid == pids[1]:
        ours = program_cpu() - ours0
    if status != 0:
        sys.exit("ffmpeg failed")
    cpu[pid] = usage.ru_utime + usage.ru_stime
    wall[pid] = time.monotonic() - t
print("%.2f %.2f %.2f %.2f %.2f %.2f" % (cpu[pids[0]], wall[pids[0]], cpu[pids[1]], cpu[pids[2]], wall[pids[1]], ours))
EOF
) || fail "ffmpeg did not decode the captures"

python3 - "$panes" "$stream" "$before" "$after" "$start" "$end" "$peer" "$peer_wall" "$paced" "$pictures" "$scaled" \
  "$scale" "$switched" "$paced_wall" "$ours_paced" <<'EOF'
import os, sys
panes, stream = sys.argv[1], sys.argv[2]
before, after, start, end, peer, peer_wall, paced = map(float, sys.argv[3:10])
pictures = int(sys.argv[10])
scaled, scale, switched = float(sys.argv[11]), sys.argv[12], int(sys.argv[13])
paced_wall, ours_paced = float(sys.argv[14]), float(sys.argv[15])
window = end - start
ours = after - before
# The captures span the window, so ffmpeg decodes about the pictures the program decoded in it.
rate = pictures / window
print("tavo_live_cpu: %s panes (%s streams), %.1f s window, %.0f pictures/s shown" % (panes, stream, window, rate))
print("  Tavo-2000 whole program: %.2f CPU s (%.0f%% of a core), %.3f ms per picture" % (ours, 100 * ours / window, 1000 * ours / max(pictures, 1)))
print("  ffmpeg -f null, %d pictures: %.2f CPU s (%.1f s wall, %.0f pictures/s), %.3f ms per picture" % (pictures, peer, peer_wall, pictures / max(peer_wall, 1e-9), 1000 * peer / max(pictures, 1)))
print("  ratio program / ffmpeg: %.2f (target <= 1.3)" % (ours / peer if peer > 0 else float("inf")))
print("  ffmpeg -re (paced at the streams' rate): %.2f CPU s, %.3f ms per picture; ratio program / paced ffmpeg: %.2f" % (paced, 1000 * paced / max(pictures, 1), ours / paced if paced > 0 else float("inf")))
print("  ffmpeg -re -vf scale=%s (the scaling peer): %.2f CPU s, %.3f ms per picture; ratio program / scaling peer: %.2f" % (scale, scaled, 1000 * scaled / max(pictures, 1), ours / scaled if scaled > 0 else float("inf")))
# Over the paced decoder's run the program shows the same streams at the same rate, so the pictures
# are the captures' (their length is the window's) in proportion to that run's length.
same = ours_paced * window / paced_wall if paced_wall > 0 else 0.0
print("  same window as the paced decoder (%.1f s, program %.2f CPU s per window): ratio program / paced ffmpeg: %.2f, program / scaling peer: %.2f" % (paced_wall, same, same / paced if paced > 0 else float("inf"), same / scaled if scaled > 0 else float("inf")))
print("  program context switches: %d, %.2f per picture; load average %s" % (switched, switched / max(pictures, 1), " ".join("%.2f" % x for x in os.getloadavg())))
EOF

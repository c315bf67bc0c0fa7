#!/usr/bin/env bash
# The operator program's memory while its live view plays 16 simulated cameras in the 4 x 4 layout,
# on a virtual X display. After the page reports every pane showing, the program's resident size is
# sampled every STEP seconds for MINUTES minutes (/proc/PID/status: VmRSS, its anonymous and file
# parts, threads, open descriptors), and the first, last and largest samples and the slope of a
# least-squares line through them (MB per minute) are printed, with the machine's load.
# usage: bench/tavo_memory.sh [BIN=build/release/bin] [MINUTES=10] [STEP=30]
#   TAVO_BENCH_RECORD=1 lets the cameras record as well (the default leaves them unrecorded);
#   TAVO_BENCH_WRAP runs the program under a profiler, e.g. "heaptrack -o /tmp/tavo" (heaptrack_print
#   then gives its report).
set -uo pipefail
bin=$(cd "${1:-build/release/bin}" && pwd)
minutes=${2:-10}
step=${3:-30}
if [ -z "${DISPLAY:-}" ] || [ "${TAVO_BENCH_INNER:-}" != 1 ]; then
  exec env TAVO_BENCH_INNER=1 xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$bin" "$minutes" "$step"
fi
bench=tavo_memory
. "$(dirname "$0")/tavo_live_lib.sh"
# One sample: seconds since the first, VmRSS, RssAnon, RssFile (MB), threads, descriptors.
sample() {
  local kb
  kb=$(awk '/^(VmRSS|RssAnon|RssFile|Threads):/ { printf "%s ", $2 }' "/proc/$tavo_pid/status") || return 1
  set -- $kb
  [ $# -eq 4 ] || return 1
  awk -v t="$(( $(date +%s) - t0 ))" -v rss="$1" -v anon="$2" -v file="$3" -v threads="$4" \
    -v fds="$(ls "/proc/$tavo_pid/fd" 2>/dev/null | wc -l)" \
    'BEGIN { printf "%5d %8.1f %8.1f %8.1f %7d %5d\n", t, rss / 1024, anon / 1024, file / 1024, threads, fds }'
}

unrecorded=--unrecorded
[ "${TAVO_BENCH_RECORD:-}" = 1 ] && unrecorded=
start_cameras "$bin" 16 $unrecorded
start_program "$bin" 4 16 16 # the 4 x 4 layout
wait_log "; 16 panes, 16 showing" 120 note
echo "tavo_memory: $(status)"
echo "tavo_memory: load at the start $(cut -d' ' -f1-3 /proc/loadavg)"

t0=$(date +%s)
samples=$home/samples
printf '%5s %8s %8s %8s %7s %5s\n' s "RSS MB" "anon MB" "file MB" threads fds
for n in $(seq 0 $(( minutes * 60 / step ))); do
  # Each sample is taken at its own time from the start, whatever the previous one cost.
  while [ $(( $(date +%s) - t0 )) -lt $(( n * step )) ]; do sleep 1; done
  kill -0 "$tavo_pid" 2>/dev/null || fail "the program ended after $(( $(date +%s) - t0 )) s"
  sample | tee -a "$samples" || fail "no sample at $(( $(date +%s) - t0 )) s"
done
status | grep -q "; 16 panes, 16 showing" || echo "tavo_memory: not every pane showed to the end: $(status)"
echo "tavo_memory: load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
awk '
  { t[NR] = $1 / 60; r[NR] = $2; a[NR] = $3; if ($2 > max) max = $2 }
  END {
    for (i = 1; i <= NR; ++i) { st += t[i]; sr += r[i]; sa += a[i] }
    mt = st / NR; mr = sr / NR; ma = sa / NR
    for (i = 1; i <= NR; ++i) { d = t[i] - mt; stt += d * d; str += d * (r[i] - mr); sta += d * (a[i] - ma) }
    slope = 0; anon = 0
    if (stt > 0) { slope = str / stt; anon = sta / stt }
    printf "tavo_memory: RSS first %.1f MB, last %.1f MB, max %.1f MB; slope %+.2f MB/min (anonymous %+.2f MB/min) over %.1f min (target <= 200 MB, flat)\n", r[1], r[NR], max, slope, anon, t[NR]
  }' "$samples"

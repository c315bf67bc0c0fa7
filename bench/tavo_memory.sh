#!/usr/bin/env bash
# The operator program's memory while its live view plays 16 simulated cameras in the 4 x 4 layout,
# on a virtual X display. After the page reports every pane showing, the program's resident size is
# sampled every STEP seconds for MINUTES minutes (/proc/PID/status: VmRSS, its anonymous and file
# parts, threads, open descriptors), and the first, last and largest samples and the slope of a
# least-squares line through them (MB per minute) are printed, with the machine's load. At the end the
# resident size is split by mapping (/proc/PID/smaps): the main heap, the other malloc arenas, other
# anonymous memory (large allocations, picture surfaces), thread stacks, libraries, other files and
# shared memory, with the number of arenas and threads.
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
# A pane starts only with its camera online when the live view opens: every simulator listens first.
for i in $(seq 2 17); do
  for _ in $(seq 1 300); do
    [ -n "$(ss -Hltn "src $net.$i:$port" 2>/dev/null)" ] && break
    sleep 0.1
  done
done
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
# Resident kB by kind of mapping. A malloc arena other than the main one lives in 64 MB-aligned blocks;
# a thread stack follows its one-page guard.
breakdown() {
  awk '
    function hex(s,   i, n) { n = 0; for (i = 1; i <= length(s); ++i) n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return n }
    /^[0-9a-f]+-[0-9a-f]+ / {
      split($1, a, "-"); start = hex(a[1]); end = hex(a[2]); name = $6
      block = int(start / 67108864)
      if (name == "[heap]") kind = "main heap"
      else if (name ~ /^\//) kind = name ~ /\.so/ ? "libraries" : ($0 ~ /SYSV|\/dev\/shm|memfd:/ ? "shared memory" : "other files")
      else if (name != "") kind = "other"
      else if (start % 67108864 == 0 && end - start <= 67108864) { kind = "other arenas"; arena[block] = 1; arenas++ }
      else if (block in arena) kind = "other arenas"
      else if (guard_end == start && $2 ~ /^rw/) kind = "thread stacks"
      else kind = "other anonymous"
      guard_end = ($2 ~ /^---/ && end - start == 4096) ? end : -1
      next
    }
    /^Rss:/ { rss[kind] += $2 }
    END {
      printf "tavo_memory: resident by mapping (MB):"
      n = split("main heap,other arenas,other anonymous,thread stacks,libraries,other files,shared memory,other", order, ",")
      for (i = 1; i <= n; ++i) printf " %s %.1f;", order[i], rss[order[i]] / 1024
      printf " %d arenas besides the main one\n", arenas
    }' "/proc/$tavo_pid/smaps"
}
breakdown
echo "tavo_memory: threads $(awk '/^Threads:/ { print $2 }' "/proc/$tavo_pid/status")"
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

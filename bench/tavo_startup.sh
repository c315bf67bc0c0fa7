#!/usr/bin/env bash
# Start-up of Tavo-2000 on a virtual X display with 16 simulated cameras, as an operator sees it:
# from the start to the login dialog, from the login (the Return key) to the main frame, and on to
# the live view listing all 16 cameras online. The program's own console lines mark the moments.
# Each run starts the program afresh on the same configuration; the medians and the machine's load
# are printed, with the program's own CPU time in each phase (which other work on the machine
# disturbs far less than the wall-clock time).
# usage: bench/tavo_startup.sh [BIN=build/release/bin] [RUNS=3]
#   TAVO_STARTUP_PERF=FILE records the program's profile (perf, DWARF call graphs) during the last
#   run into FILE.login (start to login dialog) and FILE.frame (login to main frame) and prints
#   where its time goes.
set -uo pipefail
bin=${1:-build/release/bin}
runs=${2:-3}
if [ -z "${DISPLAY:-}" ] || [ "${TAVO_BENCH_INNER:-}" != 1 ]; then
  exec env TAVO_BENCH_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
tavo=$bin/Tavo-2000 engine_run=$bin/engine-run devsim=$bin/devsim
bench=tavo_startup
. "$(dirname "$0")/tavo_live_lib.sh"
export TAVO_MONITORS=1280x1024
now() { date +%s.%N; }
# Waits up to $3 seconds for the line $2 in the log $1; false when it does not come.
wait_log() {
  for _ in $(seq 1 $(( $3 * 100 ))); do
    grep -qE "$2" "$1" && return 0
    kill -0 "$tavo_pid" 2>/dev/null || return 1
    sleep 0.01
  done
  return 1
}
cpu_ms() { awk -v hz="$(getconf CLK_TCK)" '{ printf "%.0f", ($14 + $15) * 1000 / hz }' "/proc/$1/stat" 2>/dev/null || echo 0; }
ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", (b - a) * 1000 }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

mkdir -p "$home/demo-drive-r"
echo "R: \"$home/demo-drive-r\" capacity=16384 alloc=sparse" >"$home/drives.conf"
"$engine_run" --setup-demo --devices 16 --net "$net" --port "$port" --client-port $((port + 1)) >/dev/null 2>&1 || exit 1
for i in $(seq 2 17); do
  "$devsim" --address "$net.$i" --port "$port" --channels 1 >/dev/null 2>&1 &
  sims+=($!)
done
printf '%-4s %14s %14s %16s %10s %10s  %s\n' run "to login ms" "to frame ms" "to 16 online ms" "cpu login" "cpu frame" load
for run in $(seq "$runs"); do
  log=$home/tavo-$run.log
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  t0=$(now)
  profile=${TAVO_STARTUP_PERF:+$([ "$run" = "$runs" ] && echo "$TAVO_STARTUP_PERF")}
  if [ -n "$profile" ]; then
    perf record -q --call-graph dwarf,16384 -F 1000 -o "$profile.login" -- "$tavo" >"$log" 2>&1 &
    perf_pid=$!
    for _ in $(seq 1 500); do tavo_pid=$(pgrep -P "$perf_pid" -x Tavo-2000) && break; sleep 0.01; done
  else
    "$tavo" >"$log" 2>&1 &
    tavo_pid=$!
  fi
  wait_log "$log" "login dialog" 60 || { echo "run $run: no login dialog"; exit 1; }
  t1=$(now)
  c1=$(cpu_ms "$tavo_pid")
  # The dialog takes keys once it is shown: the account, then Return starts the clock.
  for _ in $(seq 1 100); do xdotool search --onlyvisible --pid "$tavo_pid" >/dev/null 2>&1 && break; sleep 0.05; done
  sleep 0.3
  xdotool mousemove 640 512
  xdotool key End
  for _ in $(seq 1 12); do xdotool key BackSpace; done
  xdotool type --delay 10 admin
  xdotool key Tab
  xdotool type --delay 10 80613
  [ -n "$profile" ] && { perf record -q --call-graph dwarf,16384 -F 1000 -p "$tavo_pid" -o "$profile.frame" & frame_perf=$!; sleep 0.5; }
  t2=$(now)
  c2=$(cpu_ms "$tavo_pid")
  xdotool key Return
  wait_log "$log" "main frame up, logged in" 120 || { echo "run $run: no main frame"; exit 1; }
  t3=$(now)
  c3=$(cpu_ms "$tavo_pid")
  [ -n "$profile" ] && { kill -INT "$frame_perf"; wait "$frame_perf" 2>/dev/null; }
  wait_log "$log" "16 cameras listed, 16 online" 90 || { echo "run $run: the cameras did not all come online"; exit 1; }
  t4=$(now)
  printf '%-4s %14s %14s %16s %10s %10s  %s\n' "$run" "$(ms "$t0" "$t1")" "$(ms "$t2" "$t3")" "$(ms "$t2" "$t4")" \
    "$c1" "$((c3 - c2))" "$load"
  echo "$(ms "$t0" "$t1") $(ms "$t2" "$t3") $(ms "$t2" "$t4") $c1 $((c3 - c2))" >>"$home/times"
  kill -TERM "$tavo_pid" 2>/dev/null
  for _ in $(seq 1 100); do kill -0 "$tavo_pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$tavo_pid" 2>/dev/null
  wait "$tavo_pid" 2>/dev/null
  [ -n "$profile" ] && wait "$perf_pid" 2>/dev/null
  tavo_pid=
done
printf 'median: start -> login dialog %s ms, login -> main frame %s ms, login -> 16 cameras online %s ms\n' \
  "$(awk '{ print $1 }' "$home/times" | median)" "$(awk '{ print $2 }' "$home/times" | median)" \
  "$(awk '{ print $3 }' "$home/times" | median)"
printf 'median CPU time of the program: start -> login dialog %s ms, login -> main frame %s ms\n' \
  "$(awk '{ print $4 }' "$home/times" | median)" "$(awk '{ print $5 }' "$home/times" | median)"
if [ -n "${TAVO_STARTUP_PERF:-}" ]; then
  for phase in login frame; do
    echo "profile, $phase (share of the program's time with what each calls; $TAVO_STARTUP_PERF.$phase):"
    perf report -i "$TAVO_STARTUP_PERF.$phase" --children --sort sym -g none --percent-limit 2 --stdio 2>/dev/null |
      grep -E '^ +[0-9].*\[\.\]' | grep -vE 'inlined|_Function_handler|__invoke|start_thread|clone|_M_run|0x0' |
      cut -c1-120 | head -60 || true
  done
fi

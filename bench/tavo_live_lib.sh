# Shared by the benchmarks that run the operator program with simulated cameras on a virtual X
# display (sourced; `bench` names the caller in its messages). Sets home, net, port and log; starts
# the cameras and the program with its live view; cleans up on exit.
home=$(mktemp -d)
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5))
export TAVO_HOME=$home TAVO_MONITORS=1920x1080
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
  echo "$bench: $*"
  echo "---- program output:"; grep -v '^\[' "$log" | tail -20
  exit 1
}
status() { grep "live view:" "$log" | tail -1; }
# Waits up to $2 s for the line $1; a third argument makes the miss a note (and a false result)
# instead of a failure.
wait_log() {
  for _ in $(seq 1 $(( $2 * 10 ))); do
    grep -qE "$1" "$log" && return 0
    kill -0 "$tavo_pid" 2>/dev/null || fail "the program ended while waiting for: $1"
    sleep 0.1
  done
  [ -n "${3:-}" ] || fail "no \"$1\" within $2 s (last status: $(status))"
  echo "$bench: no \"$1\" within $2 s; going on"
  return 1
}

# start_cameras BIN CAMERAS [ENGINE-RUN OPTIONS...]: the demo station and one devsim per camera.
start_cameras() {
  local bin=$1 cameras=$2
  shift 2
  mkdir -p "$home/demo-drive-r"
  echo "R: \"$home/demo-drive-r\" capacity=4096 alloc=sparse" >"$home/drives.conf"
  "$bin/engine-run" --setup-demo --devices "$cameras" "$@" --net "$net" --port "$port" \
    --client-port $((port + 1)) >"$home/setup.log" 2>&1 || { tail -5 "$home/setup.log"; exit 1; }
  for i in $(seq 2 $((cameras + 1))); do
    "$bin/devsim" --address "$net.$i" --port "$port" --channels 1 >/dev/null 2>&1 &
    sims+=($!)
  done
}

# start_program BIN LAYOUT PANES CAMERAS: the live view opens in the layout with camera i (of
# CAMERAS) in pane i (and i + CAMERAS); the program starts and the operator logs in. TAVO_BENCH_WRAP
# runs it under a profiler, e.g. "heaptrack -o /tmp/tavo".
start_program() {
  local bin=$1 layout=$2 panes=$3 cameras=$4
  {
    printf '[Last Config]\r\nOpenWindowCount =1\r\nFirst =0\r\nPreviewMode =%d\r\nSecondPreviewMode =1\r\n' "$layout"
    printf 'PlabackMode =1\r\n'
    for i in $(seq 0 $((panes - 1))); do printf 'CameraWnd_%d=%d\r\n' "$i" $((i % cameras)); done
  } >"$home/LastConfig.ini"
  ${TAVO_BENCH_WRAP:-} "$bin/Tavo-2000" >"$log" 2>&1 &
  tavo_pid=$!
  # Under a wrapper the program is the wrapper's child.
  if [ -n "${TAVO_BENCH_WRAP:-}" ]; then
    local child
    for _ in $(seq 1 100); do
      child=$(pgrep -n -P "$tavo_pid" -f "$bin/Tavo-2000") && { tavo_pid=$child; break; }
      sleep 0.1
    done
  fi
  wait_log "login dialog" 60
  # The dialog takes keys once it is shown; a program slowed down (under a profiler) may miss the
  # first ones, so the account is typed again while no login comes.
  for _ in $(seq 1 100); do xdotool search --onlyvisible --pid "$tavo_pid" >/dev/null 2>&1 && break; sleep 0.1; done
  for attempt in 1 2 3; do
    sleep 1
    xdotool mousemove 960 540
    sleep 0.5
    xdotool key End
    for _ in $(seq 1 12); do xdotool key BackSpace; done
    xdotool type --delay 30 admin
    xdotool key Tab
    xdotool type --delay 30 80613
    xdotool key Return
    if [ "$attempt" = 3 ] || wait_log "logged in as" 30 note >/dev/null; then break; fi
  done
  wait_log "main frame up, logged in" 120
}

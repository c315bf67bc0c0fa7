# Sourced by the end-to-end scripts that drive the remote configuration window of farconf-host
# against Tavo-2000 on a virtual X display, whose cameras are device simulators. Needs $tavo,
# $engine_run, $devsim, $host_program, $db_query and $name (the script's name for its messages).
#   start_station N   prepares the demo with N simulated devices at $net.2 to $net.(N+1) (no
#                     schedule of their own), starts them and Tavo-2000, logs in and waits for the
#                     remote access and configuration servers
#   run_host FILE     runs farconf-host through the script FILE against the station
#   query SQL         asks the station's "sys.mdb"
#   sim N COMMAND     a command to the simulator at $net.N; its one-line answer
#   wait_for CMD S    waits up to S seconds for CMD to succeed
#   stop_station      ends Tavo-2000 as a SIGTERM does and waits for it
. "$(dirname "${BASH_SOURCE[0]}")/../tools/devsim/listening.sh"
home=$(mktemp -d)
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
# Devices, remote access, the simulators' control (each on its own address), configuration: below
# 32768, where no outgoing connection of another process takes the port before the station listens.
port=$((20000 + ($$ % 2300) * 5))
export TAVO_HOME=$home TAVO_MONITORS=1280x1024 SDL_AUDIODRIVER=dummy
export TAVO_CONFIG_PORT=$((port + 3))
log=$home/tavo.log
tavo_pid= sims=()
cleanup() {
  [ -n "$tavo_pid" ] && kill -KILL "$tavo_pid" 2>/dev/null
  for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
fail() {
  echo "$name: $*"
  [ -f "$home/host.log" ] && { echo "---- farconf-host:"; tail -n 40 "$home/host.log"; }
  echo "---- program output:"; grep -av '^\[' "$log" | tail -30
  exit 1
}
wait_for() {
  for _ in $(seq 1 $(( $2 * 10 ))); do
    eval "$1" && return 0
    [ -z "$tavo_pid" ] || kill -0 "$tavo_pid" 2>/dev/null || fail "the program ended while waiting for: $1"
    sleep 0.1
  done
  fail "not within $2 s: $1"
}
query() { "$db_query" "$home/sys.mdb" "$1"; }
sim() { printf '%s\n' "$2" | timeout 5 socat - "TCP:$net.$1:$((port + 2))" 2>/dev/null; }

start_station() {
  mkdir -p "$home/demo-drive-r"
  echo "R: \"$home/demo-drive-r\" capacity=4096 alloc=thin" >"$home/drives.conf"
  "$engine_run" --setup-demo --devices "$1" --unrecorded --net "$net" --port "$port" \
    --client-port $((port + 1)) >/dev/null || fail "setup"
  local i
  for i in $(seq 2 $(( $1 + 1 ))); do
    "$devsim" --address "$net.$i" --port "$port" --channels 1 --control-port $((port + 2)) >"$home/sim-$i.log" 2>&1 &
    sims+=($!)
  done
  devsim_listening 120 "$home/sim-*.log" || fail "no simulator listening"
  "$tavo" >"$log" 2>&1 &
  tavo_pid=$!
  wait_for 'grep -aq "login dialog" "$log"' 60
  sleep 1
  xdotool mousemove 640 512
  sleep 0.5
  xdotool key End
  for _ in $(seq 1 12); do xdotool key BackSpace; done
  xdotool type --delay 30 admin
  xdotool key Tab
  xdotool type --delay 30 80613
  xdotool key Return
  wait_for 'grep -aq "main frame up, logged in" "$log"' 120
  # The remote access and configuration servers start after the login.
  wait_for "listening $((port + 1)) && listening $((port + 3))" 30
}
listening() { timeout 1 bash -c "exec 3<>/dev/tcp/127.0.0.1/$1" 2>/dev/null; }

run_host() {
  FARCONF_PASSWORD=80613 timeout -k 5 240 "$host_program" --server 127.0.0.1 --port $((port + 1)) \
      --config-port $((port + 3)) --script "$1" >"$home/host.log" 2>&1 ||
    fail "the run did not finish its script"
}

stop_station() {
  kill -TERM "$tavo_pid"
  for _ in $(seq 1 600); do kill -0 "$tavo_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$tavo_pid" 2>/dev/null && fail "still running 60 s after SIGTERM"
  wait "$tavo_pid" 2>/dev/null
  tavo_pid=
}

#!/usr/bin/env bash
# The program ends on SIGTERM while a stranger registers the serial of its camera, which follows the
# IP server, from another address every 0.5 s, on a virtual X display: it ends within 30 s, its
# device, configuration and IP-server ports are free afterwards, and its crash log's last entry is
# "End".
# usage: tavo_ipserver_stop_e2e.sh TAVO ENGINE_RUN DEVSIM DB_QUERY
set -uo pipefail
tavo=$(realpath "$1") engine_run=$2 devsim=$3 db_query=$4
source "$(dirname "$0")/ui_idle.sh"
scene_display 1280x1024 "$0" "$@"
home=$(mktemp -d)
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 1800) * 7)) # a block of seven ports per run, below the ephemeral ones
device=$net.2 stranger=$net.3
ipserver=$((port + 3)) # and its query port after it
config=$((port + 5))
export TAVO_HOME=$home TAVO_MONITORS=1280x1024 SDL_AUDIODRIVER=dummy TAVO_IPSERVER_PORT=$ipserver \
  TAVO_CONFIG_PORT=$config
log=$home/tavo.log
tavo_pid= device_pid= stranger_pid=
cleanup() {
  [ -n "$tavo_pid" ] && kill -KILL "$tavo_pid" 2>/dev/null
  for p in $device_pid $stranger_pid; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP
fail() {
  echo "tavo_ipserver_stop_e2e: $*"
  echo "---- program output:"; grep -av '^\[' "$log" | tail -40
  exit 1
}

mkdir -p "$home/demo-drive-r"
echo "R: \"$home/demo-drive-r\" capacity=4096 alloc=thin" >"$home/drives.conf"
"$engine_run" --setup-demo --devices 1 --net "$net" --port "$port" --client-port $((port + 1)) \
  >/dev/null || fail "setup"
# The device follows the IP server (bit 16 of its state).
"$db_query" "$home/sys.mdb" "update DeviceInfo set CameraState = CameraState | 65536 where IsUsed = 1" ||
  fail "marking the device"
"$devsim" --address "$device" --port "$port" --channels 1 >"$home/device.log" 2>&1 &
device_pid=$!
devsim_listening 120 "$home/device.log" || fail "the device's simulator is not listening"
(cd "$home" && exec "$tavo") >"$log" 2>&1 &
tavo_pid=$!
log_in
wait_for "^Tavo-2000: 1 cameras recording" 60

# The stranger registers the device's serial every 0.5 s; the program is told to end once the IP
# server has taken a few of them.
python3 "$(dirname "$0")/ipserver_register.py" "$stranger" "127.0.0.1:$ipserver" "SIM-$device" "$port" 0.5 \
  "$home/registered" &
stranger_pid=$!
for _ in $(seq 1 300); do
  read -r sent accepted 2>/dev/null <"$home/registered" && [ "${accepted:-0}" -ge 3 ] && break
  nap 0.1
done
[ "${accepted:-0}" -ge 3 ] || fail "the IP server took none of the stranger's registrations"
asked=$(date +%s%N)
end_program 30 || fail "$end_failure while registrations arrived"
took=$((($(date +%s%N) - asked) / 1000000))
wait "$tavo_pid"
rc=$?
tavo_pid=
read -r sent _ <"$home/registered"
echo "tavo_ipserver_stop_e2e: ended in $took ms with $rc, $sent registrations sent so far"
[ $rc -lt 128 ] || fail "ended by signal $((rc - 128))"
# The client (device protocol), configuration and IP-server ports.
for p in $((port + 1)) "$config" "$ipserver" $((ipserver + 1)); do
  python3 -c 'import socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("0.0.0.0", int(sys.argv[1])))
s.listen()' "$p" 2>/dev/null || fail "port $p is still taken after the end"
done
crash_log=$home/$(basename "$tavo" | sed 's/\.[^.]*$//')_exp.log
last=$(tail -n 1 "$crash_log" 2>/dev/null | tr -d '\r')
[[ "$last" == *" End" ]] || fail "the crash log ends with \"$last\", not \"End\""
echo "tavo_ipserver_stop_e2e: passed"

#!/usr/bin/env bash
# A stranger takes a camera through the IP server, and the device gets it back only once the
# stranger is silent, on a virtual X display. The station's one device is set to follow the IP
# server; it goes silent (its simulator ends: a cable), and a stranger on another address registers
# its serial and answers the station's login: the camera moves there. The device comes back at its
# old address and registers while the stranger still answers: the station cannot tell which of the
# two is the device, so the camera stays with the stranger, and the exception window and the
# station's log name the conflict with both addresses. The stranger falls silent: within the next
# reconnect passes the conflict ends (shown and logged) and the camera streams and records from the
# device again. Last the stranger takes it once more while the device is silent, and the device comes
# back from a new address, whose registration the IP server refuses: a conflict again, shown and
# logged, the camera staying with the stranger.
# usage: tavo_ipserver_return_e2e.sh TAVO ENGINE_RUN DEVSIM DB_QUERY
set -uo pipefail
tavo=$(realpath "$1") engine_run=$2 devsim=$3 db_query=$4
source "$(dirname "$0")/ui_idle.sh"
scene_display 1280x1024 "$0" "$@"
home=$(mktemp -d)
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 1800) * 7)) # a block of seven ports per run, below the ephemeral ones
device=$net.2 stranger=$net.3
ipserver=$((port + 3)) # and its query port after it
export TAVO_HOME=$home TAVO_MONITORS=1280x1024 SDL_AUDIODRIVER=dummy TAVO_IPSERVER_PORT=$ipserver \
  TAVO_RECONNECT_MS=3000
log=$home/tavo.log
tavo_pid= device_pid= stranger_pid= newcomer_pid=
cleanup() {
  [ -n "$tavo_pid" ] && kill -KILL "$tavo_pid" 2>/dev/null
  for p in $device_pid $stranger_pid $newcomer_pid; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP
fail() {
  echo "tavo_ipserver_return_e2e: $*"
  echo "---- program output:"; grep -av '^\[' "$log" | tail -40
  echo "---- station log:"; grep -ah "moves\|conflict\|answers again" "$home"/*Log* 2>/dev/null | tail -20
  exit 1
}
# The station's stream connections to a simulator (its status line), by its control port.
live() { printf 'status\n' | timeout 5 socat - "TCP:$1:$2" 2>/dev/null | sed -n 's/.* live \([0-9]*\).*/\1/p'; }
# Starts the device (with the IP server to follow when $1 is set) or the stranger: the same serial.
start_sim() { # name address control-port [ip-server]
  local name=$1 address=$2 control=$3
  shift 3
  rm -f "$home/$name.log"
  "$devsim" --address "$address" --port "$port" --channels 1 --serial "SIM-$device" --control-port "$control" \
    "$@" >"$home/$name.log" 2>&1 &
  eval "${name}_pid=$!"
  devsim_listening 120 "$home/$name.log" || fail "the $name's simulator is not listening"
}
dots() { sed 's/\./\\./g' <<<"$1"; }

mkdir -p "$home/demo-drive-r"
echo "R: \"$home/demo-drive-r\" capacity=4096 alloc=thin" >"$home/drives.conf"
"$engine_run" --setup-demo --devices 1 --net "$net" --port "$port" --client-port $((port + 1)) \
  >/dev/null || fail "setup"
# The device follows the IP server (bit 16 of its state).
"$db_query" "$home/sys.mdb" "update DeviceInfo set CameraState = CameraState | 65536 where IsUsed = 1" ||
  fail "marking the device"
[ "$("$db_query" "$home/sys.mdb" "select count(*) from DeviceInfo where IsUsed = 1 and CameraState & 65536")" = 1 ] ||
  fail "the device is not marked to follow the IP server"
# Its first life registers nowhere: the stranger's registration finds the serial free, as it does
# once a silent device's registration has expired.
start_sim device "$device" $((port + 2))
(cd "$home" && exec "$tavo") >"$log" 2>&1 &
tavo_pid=$!
log_in
wait_for "^Tavo-2000: 1 cameras recording" 60
echo "tavo_ipserver_return_e2e: the camera records from its device at $device"

# The device goes silent; the stranger registers its serial and answers the station's login.
kill "$device_pid"; wait "$device_pid" 2>/dev/null; device_pid=
start_sim stranger "$stranger" $((port + 5)) --ip-server "127.0.0.1:$ipserver"
wait_for "^Tavo-2000: exception window: .*$(dots "$device:$port").*$(dots "$stranger:$port")" 60
for _ in $(seq 1 300); do [ "$(live "$stranger" $((port + 5)))" = 1 ] && break; nap 0.1; done
[ "$(live "$stranger" $((port + 5)))" = 1 ] || fail "the station streams nothing from the stranger"
echo "tavo_ipserver_return_e2e: the stranger at $stranger took the camera"

# The device comes back at its old address and registers; the stranger still answers.
start_sim device "$device" $((port + 2)) --ip-server "127.0.0.1:$ipserver"
wait_for "^Tavo-2000: exception window: .*$(dots "$stranger:$port").*$(dots "$device:$port").*注册或应答" 30
for _ in $(seq 1 100); do grep -aqs "serial conflict begins: it still answers at $(dots "$stranger:$port"), where its camera stays, and $(dots "$device:$port")" "$home"/*Log* && break; nap 0.1; done
grep -aqs "serial conflict begins: it still answers at $(dots "$stranger:$port"), where its camera stays, and $(dots "$device:$port")" "$home"/*Log* ||
  fail "the station's log names no conflict of $stranger:$port and $device:$port"
[ "$(live "$stranger" $((port + 5)))" = 1 ] || fail "the camera left the stranger, which still answers"
[ "$(live "$device" $((port + 2)))" = 0 ] || fail "the station streams from the device while the stranger answers"
echo "tavo_ipserver_return_e2e: the camera stays with the stranger, which answers; the conflict is shown and logged"

# The stranger falls silent: the conflict ends and the camera goes back to the device.
kill "$stranger_pid"; wait "$stranger_pid" 2>/dev/null; stranger_pid=
silent=$(date +%s%N)
wait_for "^Tavo-2000: exception window: .*冲突已结束.*$(dots "$stranger:$port").*$(dots "$device:$port")" 30
for _ in $(seq 1 300); do [ "$(live "$device" $((port + 2)))" = 1 ] && break; nap 0.1; done
[ "$(live "$device" $((port + 2)))" = 1 ] || fail "the station streams nothing from the device once the stranger is silent"
took=$((($(date +%s%N) - silent) / 1000000))
for _ in $(seq 1 300); do
  [ "$(grep -a "^Tavo-2000: [0-9]* cameras recording" "$log" | tail -1)" = "Tavo-2000: 1 cameras recording" ] && break
  nap 0.1
done
[ "$(grep -a "^Tavo-2000: [0-9]* cameras recording" "$log" | tail -1)" = "Tavo-2000: 1 cameras recording" ] ||
  fail "the camera does not record: $(grep -a "cameras recording" "$log" | tail -1)"
echo "tavo_ipserver_return_e2e: the device took its camera back $took ms after the stranger fell silent"
grep -a "^Tavo-2000: exception window: .*$(dots "$device:$port")" "$log"

# The station's log names both moves and the conflict's end with both addresses.
for line in "moves from $(dots "$device:$port") to $(dots "$stranger:$port")" \
            "moves from $(dots "$stranger:$port") to $(dots "$device:$port"), back" \
            "serial conflict of $(dots "$stranger:$port") and $(dots "$device:$port") ends"; do
  for _ in $(seq 1 100); do grep -aqs "$line" "$home"/*Log* && break; nap 0.1; done
  grep -aqs "$line" "$home"/*Log* || fail "the station's log has no \"$line\""
done
# The device goes silent again and the stranger takes the camera once more; then the device comes
# back from a new address. The IP server refuses its registration (another address holds the
# serial), and the station says so: a conflict of the stranger's address and the new one, shown and
# logged, while the camera stays with the stranger, which answers.
kill "$device_pid"; wait "$device_pid" 2>/dev/null; device_pid=
start_sim stranger "$stranger" $((port + 5)) --ip-server "127.0.0.1:$ipserver"
for _ in $(seq 1 300); do [ "$(live "$stranger" $((port + 5)))" = 1 ] && break; nap 0.1; done
[ "$(live "$stranger" $((port + 5)))" = 1 ] || fail "the stranger did not take the camera again"
newcomer=$net.4
start_sim newcomer "$newcomer" $((port + 6)) --ip-server "127.0.0.1:$ipserver"
wait_for "^Tavo-2000: exception window: .*$(dots "$stranger:$port").*$(dots "$newcomer:$port").*注册或应答" 30
line="serial conflict begins: it still answers at $(dots "$stranger:$port"), where its camera stays, and $(dots "$newcomer:$port")"
for _ in $(seq 1 100); do grep -aqs "$line" "$home"/*Log* && break; nap 0.1; done
grep -aqs "$line" "$home"/*Log* || fail "the station's log names no conflict of $stranger:$port and $newcomer:$port"
[ "$(live "$stranger" $((port + 5)))" = 1 ] || fail "the camera left the stranger, which still answers"
[ "$(live "$newcomer" $((port + 6)))" = 0 ] || fail "the station streams from the newcomer while the stranger answers"
echo "tavo_ipserver_return_e2e: the device's refused registration from a new address is a conflict, shown and logged"
end_program 30 || fail "$end_failure"
tavo_pid=
echo "tavo_ipserver_return_e2e: passed"

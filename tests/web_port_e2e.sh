#!/usr/bin/env bash
# Tavo-2000 on a virtual X display with its web server's port one below the client port and the
# configuration port next after that, the web server's port held by another program at the start:
# the web server passes over the other servers' ports to the next free one, the remote access server
# listens on the client port and a device-SDK client logs in there; the web pages are served.
# usage: web_port_e2e.sh TAVO ENGINE_RUN OMBRA_CLI
set -uo pipefail
tavo=$1 engine_run=$2 ombra_cli=$3
. "$(dirname "$0")/ui_idle.sh"
scene_display 1280x1024 "$0" "$@"
home=$(mktemp -d)
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5)) # web (held), client, configuration, where the web server lands, devices
http=$port client=$((port + 1)) config=$((port + 2))
export TAVO_HOME=$home TAVO_MONITORS=1280x1024 SDL_AUDIODRIVER=dummy TAVO_CONFIG_PORT=$config
log=$home/tavo.log
tavo_pid= holder=
cleanup() {
  [ -n "$tavo_pid" ] && kill -KILL "$tavo_pid" 2>/dev/null
  [ -n "$holder" ] && kill "$holder" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
fail() {
  echo "web_port_e2e: $*"
  echo "---- program output:"
  if grep -q "ERROR: AddressSanitizer" "$log"; then grep -A40 "ERROR: AddressSanitizer" "$log" | head -60
  else grep -v '^\[' "$log" | tail -30; fi
  exit 1
}
wait_for() {
  for _ in $(seq 1 $(( $2 * 10 ))); do
    grep -qE "$1" "$log" && return 0
    kill -0 "$tavo_pid" 2>/dev/null || fail "the program ended while waiting for: $1"
    nap 0.1
  done
  fail "no \"$1\" within $2 s"
}

# Another program holds the web server's port on every address.
/usr/bin/python3 - "$http" >"$home/holder" <<'EOF' &
import socket, sys, time
s = socket.socket()
s.bind(("0.0.0.0", int(sys.argv[1])))
s.listen(4)
print("held", flush=True)
time.sleep(3600)
EOF
holder=$!
for _ in $(seq 1 100); do [ -s "$home/holder" ] && break; nap 0.1; done
[ -s "$home/holder" ] || fail "port $http could not be held"

cp -r "$(dirname "$tavo")/Web Server" "$home/"
"$engine_run" --setup-demo --devices 1 --unrecorded --net "$net" --port $((port + 4)) --client-port "$client" \
  --http-port "$http" >/dev/null || fail "setup"
"$tavo" >"$log" 2>&1 &
tavo_pid=$!
wait_for "login dialog" 60
ui_idle
xdotool mousemove 640 512
ui_idle
xdotool key End
for _ in $(seq 1 12); do xdotool key BackSpace; done
xdotool type --delay 30 admin
xdotool key Tab
xdotool type --delay 30 80613
xdotool key Return
wait_for "main frame up, logged in" 120

# Once the web server listens, a remote client logs in on the client port.
wait_for "web pages at http://127.0.0.1:[0-9]+/" 30
ASAN_OPTIONS=verify_asan_link_order=0 "$ombra_cli" --address 127.0.0.1 --port "$client" --user admin \
  --password 80613 --streams 0 --seconds 1 >"$home/client.log" 2>&1 || fail "the remote login: $(cat "$home/client.log")"
grep -q "^logged in" "$home/client.log" || fail "the remote login: $(cat "$home/client.log")"
echo "web_port_e2e: a remote client logged in on the client port $client"

# The web server is on none of the other servers' ports.
web=$(grep -aoE "web pages at http://127.0.0.1:[0-9]+/" "$log" | head -1 | grep -oE "[0-9]+/$" | tr -d /)
[ "$web" = $((port + 3)) ] || fail "the web server listens on port $web, not $((port + 3))"
echo "web_port_e2e: port $http held, the web server passed over $client and $config to $web"
answer=$(curl -s -o /dev/null -w "%{http_code}" "http://127.0.0.1:$web/index.asp")
[ "$answer" = 200 ] || fail "the web pages answered $answer"

grep -q "exception window: .*$client" "$log" && fail "a notice names the client port: $(grep "exception window" "$log")"
end_program 60 || fail "$end_failure"
tavo_pid=
echo "web_port_e2e: passed"

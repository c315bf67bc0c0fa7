#!/usr/bin/env bash
# Tavo-2000 on a virtual X display runs the services it owns: its web server on the Net record's port
# (a browser logs in), DDNS (a DynDNS-style stub sees the update), and a motion alarm whose linkage
# asks for mail with a snapshot (aiosmtpd), SMS (a modem on a pty), the alarm centre (a listener) and
# reaches an alarm-channel client of the device protocol; a camera renamed through the remote
# configuration server shows its new name in the live view's camera tree.
# usage: station_services_e2e.sh TAVO ENGINE_RUN DEVSIM OMBRA_CLI REMOTE_RENAME PEERS_DIR
set -uo pipefail
tavo=$1 engine_run=$2 devsim=$3 ombra_cli=$4 remote_rename=$5 peers=$6
if [ -z "${DISPLAY:-}" ] || [ "${TAVO_E2E_INNER:-}" != 1 ]; then
  exec env TAVO_E2E_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
. "$(dirname "$0")/../tools/devsim/listening.sh"
home=$(mktemp -d)
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5)) # devices (and the alarm centre), remote access, web, device control, configuration
export TAVO_HOME=$home TAVO_MONITORS=1280x1024 SDL_AUDIODRIVER=dummy
export TAVO_MAIL_USER=station TAVO_MAIL_PASSWORD=secret
export TAVO_MAIL_TICK_MS=5 # the mail leaves about 3 s after the alarm's notice
export TAVO_CONFIG_PORT=$((port + 4))
log=$home/tavo.log
pids=()
tavo_pid=
cleanup() {
  [ -n "$tavo_pid" ] && kill -KILL "$tavo_pid" 2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  [ -n "${TAVO_E2E_KEEP:-}" ] && cp -r "$home" "$TAVO_E2E_KEEP"
  rm -rf "$home"
}
trap cleanup EXIT
fail() {
  echo "station_services_e2e: $*"
  echo "---- program output:"
  if grep -q "ERROR: AddressSanitizer" "$log"; then grep -A40 "ERROR: AddressSanitizer" "$log" | head -60
  else grep -v '^\[' "$log" | tail -30; fi
  exit 1
}
# Waits up to $2 seconds for the command $1 to succeed.
wait_for() {
  for _ in $(seq 1 $(( $2 * 10 ))); do
    eval "$1" && return 0
    [ -z "$tavo_pid" ] || kill -0 "$tavo_pid" 2>/dev/null || fail "the program ended while waiting for: $1"
    sleep 0.1
  done
  [ -s "$home/channel.log" ] && tail -5 "$home/channel.log"
  fail "not within $2 s: $1"
}
first_line() { wait_for "[ -s $1 ]" 20; head -1 "$1"; }

# The peers: mail, DDNS, the modem, the alarm centre.
mkdir "$home/mail"
/usr/bin/python3 "$peers/smtp_peer.py" aiosmtpd "$home/mail" >"$home/smtp.port" & pids+=($!)
/usr/bin/python3 "$peers/dyndns_stub.py" "$home/ddns.log" >"$home/ddns.port" & pids+=($!)
/usr/bin/python3 "$peers/fake_modem.py" "$home/sms.log" >"$home/modem.pty" & pids+=($!)
/usr/bin/python3 - "$net.1" "$port" "$home/centre.log" <<'EOF' & pids+=($!)
import socket, struct, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind((sys.argv[1], int(sys.argv[2])))
s.listen(4)
while True:
    c, _ = s.accept()
    data = b""
    while len(data) < 4 or len(data) < struct.unpack("<I", data[:4])[0]:
        chunk = c.recv(65536)
        if not chunk:
            break
        data += chunk
    c.close()
    events = (len(data) - 132) // 100
    types = [struct.unpack(">I", data[132 + 100 * i:136 + 100 * i])[0] for i in range(events)]
    with open(sys.argv[3], "a") as f:
        f.write("%s %d %s\n" % (data[12:21].decode(errors="replace"), events, " ".join(map(str, types))))
EOF
smtp_port=$(first_line "$home/smtp.port")
ddns_port=$(first_line "$home/ddns.port")
modem=$(first_line "$home/modem.pty")
export TAVO_COM4=$modem

mkdir -p "$home/demo-drive-r"
cp -r "$(dirname "$tavo")/Web Server" "$home/" # the pages beside the program
echo "R: \"$home/demo-drive-r\" capacity=4096 alloc=thin" >"$home/drives.conf"
"$engine_run" --setup-demo --devices 1 --unrecorded --motion-services --net "$net" --port "$port" \
  --client-port $((port + 1)) --http-port $((port + 2)) --alarm-centre "$net.1:$port" \
  --ddns "127.0.0.1:$ddns_port" --sms-com 4 --mail "127.0.0.1:$smtp_port" >/dev/null || fail "setup"
"$devsim" --address "$net.2" --port "$port" --channels 1 --control-port $((port + 3)) >"$home/sim-2.log" 2>&1 &
pids+=($!)
devsim_listening 120 "$home/sim-*.log" || fail "no simulator listening"
"$tavo" >"$log" 2>&1 &
tavo_pid=$!
wait_for 'grep -q "login dialog" "$log"' 60
sleep 1
xdotool mousemove 640 512
sleep 0.5
xdotool key End
for _ in $(seq 1 12); do xdotool key BackSpace; done
xdotool type --delay 30 admin
xdotool key Tab
xdotool type --delay 30 80613
xdotool key Return
wait_for 'grep -q "main frame up, logged in" "$log"' 120

# The web server listens on the Net record's port and its address is told.
wait_for 'grep -q "web pages at http://127.0.0.1:$((port + 2))/" "$log"' 20
/usr/bin/python3 - $((port + 2)) <<'EOF' || fail "the web login"
import shutil, sys, tempfile
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as ready
from selenium.webdriver.support.ui import WebDriverWait
profile = tempfile.mkdtemp(prefix="tavo-chromium-")
options = webdriver.ChromeOptions()
options.binary_location = "/usr/bin/chromium"
for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile):
    options.add_argument(flag)
driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
try:
    wait = WebDriverWait(driver, 30)
    driver.get("http://127.0.0.1:%s/" % sys.argv[1])
    wait.until(ready.presence_of_element_located((By.ID, "login")))
    driver.find_element(By.ID, "user").send_keys("admin")
    driver.find_element(By.ID, "password").send_keys("80613")
    driver.find_element(By.ID, "login").click()
    result = wait.until(ready.presence_of_element_located((By.ID, "result"))).text
    assert result == "0", "login answered " + result
finally:
    driver.quit()
    shutil.rmtree(profile, ignore_errors=True)
EOF
echo "station_services_e2e: a browser logged in to the program's web server on port $((port + 2))"

# DDNS: the stub sees the station's update.
wait_for 'grep -q "GET /nic/update?.*hostname=demo.station" "$home/ddns.log"' 30
echo "station_services_e2e: the DDNS stub saw the update"

# An alarm-channel client of the device protocol, then the motion alarm.
ASAN_OPTIONS=verify_asan_link_order=0 stdbuf -oL "$ombra_cli" --address 127.0.0.1 --port $((port + 1)) --user admin --password 80613 --streams 0 --alarms \
  --seconds 60 >"$home/channel.log" 2>&1 &
pids+=($!)
wait_for 'grep -q "logged in" "$home/channel.log"' 20
exec 3<>"/dev/tcp/$net.2/$((port + 3))"; echo "alarm motion 1 on" >&3; exec 3>&-
wait_for '[ -s "$home/centre.log" ]' 30
read -r name events types <"$home/centre.log"
[ "$name" = "Tavo-2000" ] && [ "$events" = 1 ] && [ "$types" = 3 ] || fail "centre got: $(cat "$home/centre.log")"
echo "station_services_e2e: the alarm centre got one motion event"
wait_for 'grep -q "alarm from .*type 3" "$home/channel.log"' 20
echo "station_services_e2e: the alarm-channel client got the alarm: $(grep -m1 "alarm from" "$home/channel.log")"
wait_for '[ -s "$home/sms.log" ]' 30
echo "station_services_e2e: the modem sent $(wc -l <"$home/sms.log") SMS"
exec 3<>"/dev/tcp/$net.2/$((port + 3))"; echo "alarm motion 1 off" >&3; exec 3>&-
wait_for '[ -e "$home/mail/1.eml" ]' 60
/usr/bin/python3 - "$home/mail/1.eml" "$home" <<'EOF' || fail "the mail's snapshot"
import email, email.policy, os, subprocess, sys
msg = email.message_from_bytes(open(sys.argv[1], "rb").read(), policy=email.policy.default)
parts = list(msg.iter_parts())[1:]
assert parts, "the mail has no attachment"
for i, part in enumerate(parts):
    path = os.path.join(sys.argv[2], "attachment%d.jpg" % i)
    open(path, "wb").write(part.get_payload(decode=True))
    r = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"], capture_output=True, text=True)
    assert r.returncode == 0 and not r.stderr.strip(), r.stderr
EOF
echo "station_services_e2e: one mail with a snapshot that decodes"
[ "$(wc -l <"$home/sms.log")" = 1 ] || fail "$(wc -l <"$home/sms.log") SMS sent, one expected"
n=$(ls "$home"/mail/*.eml | wc -l); [ "$n" = 1 ] || fail "$n mails, one expected"
# A remote rename of the camera reaches the live view's tree.
"$remote_rename" 127.0.0.1 $((port + 4)) "Gate" >/dev/null || fail "the remote rename"
wait_for 'grep -q "camera tree: camera 1 renamed remotely, its row reads \"Gate\"" "$log"' 20
echo "station_services_e2e: the remote rename shows in the camera tree"
kill -TERM "$tavo_pid"
for _ in $(seq 1 300); do kill -0 "$tavo_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$tavo_pid" 2>/dev/null && fail "the program did not end on SIGTERM"
tavo_pid=
echo "station_services_e2e: passed"

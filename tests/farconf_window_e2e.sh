#!/usr/bin/env bash
# The remote configuration window on a virtual X display: engine-run serves four simulated cameras;
# farconf-host logs in and a script of its robot works the pages: a system change left for another
# page and cancelled, a user added with PTZ rights on every camera, a network name saved on leaving its page, a camera renamed in a
# dialog that is then cancelled and renamed again with OK together with its PTZ protocol and address
# and its main stream's resolution and custom quality, its name dragged on the live picture and a
# privacy area drawn in the area editor over the picture, a mail account set in its dialog and a
# recipient saved on leaving the mail page, a last system change asked about and saved when the
# window closes; the HTTP port put on another service's port is refused in both languages. The station's
# "sys.mdb" shows what was saved and nothing else. A login with a wrong password, and one by an
# operator without the configuration right, are told why before any window opens.
# usage: farconf_window_e2e.sh ENGINE_RUN FARCONF_HOST DB_QUERY
set -uo pipefail
engine_run=$1 host_program=$2 db_query=$3
if [ -z "${DISPLAY:-}" ] || [ "${TAVO_E2E_INNER:-}" != 1 ]; then
  exec env TAVO_E2E_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
home=$(mktemp -d)
export TAVO_HOME=$home
log=$home/engine-run.log
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
fail() {
  echo "farconf_window_e2e: $*"
  for f in "$home"/host*.log; do [ -f "$f" ] && { echo "---- $f:"; tail -n 60 "$f"; }; done
  exit 1
}
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5))
serve=$((port + 1))
config=$((port + 2))
server="$net.250"
"$engine_run" --seconds 600 --net "$net" --port "$port" --serve "$server:$serve" --config-port "$config" \
    --output "$home/export.mp4" >"$log" 2>&1 &
pid=$!
for _ in $(seq 1 600); do
  grep -q "serving on" "$log" && break
  kill -0 "$pid" 2>/dev/null || { cat "$log"; exit 1; }
  sleep 0.1
done
grep -q "serving on" "$log" || { cat "$log"; exit 1; }
query() { "$db_query" "$home/sys.mdb" "$1"; }
# A refused login, and an operator without the configuration right, are told why in a message box
# before any window opens, and the host ends with a failure.
cat >"$home/refused.txt" <<'SCRIPT'
wait 2
box
click 1
SCRIPT
refused() { # USER PASSWORD LANGUAGE LOG
  FARCONF_PASSWORD=$2 timeout -k 5 240 "$host_program" --server "$server" --port "$serve" --config-port "$config" \
      --user "$1" --language "$3" --script "$home/refused.txt" >"$home/$4" 2>&1
  [ $? = 1 ] || fail "the refused run by $1 did not end with a failure"
  grep -q "window open" "$home/$4" && fail "the refused run by $1 opened the window"
  true
}
refused admin wrong chs host-password.log
grep -q "^box: 使用者名稱或密碼錯誤。" "$home/host-password.log" || fail "the wrong password was not told"
refused admin wrong enu host-password-en.log
grep -q "^box: Wrong user name or password." "$home/host-password-en.log" || fail "the wrong password was not told in English"
days_before=$(query "select LogSaveDays from System")
# Every camera shows its name at (0, 32) of the 704-wide OSD space, under the date at (0, 0).
[ "$(query "select count(*) from CameraView where ShowChanName = 1 and ShowNameTopLeftX = 0 and ShowNameTopLeftY = 32")" = 4 ] ||
  { echo "farconf_window_e2e: the simulated cameras' OSD is not as expected"; exit 1; }

cat >"$home/admin.txt" <<SCRIPT
wait 2
select 1018 4
page 5
box
click 2
click 1092
text 1126 "night"
text 1127 "4321"
text 1128 "4321"
click 1653
click 1440
click 1
page 1
text 1151 "Hall 7"
page 2
box
click 1
row 1249 0
click 1251
click 1067
text 1107 "Cancelled"
click 1
click 2
row 1249 0
click 1251
wait 20
snap $home/camera.png
drag 1028 4 24 104 124
click 1073
wait 20
snap $home/areas.png
drag 1036 100 70 200 150
click 1
click 1067
text 1107 "Gate East"
click 1
check 1032 1
click 1072
select 1262 2
text 1290 "7"
click 1
select 1252 4
select 1250 8
click 1101
text 1733 "1500"
text 1151 "40"
click 1
click 1
page 6
click 1128
snap $home/sounds.png
click 1672
click 1714
text 1715 "station@example.net"
text 1755 "station"
text 1716 "smtp.example.net"
text 1717 "25"
click 1711
text 1258 "guard@example.net"
page 0
box
click 1
select 1018 5
close
box
click 1
SCRIPT
FARCONF_PASSWORD=80613 timeout -k 5 240 "$host_program" --server "$server" --port "$serve" --config-port "$config" \
    --script "$home/admin.txt" >"$home/host-admin.log" 2>&1 || fail "the administrator's run did not finish its script"
grep -q "shown on the display" "$home/host-admin.log" || fail "the window was not on the display"
# The right part of the camera dialog and the area editor is the live picture: far more colours
# than the grey controls.
colours() {
  convert "$1" ppm:- | python3 -c '
import sys
data = sys.stdin.buffer.read()
fields, pos = [], 0
while len(fields) < 4:
    while data[pos:pos + 1].isspace():
        pos += 1
    end = pos
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[pos:end]); pos = end
pos += 1
width, height = int(fields[1]), int(fields[2])
pixels = data[pos:]
seen = set()
for y in range(height // 5, height * 4 // 5, 2):
    for x in range(width * 2 // 3, width, 2):
        i = (y * width + x) * 3
        seen.add(pixels[i:i + 3])
print(len(seen))'
}
for picture in camera areas; do
  n=$(colours "$home/$picture.png")
  [ "${n:-0}" -gt 200 ] || fail "the $picture picture shows no live video ($n colours)"
done
[ "$(query "select count(*) from CameraView where ShowNameTopLeftX = 200 and ShowNameTopLeftY = 232")" = 1 ] ||
  fail "the camera name dragged on the picture is not stored"
[ "$(query "select count(*) from CameraView where HideAreaTopLeftX0 = 96 and HideAreaTopLeftY0 = 64 and HideAreaWidth0 = 96 and HideAreaHeight0 = 64")" = 1 ] ||
  fail "the privacy area drawn is not stored"
[ "$(grep -c '^box: 系統參數已經改變是否儲存？' "$home/host-admin.log")" = 2 ] || fail "leaving and closing the changed page did not ask"
grep -q '^box: 電子信箱參數變更，是否儲存?' "$home/host-admin.log" || fail "leaving the changed mail page did not ask"
[ "$(query "select Mailto, SMTPAdr from MailInfo")" = "guard@example.net	smtp.example.net" ] ||
  fail "the mail account and recipient are not stored"
grep -q '^box: 網路參數已經改變是否儲存？' "$home/host-admin.log" || fail "leaving the changed network page did not ask"
[ "$(query "select DvrName from Net")" = "Hall 7" ] || fail "the network name is not stored"
[ "$(query "select LogSaveDays from System")" = 120 ] || fail "the change saved on closing is not stored"
[ "$days_before" != 120 ] || fail "the station kept 120 days before the run"
query "select cUserName, UserType from NVRUser" | grep -qx "night	1" || fail "the user added is not stored"
[ "$(query "select NVRRight0 from UserRight where RightType = 2 and UserID = (select UserID from NVRUser where cUserName = 'night')")" = 15 ] ||
  fail "the PTZ rights given to the user added are not stored"
query "select CameraName from NVRCameraInfo" | grep -qx "Gate East" || fail "the camera name is not stored"
query "select IsUsed, Type, Address from ChanPTZCfg" | grep -qx "1	20	7" || fail "the PTZ protocol and address are not stored"
[ "$(query "select count(*) from Compress where Resolution = 4")" = 1 ] || fail "the main stream's resolution is not stored"
[ "$(query "select recCustom, IntervalFrameI from Compress where Resolution = 4")" = "1	40" ] ||
  fail "the main stream's custom quality is not stored"
query "select CameraName from NVRCameraInfo" | grep -q "Cancelled" && fail "the cancelled dialog sent its name"

# The display shows the program's windows only: between the main window and the camera dialog
# (wider than it) the pointer is over what lies beneath, not over the display's window.
cat >"$home/apart.txt" <<'SCRIPT'
wait 2
page 2
row 1249 0
click 1251
wait 20
where
wait 2000
SCRIPT
FARCONF_PASSWORD=80613 timeout -k 5 240 "$host_program" --server "$server" --port "$serve" --config-port "$config" \
    --script "$home/apart.txt" >"$home/host-apart.log" 2>&1 &
apart=$!
for _ in $(seq 1 600); do
  grep -q "^step: where" "$home/host-apart.log" && break
  kill -0 "$apart" 2>/dev/null || break
  sleep 0.1
done
grep -q "^step: where" "$home/host-apart.log" || { kill "$apart"; fail "the camera dialog did not open"; }
gap=$(grep '^window: ' "$home/host-apart.log" | python3 -c '
import sys
rects = [tuple(map(int, line.split()[1:])) for line in sys.stdin]
box = (min(r[0] for r in rects), min(r[1] for r in rects), max(r[2] for r in rects), max(r[3] for r in rects))
inside = lambda x, y: any(r[0] <= x < r[2] and r[1] <= y < r[3] for r in rects)
gaps = [(x, y) for y in range(box[1], box[3], 8) for x in range(box[0], box[2], 8) if not inside(x, y)]
print(*gaps[len(gaps) // 2] if gaps else "")')
[ -n "$gap" ] || { kill "$apart"; fail "the windows leave no space between them: $(grep '^window: ' "$home/host-apart.log")"; }
shown=$(xdotool search --name '^farconf-host$' | head -1)
xdotool mousemove $gap
under=$(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p')
kill -TERM "$apart"
wait "$apart"
[ -n "$shown" ] || fail "the display's window was not found"
[ "$under" != "$shown" ] || fail "the space between the windows at $gap belongs to the display's window"

# The operator without the configuration right, added by the administrator's run.
refused night 4321 chs host-operator.log
grep -q "^box: 此使用者沒有遠端設定的權限。" "$home/host-operator.log" || fail "the operator was not told of the missing right"
# Two of the station's servers on one port, in both languages, saved on leaving the network page:
# the HTTP port on the client port is refused by the page (which stays), the IP server's port (which
# only the station knows) by the station, each with the station's text; nothing is stored. FARCONF_E2E_SHOTS names a folder for the pictures of the
# two refusals.
http_before=$(query "select HttpPort from Net")
client=$(query "select ClientPort from Net")
shots=${FARCONF_E2E_SHOTS:-$home}
# The window's English texts come from the language library in the program folder (TAVO_HOME).
ln -sf "$(dirname "$host_program")/libFarconfENU.so" "$home/libFarconfENU.so"
for language in chs enu; do
  cat >"$home/ports-$language.txt" <<SCRIPT
wait 2
page 1
text 1266 "$client"
page 0
wait 3
box
click 1
wait 3
snap $shots/port-taken-page-$language.png
box
click 1
wait 3
text 1266 "7070"
page 0
wait 3
box
click 1
wait 5
snap $shots/port-taken-station-$language.png
box
click 1
wait 3
close
SCRIPT
  FARCONF_PASSWORD=80613 timeout -k 5 240 "$host_program" --server "$server" --port "$serve" --config-port "$config" \
      --language "$language" --script "$home/ports-$language.txt" >"$home/host-ports-$language.log" 2>&1 ||
    fail "the run on the network page's ports ($language) did not finish its script"
done
[ "$(grep -c '^box: 該端口已被本機的其他服務使用，請輸入其他端口號！' "$home/host-ports-chs.log")" = 2 ] ||
  fail "a port of another service was not refused"
[ "$(grep -c '^box: Another service of this station uses this port. Please enter another port number!' \
  "$home/host-ports-enu.log")" = 2 ] || fail "a port of another service was not refused in English"
[ "$(query "select HttpPort from Net")" = "$http_before" ] || fail "a refused HTTP port was stored"

echo "farconf_window_e2e: passed"

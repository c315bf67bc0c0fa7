#!/usr/bin/env bash
# An alarm's linkage set in Tavo-2000's linkage editor and carried out end to end, on a virtual X
# display with three simulated devices: camera 1's motion source is given, on the editor's tabs, the
# built-in sound 2, a mail with a snapshot of camera 3 and the first device's first output held 10 s
# after the alarm. A motion on the first simulator then plays that sound file, sends one mail to a
# local SMTP server whose attachment is a JPEG of camera 3 (the only camera sending 176 x 144), and
# switches the output on; the output goes off again not before 10 s after the motion stopped (the
# alarm itself ends some seconds after its last report) and well within a minute.
# usage: linkage_chain_e2e.sh TAVO ENGINE_RUN DEVSIM DB_QUERY PEERS_DIR
set -uo pipefail
tavo=$(realpath "$1") engine_run=$2 devsim=$3 db_query=$4 peers=$5
source "$(dirname "$0")/ui_idle.sh"
scene_display 1280x1024 "$0" "$@"
home=$(mktemp -d)
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5)) # a block of five ports per run, the simulators' control ports 10 above
export TAVO_HOME=$home TAVO_MONITORS=1280x1024 SDL_AUDIODRIVER=dummy
export TAVO_MAIL_USER=station TAVO_MAIL_PASSWORD=secret
export TAVO_MAIL_TICK_MS=5 # the mail leaves about 3 s after the alarm's notice
log=$home/tavo.log
applog=$home/Tavo2000AppLog001.log
pids=() tavo_pid=
cleanup() {
  [ -n "$tavo_pid" ] && kill -KILL "$tavo_pid" 2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP
# TAVO_E2E_SHOTS=FOLDER keeps pictures of the screen at some steps and at a failure.
shot() {
  [ -n "${TAVO_E2E_SHOTS:-}" ] && ffmpeg -loglevel quiet -y -f x11grab -video_size 1280x1024 -i "$DISPLAY" \
    -frames:v 1 "$TAVO_E2E_SHOTS/linkage_chain_e2e$1.png"
  return 0
}
fail() {
  echo "linkage_chain_e2e: $*"
  shot ""
  echo "---- program output:"
  if grep -q "ERROR: AddressSanitizer" "$log"; then grep -A40 "ERROR: AddressSanitizer" "$log" | head -60
  else grep -av '^\[' "$log" | tail -30; fi
  exit 1
}
# Waits up to $2 seconds for the command $1 to succeed.
wait_for() {
  for _ in $(seq 1 $(( $2 * 10 ))); do
    eval "$1" && return 0
    [ -z "$tavo_pid" ] || kill -0 "$tavo_pid" 2>/dev/null || fail "the program ended while waiting for: $1"
    nap 0.1
  done
  fail "not within $2 s: $1"
}
pattern= sql= answer=
wait_log() { pattern=$1; wait_for 'grep -aqE "$pattern" "$log"' "$2"; }
query() { "$db_query" "$home/sys.mdb" "$1"; }
wait_query() {
  sql=$1 answer=$2
  for _ in $(seq 1 100); do [ "$(query "$sql")" = "$answer" ] && return 0; nap 0.1; done
  fail "\"$sql\" answers '$(query "$sql")', not '$answer'"
}
# A click, and the program has taken it.
click() { xdotool mousemove "$1" "$2" click 1; ui_idle || fail "the program did not take the click at $1 $2"; }
# A command to simulator $1 (1 to 3); its answer.
sim() {
  exec 3<>"/dev/tcp/$net.$(($1 + 1))/$((port + 11 + $1))"
  echo "$2" >&3
  local answer=
  read -r -t 5 answer <&3
  exec 3>&-
  echo "$answer"
}
sim1() { sim 1 "$1"; }
relays() { sim1 status | sed -n 's/.*relays \(0x[0-9a-f]*\).*/\1/p'; }
now_ms() { date +%s%3N; }

# Positions at 1280 x 1024 (main frame maximised): the View menu's configuration item, the centre's
# alarm page button; on the page the row of camera 1's motion source and the Modify button; in the
# editor the alarm output tab with its switch, the first device's first output, the delay type list
# and its "off after a delay" entry, the delay number (seconds by default); the other actions tab
# with the sound box, its list and the list's third entry (sound 2), the mail box, its snapshot camera
# list and the list's fourth entry (camera 3, after "none"); OK.
view_menu="70 27" view_config="80 127" button_alarm="52 310"
row_motion1="230 309" page_modify="1131 951"
tab_relay="751 346" relay_on="373 379" relay_output1="378 411"
relay_delay_type="602 379" relay_delay_after="602 413" relay_delay="748 379"
tab_other="865 346" other_sound="379 483" other_sound_list="724 483" other_mail="379 515"
other_sound2="660 532" other_mail_camera="724 515" other_camera3="660 579" editor_ok="617 729"
mkdir "$home/mail"
/usr/bin/python3 "$peers/smtp_peer.py" aiosmtpd "$home/mail" >"$home/smtp.port" &
pids+=($!)
wait_for '[ -s "$home/smtp.port" ]' 20
smtp_port=$(head -1 "$home/smtp.port")
mkdir -p "$home/demo-drive-r"
echo "R: \"$home/demo-drive-r\" capacity=4096 alloc=thin" >"$home/drives.conf"
cp -r "$(dirname "$tavo")/AudioFile" "$home/" # the built-in sounds beside the program
"$engine_run" --setup-demo --devices 3 --unrecorded --net "$net" --port "$port" --client-port $((port + 1)) \
  --mail "127.0.0.1:$smtp_port" >/dev/null || fail "setup"
for i in 2 3 4; do
  "$devsim" --address "$net.$i" --port "$port" --channels 1 --control-port $((port + 10 + i)) >"$home/sim-$i.log" 2>&1 &
  pids+=($!)
done
devsim_listening 120 "$home/sim-*.log" || fail "no simulator listening"
# Camera 3 sends QCIF (176 x 144) where the others send CIF: its compression block's resolution byte.
wait_for 'sim 3 status 2>/dev/null | grep -q relays' 20
block=$(sim 3 "block 204 1")
[ ${#block} -gt 12 ] || fail "the third simulator gave no compression block: $block"
sim 3 "block-set 204 1 ${block:0:10}02${block:12}" >/dev/null
# The engine's log goes to the working folder.
(cd "$home" && exec "$tavo") >"$log" 2>&1 &
tavo_pid=$!
wait_log "login dialog" 60
ui_idle
xdotool mousemove 640 512; ui_idle; xdotool key End
for _ in $(seq 1 12); do xdotool key BackSpace; done
xdotool type --delay 30 admin; xdotool key Tab; xdotool type --delay 30 80613; xdotool key Return
wait_log "main frame up, logged in" 120
wait_log "live view: 3 cameras listed, 3 online" 60
ui_idle
click $view_menu
click $view_config
click $button_alarm
shot -page
motion1="select HandleType & 28, AudioIndex, AttachImageIdx, RelayOut0, RelayOut1, RelayOutTime from Actions where AlarmID = 300000"
[ "$(query "select Enable from MoveDetect where DevChanID = 0")" = 1 ] || fail "camera 1's motion source is off"
click $row_motion1
click $page_modify
click $tab_relay
click $relay_on
click $relay_output1
click $relay_delay_type
click $relay_delay_after
click $relay_delay
xdotool key End
for _ in $(seq 1 6); do xdotool key BackSpace; done
xdotool type --delay 30 10
ui_idle
click $tab_other
click $other_sound
click $other_sound_list
click $other_sound2
click $other_mail
click $other_mail_camera
click $other_camera3
shot -other
click $editor_ok
# Sound, mail and output (4 | 8 | 16); the sound with the number 2, the snapshot of camera 3 (slot 2),
# the first device's first output (bit 0 of the second word: the station's own 32 come first) held 10 s.
wait_query "$motion1" "28	2	2	0	1	10"
echo "linkage_chain_e2e: the editor stored sound 2, a mail with camera 3's picture and output 1 held 10 s"

[ "$(relays)" = 0x0 ] || fail "the first simulator's relay is on before the alarm ($(relays))"
start=$(now_ms)
sim1 "alarm motion 1 on" >/dev/null
wait_for '[ "$(relays)" = 0x1 ]' 30
on_ms=$(( $(now_ms) - start ))
echo "linkage_chain_e2e: the output went on $on_ms ms after the motion began"
# The sound file the linkage names, SOUND3.WAV: sound 2 of the built-in four (numbered from 0).
wait_for 'grep -aq "alarm sound: playing .*SOUND3\.WAV" "$applog" 2>/dev/null' 20
grep -a "alarm sound:" "$applog" | grep -qv "SOUND3\.WAV" && fail "another sound played: $(grep -a "alarm sound:" "$applog")"
echo "linkage_chain_e2e: the alarm played sound 2 ($(grep -ao 'SOUND3.WAV' "$applog" | head -1))"
sim1 "alarm motion 1 off" >/dev/null
off_start=$(now_ms)
# The alarm ends some seconds after its last report, the output 10 s after that.
wait_for '[ "$(relays)" = 0x0 ]' 90
held_ms=$(( $(now_ms) - off_start ))
echo "linkage_chain_e2e: the output went off $held_ms ms after the motion stopped"
[ "$held_ms" -ge 10000 ] || fail "the output went off $held_ms ms after the motion stopped, before its 10 s hold"
[ "$held_ms" -le 60000 ] || fail "the output was held $held_ms ms after the motion stopped"
# One mail, its attachment a whole JPEG of camera 3's size.
wait_for '[ -e "$home/mail/1.eml" ]' 60
n=$(ls "$home/mail"/*.eml | wc -l)
[ "$n" -eq 1 ] || fail "$n mails arrived, expected one"
/usr/bin/python3 "$peers/check_alarm_mail.py" "$home/mail/1.eml" 1 >/dev/null || fail "the alarm mail"
/usr/bin/python3 - "$home/mail/1.eml" "$home/picture.jpg" <<'PY' || fail "the mail's picture"
import email, email.policy, subprocess, sys
msg = email.message_from_bytes(open(sys.argv[1], "rb").read(), policy=email.policy.default)
open(sys.argv[2], "wb").write(list(msg.iter_parts())[1].get_payload(decode=True))
r = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                    "stream=codec_name,width,height", "-of", "csv=p=0", sys.argv[2]], capture_output=True, text=True)
if r.returncode != 0 or r.stdout.strip() != "mjpeg,176,144":
    sys.exit("the attachment is not camera 3's 176x144 picture: %s %s" % (r.stdout.strip(), r.stderr.strip()))
print("linkage_chain_e2e: the mail carries camera 3's picture, a 176x144 JPEG")
PY
echo "linkage_chain_e2e: passed"

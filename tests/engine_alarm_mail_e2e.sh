#!/usr/bin/env bash
# engine-run --alarms with its mail record naming a local aiosmtpd (AUTH LOGIN): the demo's motion
# alarm must arrive as one multipart mail whose JPEG snapshot attachments decode.
# usage: engine_alarm_mail_e2e.sh ENGINE_RUN SECONDS PEERS_DIR
set -euo pipefail
engine_run=$1 seconds=$2 peers=$3
home=$(mktemp -d)
peer=
cleanup() {
  if [ -n "$peer" ]; then kill "$peer" 2>/dev/null || true; wait "$peer" 2>/dev/null || true; fi
  rm -rf "$home"
}
trap cleanup EXIT
mkdir "$home/mail"
/usr/bin/python3 "$peers/smtp_peer.py" aiosmtpd "$home/mail" >"$home/port" &
peer=$!
for _ in $(seq 1 200); do [ -s "$home/port" ] && break; sleep 0.1; done
smtp_port=$(head -1 "$home/port")
[ -n "$smtp_port" ] || { echo "the SMTP peer did not start"; exit 1; }
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5)) # a block of five ports per run
export SDL_AUDIODRIVER=dummy TAVO_MAIL_USER=station TAVO_MAIL_PASSWORD=secret
# A ticker second of 5 ms: the mail leaves about 3 s after the alarm's notice.
TAVO_HOME=$home "$engine_run" --alarms --seconds "$seconds" --net "$net" --port "$port" \
  --output "$home/export.mp4" --mail "127.0.0.1:$smtp_port" --mail-tick-ms 5 | tee "$home/out.txt"
grep -q "engine-run: alarm demo passed" "$home/out.txt"
for _ in $(seq 1 300); do [ -e "$home/mail/1.eml" ] && break; sleep 0.1; done
[ -e "$home/mail/1.eml" ] || { echo "no alarm mail arrived"; exit 1; }
n=$(ls "$home/mail"/*.eml | wc -l)
[ "$n" -eq 1 ] || { echo "$n mails arrived, expected one"; exit 1; }
/usr/bin/python3 "$peers/check_alarm_mail.py" "$home/mail/1.eml" 1
# Each attachment decodes as a whole picture.
/usr/bin/python3 - "$home/mail/1.eml" "$home" <<'PY'
import email, email.policy, os, subprocess, sys
msg = email.message_from_bytes(open(sys.argv[1], "rb").read(), policy=email.policy.default)
for i, part in enumerate(list(msg.iter_parts())[1:]):
    path = os.path.join(sys.argv[2], "attachment%d.jpg" % i)
    open(path, "wb").write(part.get_payload(decode=True))
    r = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"], capture_output=True, text=True)
    if r.returncode != 0 or r.stderr.strip():
        sys.exit("attachment %s does not decode: %s" % (part.get_filename(), r.stderr))
    print("decoded", part.get_filename())
PY

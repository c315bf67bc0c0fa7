#!/usr/bin/env bash
# The other page, the mail account and the log query of Tavo-2000 as an operator uses them, on a
# virtual X display: the mailbox account set to a local SMTP server and its test mail received there,
# the alarm mail's recipient saved from the other page, and today's system log queried and exported
# as a workbook that Python's openpyxl opens.
# Two runs, each from a fresh login: "mail" (the account, its test mail and the alarm mail's texts)
# and "log" (the query and its export).
# usage: tavo_cfga_e2e.sh mail|log TAVO ENGINE_RUN DB_QUERY PEERS_DIR
set -uo pipefail
mode=$1 tavo=$2 engine_run=$3 db_query=$4 peers=$5
export TAVO_MONITORS=1280x1024
if [ -z "${DISPLAY:-}" ] || [ "${TAVO_E2E_INNER:-}" != 1 ]; then
  exec env TAVO_E2E_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
home=$(mktemp -d)
net="127.$((100 + $$ % 100)).$(( ($$ / 100) % 250 + 1 ))"
port=$((20000 + ($$ % 2300) * 5)) # a block of five ports per run
export TAVO_HOME=$home SDL_AUDIODRIVER=dummy
log=$home/tavo.log
tavo_pid= peer=
cleanup() {
  [ -n "$tavo_pid" ] && kill -KILL "$tavo_pid" 2>/dev/null
  [ -n "$peer" ] && kill "$peer" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
shot() {
  [ -n "${TAVO_E2E_SHOTS:-}" ] && ffmpeg -loglevel quiet -y -f x11grab -video_size 1280x1024 -i "$DISPLAY" \
    -frames:v 1 "$TAVO_E2E_SHOTS/tavo_cfga_e2e-$1.png"
  return 0
}
fail() {
  echo "tavo_cfga_e2e: $*"
  shot failure
  echo "---- program output:"; cat "$log"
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
mail() { "$db_query" "$home/sys.mdb" "select $1 from MailInfo"; }
wait_mail() {
  for _ in $(seq 1 100); do [ "$(mail "$1")" = "$2" ] && return 0; nap 0.1; done
  fail "MailInfo.$1 is '$(mail "$1")', not '$2'"
}
source "$(dirname "$0")/ui_idle.sh"
# A click, and the program has taken it (then a pause of $3 seconds where one is given).
click() {
  xdotool mousemove "$1" "$2" click 1
  ui_idle || fail "the program did not take the click at $1 $2"
  [ -z "${3:-}" ] || sleep "$3"
}
# Replaces the text of the focused edit.
retype() {
  xdotool key End
  for _ in $(seq 1 40); do xdotool key BackSpace; done
  xdotool type --delay 20 "$1"
  ui_idle
}
login() {
  for _ in 1 2 3; do
    ui_idle
    xdotool mousemove 640 512
    ui_idle
    xdotool key End
    for _ in $(seq 1 12); do xdotool key BackSpace; done
    xdotool type --delay 30 "$1"
    xdotool key Tab
    xdotool type --delay 30 "$2"
    xdotool key Return
    for _ in $(seq 1 100); do grep -q "logged in as $1" "$log" && return 0; nap 0.1; done
  done
  fail "no login as $1"
}

# Positions at 1280 x 1024 (main frame maximised): the View menu and its configuration item, the
# other page's button, its mail tab, and on the tab the recipient, subject, mailbox and Save.
view_menu="70 27" view_config="80 127" button_other="52 427"
tab_mail="257 158" mail_to="383 201" mail_subject="383 265" mail_account="267 462" mail_save="505 462"
# The account dialog's OK and the OK of its result box, both centred on the screen.
account_ok="661 606" result_ok="639 543"
# The exit button of the exception notice (centred too), which the demo's devices, not running here,
# raise at start-up; it stays above the main frame and covers the tab's Save.
notice_exit="780 622"
# The Tools menu and its log item.
tools_menu="113 27" tools_log="146 87" tab_live="84 62"
# In the log dialog: Query, Export and the close box.
log_query="940 310" log_export="920 344" log_close="978 273"
# In the save dialog: the drive C: row and the file name.
save_drive_c="467 442" save_name="641 619"

mkdir "$home/mail"
/usr/bin/python3 "$peers/smtp_peer.py" aiosmtpd "$home/mail" >"$home/port" &
peer=$!
for _ in $(seq 1 200); do [ -s "$home/port" ] && break; nap 0.1; done
smtp_port=$(head -1 "$home/port")
[ -n "$smtp_port" ] || fail "the SMTP peer did not start"

"$engine_run" --setup-demo --net "$net" --port "$port" --client-port $((port + 1)) >/dev/null || exit 1
"$tavo" >"$log" 2>&1 &
tavo_pid=$!
wait_for "login dialog" 60
login admin 80613
wait_for "main frame up, logged in" 60
ui_idle
if [ "$mode" = mail ]; then
click $view_menu
click $view_config
click $button_other
click $tab_mail
shot tab
# The mailbox account: address, user, password, server and port follow each other in the tab order.
click $mail_account
shot account
retype station@example.com
xdotool key Tab; retype station
xdotool key Tab; retype secret
xdotool key Tab; retype 127.0.0.1
xdotool key Tab; retype "$smtp_port"
xdotool key Tab space # Test
for _ in $(seq 1 300); do [ -e "$home/mail/1.eml" ] && break; nap 0.1; done
[ -e "$home/mail/1.eml" ] || fail "no test mail arrived"
grep -q "station@example.com" "$home/mail/1.rcpt" || fail "the test mail went to $(cat "$home/mail/1.rcpt")"
echo "tavo_cfga_e2e: the test mail arrived"
wait_for "mail test: sent" 30
ui_idle
shot result
click $result_ok # "sent successfully"
shot tested
click $account_ok
wait_mail SMTPAdr 127.0.0.1
[ "$(mail Mailpassword)" = secret ] || fail "the account password was not stored"
# The alarm mail's recipient and subject, saved with the tab's Save button (the exception notice
# closed first; without it the click falls on the page's empty background).
click $notice_exit
click $mail_to
retype guard@example.com
click $mail_subject
retype "Alarm at the gate"
click $mail_save
wait_mail Mailto guard@example.com
echo "tavo_cfga_e2e: the mail settings were stored"
else
# Today's system log: the log dialog from the Tools menu, queried with its defaults (today up to now).
click $tools_menu 1.5
shot tools
click $tools_log 2
click $log_query 2
shot logdialog
click $log_export 2
shot export
# The save dialog proposes "LogExportFile" as a workbook: into drive C: under the name "today.xlsx".
xdotool mousemove $save_drive_c click --repeat 2 --delay 80 1
sleep 1
click $save_name 0.5
retype today.xlsx
xdotool key Return
# The workbook is empty from the connection on and replaced whole once written.
sheet=
for _ in $(seq 1 100); do sheet=$(find "$home" -name today.xlsx -size +0 | head -1); [ -n "$sheet" ] && break; nap 0.1; done
[ -n "$sheet" ] || fail "no exported workbook"
/usr/bin/python3 - "$sheet" <<'PY' || fail "the exported workbook does not read as expected"
import openpyxl, sys
book = openpyxl.load_workbook(open(sys.argv[1], "rb"), read_only=True)
assert book.sheetnames == ["LogExportFile"], book.sheetnames
rows = [list(r) for r in book["LogExportFile"].iter_rows(values_only=True)]
assert len(rows[0]) == 4, rows[0]
assert len(rows) >= 2, rows
# The first login of the run is in today's log.
assert any(r[2] == "admin" for r in rows[1:]), rows
print("tavo_cfga_e2e: %d log rows exported" % (len(rows) - 1))
PY
click $result_ok 1 # "exported"
shot exported
click $log_close 1
fi
echo "tavo_cfga_e2e: $mode passed"

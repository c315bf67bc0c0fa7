# Sourced by the end-to-end scripts that drive Tavo-2000 on the display.
# nap SECONDS sleeps without starting a process: a read that times out on a pipe no one writes. The
# scenes poll many times a second, and on a busy machine each started sleep costs more than the poll.
exec {nap_fd}<> <(:)
nap() { read -rt "$1" -u "$nap_fd" || :; }
# devsim_listening: the device simulators' "listening" line, waited for before the program starts.
. "$(dirname "${BASH_SOURCE[0]}")/../tools/devsim/listening.sh"
# ui_idle waits until the program has taken the input given so far: SIGUSR2 makes it print
# "ui idle N" once its queue is empty, so the next step does not depend on the machine's speed.
# Needs $tavo_pid and $log.
ui_idle() {
  local before
  before=$(grep -c "^Tavo-2000: ui idle " "$log")
  kill -USR2 "$tavo_pid" 2>/dev/null || return 0
  for _ in $(seq 1 600); do
    [ "$(grep -c "^Tavo-2000: ui idle " "$log")" -gt "$before" ] && return 0
    kill -0 "$tavo_pid" 2>/dev/null || return 0
    nap 0.1
  done
  echo "ui_idle: the program did not take its input within 60 s"
  return 1
}
# A notice (a camera's login that failed at start, say) opens the exception window over the middle of
# the screen, where a scene's clicks would land on it instead. close_exception_window W H closes it
# by its exit button (the window centred on the W x H screen) when a notice came since the program
# started or the last close; a scene that does not test the window calls it before clicking there.
# Needs $tavo_pid and $log; a scene that starts the program again sets exception_closed=0.
exception_closed=0
close_exception_window() {
  local shown
  shown=$(grep -c "^Tavo-2000: exception window: " "$log")
  [ "$shown" -gt "$exception_closed" ] || return 0
  echo "closing the exception window: $(grep "^Tavo-2000: exception window: " "$log" | tail -1)"
  ui_idle
  xdotool mousemove $(($1 / 2 + 140)) $(($2 / 2 + 110)) click 1
  ui_idle
  exception_closed=$shown
}
# Waits out the end of the day when it is less than $1 seconds away: a scene that records and then
# searches today's recordings must do both on the same day.
clear_of_midnight() {
  local left
  left=$(($(date -d 'tomorrow 00:00' +%s) - $(date +%s)))
  [ "$left" -ge "$1" ] || sleep $((left + 1))
}
# Runs the calling scene ("$0" "$@") again on a virtual X display of its own, WxH as $1, unless this
# is that run; the scene's status is this one's. The inner run is a session of its own, so that a
# SIGTERM, SIGINT or SIGHUP to the scene reaches every process of it but xvfb-run (the display, the
# programs and the inner script, whose trap removes its folder); xvfb-run then removes its own.
scene_display() {
  local size=$1 child rc
  shift
  [ -n "${DISPLAY:-}" ] && [ "${TAVO_E2E_INNER:-}" = 1 ] && return 0
  TAVO_E2E_INNER=1 setsid -w xvfb-run -a -s "-screen 0 ${size}x24" "$@" &
  child=$!
  # The session's leader is the child itself, or its own child where setsid had to fork (this shell
  # running with job control).
  trap 'for s in $child $(pgrep -P "$child"); do
          for p in $(pgrep -s "$s"); do [ "$p" = "$s" ] || kill -TERM "$p" 2>/dev/null; done
        done' TERM INT HUP
  while :; do
    wait "$child"
    rc=$?
    kill -0 "$child" 2>/dev/null || break
  done
  exit "$rc"
}
# Types a dotted address into the address control whose first field has the focus: that field is
# emptied first; a field of three digits moves on by itself, a shorter one by its dot.
type_address() {
  xdotool key End BackSpace BackSpace BackSpace
  local IFS=. parts i=0
  read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    i=$((i + 1))
    xdotool type --delay 40 "$part"
    [ "${#part}" -lt 3 ] && [ $i -lt 4 ] && xdotool type --delay 40 .
  done
  return 0
}
# Ends the program with SIGTERM and waits for it: its own "ended" line within $1 seconds, then the
# process's exit. Under the sanitizers the exit includes the leak check, which symbolises what the
# program keeps until it ends and takes long on a loaded machine: it is given up to 4 minutes. Needs
# $tavo_pid and $log; on failure 1, with the reason in $end_failure.
end_program() {
  kill -TERM "$tavo_pid" 2>/dev/null
  for _ in $(seq 1 $(($1 * 10))); do
    grep -q "^Tavo-2000: ended" "$log" && break
    kill -0 "$tavo_pid" 2>/dev/null || break
    nap 0.1
  done
  if ! grep -q "^Tavo-2000: ended" "$log" && kill -0 "$tavo_pid" 2>/dev/null; then
    end_failure="the program did not end on SIGTERM within $1 s"
    return 1
  fi
  for _ in $(seq 1 2400); do
    kill -0 "$tavo_pid" 2>/dev/null || return 0
    nap 0.1
  done
  end_failure="the program said it ended, but its process still ran 4 minutes later"
  return 1
}
# wait_for PATTERN S: the program's output shows PATTERN (grep -E) within S seconds; otherwise, or
# when the program ends meanwhile, the scene's fail. Needs $tavo_pid, $log and fail.
wait_for() {
  for _ in $(seq 1 $(( $2 * 10 ))); do
    grep -aqE "$1" "$log" && return 0
    [ -z "$tavo_pid" ] || kill -0 "$tavo_pid" 2>/dev/null || fail "the program ended while waiting for: $1"
    nap 0.1
  done
  fail "no \"$1\" within $2 s"
}
# log_in: the program just started on a 1280 x 1024 screen logs in with the administrator's account
# in its login dialog. Needs what wait_for needs.
log_in() {
  wait_for "login dialog" 60
  ui_idle
  xdotool mousemove 640 512; ui_idle; xdotool key End
  for _ in $(seq 1 12); do xdotool key BackSpace; done
  xdotool type --delay 30 admin; xdotool key Tab; xdotool type --delay 30 80613; xdotool key Return
  wait_for "main frame up, logged in" 120
}

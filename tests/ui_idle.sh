# Sourced by the end-to-end scripts that drive Tavo-2000 on the display. ui_idle waits until the
# program has taken the input given so far: SIGUSR2 makes it print "ui idle N" once its queue is
# empty, so the next step does not depend on the machine's speed. Needs $tavo_pid and $log.
ui_idle() {
  local before
  before=$(grep -c "^Tavo-2000: ui idle " "$log")
  kill -USR2 "$tavo_pid" 2>/dev/null || return 0
  for _ in $(seq 1 600); do
    [ "$(grep -c "^Tavo-2000: ui idle " "$log")" -gt "$before" ] && return 0
    kill -0 "$tavo_pid" 2>/dev/null || return 0
    sleep 0.1
  done
  echo "ui_idle: the program did not take its input within 60 s"
  return 1
}
# Waits out the end of the day when it is less than $1 seconds away: a scene that records and then
# searches today's recordings must do both on the same day.
clear_of_midnight() {
  local left
  left=$(($(date -d 'tomorrow 00:00' +%s) - $(date +%s)))
  [ "$left" -ge "$1" ] || sleep $((left + 1))
}

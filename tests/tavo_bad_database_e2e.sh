#!/usr/bin/env bash
# Tavo-2000 on a virtual X display with an empty and then a damaged sys.mdb, and with a drive table
# that lists a drive letter twice: each time it tells the operator in a message box (the drive
# table's with its file and line), waits for it, and ends with status 1 once the box is closed.
# usage: tavo_bad_database_e2e.sh TAVO
set -uo pipefail
tavo=$1
source "$(dirname "$0")/ui_idle.sh"
scene_display 1280x1024 "$0" "$@"
home=$(mktemp -d)
export TAVO_HOME=$home
log=$home/tavo.log
tavo_pid=
cleanup() {
  [ -n "$tavo_pid" ] && kill -KILL "$tavo_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP
fail() {
  echo "tavo_bad_database_e2e: $*"
  echo "---- program output:"; cat "$log"
  exit 1
}
for damage in empty damaged drives; do
  refusal="the database is refused"
  case $damage in
    empty) : >"$home/sys.mdb" ;;
    damaged) head -c 65536 /dev/urandom >"$home/sys.mdb" ;;
    drives)
      mkdir -p "$home/e" "$home/e2"
      printf 'E: e alloc=thin\nE: e2 alloc=thin\n' >"$home/drives.conf"
      refusal="the drive table is refused: $home/drives.conf:2: drive E: is already on line 1" ;;
  esac
  # Emptied here, not only by the program's redirection: that happens in the started process, which
  # a loaded machine may not run for a while, and the last round's refusal must not be taken for
  # this one's (the signal of ui_idle would then reach the process before the program runs).
  : >"$log"
  "$tavo" >"$log" 2>&1 &
  tavo_pid=$!
  for _ in $(seq 1 600); do
    grep -qF "$refusal" "$log" && break
    kill -0 "$tavo_pid" 2>/dev/null || fail "$damage: the program ended without the refusal \"$refusal\""
    nap 0.1
  done
  grep -qF "$refusal" "$log" || fail "$damage: no refusal within 60 s"
  # The message box holds the program until it is closed: the program waits idle with it.
  ui_idle || fail "$damage: the program did not wait idle with its message box"
  kill -0 "$tavo_pid" 2>/dev/null || fail "$damage: the program ended without waiting for its message box"
  # Return closes the box (again while the program runs on: on a loaded machine the first key can
  # come before the box has the focus); the end after it takes seconds in the sanitizer build.
  for _ in $(seq 1 30); do
    xdotool key Return
    for _ in $(seq 1 20); do kill -0 "$tavo_pid" 2>/dev/null || break 2; nap 0.1; done
  done
  wait "$tavo_pid"
  status=$?
  tavo_pid=
  [ "$status" = 1 ] || fail "$damage: exit status $status, not 1"
  echo "tavo_bad_database_e2e: $damage refused, status 1"
done

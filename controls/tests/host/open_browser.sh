#!/usr/bin/env bash
# The control host opens the page in a browser window of its own, with its port in the page's query,
# and ends when that browser ends; a browser that cannot start is an error.
# usage: open_browser.sh CTRLHOST
set -uo pipefail
host=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
cat >"$home/browser" <<'SCRIPT'
#!/bin/sh
echo "$@" >"$(dirname "$0")/args"
SCRIPT
chmod +x "$home/browser"
out=$(HOME=$home TAVO_BROWSER=$home/browser timeout 60 "$host" serve "$home/reg.ini" --allow http://127.0.0.1:8080 \
  --open "http://127.0.0.1:8080/live.htm?lang=enu")
rc=$?
[ "$rc" = 0 ] || { echo "open_browser: the host ended with $rc: $out"; exit 1; }
port=$(sed -n 's/^control host on port \([0-9]*\)$/\1/p' <<<"$out")
grep -qx -- "--app=http://127.0.0.1:8080/live.htm?lang=enu&ctlport=$port" "$home/args" ||
  { echo "open_browser: the browser got: $(cat "$home/args")"; exit 1; }
grep -q "the browser was closed" <<<"$out" || { echo "open_browser: $out"; exit 1; }
if HOME=$home TAVO_BROWSER=$home/none timeout 60 "$host" serve "$home/reg.ini" --allow http://127.0.0.1:8080 \
  --open http://127.0.0.1:8080/ >/dev/null 2>&1; then
  echo "open_browser: a browser that cannot start must be an error"; exit 1
fi
echo "open_browser: ok"

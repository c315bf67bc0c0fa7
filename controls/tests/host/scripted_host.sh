#!/usr/bin/env bash
# ctrlhost registers the five control modules and runs a script: the first time from a page of the
# station itself, then from a foreign page, whose login is refused.
# usage: scripted_host.sh CTRLHOST SCRIPT
set -euo pipefail
host=$1 script=$2
bin=$(dirname "$host")
[ -e "$bin/libLivara.so" ] || bin=$(dirname "$bin")/../bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config TAVO_HOME=$work
registry=$work/controls.reg
for m in Livara Replayo Timora Logsift Calendar; do
    "$host" register "$registry" "$bin/lib$m.so"
done
out=$("$host" run "$registry" "$script" --page http://127.0.0.1/index.asp --allow http://127.0.0.1 || true)
echo "$out"
for want in "created Calendar" "event GetSelectTime(" "call SetSearchRecFile = TRUE" \
            "call GetPlayBackTime = \"2009-02-28 12:00:00\"" "call SearchRemoteLogInfo = -1" \
            "call GetChannelName = \"\"" "get strURL = \"http://127.0.0.1/\"" "call GetCurrentWndNumber = 1" \
            "call Login = -1"; do
    grep -qF "$want" <<<"$out" || { echo "missing: $want"; exit 1; }
done
foreign=$("$host" run "$registry" "$script" --page http://elsewhere.example/ --allow http://127.0.0.1 || true)
grep -qF "call Login: refused for this page" <<<"$foreign" || { echo "$foreign"; exit 1; }
"$host" unregister "$registry" "$bin/libLivara.so"
! "$host" run "$registry" <(echo "create LIVARA.LivaraCtrl.1") >/dev/null
echo "scripted host: ok"

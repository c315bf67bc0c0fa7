#!/usr/bin/env bash
# Two recording disks, one failing or full: two ext4 file systems on loop devices hold the store's
# drives R and S; four cameras record in real time and after FAIL seconds R's file system is shut down
# (every I/O then fails) or, with "full", filled up. Prints per camera the seconds until the store
# takes its writes again (on S) and the frames lost meanwhile. Needs root (losetup, mount). The
# mounts and images go even when the run is interrupted.
# After a shutdown, R is mounted again and the store opened on both disks (the next start): per camera
# the frames of the run in its file on R and those listed there.
# usage: store_failover.sh BIN_DIR [FAIL_SECONDS [SECONDS [fail|full]]]   (BIN_DIR holds store_failover)
set -uo pipefail
bin=$1
fail=${2:-30}
secs=${3:-$((fail + 30))}
mode=${4:-fail}
work=$(mktemp -d /tmp/store-failover.XXXXXX)
cleanup() {
    for d in r s; do
        mountpoint -q "$work/$d" && { umount "$work/$d" 2>/dev/null || umount -l "$work/$d"; }
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
for d in r s; do
    mkdir -p "$work/$d"
    truncate -s 1400M "$work/$d.img" && mkfs.ext4 -q -F "$work/$d.img" >/dev/null || exit 1
    mount -o loop "$work/$d.img" "$work/$d" || { echo "store_failover: no loop device can be mounted here"; exit 1; }
done
"$bin/store_failover" "$work/r" "$work/s" "$fail" "$secs" "$mode"
# The shut-down file system mounted again (its journal replayed), and the next start on both disks.
if [ "$mode" = fail ]; then
    umount "$work/r" && mount -o loop "$work/r.img" "$work/r" || { echo "store_failover: R cannot be mounted again"; exit 1; }
    "$bin/store_failover" "$work/r" "$work/s" --next-start
fi

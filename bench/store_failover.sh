#!/usr/bin/env bash
# Two recording disks, one failing or full: two ext4 file systems on loop devices hold the store's
# drives R and S; four cameras record in real time and after FAIL seconds R's file system is shut down
# (every I/O then fails) or, with "full", filled up. Prints per camera the seconds until the store
# takes its writes again (on S) and the frames lost meanwhile. Needs root (losetup, mount). The
# mounts and images go even when the run is interrupted.
# After a shutdown, R is mounted again and the store opened on both disks (the next start): per camera
# the frames of the run in its file on R and those listed there.
# With kill or cut: the cameras take their next file SWITCH seconds in, and AFTER seconds later the
# recorder is killed (kill -9) or the power is cut; the next start prints per camera the frames in
# the file taken last against those listed.
# usage: store_failover.sh BIN_DIR [FAIL_SECONDS [SECONDS [fail|full]]]   (BIN_DIR holds store_failover)
#        store_failover.sh BIN_DIR SWITCH AFTER kill|cut
set -uo pipefail
bin=$1
fail=${2:-30}
secs=${3:-$((fail + 30))}
mode=${4:-fail}
work=$(mktemp -d /tmp/store-failover.XXXXXX)
pid=
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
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
if [ "$mode" = kill ] || [ "$mode" = cut ]; then
    # The cameras take their next file FAIL seconds in; SECONDS later the recorder is killed (kill -9),
    # or both file systems are shut down without writing their journal out and then the recorder
    # is killed (a power cut). The next start prints per camera what it lists of the file taken last.
    TMPDIR=$work "$bin/store_failover" "$work/r" "$work/s" --switch-run "$fail" >"$work/run.out" &
    pid=$!
    until grep -q switched "$work/run.out" 2>/dev/null; do
        kill -0 "$pid" 2>/dev/null || { echo "store_failover: the recorder ended"; exit 1; }
        sleep 0.1
    done
    sleep "$secs"
    if [ "$mode" = cut ]; then
        for d in r s; do
            python3 -c 'import fcntl, os, struct, sys
fd = os.open(sys.argv[1], os.O_RDONLY)
fcntl.ioctl(fd, 0x8004587D, struct.pack("I", 2))' "$work/$d"
        done
    fi
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
    echo "recorder killed $secs s after the file switch$([ "$mode" = cut ] && echo ', with a power cut')"
    for d in r s; do
        umount "$work/$d" && mount -o loop "$work/$d.img" "$work/$d" || { echo "store_failover: $d cannot be mounted again"; exit 1; }
    done
    TMPDIR=$work "$bin/store_failover" "$work/r" "$work/s" --after-switch
    exit
fi
"$bin/store_failover" "$work/r" "$work/s" "$fail" "$secs" "$mode"
# The shut-down file system mounted again (its journal replayed), and the next start on both disks.
if [ "$mode" = fail ]; then
    umount "$work/r" && mount -o loop "$work/r.img" "$work/r" || { echo "store_failover: R cannot be mounted again"; exit 1; }
    "$bin/store_failover" "$work/r" "$work/s" --next-start
fi

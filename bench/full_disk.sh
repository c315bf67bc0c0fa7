#!/usr/bin/env bash
# Full-disk runs of the record store: a small file system on a loop device (ext3, ext4) holds the demo
# drive, thin or reserved; engine-run records the four demo cameras while another process fills the
# file system, then exports camera 0. Per run it prints the video frames that reached the disk (in
# the record files, listed or not), the frames the index lists (read back through the store), the
# zero bytes readers hand out (through the store, and in the export) and engine-run's exit code.
# Needs root (losetup, mount). usage: full_disk.sh BIN_DIR [SECONDS] [COUNT_BIN_DIR]
# BIN_DIR holds engine-run and devsim; COUNT_BIN_DIR (default BIN_DIR) holds store-count.
set -uo pipefail
bin=$1
secs=${2:-60}
count=${3:-$1}/store-count
work=$(mktemp -d /tmp/full-disk.XXXXXX)
mnt=$work/mnt
pid=
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    mountpoint -q "$mnt" && umount "$mnt"
    [ -n "${FULL_DISK_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$mnt"
run=0
for fs in ${FULL_DISK_FS:-ext3 ext4}; do
    for kind in ${FULL_DISK_KINDS:-thin reserved}; do
        run=$((run + 1))
        img=$work/disk.img
        truncate -s 1400M "$img" && mkfs."$fs" -q -F "$img" >/dev/null || exit 1
        mount -o loop "$img" "$mnt" || { echo "full_disk: no loop device can be mounted here"; exit 1; }
        home=$work/home-$fs-$kind
        mkdir -p "$home" "$mnt/disk"
        echo "R: \"$mnt/disk\" capacity=1400 alloc=$kind" >"$home/drives.conf"
        TAVO_HOME=$home "$bin/engine-run" --seconds "$secs" --net "127.79.$run" --port $((24000 + run * 10)) \
            --output "$home/export.mp4" >"$home/out" 2>&1 &
        pid=$!
        for _ in $(seq 600); do
            grep -q "recording .* cameras for" "$home/out" && break
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        sleep $((secs / 3))
        # Another process takes every free block.
        dd if=/dev/zero of="$mnt/filler" bs=1M status=none 2>/dev/null
        rc=0
        wait "$pid" || rc=$?
        pid=
        written=$("$count" --written "$mnt"/disk/_NVR_DIR_/Package*/Rec*.mp4 | awk '{print $3}')
        listed=$(TAVO_HOME=$home "$count" --drive R)
        exported=$("$count" "$home/export.mp4" 2>/dev/null)
        echo "== $fs $kind: engine-run exit $rc; frames on disk $written"
        echo "$listed" | sed 's/^/   listed /'
        echo "   export $(echo "$exported" | cut -d' ' -f2-)"
        grep -E "export|failed|full" "$home/out" | sed 's/^/   | /' | head -5
        umount "$mnt"
        rm -f "$img"
    done
done

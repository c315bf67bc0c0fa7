#!/usr/bin/env bash
# Power cuts under the record store: an ext4 file system on a loop device holds the demo drive;
# engine-run prepares it and records the four demo cameras, and SECONDS after the recording began
# the file system is shut down without writing its journal out (from then every I/O fails, as on a
# disk that lost its power) and the recorder dies with the machine. After the file system is mounted
# again, each run prints the video frames in the record files, the frames the store lists once it
# is opened again (the next start), and whether the recording of a second start left the earlier
# frames in place.
# Needs root (losetup, mount) and python3. usage: power_cut.sh BIN_DIR [SECONDS...] (default 20 40)
# BIN_DIR holds engine-run, devsim and store-count.
set -uo pipefail
bin=$1
shift
cuts=("$@")
[ ${#cuts[@]} -eq 0 ] && cuts=(20 40)
work=$(mktemp -d /tmp/power-cut.XXXXXX)
mnt=$work/mnt
pid=
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    mountpoint -q "$mnt" && umount "$mnt"
    [ -n "${POWER_CUT_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir -p "$mnt"

# The file system's shutdown call, as a disk that lost its power: nothing more reaches the disk,
# not even the journal's pending transactions.
shutdown_fs() {
    python3 - "$1" <<'EOF'
import fcntl, os, struct, sys
fd = os.open(sys.argv[1], os.O_RDONLY)
fcntl.ioctl(fd, 0x8004587D, struct.pack("I", 2))  # EXT4_IOC_SHUTDOWN, no journal flush
EOF
}

# snap FILES...: for each record file, where its data ends in the first 64 MB and a digest of the
# bytes before; check: whether those bytes are still there.
digest() {
    python3 - "$@" <<'EOF'
import hashlib, sys
mode, state, files = sys.argv[1], sys.argv[2], sys.argv[3:]
limit, block = 64 << 20, 4096
if mode == "snap":
    with open(state, "w") as out:
        for name in files:
            data = open(name, "rb").read(limit)
            end = len(data.rstrip(b"\0"))
            end = (end + block - 1) // block * block
            if end:
                out.write("%s %d %s\n" % (name, end, hashlib.md5(data[:end]).hexdigest()))
else:
    kept = over = 0
    for line in open(state):
        name, end, md5 = line.split()
        same = hashlib.md5(open(name, "rb").read(int(end))).hexdigest() == md5
        kept, over = kept + same, over + (not same)
        if not same:
            print("   WRITTEN OVER: %s (its first %s bytes changed)" % (name, end))
    print("   files with earlier recordings kept %d, written over %d" % (kept, over))
EOF
}

run=0
for secs in "${cuts[@]}"; do
    run=$((run + 1))
    img=$work/disk.img
    truncate -s 1400M "$img" && mkfs.ext4 -q -F "$img" >/dev/null || exit 1
    mount -o loop "$img" "$mnt" || { echo "power_cut: no loop device can be mounted here"; exit 1; }
    home=$work/home-$run
    mkdir -p "$home" "$mnt/disk"
    echo "R: \"$mnt/disk\" capacity=1400 alloc=reserved" >"$home/drives.conf"
    net="127.81.$run"
    port=$((25000 + run * 10))
    TAVO_HOME=$home "$bin/engine-run" --seconds 600 --net "$net" --port "$port" \
        --output "$home/export.mp4" >"$home/out" 2>&1 &
    pid=$!
    for _ in $(seq 600); do
        grep -q "recording .* cameras for" "$home/out" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    grep -q "recording .* cameras for" "$home/out" || { cat "$home/out"; exit 1; }
    sleep "$secs"
    shutdown_fs "$mnt"
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
    pid=
    umount "$mnt" && mount -o loop "$img" "$mnt" || exit 1
    recs=("$mnt"/disk/_NVR_DIR_/Package*/Rec*.mp4)
    written=$("$bin/store-count" --written "${recs[@]}" | awk '$3 > 0 {n += $3} END {print n + 0}')
    digest snap "$home/digests" "${recs[@]}"
    table=$(od -An -tx1 -N16 "$mnt/disk/_NVR_DIR_/AllocFiles.des" | tr -d ' \n')
    listed=$(TAVO_HOME=$home "$bin/store-count" --drive R)
    echo "== power cut ${secs} s into the recording: frames in the record files $written," \
        "listed after the next start $(echo "$listed" | awk '{n += $3} END {print n + 0}')"
    echo "   package table $table"
    echo "$listed" | sed 's/^/   listed /'
    TAVO_HOME=$home "$bin/engine-run" --seconds 10 --net "$net" --port "$port" \
        --output "$home/export2.mp4" >"$home/out2" 2>&1
    echo "   second start: engine-run exit $?; $(grep -o 'recording .* cameras for .*' "$home/out2")"
    digest check "$home/digests"
    umount "$mnt"
    rm -f "$img"
done

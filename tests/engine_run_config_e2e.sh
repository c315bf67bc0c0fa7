#!/usr/bin/env bash
# engine-run --setup-demo against what a program folder may hold: an empty drive is prepared (named
# relative to the program folder, which can be copied), a store with a torn index copy is repaired
# (its recordings kept, never formatted), a drive table without a final newline keeps its last line,
# a bad table line is named with file and line, an empty or damaged sys.mdb is refused, and sys.mdb is created readable by its owner only.
# usage: engine_run_config_e2e.sh ENGINE_RUN
set -uo pipefail
engine_run=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export TAVO_HOME=$home
fail() { echo "engine_run_config_e2e: $*"; exit 1; }
run() { "$engine_run" --setup-demo --drive R >"$home/out.log" 2>&1; }

# An empty drive is prepared; a table whose last line has no newline keeps that line.
mkdir -p "$home/other"
printf 'S: "%s" capacity=64 alloc=sparse' "$home/other" >"$home/drives.conf"
run || { cat "$home/out.log"; fail "setup on an empty drive failed"; }
grep -q "preparing demo drive R:" "$home/out.log" || fail "the empty drive was not prepared"
grep -q '^S: ' "$home/drives.conf" && grep -q '^R: ' "$home/drives.conf" || fail "drive lines glued: $(cat "$home/drives.conf")"
[ "$(stat -c %a "$home/sys.mdb")" = 600 ] || fail "sys.mdb is $(stat -c %a "$home/sys.mdb"), not 600"

# The demo drive is named relative to the program folder: a copy of the folder finds its own store
# (nothing prepared again) while the original's drive folder is away.
grep -q '^R: "demo-drive-r" ' "$home/drives.conf" || fail "the demo drive is not relative: $(cat "$home/drives.conf")"
copy=$(mktemp -d)
cp -a "$home/." "$copy/"
mv "$home/demo-drive-r" "$home/demo-drive-away"
TAVO_HOME=$copy "$engine_run" --setup-demo --drive R >"$copy/out.log" 2>&1
copied=$?
mv "$home/demo-drive-away" "$home/demo-drive-r"
[ $copied = 0 ] || { cat "$copy/out.log"; rm -rf "$copy"; fail "setup in a copied program folder failed"; }
grep -q "preparing demo drive" "$copy/out.log" && { rm -rf "$copy"; fail "the copied folder's store was prepared again"; }
[ -d "$copy/demo-drive-r/_NVR_DIR_" ] || { rm -rf "$copy"; fail "the copied folder has no store"; }
rm -rf "$copy"

# A store with a torn index copy and recordings: repaired, not formatted.
pkg=$home/demo-drive-r/_NVR_DIR_/Package000
rec=$pkg/Rec00000.mp4
printf 'RECORDED-BYTES' | dd of="$rec" bs=1 seek=4096 conv=notrunc status=none
truncate -s 100 "$pkg/Index01.bin"
run || { cat "$home/out.log"; fail "setup on a torn store failed"; }
grep -q "preparing demo drive" "$home/out.log" && fail "the torn store was formatted"
[ "$(dd if="$rec" bs=1 skip=4096 count=14 status=none)" = RECORDED-BYTES ] || fail "the recordings were lost"
cmp -s "$pkg/Index00.bin" "$pkg/Index01.bin" || fail "the torn index copy was not restored"

# Both index copies damaged: a new index is built from the record files, nothing is formatted.
truncate -s 100 "$pkg/Index00.bin" "$pkg/Index01.bin"
run || { cat "$home/out.log"; fail "a store with both index copies damaged was not rebuilt"; }
grep -q "preparing demo drive" "$home/out.log" && fail "the store with both index copies damaged was formatted"
[ "$(dd if="$rec" bs=1 skip=4096 count=14 status=none)" = RECORDED-BYTES ] || fail "the record file was lost"
cmp -s "$pkg/Index00.bin" "$pkg/Index01.bin" || fail "the rebuilt index copies differ"

# A store that cannot be repaired (no index copy, no record file left) is left as it is.
truncate -s 100 "$pkg/Index00.bin" "$pkg/Index01.bin"
rm -f "$pkg"/Rec*.mp4
run && fail "a store that cannot be repaired was accepted"
grep -q "could not be repaired" "$home/out.log" || { cat "$home/out.log"; fail "no word of the failed repair"; }
[ "$(stat -c %s "$pkg/Index00.bin")" = 100 ] || fail "the damaged store was formatted"
rm -rf "$home/demo-drive-r/_NVR_DIR_"

# A bad line of the table is named with its file and line.
printf 'T: "%s" capacity=lots alloc=sparse\n' "$home/other" >>"$home/drives.conf"
run && fail "a bad drive table was accepted"
grep -qE "drives.conf:[0-9]+: option capacity has no number" "$home/out.log" || { cat "$home/out.log"; fail "the bad line was not named"; }
sed -i '$d' "$home/drives.conf"

# An empty or damaged database is refused.
for damage in empty cut; do
  cp "$home/sys.mdb" "$home/sys.mdb.good"
  if [ $damage = empty ]; then : >"$home/sys.mdb"; else truncate -s 4096 "$home/sys.mdb"; fi
  rm -f "$home/sys.mdb-wal" "$home/sys.mdb-shm"
  run && fail "a $damage sys.mdb was accepted"
  grep -q "cannot open .*sys.mdb" "$home/out.log" || { cat "$home/out.log"; fail "no word of the $damage database"; }
  grep -q "no such table" "$home/out.log" && fail "the $damage database was used"
  mv "$home/sys.mdb.good" "$home/sys.mdb"
done
run || { cat "$home/out.log"; fail "the restored database was refused"; }
echo "engine_run_config_e2e: passed"

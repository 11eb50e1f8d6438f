#!/usr/bin/env bash
# molvane-render writing onto a full file system: an output, a saved state and a batch that do
# not fit fail with exit status 1 and one line naming the file and the reason, a file they
# would have replaced is kept as it was, and no temporary file is left. The file system is a
# small tmpfs, so the test needs root and is skipped without it.
# Usage: render_disk.sh MOLVANE_RENDER WORK_ROOT
set -u
render=$1
work="$2/render_disk"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/render_lib.sh"
require_tools sox cmp mount umount truncate

[ "$(id -u)" -eq 0 ] || { echo "SKIP: mounting a small file system needs root"; exit 77; }
umount "$work/disk" 2> /dev/null
rm -rf "$work"
mkdir -p "$work/in" "$work/out" "$work/disk" "$work/old"
cd "$work" || fail "no work folder"
mount -t tmpfs -o size=1m,mode=0755 tmpfs disk 2> /dev/null || { echo "SKIP: cannot mount a tmpfs here"; exit 77; }
trap 'cleanup; umount "$work/disk"' EXIT

# A tenth of a second, with the default tail: about 600 kB of output, more than one write.
sox -R -n -r 48000 -c 2 in/a.wav synth 0.1 pinknoise vol 0.5 || fail "sox could not make in/a.wav"
sox -R -n -r 48000 -c 2 in/b.wav synth 0.1 pinknoise vol 0.5 || fail "sox could not make in/b.wav"

# fill KB: fills disk/ but for KB kilobytes.
fill() {
    rm -f disk/fill
    dd if=/dev/zero of=disk/fill bs=4k 2> /dev/null
    truncate -s "-$1K" disk/fill || fail "cannot make room in disk/"
}

# free kB | arguments | the file there before (none: no file) | expected message
while IFS='|' read -r free arguments existing message; do
    rm -rf disk/* out/*
    if [ "$existing" != none ]; then
        echo "the old $existing" > "$existing"
        cp "$existing" old/before
    fi
    fill "$free"
    read -r -a args <<< "$arguments"
    timeout 60 "$render" "${args[@]}" > "$work/disk.out" 2> "$work/disk.err"
    status=$?
    [ "$status" -eq 1 ] || fail "'$arguments' with $free kB free exited with $status, expected 1: $(cat "$work/disk.err")"
    grep -qF -- "$message" "$work/disk.err" || fail "'$arguments' with $free kB free said '$(cat "$work/disk.err")', expected '$message'"
    if [ "$existing" != none ]; then
        cmp -s "$existing" old/before || fail "'$arguments' with $free kB free changed $existing"
    fi
    kept=""
    [[ $existing == disk/* ]] && kept=${existing#disk/}
    left=$(ls -A disk | grep -vx fill | tr '\n' ' ' | sed 's/ $//')
    [ "$left" = "$kept" ] || fail "'$arguments' with $free kB free left in disk/: $left"
    [ -z "$(ls -A out)" ] || fail "'$arguments' with $free kB free left in out/: $(listing out)"
done <<'TABLE'
0|in/a.wav disk/take.wav|disk/take.wav|writing 'disk/take.wav' failed: No space left on device; the file there is kept as it was
8|in/a.wav disk/take.wav|disk/take.wav|writing 'disk/take.wav' failed: No space left on device; the file there is kept as it was
8|in/a.wav disk/take.flac|disk/take.flac|writing 'disk/take.flac' failed: No space left on device; the file there is kept as it was
8|in/a.wav disk/new.wav|none|writing 'disk/new.wav' failed: No space left on device
0|in/a.wav out/take.wav --save-state disk/s.state|disk/s.state|writing state file 'disk/s.state' failed: No space left on device; the file there is kept as it was
0|in/a.wav out/take.wav --save-state disk/new.state|none|writing state file 'disk/new.state' failed: No space left on device
TABLE

# ---- a batch: every output fails on its own line, and none is left half written ----
rm -rf disk/*
fill 8
"$render" in/a.wav in/b.wav --out-dir disk > "$work/batch.out" 2> "$work/batch.err"
status=$?
[ "$status" -eq 1 ] || fail "the batch onto a full disk exited with $status, expected 1"
[ "$(grep -cF "failed: writing 'disk/" "$work/batch.out")" -eq 2 ] && grep -qF "No space left on device" "$work/batch.out" ||
    fail "the batch onto a full disk printed: $(cat "$work/batch.out")"
[ "$(cat "$work/batch.err")" = "molvane-render: 2 of 2 outputs not written" ] || fail "the batch said: $(cat "$work/batch.err")"
[ "$(listing disk)" = fill ] || fail "the batch onto a full disk left: $(listing disk)"

# ---- with room, the same renders replace the old files ----
rm -rf disk/*
echo "the old state" > disk/s.state
"$render" in/a.wav disk/take.wav --save-state disk/s.state > /dev/null 2> "$work/disk.err" ||
    fail "a render with room exited with $?: $(cat "$work/disk.err")"
expect_file disk/take.wav 2 48000 $(( 4800 + 2 * 48000 )) 24
grep -q "PARAMS" disk/s.state || fail "the state file was not replaced: $(head -c 100 disk/s.state)"
[ "$(listing disk)" = "s.state take.wav" ] || fail "a render with room left: $(listing disk)"

echo "PASS: molvane-render on a full disk"

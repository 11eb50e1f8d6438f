#!/usr/bin/env bash
# molvane-render when a file does not fit: an output, a saved state and a batch that cannot be
# written whole fail with exit status 1 and one line naming the file and the reason, a file
# they would have replaced is kept as it was, and no temporary file is left. First under a
# file size limit (ulimit -f, SIGXFSZ ignored), then on a small full tmpfs, which needs root:
# without it that part is skipped.
# Usage: render_disk.sh MOLVANE_RENDER WORK_ROOT
set -u
render=$1
work="$2/render_disk"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/render_lib.sh"
require_tools sox cmp mount umount truncate

umount "$work/disk" 2> /dev/null
rm -rf "$work"
mkdir -p "$work/in" "$work/out" "$work/disk" "$work/old"
cd "$work" || fail "no work folder"

# A tenth of a second, with the default tail: about 600 kB of output, more than one write.
sox -R -n -r 48000 -c 2 in/a.wav synth 0.1 pinknoise vol 0.5 || fail "sox could not make in/a.wav"
sox -R -n -r 48000 -c 2 in/b.wav synth 0.1 pinknoise vol 0.5 || fail "sox could not make in/b.wav"
# A hundredth of a second at 8 kHz without tail: a 284-byte output, smaller than its saved state.
sox -R -n -r 8000 -c 1 in/tiny.wav synth 0.01 sine 300 || fail "sox could not make in/tiny.wav"

# expect_kept WHERE HOW ARGUMENTS EXISTING MESSAGE: the render fails with MESSAGE and exit 1,
# EXISTING (none: no file) is as it was, and WHERE holds nothing else but a file named fill.
expect_kept() {
    local where=$1 how=$2 arguments=$3 existing=$4 message=$5 status kept="" left
    local -a args
    read -r -a args <<< "$arguments"
    if [ "$how" = limit ]; then
        # With SIGXFSZ ignored, a write past the limit fails as on a full disk.
        ( trap '' XFSZ; ulimit -f 1; exec "$render" "${args[@]}" ) > "$work/disk.out" 2> "$work/disk.err"
    else
        timeout 60 "$render" "${args[@]}" > "$work/disk.out" 2> "$work/disk.err"
    fi
    status=$?
    [ "$status" -eq 1 ] || fail "'$arguments' ($how) exited with $status, expected 1: $(cat "$work/disk.err")"
    grep -qF -- "$message" "$work/disk.err" || fail "'$arguments' ($how) said '$(cat "$work/disk.err")', expected '$message'"
    if [ "$existing" != none ]; then
        cmp -s "$existing" old/before || fail "'$arguments' ($how) changed $existing"
    fi
    [[ $existing == "$where"/* ]] && kept=${existing#"$where"/}
    left=$(ls -A "$where" | grep -vx fill | tr '\n' ' ' | sed 's/ $//')
    [ "$left" = "$kept" ] || fail "'$arguments' ($how) left in $where/: $left"
    [ "$where" = out ] || [ -z "$(ls -A out)" ] || fail "'$arguments' ($how) left in out/: $(listing out)"
}

# old FILE: FILE holds a few bytes to be kept, and old/before a copy of them.
old() {
    [ "$1" = none ] && return
    echo "the old $1" > "$1"
    cp "$1" old/before
}

# ---- a file size limit of 1 kB ----
# arguments | the file there before (none: no file) | expected message
while IFS='|' read -r arguments existing message; do
    rm -rf out/*
    old "$existing"
    expect_kept out limit "$arguments" "$existing" "$message"
done <<'TABLE'
in/a.wav out/take.wav|out/take.wav|writing 'out/take.wav' failed: File too large; the file there is kept as it was
in/a.wav out/take.flac|none|writing 'out/take.flac' failed: File too large
in/tiny.wav out/take.wav --tail 0 --save-state out/s.state|out/s.state|writing state file 'out/s.state' failed: File too large; the file there is kept as it was
TABLE
rm -rf out/*

# ---- a full file system ----
[ "$(id -u)" -eq 0 ] || { echo "SKIP: mounting a small file system needs root (the file size limit part passed)"; exit 77; }
mount -t tmpfs -o size=1m,mode=0755 tmpfs disk 2> /dev/null || { echo "SKIP: cannot mount a tmpfs here (the file size limit part passed)"; exit 77; }
trap 'cleanup; umount "$work/disk"' EXIT

# fill KB: fills disk/ but for KB kilobytes.
fill() {
    rm -f disk/fill
    dd if=/dev/zero of=disk/fill bs=4k 2> /dev/null
    truncate -s "-$1K" disk/fill || fail "cannot make room in disk/"
}

# free kB | arguments | the file there before (none: no file) | expected message
while IFS='|' read -r free arguments existing message; do
    rm -rf disk/* out/*
    old "$existing"
    fill "$free"
    expect_kept disk full "$arguments" "$existing" "$message"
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

#!/usr/bin/env bash
# molvane-render writing several files at once: a batch into --out-dir with a broken input
# among good ones, a FIFO among the inputs, seed batches against single renders, the sample
# formats of --bits, the channels of --channels, a closed standard output, an interrupted
# batch, and the batch refusals with their message, exit status 2 and nothing written.
# Usage: render_batch.sh MOLVANE_RENDER WORK_ROOT
set -u
render=$1
work="$2/render_batch"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/render_lib.sh"
require_tools sox soxi cmp md5sum timeout mkfifo head

rm -rf "$work"
mkdir -p "$work/in" "$work/out"
cd "$work" || fail "no work folder"

# A quarter of a second each, with a tenth of a second of tail below: quick under the sanitizers.
sox -R -n -r 48000 -c 2 in/drums.wav synth 0.25 pinknoise vol 0.5 || fail "sox could not make in/drums.wav"
sox -R -n -r 44100 -c 1 in/voice.flac synth 0.25 pinknoise vol 0.5 || fail "sox could not make in/voice.flac"
# A copy that stopped half way: the header promises more samples than the file holds.
head -c 20000 in/drums.wav > in/cut.wav
short=(--tail 0.1)

pcm="Signed Integer PCM"

# ---- a batch with a broken input: the others written, exit 2, nothing left for the broken one ----
"$render" in/drums.wav in/cut.wav in/voice.flac --out-dir out/batch --preset 5 --seed 3 "${short[@]}" \
    > "$work/batch.out" 2> "$work/batch.err"
status=$?
[ "$status" -eq 2 ] || fail "a batch with a broken input exited with $status, expected 2"
expected_lines="in/drums.wav -> out/batch/drums.wav: 0.35 s, 48000 Hz, stereo, 24-bit
in/cut.wav: failed: cannot render 'in/cut.wav': it is cut short, its header promises 12000 samples
in/voice.flac -> out/batch/voice.wav: 0.35 s, 44100 Hz, mono, 24-bit"
[ "$(cat "$work/batch.out")" = "$expected_lines" ] || fail "the batch printed: $(cat "$work/batch.out")"
[ "$(cat "$work/batch.err")" = "molvane-render: 1 of 3 outputs not written" ] || fail "the batch said: $(cat "$work/batch.err")"
# The folder was made; it holds the two good renders and nothing else, no temporary file either.
[ "$(listing out/batch)" = "drums.wav voice.wav" ] || fail "the batch left: $(listing out/batch)"
expect_file out/batch/drums.wav 2 48000 $(( 12000 + 4800 )) 24 "$pcm"
expect_file out/batch/voice.wav 1 44100 $(( 11025 + 4410 )) 24 "$pcm"
# Each is the render a single run gives.
for pair in drums.wav:in/drums.wav voice.wav:in/voice.flac; do
    name=${pair%%:*}
    "$render" "${pair#*:}" "out/single-$name" --preset 5 --seed 3 "${short[@]}" > /dev/null || fail "single render of ${pair#*:} failed"
    cmp -s "out/batch/$name" "out/single-$name" || fail "the batch's $name differs from its single render"
done
# Without the broken input the batch exits 0; --format flac writes the same samples as FLAC.
"$render" in/drums.wav in/voice.flac --out-dir out/batch --format flac --preset 5 --seed 3 "${short[@]}" > /dev/null ||
    fail "a batch of good inputs exited with $?"
cmp -s <(sox out/batch/drums.flac -t raw -) <(sox out/batch/drums.wav -t raw -) || fail "the FLAC batch differs from the WAV one"
rm -rf out/*

# ---- a FIFO among the inputs is refused on its own line, before anything waits for it ----
mkfifo in/pipe.wav || fail "cannot make a FIFO"
timeout 30 "$render" in/drums.wav in/pipe.wav --out-dir out/fifo "${short[@]}" > "$work/fifo.out" 2> "$work/fifo.err"
status=$?
[ "$status" -eq 2 ] || fail "a batch with a FIFO among its inputs exited with $status, expected 2"
grep -qxF "in/pipe.wav: failed: cannot read 'in/pipe.wav': it is a named pipe (FIFO), not a regular file" "$work/fifo.out" ||
    fail "a batch with a FIFO among its inputs printed: $(cat "$work/fifo.out")"
[ "$(listing out/fifo)" = drums.wav ] || fail "a batch with a FIFO among its inputs wrote: $(listing out/fifo)"
rm -rf out/* in/pipe.wav

# ---- seeds: one file per seed, each the single render with --seed N ----
"$render" in/drums.wav out/take.wav --seeds 1-4 --preset 5 "${short[@]}" > "$work/seeds.out" 2> "$work/seeds.err" ||
    fail "--seeds 1-4 exited with $?: $(cat "$work/seeds.err")"
[ "$(listing out)" = "take-seed1.wav take-seed2.wav take-seed3.wav take-seed4.wav" ] || fail "--seeds 1-4 wrote: $(listing out)"
[ "$(wc -l < "$work/seeds.out")" -eq 4 ] && grep -qxF "in/drums.wav -> out/take-seed3.wav: 0.35 s, 48000 Hz, stereo, 24-bit" "$work/seeds.out" ||
    fail "--seeds 1-4 printed: $(cat "$work/seeds.out")"
[ "$(md5sum out/take-seed*.wav | awk '{ print $1 }' | sort -u | wc -l)" -eq 4 ] || fail "four seeds gave fewer than four different renders"
for seed in 1 2 3 4; do
    "$render" in/drums.wav "out/single$seed.wav" --seed "$seed" --preset 5 "${short[@]}" > /dev/null || fail "--seed $seed failed"
    cmp -s "out/take-seed$seed.wav" "out/single$seed.wav" || fail "take-seed$seed.wav differs from the render with --seed $seed"
done
rm -f out/*
# Several inputs into a folder with a mixed list, in FLAC.
"$render" in/drums.wav in/voice.flac --out-dir out/both --seeds 9,2-3 --format flac --preset 5 "${short[@]}" > /dev/null ||
    fail "--seeds with --out-dir exited with $?"
[ "$(listing out/both)" = "drums-seed2.flac drums-seed3.flac drums-seed9.flac voice-seed2.flac voice-seed3.flac voice-seed9.flac" ] ||
    fail "--seeds with --out-dir wrote: $(listing out/both)"
"$render" in/voice.flac out/voice9.flac --seed 9 --preset 5 "${short[@]}" > /dev/null || fail "--seed 9 failed"
cmp -s out/both/voice-seed9.flac out/voice9.flac || fail "voice-seed9.flac differs from the render with --seed 9"
rm -rf out/*

# ---- --bits: 16, 24 and 32-bit float WAV, 16 and 24-bit FLAC ----
# bits | output | bits read back | encoding read back
while IFS='|' read -r bits output got encoding; do
    "$render" in/drums.wav "out/$output" --bits "$bits" "${short[@]}" > /dev/null || fail "--bits $bits to $output exited with $?"
    expect_file "out/$output" 2 48000 16800 "$got" "$encoding"
    expect_processed "out/$output"
done <<TABLE
16|b16.wav|16|$pcm
24|b24.wav|24|$pcm
32f|b32.wav|32|Floating Point PCM
16|b16.flac|16|FLAC
24|b24.flac|24|FLAC
TABLE
cmp -s <(sox out/b16.wav -t raw -) <(sox out/b16.flac -t raw -) || fail "the 16-bit WAV and FLAC differ"
rm -f out/*

# ---- --channels ----
"$render" in/voice.flac out/wide.wav --channels 2 --preset 5 --seed 3 "${short[@]}" > /dev/null || fail "--channels 2 exited with $?"
expect_file out/wide.wav 2 44100 15435 24 "$pcm"
for side in 1 2; do
    sox out/wide.wav "$work/side.wav" remix "$side" || fail "sox could not split out/wide.wav"
    expect_processed "$work/side.wav"
done
"$render" in/drums.wav out/narrow.wav --channels 1 --preset 5 --seed 3 "${short[@]}" > /dev/null || fail "--channels 1 exited with $?"
expect_file out/narrow.wav 1 48000 16800 24 "$pcm"
expect_processed out/narrow.wav
# Asking for the channels the input has changes nothing.
"$render" in/drums.wav out/same.wav --channels 2 --preset 5 --seed 3 "${short[@]}" > /dev/null || fail "--channels 2 on stereo failed"
"$render" in/drums.wav out/plain.wav --preset 5 --seed 3 "${short[@]}" > /dev/null || fail "plain render failed"
cmp -s out/same.wav out/plain.wav || fail "--channels 2 changed a stereo render"
rm -f out/*

# ---- a closed standard output stops nothing: one line on standard error, every file written ----
# run_closed HOW ARGS...: renders with standard output closed outright, a pipe with no reader, or
# a pipe whose reader stops after one byte; standard error goes to $work/closed.err.
run_closed() {
    local how=$1
    shift
    case $how in
        closed) "$render" "$@" >&- 2> "$work/closed.err" ;;
        no-reader)
            rm -f "$work/fifo"
            mkfifo "$work/fifo" || fail "cannot make a FIFO"
            # Opened both ways, then for writing, then the reading end closed: a pipe nobody reads.
            ( exec 3<> "$work/fifo" 4> "$work/fifo" 3<&-; exec "$render" "$@" >&4 4>&- ) 2> "$work/closed.err" ;;
        head)
            "$render" "$@" 2> "$work/closed.err" | head -c 1 > /dev/null
            return "${PIPESTATUS[0]}" ;;
    esac
}
notice="molvane-render: standard output is closed: the renders go on, their lines are lost"
# how | arguments | exit status | files in out/ | the lines on standard error after the notice
while IFS='|' read -r how arguments expected files errors; do
    rm -rf out/*
    read -r -a args <<< "$arguments"
    run_closed "$how" "${args[@]}" "${short[@]}"
    status=$?
    [ "$status" -eq "$expected" ] || fail "with standard output $how, '$arguments' exited with $status, expected $expected"
    [ "$(listing out)" = "$files" ] || fail "with standard output $how, '$arguments' wrote: $(listing out)"
    notices=$(grep -cxF "$notice" "$work/closed.err")
    # head may go before or after a line is written: the notice comes once at most.
    if [ "$how" = head ]; then [ "$notices" -le 1 ]; else [ "$notices" -eq 1 ]; fi ||
        fail "with standard output $how, '$arguments' gave the notice $notices times: $(cat "$work/closed.err")"
    [ "$(grep -vxF "$notice" "$work/closed.err")" = "$errors" ] ||
        fail "with standard output $how, '$arguments' said: $(cat "$work/closed.err")"
done <<'TABLE'
closed|in/drums.wav in/voice.flac --out-dir out --seeds 1-2|0|drums-seed1.wav drums-seed2.wav voice-seed1.wav voice-seed2.wav|
no-reader|in/drums.wav in/voice.flac --out-dir out --seeds 1-2|0|drums-seed1.wav drums-seed2.wav voice-seed1.wav voice-seed2.wav|
head|in/drums.wav in/voice.flac --out-dir out --seeds 1-2|0|drums-seed1.wav drums-seed2.wav voice-seed1.wav voice-seed2.wav|
no-reader|in/drums.wav in/cut.wav in/voice.flac --out-dir out|2|drums.wav voice.wav|molvane-render: 1 of 3 outputs not written
closed|in/drums.wav out/single.wav|0|single.wav|
no-reader|in/drums.wav out/single.wav|0|single.wav|
TABLE
rm -rf out/*

# ---- an interrupted batch leaves no temporary file ----
ended_by_signal_leaves_nothing TERM batch in/drums.wav in/voice.flac --out-dir out --tail 3600 --set fron=On

# ---- refused: exit 2, one line, nothing written and no folder made ----
mkdir -p in/a in/b in/p
cp in/drums.wav in/a/x.wav
cp in/drums.wav in/b/x.flac
mkfifo in/p/drums.wav || fail "cannot make a FIFO"
# arguments | expected message
while IFS='|' read -r arguments message; do
    expect_refused "$arguments" "$message"
    [ "$(listing in/a) | $(listing in/b) | $(listing in/p)" = "x.wav | x.flac | drums.wav" ] && [ -p in/p/drums.wav ] ||
        fail "'$arguments' wrote beside the inputs"
done <<'TABLE'
in/drums.wav in/voice.flac in/cut.wav|too many files: expected only INPUT and OUTPUT, got 'in/cut.wav' (several inputs need --out-dir DIR)
--out-dir out/r|expected INPUT files to render into --out-dir
in/a/x.wav in/b/x.flac --out-dir out/r|'in/a/x.wav' and 'in/b/x.flac' would both be written to 'out/r/x.wav'
in/a/x.wav --out-dir in/a|cannot write output 'in/a/x.wav': it is the input file
in/drums.wav in/b/x.flac --out-dir in/b --format flac|cannot write output 'in/b/x.flac': it is the input file
in/drums.wav --out-dir out/no/r|cannot make --out-dir 'out/no/r': no such folder
in/drums.wav --out-dir in/drums.wav|cannot write into --out-dir 'in/drums.wav': it is a file
in/drums.wav --out-dir in/p|cannot write 'in/p/drums.wav': it is a named pipe (FIFO), not a regular file
in/drums.wav out/x.wav --format flac|--format names the files --out-dir writes
in/drums.wav --out-dir out/r --format ogg|--format must be wav or flac, got 'ogg'
in/drums.wav out/x.wav --seeds 4-1|--seeds range 4-1 runs backwards, got '4-1'
in/drums.wav out/x.wav --seeds 1,2,1|--seeds names seed 1 twice
in/drums.wav out/x.wav --seeds 0-1024|--seeds asks for more than 1024 renders
in/drums.wav out/x.wav --seeds 65536|--seeds expects seeds from 0 to 65535
in/drums.wav out/x.wav --seeds 1-x|--seeds expects seeds from 0 to 65535
in/drums.wav out/x.wav --seed 1 --seeds 1-2|--seed and --seeds cannot be combined
in/drums.wav out/x.wav --seeds 1-2 --save-state out/s.state|--save-state keeps the state of one render
in/drums.wav out/x.flac --bits 32f|--bits 32f writes WAV only: FLAC holds 16 or 24 bits
in/drums.wav --out-dir out/r --format flac --bits 32f|--bits 32f writes WAV only: FLAC holds 16 or 24 bits
in/drums.wav out/x.wav --bits 32|--bits must be 16, 24 or 32f (32-bit float), got '32'
in/drums.wav out/x.wav --channels 3|--channels must be 1 (mono) or 2 (stereo), got '3'
in/drums.wav --out-dir out/r --seeds 1-2 --set wrate=2dB|cannot read '2dB' as a value for 'wrate' (Whirl Rate)
--list-params --out-dir out/r|--out-dir and --seeds need a render
TABLE

echo "PASS: molvane-render batches"

#!/usr/bin/env bash
# molvane-render on short generated files: every preset in mono and stereo, the input and
# output formats, lengths with tail and block size, bit-identical repeats, seeds and tempo,
# a saved state that reproduces its render, the Squirrel's locks and pins, value texts,
# parameter and preset names, seed codes, the progress bar, sample rates out of range, and
# every refused input (FIFOs, devices, headers that lie) with its message, exit status 2 and
# nothing written.
# Usage: render.sh MOLVANE_RENDER WORK_ROOT
set -u
render=$1
work="$2/render"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/render_lib.sh"
require_tools sox soxi cmp script timeout mkfifo

rm -rf "$work"
mkdir -p "$work/in" "$work/out"
cd "$work" || fail "no work folder"

# Inputs: one second each; sox -R draws the same noise every time.
make_input() { sox -R -n -r "$2" -c "$3" "$1" synth 1 pinknoise vol 0.5 || fail "sox could not make $1"; }
make_input in/stereo.wav 48000 2
make_input in/mono.wav 44100 1
make_input in/stereo.aiff 32000 2
make_input in/mono.flac 48000 1
make_input in/stereo.ogg 44100 2
sox -R -n -r 8000 -c 3 in/three.wav synth 0.2 sine 300 || fail "sox could not make in/three.wav"
echo "not audio" > in/text.wav
# Named pipes nobody writes to: opening one to read waits for ever.
mkfifo in/pipe.wav in/pipe.flac in/pipe.state in/pipe-out.wav || fail "cannot make FIFOs"
ln -s pipe.wav in/pipe-link.wav

# run ARGS...: renders, failing the test on a non-zero exit; the closing line is in $closing.
run() {
    closing=$("$render" "$@" 2> "$work/stderr.log") || fail "molvane-render $* exited with $?"
}

samples() { soxi -s "$1"; }
rate() { soxi -r "$1"; }

# The value --list-params shows for ID after the given options (the CURRENT column).
current() {
    local id=$1
    shift
    "$render" --list-params "$@" | awk -v id="$id" 'NR == 1 { c = index($0, "CURRENT") } $1 == id { print substr($0, c) }'
}
default_of() {
    "$render" --list-params | awk -v id="$1" 'NR == 1 { d = index($0, "DEFAULT"); c = index($0, "CURRENT") }
                                              $1 == id { v = substr($0, d, c - d); sub(/ +$/, "", v); print v }'
}

# ---- every preset, stereo and mono: length = input + 2 s tail, channels and rate kept ----
# The factory section's lines: a number, two spaces, the name.
mapfile -t presets < <("$render" --list-presets | grep -E '^ *[0-9]+  ')
[ "${#presets[@]}" -eq 12 ] || fail "--list-presets listed '${presets[*]}'"
for line in "${presets[@]}"; do
    index=$(awk '{ print $1 }' <<< "$line")
    for input in in/stereo.wav in/mono.wav; do
        out="out/preset$index-$(basename "$input")"
        run "$input" "$out" --preset "$index"
        expect_file "$out" "$(soxi -c "$input")" "$(rate "$input")" $(( $(samples "$input") + 2 * $(rate "$input") )) 24
        expect_processed "$out"
    done
done
# Each preset sounds different: a preset that was not applied would repeat another's output.
distinct=$(md5sum out/preset*-stereo.wav | awk '{ print $1 }' | sort -u | wc -l)
[ "$distinct" -eq "${#presets[@]}" ] || fail "${#presets[@]} presets gave only $distinct different renders"
# By name too, in any case, and by the start of its name.
name=$(sed 's/^ *[0-9]* *//' <<< "${presets[5]}")
run in/stereo.wav out/by-name.wav --preset "${name^^}"
cmp -s out/by-name.wav out/preset5-stereo.wav || fail "--preset '${name^^}' did not render as --preset 5"
run in/stereo.wav out/by-prefix.wav --preset "${name:0:5}"
cmp -s out/by-prefix.wav out/preset5-stereo.wav || fail "--preset '${name:0:5}' did not render as --preset 5"
rm -f out/*

# ---- formats, tail and block size: INPUT | OUTPUT | options | expected samples ----
while IFS='|' read -r input output options expected; do
    read -r -a opts <<< "$options"
    run "$input" "out/$output" "${opts[@]}"
    expect_file "out/$output" "$(soxi -c "$input")" "$(rate "$input")" "$(( expected ))" 24
    expect_processed "out/$output"
done <<EOF
in/stereo.aiff|aiff.wav||$(samples in/stereo.aiff) + 2 * 32000
in/mono.flac|flac.flac||48000 + 2 * 48000
in/stereo.ogg|ogg.FLAC||$(samples in/stereo.ogg) + 2 * 44100
in/stereo.wav|tail0.wav|--tail 0|48000
in/stereo.wav|tail-half.wav|--tail 0.5|48000 + 24000
in/mono.wav|block64.wav|--block 64|44100 + 2 * 44100
in/stereo.wav|block1000.wav|--block 1000 --tail 0.01|48000 + 480
in/mono.wav|block1.wav|--block 1 --tail 0|44100
EOF
# A FLAC output holds the same samples as the WAV of the same render.
run in/stereo.wav out/same.wav --preset 11 --seed 9
run in/stereo.wav out/same.flac --preset 11 --seed 9
cmp -s <(sox out/same.wav -t raw -) <(sox out/same.flac -t raw -) || fail "the FLAC and WAV renders differ"
[ "$(ls -A out | grep -c temp)" -eq 0 ] || fail "temporary files left after rendering: $(ls -A out)"
rm -f out/*

# ---- determinism: seeds, the default seed after a preset, tempo ----
same() { cmp -s "out/$1" "out/$2" || fail "$1 and $2 differ: $3"; }
differ() { cmp -s "out/$1" "out/$2" && fail "$1 and $2 are identical: $3"; true; }
run in/stereo.wav out/seed7a.wav --preset 5 --seed 7
run in/stereo.wav out/seed7b.wav --preset 5 --seed 7
run in/stereo.wav out/seed8.wav --preset 5 --seed 8
same seed7a.wav seed7b.wav "the same seed must render bit for bit the same"
differ seed7a.wav seed8.wav "another seed must move the Squirrel differently"
run in/stereo.wav out/noseed-a.wav --preset 5
run in/stereo.wav out/noseed-b.wav --preset 5
run in/stereo.wav out/default-seed.wav --preset 5 --seed "$(default_of sqseed | cut -d ' ' -f 1)"
same noseed-a.wav noseed-b.wav "a preset's random seed must not reach the render"
same noseed-a.wav default-seed.wav "without --seed the parameter's default seed is used"
run in/stereo.wav out/set-seed.wav --preset 5 --set sqseed=8
same set-seed.wav seed8.wav "--set sqseed is the seed when --seed is not given"
run in/stereo.wav out/both-seeds.wav --preset 5 --set sqseed=7 --seed 8
same both-seeds.wav seed8.wav "--seed is applied after the sets"
run in/stereo.wav out/seed-code.wav --preset 5 --seed TINDREL-0008
same seed-code.wav seed8.wav "--seed TINDREL-0008 is seed 8"
run in/mono.wav out/mono-a.wav --preset 11 --seed 3
run in/mono.wav out/mono-b.wav --preset 11 --seed 3
same mono-a.wav mono-b.wav "mono renders must repeat bit for bit"
# Beat-locked hops, whirl and stutter follow the simulated host's tempo.
synced=(--set sqsync=On --set sqdiv=1/16 --set sqrabid=1 --set won=On --set wsync=On --set wdiv=1/16
        --set ston=On --set stmix=1 --seed 5)
run in/stereo.wav out/tempo90a.wav "${synced[@]}" --tempo 90
run in/stereo.wav out/tempo90b.wav "${synced[@]}" --tempo 90
run in/stereo.wav out/tempo140.wav "${synced[@]}" --tempo 140
run in/stereo.wav out/free.wav "${synced[@]}"
same tempo90a.wav tempo90b.wav "the same tempo must render the same"
differ tempo90a.wav tempo140.wav "synced stages must follow the tempo"
differ tempo90a.wav free.wav "a playing host at 90 BPM must differ from no host at all"
rm -f out/*

# ---- a saved state reproduces the render it was saved from ----
# The state holds the route in force when it was saved; with Rabid at 0 the Squirrel hops
# without reordering, so that route is the one the seed set up at the start.
stateful=(--set won=On --set con=On --set cbits=8\ bit --set fon=1 --set fdrive=0.7 --set gdiv=1/8
          --set out=-2.5 --set sqrabid=0 --set sqpace=4 --seed 4321)
run in/stereo.wav out/original.wav "${stateful[@]}" --save-state out/saved.state
[ -s out/saved.state ] || fail "--save-state wrote nothing"
run in/stereo.wav out/restored.wav --state out/saved.state
run in/stereo.wav out/plain.wav --seed 4321
same original.wav restored.wav "a render from the saved state must repeat the render that saved it"
differ restored.wav plain.wav "the state must change the render"
[ "$(current sqseed --state out/saved.state)" = "4321 (TINDREL-10E1)" ] || fail "the state did not bring its seed"
[ "$(current gdiv --state out/saved.state)" = "1/8" ] || fail "the state did not bring gdiv"
# The same block from the mono render path too.
run in/mono.wav out/mono-original.wav "${stateful[@]}" --save-state out/mono.state
run in/mono.wav out/mono-restored.wav --state out/mono.state
same mono-original.wav mono-restored.wav "a mono render from its saved state must repeat it"
rm -f out/*

# ---- the Squirrel tamed: locks and pins hold, the rest of the take is the seed's ----
every_main=gsize,gscan,gpitch,wrate,wdepth,wfb,cbits,crate,cdrift,fdrive,foct,ftone,stlen,stchance,stdecay,frfrz,frsmr,frshn
every_stage=granule,WHIRL,Crush,fuzz,stutter,frost
# At Rabid 0 a hop only nudges: with every main control locked it leaves nothing to hear.
nudging=(--preset 5 --set sqrabid=0 --set sqpace=8 --seed 7)
run in/stereo.wav out/nudged.wav "${nudging[@]}"
run in/stereo.wav out/all-locked.wav "${nudging[@]}" --lock "$every_main"
run in/stereo.wav out/squirrel-off.wav "${nudging[@]}" --set sqon=Off
differ nudged.wav squirrel-off.wav "the Squirrel's nudges must be heard"
same all-locked.wav squirrel-off.wav "with every main control locked no nudge may reach the sound"
# At Rabid 1 the seed still moves the stages around the locks; with every stage pinned too,
# the seed has nothing left to change, and no pointless duck either.
rabid=(--preset 5 --set sqrabid=1 --set sqpace=8 --lock "$every_main")
run in/stereo.wav out/locked7.wav "${rabid[@]}" --seed 7
run in/stereo.wav out/locked8.wav "${rabid[@]}" --seed 8
run in/stereo.wav out/pinned7.wav "${rabid[@]}" --pin "$every_stage" --seed 7
run in/stereo.wav out/pinned8.wav "${rabid[@]}" --pin "$every_stage" --seed 8
run in/stereo.wav out/fuzz7.wav "${rabid[@]}" --pin fuzz --seed 7
differ locked7.wav locked8.wav "locked controls leave the route to the seed"
same pinned7.wav pinned8.wav "with every stage pinned and every control locked the seed must change nothing"
differ locked7.wav fuzz7.wav "a pinned stage (Fuzz, on in this preset) must keep out of the seed's moves"
# A state's taming is kept and the command line's is added to it; a preset leaves it alone.
run in/stereo.wav out/tamed.wav --lock gpitch --pin Frost --save-state out/tamed.state
run in/stereo.wav out/more.wav --state out/tamed.state --preset 3 --lock "Whirl Rate" --focus --save-state out/more.state
for expected in 'squirrelLocks="gpitch,wrate"' 'squirrelPins="Frost"' 'squirrelFocus="1"'; do
    grep -qaF "$expected" out/more.state || fail "the state saved after --state with more taming lacks $expected"
done
grep -qa squirrelFocus out/tamed.state && fail "--focus was not given, yet the state holds it"
rm -f out/*

# ---- value texts and plain values as --list-params shows them ----
# options, separated by ";" | ID | expected value
while IFS='|' read -r options id expected; do
    IFS=';' read -r -a opts <<< "$options"
    got=$(current "$id" "${opts[@]}")
    [ "$got" = "$expected" ] || fail "after $options, $id is '$got', expected '$expected'"
done <<'EOF'
--set;gdiv=1/8|gdiv|1/8
--set;gdiv=5|gdiv|1/8
--set;wdiv=2 bars|wdiv|2 BARS
--set;won=On|won|On
--set;gon=off|gon|Off
--set;won=1|won|On
--set;won=yes|won|On
--set;gon=FALSE|gon|Off
--set;Whirl On=true|won|On
--set;Granule Pitch=+7 st|gpitch|0.792 (+7.0 st)
--set;crush bits=8 bit|cbits|0.571429 (8 bit)
--set;cbits=6 bit|cbits|0.714286 (6 bit)
--set;out=-3.5|out|-3.5 (-3.5 dB)
--set;out=-3.5 dB|out|-3.5 (-3.5 dB)
--set;in=-6dB|in|-6 (-6.0 dB)
--set;crate=20000 Hz|crate|0.645 (20.0 kHz)
--set;gsize=0.129 s|gsize|0.251 (129 ms)
--set;mix=60%|mix|0.6 (60 %)
--set;gpitch=+7 st|gpitch|0.792 (+7.0 st)
--set;stlen=1/4|stlen|1 (1/4)
--set;sqpace=8|sqpace|8 (8.00 Hz)
--set;in=-24|in|-24 (-24.0 dB)
--set;sqseed=65535|sqseed|65535 (TINDREL-FFFF)
--set;sqseed=tindrel-4ccc|sqseed|19660 (TINDREL-4CCC)
--seed;0|sqseed|0 (TINDREL-0000)
--seed;TINDREL-10E1|sqseed|4321 (TINDREL-10E1)
--set;gsize=0.8;--set;gsize=0.3|gsize|0.3 (154 ms)
--preset;5|won|On
--preset;5;--set;won=Off|won|Off
--set;won=On;--preset;0|won|On
--set;won=On;--set;morph=1|won|Off
--set;won=On;--set;morph=0|won|On
EOF

# ---- state blocks: the root tag is checked without regard to case ----
# The framework's binary wrapper: "VC2!", the text's size, the text and a terminating zero.
wrap_xml() {
    local size=$(( ${#1} + 1 ))
    { printf 'VC2!'; printf "\\x$(printf %02x $((size & 255)))\\x$(printf %02x $((size >> 8)))\\x00\\x00"; printf '%s\0' "$1"; } > "$2"
}
wrap_xml '<params><PARAM id="won" value="1.0"/></params>' in/lower.state
wrap_xml '<FOO><PARAM id="won" value="1.0"/></FOO>' in/foreign.state
head -c 300 /dev/urandom > in/garbage.state
# An entity that expands itself: a state file built to overflow an XML parser's stack.
wrap_xml '<?xml version="1.0"?><!DOCTYPE PARAMS [<!ENTITY a "&a;">]><PARAMS route="&a;"/>' in/entity.state
[ "$(current won --state in/lower.state)" = On ] || fail "a state with a lower-case params root was not loaded"

# ---- the closing line, and the progress bar only on a terminal ----
run in/stereo.wav out/quiet.wav
[[ $closing =~ ^rendered\ 3\.00\ s\ of\ audio\ in\ [0-9]+\.[0-9]{2}\ s,\ [0-9]+x\ real\ time$ ]] \
    || fail "closing line '$closing'"
[ -s "$work/stderr.log" ] && fail "standard error is not a terminal, yet got: $(cat "$work/stderr.log")"
script -qec "'$render' in/stereo.wav out/tty.wav" /dev/null > "$work/tty.log" 2>&1 || fail "render on a terminal failed"
grep -q '100%' "$work/tty.log" || fail "no progress bar on a terminal: $(cat -v "$work/tty.log")"
grep -q 'rendered 3.00 s of audio' "$work/tty.log" || fail "no closing line on a terminal"
rm -f out/*

# ---- broken samples: a float file with NaN and infinity renders, finite, with one line saying so ----
sox -R -n -r 48000 -c 2 -e floating-point -b 32 in/broken.wav synth 1 pinknoise vol 0.5 || fail "sox could not make in/broken.wav"
data=$(grep -boa data in/broken.wav | head -n 1 | cut -d: -f1)
[ -n "$data" ] || fail "no data chunk in in/broken.wav"
# Little-endian float bits: a quiet NaN at frame 1000, +infinity at frame 30000 (left channel).
printf '\x00\x00\xc0\x7f' | dd of=in/broken.wav bs=1 seek=$(( data + 8 + 8 * 1000 )) conv=notrunc status=none
printf '\x00\x00\x80\x7f' | dd of=in/broken.wav bs=1 seek=$(( data + 8 + 8 * 30000 )) conv=notrunc status=none
run in/broken.wav out/broken.wav --seed 3
[ "$(wc -l < "$work/stderr.log")" -eq 1 ] || fail "a render of broken samples said: $(cat "$work/stderr.log")"
grep -qF "replaced 2 input samples that were NaN or infinite with silence" "$work/stderr.log" ||
    fail "the broken samples were reported as: $(cat "$work/stderr.log")"
# The effect plays on after the bad samples: the last of the second of input is not silent.
sox out/broken.wav "$work/broken-end.wav" trim 0.8 0.2 || fail "sox could not cut out/broken.wav"
expect_processed "$work/broken-end.wav"
run in/stereo.wav out/clean.wav --seed 3
[ ! -s "$work/stderr.log" ] || fail "a clean render wrote to standard error: $(cat "$work/stderr.log")"
rm -f out/broken.wav out/clean.wav

# ---- sample rates: a header may claim any rate; only 8 kHz to 768 kHz are rendered ----
# le32 N: N as four little-endian bytes.
le32() { local b; for b in 0 8 16 24; do printf "\\x$(printf %02x $(( (${1} >> b) & 255 )))"; done; }
# set_rate FILE HZ: rewrites the sample rate and byte rate of a 16-bit mono WAV's fmt chunk in place.
set_rate() {
    local fmt
    fmt=$(grep -boa 'fmt ' "$1" | head -n 1 | cut -d: -f1)
    [ -n "$fmt" ] || fail "no fmt chunk in $1"
    { le32 "$2"; le32 $(( $2 * 2 )); } | dd of="$1" bs=1 seek=$(( fmt + 12 )) conv=notrunc status=none
    [ "$(od -An -tu4 -j $(( fmt + 12 )) -N4 "$1" | tr -d ' ')" = "$2" ] || fail "$1 does not claim $2 Hz"
}
# At 2 GHz the buffers' sizes once overflowed (exit 134); at 1 GHz they grew past 3 GB.
for hz in 2000000000 1000000000 7999 768001; do
    sox -R -n -r 48000 -c 1 -b 16 "in/rate$hz.wav" synth 0.1 sine 300 vol 0.5 || fail "sox could not make in/rate$hz.wav"
    set_rate "in/rate$hz.wav" "$hz"
    started=$(date +%s%N)
    timeout 10 "$render" "in/rate$hz.wav" out/rate.wav > "$work/refused.out" 2> "$work/refused.err"
    status=$?
    took_ms=$(( ($(date +%s%N) - started) / 1000000 ))
    [ "$status" -eq 2 ] || fail "a file at $hz Hz exited with $status, expected 2: $(head -c 2000 "$work/refused.err")"
    [ "$took_ms" -lt 5000 ] || fail "refusing a file at $hz Hz took $took_ms ms"
    [ "$(wc -l < "$work/refused.err")" -eq 1 ] || fail "a file at $hz Hz did not give one line: $(cat "$work/refused.err")"
    grep -qF "cannot render 'in/rate$hz.wav': its sample rate $hz Hz is outside 8000 to 768000 Hz" "$work/refused.err" ||
        fail "a file at $hz Hz said: $(cat "$work/refused.err")"
    [ -s "$work/refused.out" ] && fail "a file at $hz Hz printed to standard output: $(cat "$work/refused.out")"
    [ -z "$(ls -A out)" ] || fail "a file at $hz Hz left files behind: $(ls -A out)"
    rm -f "in/rate$hz.wav"
done
# Both limits themselves are rendered.
for hz in 8000 768000; do
    sox -R -n -r "$hz" -c 1 "in/rate$hz.wav" synth 0.1 sine 1000 vol 0.5 || fail "sox could not make in/rate$hz.wav"
    run "in/rate$hz.wav" "out/rate$hz.wav" --tail 0.5 --preset 11 --seed 2
    expect_file "out/rate$hz.wav" 1 "$hz" $(( hz / 10 + hz / 2 )) 24
    expect_processed "out/rate$hz.wav"
    rm -f "in/rate$hz.wav" "out/rate$hz.wav"
done

# ---- an output or a state file that is the input is refused, and the input stays as it was ----
cp in/stereo.wav in/keep.wav
cp in/stereo.wav in/keep.orig
ln -sf keep.wav in/keep-link.wav
ln -f in/keep.wav in/keep-hard.wav
for args in "in/keep.wav in/keep.wav" "in/keep.wav ./in/../in/keep.wav" "in/keep.wav in/keep-link.wav" \
            "in/keep.wav in/keep-hard.wav" "in/keep-link.wav in/keep.wav" "in/keep.wav out/x.wav --save-state in/keep.wav"; do
    read -r -a a <<< "$args"
    "$render" "${a[@]}" > /dev/null 2> "$work/refused.err"
    status=$?
    [ "$status" -eq 2 ] || fail "'$args' exited with $status, expected 2"
    [ "$(wc -l < "$work/refused.err")" -eq 1 ] && grep -qF "it is the input file" "$work/refused.err" ||
        fail "'$args' said: $(cat "$work/refused.err")"
    cmp -s in/keep.wav in/keep.orig || fail "'$args' changed its input"
    [ -z "$(ls -A out)" ] || fail "'$args' left files behind: $(ls -A out)"
done
rm -f in/keep.wav in/keep.orig in/keep-link.wav in/keep-hard.wav

# ---- refused inputs: exit 2, one line naming the problem, nothing written, nothing waiting for a FIFO ----
# An output that already exists stays as it was.
cp in/mono.wav out/existing.wav
"$render" in/stereo.wav out/existing.wav --preset nope 2> /dev/null
[ $? -eq 2 ] && cmp -s in/mono.wav out/existing.wav || fail "a refused render touched an existing output"
rm -f out/existing.wav

# uint BYTES VALUE [be]: VALUE as an unsigned number of BYTES bytes, little-endian unless be.
uint() {
    local i k
    for ((i = 0; i < $1; i++)); do
        k=$i
        [ "${3:-}" = be ] && k=$(( $1 - 1 - i ))
        printf "\\x$(printf %02x $(( ($2 >> (8 * k)) & 255 )))"
    done
}
# Headers alone, 16-bit at 8 kHz with no samples, claiming N channels: the count is a 16-bit field.
channels_wav() {
    { printf 'RIFF'; uint 4 36; printf 'WAVEfmt '; uint 4 16; uint 2 1; uint 2 "$2"; uint 4 8000; uint 4 16000
      uint 2 2; uint 2 16; printf 'data'; uint 4 0; } > "$1"
}
channels_aiff() {
    { printf 'FORM'; uint 4 46 be; printf 'AIFFCOMM'; uint 4 18 be; uint 2 "$2" be; uint 4 0 be; uint 2 16 be
      printf '\x40\x0b\xfa\x00\x00\x00\x00\x00\x00\x00' # 8000 as an 80-bit float
      printf 'SSND'; uint 4 8 be; uint 4 0 be; uint 4 0 be; } > "$1"
}
for n in 65535 32768; do channels_wav "in/c$n.wav" "$n"; channels_aiff "in/c$n.aiff" "$n"; done
[ "$(soxi -c in/c65535.wav 2> /dev/null)" = 65535 ] || fail "in/c65535.wav does not claim 65535 channels"

# Compressed files whose header promises more than their frames hold.
# flac_claims FILE SAMPLES: rewrites the total-samples field of the STREAMINFO block, which
# comes first: 36 bits from the low half of byte 21.
flac_claims() {
    local top
    top=$(od -An -tu1 -j 21 -N 1 "$1" | tr -d ' ')
    { uint 1 $(( (top & 0xf0) | ($2 >> 32) )); uint 4 $(( $2 & 0xffffffff )) be; } |
        dd of="$1" bs=1 seek=21 conv=notrunc status=none
}
# flac_audio_start FILE: where the first frame starts, after the metadata blocks.
flac_audio_start() {
    local at=4 last=0 blocks=0
    local -a header
    while [ "$last" -eq 0 ] && [ $(( blocks += 1 )) -lt 100 ]; do
        read -r -a header <<< "$(od -An -tu1 -j "$at" -N 4 "$1")"
        last=$(( header[0] >> 7 ))
        at=$(( at + 4 + (header[1] << 16) + (header[2] << 8) + header[3] ))
    done
    echo "$at"
}
# ogg_claims FILE SAMPLES: rewrites the granule position of the last page, which a reader takes
# as the length, and the page's checksum to match. The last page runs to the end of the file.
ogg_claims() {
    local last crc=0 byte i
    local -a page
    last=$(grep -obUa OggS "$1" | tail -n 1 | cut -d: -f1)
    { uint 8 "$2"; } | dd of="$1" bs=1 seek=$(( last + 6 )) conv=notrunc status=none
    printf '\0\0\0\0' | dd of="$1" bs=1 seek=$(( last + 22 )) conv=notrunc status=none
    read -r -a page <<< "$(tail -c +$(( last + 1 )) "$1" | od -An -tu1 -v | tr '\n' ' ')"
    for byte in "${page[@]}"; do
        crc=$(( crc ^ (byte << 24) ))
        for i in 1 2 3 4 5 6 7 8; do
            crc=$(( crc & 0x80000000 ? ((crc << 1) ^ 0x04c11db7) & 0xffffffff : (crc << 1) & 0xffffffff ))
        done
    done
    uint 4 "$crc" | dd of="$1" bs=1 seek=$(( last + 22 )) conv=notrunc status=none
}
cp in/mono.flac in/huge.flac
flac_claims in/huge.flac $(( (1 << 36) - 1 ))
cp in/mono.flac in/plus1.flac
flac_claims in/plus1.flac 48001
head -c $(( $(stat -c %s in/mono.flac) / 2 )) in/mono.flac > in/cut.flac
head -c "$(flac_audio_start in/mono.flac)" in/mono.flac > in/head.flac
cp in/stereo.ogg in/huge.ogg
ogg_claims in/huge.ogg $(( 44100 * 36000 ))
[ "$(soxi -s in/huge.flac) $(soxi -s in/plus1.flac) $(soxi -s in/huge.ogg)" = "68719476735 48001 1587600000" ] ||
    fail "the lying headers read as $(soxi -s in/huge.flac) $(soxi -s in/plus1.flac) $(soxi -s in/huge.ogg)"

# arguments (OUT is the output file, which must never appear) | expected message
while IFS='|' read -r arguments message; do
    expect_refused "${arguments//OUT/out/refused.wav}" "$message"
done <<EOF
in/none.wav OUT|cannot read 'in/none.wav': no such file
in OUT|cannot read 'in': it is a folder
in/text.wav OUT|cannot read 'in/text.wav': not a WAV, AIFF, FLAC or Ogg Vorbis file
in/three.wav OUT|'in/three.wav' has 3 channels: only mono and stereo
in/c65535.wav OUT|'in/c65535.wav' has 65535 channels: only mono and stereo
in/c32768.wav OUT|'in/c32768.wav' has 32768 channels: only mono and stereo
in/c65535.aiff OUT|'in/c65535.aiff' has 65535 channels: only mono and stereo
in/c32768.aiff OUT|'in/c32768.aiff' has 32768 channels: only mono and stereo
in/huge.flac OUT|cannot render 'in/huge.flac': it is cut short or damaged, its header promises 68719476735 samples but only 48000 decode
in/plus1.flac OUT|cannot render 'in/plus1.flac': it is cut short or damaged, its header promises 48001 samples but only 48000 decode
in/cut.flac OUT|cannot render 'in/cut.flac': it is cut short or damaged, its header promises 48000 samples but only
in/head.flac OUT|cannot render 'in/head.flac': it is cut short or damaged, its header promises 48000 samples but only 0 decode
in/huge.ogg OUT|cannot render 'in/huge.ogg': it is cut short or damaged, its header promises 1587600000 samples but only
in/pipe.wav OUT|cannot read 'in/pipe.wav': it is a named pipe (FIFO), not a regular file
in/pipe-link.wav OUT|cannot read 'in/pipe-link.wav': it is a named pipe (FIFO), not a regular file
in/pipe.flac OUT|cannot read 'in/pipe.flac': it is a named pipe (FIFO), not a regular file
/dev/zero OUT|cannot read '/dev/zero': it is a device, not a regular file
in/stereo.wav OUT --state in/pipe.state|cannot read state file 'in/pipe.state': it is a named pipe (FIFO), not a regular file
in/stereo.wav OUT --state /dev/zero|cannot read state file '/dev/zero': it is a device, not a regular file
in/stereo.wav in/pipe-out.wav|cannot write 'in/pipe-out.wav': it is a named pipe (FIFO), not a regular file
in/stereo.wav OUT --save-state in/pipe.state|cannot write state file 'in/pipe.state': it is a named pipe (FIFO), not a regular file
in/stereo.wav OUT --preset Nope|unknown preset 'Nope' (see --list-presets)
in/stereo.wav OUT --preset ${#presets[@]}|unknown preset ${#presets[@]}: presets are numbered 0 to $(( ${#presets[@]} - 1 ))
in/stereo.wav OUT --preset -1|unknown preset -1
in/stereo.wav OUT --preset rabbid|unknown preset 'rabbid' (did you mean 'Rabid Vandal'? see --list-presets)
in/stereo.wav OUT --preset vandal|unknown preset 'vandal' (did you mean 'Rabid Vandal'?
in/stereo.wav OUT --preset r|preset 'r' could be any of Rabid Vandal, Rodent Rave (see --list-presets)
in/stereo.wav OUT --set nope=1|unknown parameter 'nope': no ID or name (see --list-params)
in/stereo.wav OUT --set GON=1|unknown parameter 'GON': no ID or name (did you mean 'gon' (Granule On)? see --list-params)
in/stereo.wav OUT --set gpich=1|did you mean 'gpitch' (Granule Pitch)?
in/stereo.wav OUT --set in=30|value 30 for 'in' (Input) is out of range: -24 .. 24
in/stereo.wav OUT --set mix=-0.1|value -0.1 for 'mix' (Mix) is out of range: 0 .. 1
in/stereo.wav OUT --set gdiv=8|value 8 for 'gdiv' (Granule Beat) is out of range: 0 .. 7 (1/64|1/32|1/16T|1/16|1/8T|1/8|1/4|1/2)
in/stereo.wav OUT --set sqseed=65536|value 65536 for 'sqseed' (Seed) is out of range
in/stereo.wav OUT --set won=0.5|value 0.5 for 'won' (Whirl On) must be a whole number: 0|1 (Off|On)
in/stereo.wav OUT --set gdiv=2.5|value 2.5 for 'gdiv' (Granule Beat) must be a whole number
in/stereo.wav OUT --set in=loud|cannot read 'loud' as a value for 'in' (Input): expected -24 .. 24 or a value text
in/stereo.wav OUT --set gdiv=1/5|cannot read '1/5' as a value for 'gdiv' (Granule Beat): expected 1/64
in/stereo.wav OUT --set won=maybe|cannot read 'maybe' as a value for 'won' (Whirl On): expected Off|On, no|yes, false|true or 0|1
in/stereo.wav OUT --set stlen=1/12|cannot read '1/12' as a value for 'stlen' (Stutter Length): expected 0 .. 1 or 1/32|1/16T|1/16|1/8|1/4
in/stereo.wav OUT --set cbits=8|value 8 for 'cbits' (Crush Bits) is out of range: 0 .. 1; did you mean 8 bit?
in/stereo.wav OUT --set in=|cannot read '' as a value for 'in'
in/stereo.wav OUT --set in=12abc|cannot read '12abc' as a value for 'in'
in/stereo.wav OUT --set wrate=2dB|cannot read '2dB' as a value for 'wrate' (Whirl Rate): expected 0 .. 1 or a value text from 0.02 Hz to 8.00 Hz
in/stereo.wav OUT --set in=-6.05dB|value -6.05dB for 'in' (Input) falls halfway between its steps -6.1 dB and -6.0 dB
in/stereo.wav OUT --set mix=60|value 60 for 'mix' (Mix) is out of range: 0 .. 1; did you mean 60 %?
in/stereo.wav OUT --set mix=150|value 150 for 'mix' (Mix) is out of range: 0 .. 1 (or 0 % to 100 % with a unit)
in/stereo.wav OUT --set mix=nan|cannot read 'nan' as a value for 'mix'
in/stereo.wav OUT --set gon|--set expects ID=VALUE or NAME=VALUE, got 'gon'
in/stereo.wav OUT --set =1|--set expects ID=VALUE or NAME=VALUE, got '=1'
in/stereo.wav OUT --lock mix|--lock takes only the stages' main controls (gsize,gscan,gpitch,wrate,wdepth,wfb,cbits,crate,cdrift,fdrive,foct,ftone,stlen,stchance,stdecay,frfrz,frsmr,frshn): 'mix' (Mix) is not one
in/stereo.wav OUT --lock gpitch,gpich|--lock takes only the stages' main controls (gsize,
in/stereo.wav OUT --pin frozen|--pin takes stage names (Granule, Whirl, Crush, Fuzz, Stutter, Frost), got 'frozen'
in/stereo.wav OUT --frobnicate|unknown option '--frobnicate' (see --help)
in/stereo.wav OUT --seed|--seed needs a value (see --help)
in/stereo.wav OUT --seed 70000|--seed must be a whole number from 0 to 65535 or a code from TINDREL-0000 to TINDREL-FFFF, got '70000'
in/stereo.wav OUT --seed -1|--seed must be a whole number from 0 to 65535 or a code from TINDREL-0000 to TINDREL-FFFF, got '-1'
in/stereo.wav OUT --seed 7.5|--seed must be a whole number from 0 to 65535
in/stereo.wav OUT --seed TINDREL-10000|--seed must be a whole number from 0 to 65535 or a code from TINDREL-0000 to TINDREL-FFFF, got 'TINDREL-10000'
in/stereo.wav OUT --block 0|--block must be a whole number of samples from 1 to 65536, got '0'
in/stereo.wav OUT --block -512|--block must be a whole number of samples from 1 to 65536, got '-512'
in/stereo.wav OUT --block big|--block must be a whole number of samples from 1 to 65536, got 'big'
in/stereo.wav OUT --tempo 0|--tempo must be a number of beats per minute above 0 and at most 1000, got '0'
in/stereo.wav OUT --tempo -120|--tempo must be a number of beats per minute above 0 and at most 1000, got '-120'
in/stereo.wav OUT --tempo fast|--tempo must be a number of beats per minute above 0 and at most 1000, got 'fast'
in/stereo.wav OUT --tail -1|--tail must be a number of seconds from 0 to 3600, got '-1'
in/stereo.wav OUT --state in/none.state|cannot read state file 'in/none.state': no such file
in/stereo.wav OUT --state in|cannot read state file 'in': it is a folder
in/stereo.wav OUT --state in/garbage.state|'in/garbage.state' is not a saved Molvane Tindrel state (no PARAMS block)
in/stereo.wav OUT --state in/foreign.state|'in/foreign.state' is not a saved Molvane Tindrel state (no PARAMS block)
in/stereo.wav OUT --state in/entity.state|'in/entity.state' is not a saved Molvane Tindrel state (no PARAMS block)
in/stereo.wav OUT --state in/text.wav|'in/text.wav' is not a saved Molvane Tindrel state
in/stereo.wav out/refused.mp3|cannot write 'out/refused.mp3': the output must end in .wav or .flac
in/stereo.wav out/none/refused.wav|cannot write 'out/none/refused.wav': no such folder
in/stereo.wav out|cannot write 'out': it is a folder
in/stereo.wav OUT --save-state out/none/s.state|cannot write state file 'out/none/s.state': no such folder
in/stereo.wav|expected INPUT and OUTPUT files (see --help)
in/stereo.wav OUT extra.wav|too many files: expected only INPUT and OUTPUT, got 'extra.wav'
in/stereo.wav OUT --list-params|--list-presets and --list-params take no INPUT or OUTPUT
--list-params --preset Nope|unknown preset 'Nope'
EOF
# Nothing took the place of the FIFOs.
for pipe in in/pipe.wav in/pipe.state in/pipe-out.wav; do [ -p "$pipe" ] || fail "$pipe is no longer a FIFO"; done

echo "PASS: molvane-render"

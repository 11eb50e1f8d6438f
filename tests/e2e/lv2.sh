#!/usr/bin/env bash
# The built LV2 bundle in real LV2 hosts: lv2ls and lv2info find and describe it, and
# lv2host (our lilv host; lv2apply cannot serve the plug-in's atom ports) runs a short
# stereo file through it.
# Usage: lv2.sh LV2_FOLDER LV2HOST WORK_FOLDER
set -u
lv2dir=$1
lv2host=$2
work=$3/lv2
uri="https://molvane.example/plugins/tindrel"

for tool in lv2ls lv2info sox soxi; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (./scripts/test installs it)"; exit 77; }
done
mkdir -p "$work"
export LV2_PATH="$lv2dir"
fail() { echo "FAIL: $*"; exit 1; }

lv2ls | grep -qxF "$uri" || fail "lv2ls does not list $uri"

lv2info "$uri" > "$work/lv2info.txt" || fail "lv2info could not load the plug-in"
grep -q 'Name: *Molvane Tindrel' "$work/lv2info.txt" || fail "plug-in name is not Molvane Tindrel"
[ "$(grep -c 'AudioPort' "$work/lv2info.txt")" -eq 4 ] || fail "expected two audio inputs and two outputs"

# The parameters are LV2 properties (lv2:Parameter, patch:writable) in the data file lv2info names.
data=$(sed -n 's|.*file://\(.*/dsp\.ttl\)$|\1|p' "$work/lv2info.txt" | head -n 1)
[ -f "$data" ] || fail "lv2info names no dsp.ttl"
awk '/^plug:/ { id = $1 } /^\ta lv2:Parameter/ { inParam = 1 } inParam && /rdfs:label/ {
        sub(/^[^"]*"/, ""); sub(/".*/, ""); print; inParam = 0 }' "$data" > "$work/parameters.txt"
expected="Input|Output|Mix|Squirrel On|Pace|Rabid|Seed|Granule On|Granule Size|Granule Scan|Granule Pitch|Granule Mix|Whirl On|Whirl Rate|Whirl Depth|Whirl Feedback|Whirl Mix|Crush On|Crush Bits|Crush Rate|Crush Drift|Crush Mix|Fuzz On|Fuzz Drive|Fuzz Octave|Fuzz Tone|Fuzz Mix|Stutter On|Stutter Length|Stutter Chance|Stutter Decay|Stutter Mix|Frost On|Frost Freeze|Frost Smear|Frost Shimmer|Frost Mix|Granule Sync|Granule Beat|Whirl Sync|Whirl Beat|Pace Sync|Pace Beat|Limiter|Morph"
actual=$(paste -sd '|' "$work/parameters.txt")
[ "$actual" = "$expected" ] || fail "parameters differ: $actual"
echo "lv2: 45 parameters in host order"

sox -n -r 48000 -c 2 -b 24 "$work/in.wav" synth 1.5 sine 440 vol 0.5 || fail "sox could not make the input file"
"$lv2host" "$uri" "$work/in.wav" "$work/out.wav" 512 || fail "lv2host could not run the plug-in"
in_len=$(soxi -s "$work/in.wav")
out_len=$(soxi -s "$work/out.wav")
[ "$in_len" = "$out_len" ] || fail "output has $out_len samples, input $in_len"
peak=$(sox "$work/out.wav" -n stat 2>&1 | awk '/Maximum amplitude/ { print $3 }')
awk -v p="$peak" 'BEGIN { exit !(p > 0.1 && p <= 0.9662) }' || fail "output peak $peak is not a processed signal under the ceiling"
echo "lv2: processed $out_len samples, peak $peak"

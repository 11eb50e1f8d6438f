#!/usr/bin/env bash
# The built LV2 bundle in real LV2 hosts: lv2ls and lv2info find and describe it, and
# lv2host (our lilv host; lv2apply cannot serve the plug-in's atom ports) runs a short
# stereo file through it. The description types switches as atom:Bool and choices as atom:Int
# with menus that give each entry its plain value; through lv2host a host that picks "1/4" by
# its menu value, restores the saved state or asks for the values (patch:Get) is told every
# parameter's value, typed as the description says.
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

# The description as hosts read it: a switch (lv2:toggled) is an atom:Bool; a choice
# (lv2:enumeration) an atom:Int whose menu gives each entry its plain value, its position, which
# is the value the plug-in sends and reads.
awk '
    /^plug:/ { id = $1; range = ""; toggled = 0; enumerated = 0; n = 0; bad = 0; next }
    /rdfs:range/ { range = $2 }
    /lv2:toggled/ { toggled = 1 }
    /lv2:enumeration/ { enumerated = 1 }
    /rdf:value/ { if ($2 != n) bad = 1; n++ }
    id != "" && / \.$/ {
        if (toggled && range != "atom:Bool") print "problem", id, "is a switch typed", range
        else if (toggled) print "switch", id
        else if (enumerated && range != "atom:Int") print "problem", id, "is a choice typed", range
        else if (enumerated && bad) print "problem", id, "has menu values other than its choices 0 to", n - 1
        else if (enumerated) print "menu", id
        id = ""
    }' "$data" > "$work/kinds.txt"
grep "^problem" "$work/kinds.txt" && fail "the description misleads hosts (above)"
for id in gdiv wdiv sqdiv; do
    grep -qx "menu plug:$id" "$work/kinds.txt" || fail "$id is not described as a choice with a menu"
done
switches=$(grep -c "^switch" "$work/kinds.txt")
[ "$switches" -gt 0 ] || fail "no parameter is described as a switch"
echo "lv2: $switches switches typed atom:Bool, $(grep -c "^menu" "$work/kinds.txt") choices typed atom:Int with plain menu values"

# reported FILE LABEL FIELD: what lv2host printed of a reported value (2 the value, 3 its atom
# type, 4 the type the description names, 5 its menu entry).
reported() { awk -F '\t' -v label="$2" -v field="$3" '$1 == "value" && $2 == label { print $(field + 1) }' "$1"; }

# check_reports FILE WHEN: every parameter reported, each typed as the description says.
check_reports() {
    local count mistyped
    count=$(grep -c "^value" "$1")
    [ "$count" -eq "$(wc -l < "$work/parameters.txt")" ] \
        || fail "$2 the plug-in reported $count of $(wc -l < "$work/parameters.txt") parameters' values"
    mistyped=$(awk -F '\t' '$1 == "value" && $4 != $5 { print $2 " (" $4 ", described " $5 ")" }' "$1")
    [ -z "$mistyped" ] || fail "$2 the plug-in reported values of another type than described: $mistyped"
}

# A host sets Mix, Input and the Whirl On switch and picks "1/4" from Granule Beat's menu, then
# saves the plug-in's state; a second host restores it and is told every value unasked.
state="$work/state"
rm -rf "$state"
"$lv2host" "$uri" "$work/in.wav" "$work/set.wav" 512 --choose "Granule Beat=1/4" --set Mix=0.35 --set Input=24 \
    --set "Whirl On=1" --save "$state" > "$work/set.txt" || fail "lv2host could not set the values and save the state"
"$lv2host" "$uri" "$work/in.wav" "$work/restored.wav" 512 --load "$state" > "$work/restored.txt" \
    || fail "lv2host could not restore the state"
check_reports "$work/restored.txt" "after a state restore"
[ "$(reported "$work/restored.txt" "Granule Beat" 5)" = 1/4 ] \
    || fail "Granule Beat picked as \"1/4\" came back as $(reported "$work/restored.txt" "Granule Beat" 2) ($(reported "$work/restored.txt" "Granule Beat" 5))"
awk -v v="$(reported "$work/restored.txt" Mix 2)" 'BEGIN { exit !(v > 0.3499 && v < 0.3501) }' \
    || fail "Mix came back as $(reported "$work/restored.txt" Mix 2), expected 0.35"
[ "$(reported "$work/restored.txt" Input 2)" = 24 ] || fail "Input came back as $(reported "$work/restored.txt" Input 2), expected 24"
[ "$(reported "$work/restored.txt" "Whirl On" 2)" = 1 ] || fail "Whirl On came back as $(reported "$work/restored.txt" "Whirl On" 2), expected 1"

# A host that asks (patch:Get) is told every value.
"$lv2host" "$uri" "$work/in.wav" "$work/asked.wav" 512 --get > "$work/asked.txt" || fail "lv2host could not ask for the values"
check_reports "$work/asked.txt" "asked with patch:Get,"
echo "lv2: after a restore and when asked the plug-in reports all $(grep -c "^value" "$work/asked.txt") values;" \
     "Granule Beat picked as \"1/4\" restores as $(reported "$work/restored.txt" "Granule Beat" 2)"

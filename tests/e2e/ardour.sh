#!/usr/bin/env bash
# The built LV2 and VST3 plug-ins inside Ardour 7, headless: for each format, ardour7-lua makes a
# session with a stereo track and the plug-in on it, sets Mix to 0.35, Input to its top (+24 dB,
# so that only the limiter can keep the output under the ceiling) and the Whirl On switch on by
# the names Ardour shows (for the LV2 also Granule Beat to the value its description's menu gives
# "1/4"), and records a few seconds of the dummy backend's noise onto the track with the
# transport rolling; a fresh ardour7-lua loads the saved session and the plug-in's own state,
# asked for again, must hold those values. Ardour must make a toggle of the switch (and, for the
# LV2, whole steps from 0 to 7 of the beat), and the VST3's controls must show the restored
# values; the LV2's are only printed, since Ardour 7.3 keeps no value of an LV2 property and does
# not show the values the plug-in reports (README, Tested hosts). ardour7-export then renders the
# track through the plug-in, and the file must be processed audio, finite, under the -0.3 dBFS
# ceiling.
# Usage: ardour.sh LV2_FOLDER VST3_MODULE WORK_ROOT
set -u
lv2dir=$1
vst3_module=$2
work="$3/ardour"
lua="$(cd "$(dirname "$0")" && pwd)/ardour/session.lua"
source "$(dirname "$0")/lib.sh"

lv2_uri="https://molvane.example/plugins/tindrel"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
require_tools ardour7-lua ardour7-export sox soxi od
[ -x "$scanner" ] || { echo "SKIP: $scanner is not installed (./scripts/test installs it)"; exit 77; }

# A throw-away home: Ardour's configuration, plug-in cache and the plug-ins live there. The
# bundles are copied so that a rebuild during the test cannot swap them between the steps.
rm -rf "$work"
mkdir -p "$work/home/.lv2" "$work/home/.vst3"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export LV2_PATH="$HOME/.lv2"
cp -r "$lv2dir/MolvaneTindrel.lv2" "$HOME/.lv2/" || fail "cannot copy the LV2 bundle from $lv2dir"
vst3_bundle=$(cd "$(dirname "$vst3_module")/../.." && pwd)
cp -r "$vst3_bundle" "$HOME/.vst3/" || fail "cannot copy the VST3 bundle $vst3_bundle"
# Ardour uses the scanner's cache only if the module is older than it in whole seconds; a copy
# made in the same second as the scan counts as changed and the plug-in is not listed.
find "$HOME/.vst3" -exec touch -h -d '1 minute ago' {} + || fail "cannot date the VST3 copy"
cd "$work" || fail "no work folder"
# A step stopped by its time limit aborts; no core files from that.
ulimit -c 0

# step LOG SECONDS COMMAND...: runs a step in the background so that the exit trap can stop it.
step() {
    local log=$1 seconds=$2
    shift 2
    timeout -k 5 "$seconds" "$@" > "$work/$log" 2>&1 &
    pids+=($!)
    wait $!
}

step vst3-scan.log 20 env LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f "$HOME/.vst3/$(basename "$vst3_bundle")" \
    || fail "vst3 scan: ardour-vst3-scanner exited with $?"
vst3_uid=$(sed -n 's/.*<VST3Info uid="\([0-9A-F]*\)" name="Molvane Tindrel".*/\1/p' "$HOME"/.cache/ardour7/vst/*.v3i 2>/dev/null | head -n 1)
[ -n "$vst3_uid" ] || fail "vst3 scan: Ardour's cache names no Molvane Tindrel plug-in"

# menu_entry ID ENTRY: the value that the LV2 description's menu (lv2:scalePoint) of parameter ID
# gives ENTRY, and ENTRY's position in that menu, from 0: the choice it stands for.
menu_entry() {
    awk -v id="plug:$1" -v want="$2" '
        $0 == id { inside = 1; points = 0; n = 0; next }
        !inside { next }
        /lv2:scalePoint/ { points = 1 }
        points && /rdfs:label/ { label = $0; sub(/^[^"]*"/, "", label); sub(/".*/, "", label) }
        points && /rdf:value/ { if (label == want) { print $2, n; exit } n++ }
        / \.$/ { inside = 0 }
    ' "$HOME/.lv2/MolvaneTindrel.lv2/dsp.ttl"
}

# control_field FORMAT LABEL FIELD: a field of a control's line in the reload step's log (2 the
# value, 3 the kind, 4 and 5 the lower and upper ends).
control_field() {
    awk -F '\t' -v label="$2" -v field="$3" '$1 == "control" && $2 == label { print $(field + 1) }' \
        "$work/tindrel-${1,,}-verify.log"
}

# stat_of FILE FIELD: a figure from sox's stat, e.g. "Maximum amplitude" or "RMS     amplitude".
stat_of() { sox -V1 "$1" -n stat 2>&1 | awk -v f="$2" 'index($0, f) == 1 { print $NF }'; }

# nonfinite FILE: how many samples of a 32-bit float WAV are NaN or infinite, read straight from
# its data chunk (sox would turn them into numbers).
nonfinite() {
    local pos=12 id size
    while :; do
        id=$(dd if="$1" bs=1 skip=$pos count=4 status=none)
        size=$(od -A n -t u4 -j $((pos + 4)) -N 4 "$1" | tr -d ' ')
        [ -n "$size" ] || { echo "no data chunk"; return; }
        [ "$id" = data ] && break
        pos=$((pos + 8 + size + size % 2))
    done
    od -A n -v -t f4 -j $((pos + 8)) -N "$size" "$1" \
        | awk '{ for (i = 1; i <= NF; i++) if ($i !~ /^-?[0-9]/) bad++ } END { print bad + 0 }'
}

# export_session FORMAT SESSION NAME OUT: ardour7-export of the session range as 32-bit float.
# Ardour 7.3's exporter fails now and then on its own, with or without a plug-in in the session
# (here about one run in five): it deadlocks as it starts (its butler and the export wait on
# each other) or aborts on a corrupted heap as it frees its port export channels. Such a run is
# started again; one that fails in any other way, or five times, fails the test.
export_session() {
    local format=$1 session=$2 name=$3 out=$4 attempt status
    for attempt in 1 2 3 4 5; do
        rm -f "$out"
        step "$name-export.log" 12 ardour7-export -b float -o "$out" "$session" "$name"
        status=$?
        case $status in
            124) echo "$format export: ardour7-export hung, stopped attempt $attempt" ;;
            134) echo "$format export: ardour7-export aborted in attempt $attempt: $(tail -c 80 "$work/$name-export.log" | tr '\r\n' '  ')" ;;
            *) return "$status" ;;
        esac
    done
    return "$status"
}

check_format() {
    local format=$1 id=$2
    local name="tindrel-${format,,}"
    local session="$work/$name"

    # 1. A session with the plug-in, its controls set and audio recorded onto the track.
    local settings=(Mix=0.35 Input=max "Whirl On=1") labels=(Mix Input "Whirl On") quarter="" quarter_choice=""
    if [ "$format" = LV2 ]; then
        read -r quarter quarter_choice < <(menu_entry gdiv 1/4)
        [ -n "$quarter" ] || fail "LV2 description: Granule Beat has no menu entry \"1/4\""
        settings+=("Granule Beat=$quarter")
        labels+=("Granule Beat")
    fi
    step "$name-create.log" 40 ardour7-lua "$lua" create "$session" "$name" "$format" "$id" 3 "${settings[@]}" \
        || fail "$format create: ardour7-lua exited with $?: $(grep -m 1 '^Error' "$work/$name-create.log")"
    grep -qx "info plugin Molvane Tindrel" "$work/$name-create.log" || fail "$format create: the plug-in was not inserted"
    local dry_files=("$session/interchange/$name/audiofiles/"*%L.wav "$session/interchange/$name/audiofiles/"*%R.wav)
    if [ ! -f "${dry_files[0]}" ] || [ ! -f "${dry_files[1]}" ]; then fail "$format create: no recorded left and right files"; fi
    sox -V1 -M "${dry_files[@]}" "$work/$name-dry.wav" || fail "$format create: cannot merge the recorded files"
    local dry_rms
    dry_rms=$(stat_of "$work/$name-dry.wav" "RMS     amplitude")
    awk -v r="$dry_rms" 'BEGIN { exit !(r > 0.01) }' || fail "$format create: the recorded input is silent (RMS '$dry_rms')"

    # 2. A fresh Ardour loads it; the plug-in's own state, saved again, keeps what was set.
    step "$name-verify.log" 25 ardour7-lua "$lua" verify "$session" "$name" "${labels[@]}" \
        || fail "$format reload: ardour7-lua exited with $?: $(grep -m 1 '^Error' "$work/$name-verify.log")"
    local mix input whirl beat
    mix=$(awk '$1 == "state" && $2 == "mix" { print $3 }' "$work/$name-verify.log")
    input=$(awk '$1 == "state" && $2 == "in" { print $3 }' "$work/$name-verify.log")
    whirl=$(awk '$1 == "state" && $2 == "won" { print $3 }' "$work/$name-verify.log")
    beat=$(awk '$1 == "state" && $2 == "gdiv" { print $3 }' "$work/$name-verify.log")
    awk -v v="$mix" 'BEGIN { exit !(v != "" && v > 0.3499 && v < 0.3501) }' \
        || fail "$format reload: the plug-in's state holds mix '$mix', expected 0.35"
    awk -v v="$input" 'BEGIN { exit !(v != "" && v == 24) }' \
        || fail "$format reload: the plug-in's state holds in '$input', expected 24"
    awk -v v="$whirl" 'BEGIN { exit !(v != "" && v == 1) }' \
        || fail "$format reload: the plug-in's state holds won '$whirl', expected 1 (on)"

    # The switch is a toggle in Ardour's controls, in both formats.
    [ "$(control_field "$format" "Whirl On" 3)" = toggle ] \
        || fail "$format: Ardour makes a '$(control_field "$format" "Whirl On" 3)' of the Whirl On switch, expected a toggle"
    if [ "$format" = LV2 ]; then
        # "1/4" picked by its menu value is "1/4" in the plug-in: the choice at its menu position.
        awk -v v="$beat" -v want="$quarter_choice" 'BEGIN { exit !(v != "" && v == want) }' \
            || fail "LV2: Granule Beat set to its menu's \"1/4\" ($quarter) leaves gdiv '$beat' in the state, expected $quarter_choice"
        local beat_control
        beat_control=$(control_field LV2 "Granule Beat" 3)/$(control_field LV2 "Granule Beat" 4)/$(control_field LV2 "Granule Beat" 5)
        [ "$beat_control" = steps/0/7 ] \
            || fail "LV2: Ardour makes '$beat_control' (kind/lower/upper) of Granule Beat, expected whole steps from 0 to 7"
    else
        # Ardour shows the VST3's restored values: Mix 0.35, Input at the top of its normalised
        # range (+24 dB), the switch on.
        local shown_mix shown_input shown_whirl
        shown_mix=$(control_field VST3 Mix 2)
        shown_input=$(control_field VST3 Input 2)
        shown_whirl=$(control_field VST3 "Whirl On" 2)
        awk -v v="$shown_mix" 'BEGIN { exit !(v != "" && v > 0.3499 && v < 0.3501) }' \
            || fail "VST3 reload: Ardour's Mix control shows '$shown_mix', expected 0.35"
        [ "$shown_input" = 1.000000 ] || fail "VST3 reload: Ardour's Input control shows '$shown_input', expected 1 (+24 dB)"
        [ "$shown_whirl" = 1.000000 ] || fail "VST3 reload: Ardour's Whirl On control shows '$shown_whirl', expected 1 (on)"
    fi
    local shown
    shown="Mix $(control_field "$format" Mix 2), Input $(control_field "$format" Input 2), Whirl On $(control_field "$format" "Whirl On" 2)"

    # 3. Ardour exports the session range, the recorded noise through the plug-in.
    local out="$work/$name-export.wav"
    export_session "$format" "$session" "$name" "$out" || fail "$format export: ardour7-export exited with $?"
    [ -f "$out" ] || fail "$format export: no file written"
    [ "$(soxi -V1 -c "$out")" -eq 2 ] || fail "$format export: $(soxi -V1 -c "$out") channels, expected 2"
    [ "$(soxi -V1 -s "$out")" -eq "$(soxi -V1 -s "$work/$name-dry.wav")" ] \
        || fail "$format export: $(soxi -V1 -s "$out") samples, the recording has $(soxi -V1 -s "$work/$name-dry.wav")"
    local bad peak rms diff
    bad=$(nonfinite "$out")
    [ "$bad" = 0 ] || fail "$format export: samples that are not finite: $bad"
    peak=$(stat_of "$out" "Maximum amplitude")
    rms=$(stat_of "$out" "RMS     amplitude")
    diff=$(sox -V1 -m -v 1 "$out" -v -1 "$work/$name-dry.wav" -n stat 2>&1 | awk 'index($0, "RMS     amplitude") == 1 { print $NF }')
    awk -v r="$rms" 'BEGIN { exit !(r > 0.01) }' || fail "$format export: silent (RMS '$rms')"
    # With the plug-in passing the input through, the difference would be a small fraction of it.
    awk -v d="$diff" -v r="$dry_rms" 'BEGIN { exit !(d > 0.5 * r) }' \
        || fail "$format export: hardly differs from the recorded input (difference RMS '$diff', input RMS $dry_rms)"
    # Input at +24 dB drives the noise far over full scale: only the limiter keeps it under.
    awk -v p="$peak" 'BEGIN { exit !(p <= 0.9662) }' || fail "$format export: peak $peak is over the -0.3 dBFS ceiling"
    awk -v p="$peak" 'BEGIN { exit !(p > 0.5) }' || fail "$format export: peak $peak, so Input +24 dB never reached the audio"

    echo "$format: after the reload Ardour shows $shown; the plug-in's restored state holds mix $mix, in $input," \
         "won $whirl${beat:+, gdiv $beat};" \
         "export $(soxi -V1 -s "$out") samples, peak $peak, RMS $rms (input RMS $dry_rms, difference RMS $diff)"
}

check_format LV2 "$lv2_uri"
check_format VST3 "$vst3_uid"
echo "PASS: Ardour $(ardour7-lua --version 2>&1 | awk 'NR == 1 { print $3 }'), LV2 and VST3"

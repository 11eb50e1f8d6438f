#!/usr/bin/env bash
# How audible the effect's transitions are: the test chord (clickmeter chord) rendered with
# molvane-render at 120 BPM, each output's loudest 2 ms window above 4 kHz in dBFS (lower is
# smoother; the dry chord is about -103 dBFS). Prints one line per case.
# Usage: bench/clicks.sh   (after: cmake --build build --target molvane-render clickmeter)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MOLVANE_BUILD_DIR:-$root/build}"
render="$build/src/render/molvane-render"
meter="$build/bench/clickmeter"
work="$build/bench-clicks"

for tool in "$render" "$meter"; do
    [ -x "$tool" ] || { echo "build first: cmake --build $build --target molvane-render clickmeter"; exit 1; }
done
mkdir -p "$work"
"$meter" chord "$work/chord.wav" || exit 1

off=(--set gon=0 --set won=0 --set con=0 --set fon=0 --set ston=0 --set fron=0)
chain=("${off[@]}" --set gon=1 --set won=1 --set fron=1 --set sqon=1 --set sqpace=4)
# name | block | settings
cases=(
    "dry|512|${off[*]} --set sqon=0"
    "stutter-chance-100|512|${off[*]} --set sqon=0 --set ston=1 --set stchance=1"
    "stutter-chance-50|512|${off[*]} --set sqon=0 --set ston=1 --set stchance=0.5"
    "chain-rabid0-b64|64|${chain[*]} --set sqrabid=0"
    "chain-rabid0-b512|512|${chain[*]} --set sqrabid=0"
    "chain-rabid0-b2048|2048|${chain[*]} --set sqrabid=0"
    "chain-rabid0-b4096|4096|${chain[*]} --set sqrabid=0"
    "chain-rabid1-b64|64|${chain[*]} --set sqrabid=1"
    "chain-rabid1-b512|512|${chain[*]} --set sqrabid=1"
    "chain-rabid1-b2048|2048|${chain[*]} --set sqrabid=1"
    "chain-rabid1-b4096|4096|${chain[*]} --set sqrabid=1"
    "whirl-rabid0-b64|64|${off[*]} --set won=1 --set sqon=1 --set sqpace=4 --set sqrabid=0"
    "whirl-rabid1-b64|64|${off[*]} --set won=1 --set sqon=1 --set sqpace=4 --set sqrabid=1"
)
status=0
for c in "${cases[@]}"; do
    IFS='|' read -r name block settings <<< "$c"
    # shellcheck disable=SC2086  # the settings are words on purpose
    if "$render" "$work/chord.wav" "$work/$name.wav" --tempo 120 --bits 32f --block "$block" $settings > /dev/null; then
        "$meter" measure "$work/$name.wav" || status=1
    else
        echo "render failed: $name"; status=1
    fi
done
exit "$status"

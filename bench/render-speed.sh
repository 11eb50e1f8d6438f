#!/usr/bin/env bash
# molvane-render's speed on 60 s of 48 kHz stereo noise with every stage on and the Squirrel at
# Rabid 1, as its own closing line reports it, on one core. Fails below 100x real time.
# Usage: bench/render-speed.sh   (after a build: cmake --build build --target molvane-render)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MOLVANE_BUILD_DIR:-$root/build}"
render="$build/src/render/molvane-render"
work="$build/bench-render"
minimum=100

[ -x "$render" ] || { echo "build first: cmake --build $build --target molvane-render"; exit 1; }
command -v sox > /dev/null || { echo "sox is not installed"; exit 1; }
mkdir -p "$work"
sox -R -n -r 48000 -c 2 -b 24 "$work/noise.wav" synth 60 whitenoise vol 0.5 || exit 1

one_core=()
command -v taskset > /dev/null && one_core=(taskset -c 0)
line=$("${one_core[@]}" "$render" "$work/noise.wav" "$work/rendered.wav" \
    --set gon=1 --set won=1 --set con=1 --set fon=1 --set ston=1 --set fron=1 --set sqrabid=1) || exit 1
echo "$line"

speed=$(sed -nE 's/.*, ([0-9]+)x real time$/\1/p' <<< "$line")
[ -n "$speed" ] && [ "$speed" -ge "$minimum" ] || { echo "FAIL: below ${minimum}x real time"; exit 1; }

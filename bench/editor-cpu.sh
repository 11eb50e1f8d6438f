#!/usr/bin/env bash
# CPU used by the standalone application's message thread (the editor, its 60 ms timer and
# all painting) with the window open and the Squirrel running, under Xvfb with a JACK server.
# Usage: bench/editor-cpu.sh [SECONDS]   (after a build; ./scripts/bench builds)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MOLVANE_BUILD_DIR:-$root/build}"
seconds=${1:-30}
app="$build/MolvaneTindrel_artefacts/Release/Standalone/MolvaneTindrel"
xclose="$build/tests/xclose"
work="$build/bench-editor-cpu"
source "$root/tests/e2e/lib.sh"
require_tools Xvfb jackd jack_wait xdotool
[ -x "$app" ] && [ -x "$xclose" ] || fail "build first: cmake --build $build"

fresh_home
jack_settings

start_display
start_jack
launch_app "$app"            # default state: the Squirrel is on and hopping
sleep 2

ticks_of() { awk '{ print $14 + $15 }' "$1"; }
hz=$(getconf CLK_TCK)
main_before=$(ticks_of "/proc/$app_pid/task/$app_pid/stat")
all_before=$(ticks_of "/proc/$app_pid/stat")
sleep "$seconds"
main_after=$(ticks_of "/proc/$app_pid/task/$app_pid/stat")
all_after=$(ticks_of "/proc/$app_pid/stat")
close_app

awk -v m=$((main_after - main_before)) -v a=$((all_after - all_before)) -v hz="$hz" -v s="$seconds" 'BEGIN {
    printf "message thread: %.2f %% of one core over %d s\n", 100 * m / (hz * s), s
    printf "whole process (audio included): %.2f %% of one core\n", 100 * a / (hz * s) }'

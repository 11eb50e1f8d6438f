#!/usr/bin/env bash
# CPU used by the standalone application's message thread (the editor, its 60 ms timer and
# all painting) with the window open and the Squirrel running, under Xvfb with a JACK server.
# Measured at the reference size (1024 x 680) and then, in the same run, at the largest
# (1536 x 1020), one line each.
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

start_display 1800x1300x24    # room for the largest window with its frame
start_jack
launch_app "$app"            # default state: the Squirrel is on and hopping
sleep 2

ticks_of() { awk '{ print $14 + $15 }' "$1"; }
hz=$(getconf CLK_TCK)
geometry() { xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p'; }

# measure LABEL: the message thread's and the whole process's share of one core over $seconds.
measure() {
    local main_before all_before main_after all_after
    main_before=$(ticks_of "/proc/$app_pid/task/$app_pid/stat")
    all_before=$(ticks_of "/proc/$app_pid/stat")
    sleep "$seconds"
    main_after=$(ticks_of "/proc/$app_pid/task/$app_pid/stat")
    all_after=$(ticks_of "/proc/$app_pid/stat")
    awk -v label="$1" -v m=$((main_after - main_before)) -v a=$((all_after - all_before)) -v hz="$hz" -v s="$seconds" 'BEGIN {
        printf "%s: message thread %.2f %% of one core over %d s (whole process, audio included: %.2f %%)\n",
               label, 100 * m / (hz * s), s, 100 * a / (hz * s) }'
}

# The window holds the editor inside its title bar, frame and any notice: keep those and
# change the editor's part.
size=$(geometry)
frame_w=$(( ${size%x*} - 1024 )) frame_h=$(( ${size#*x} - 680 ))
[ "$frame_w" -ge 0 ] && [ "$frame_h" -ge 0 ] || fail "window is $size, smaller than the editor"
measure "1024x680"

target="$(( 1536 + frame_w ))x$(( 1020 + frame_h ))"
xdotool windowsize "$window" $(( 1536 + frame_w )) $(( 1020 + frame_h ))
sleep 2
[ "$(geometry)" = "$target" ] || fail "window is $(geometry) after asking for $target"
measure "1536x1020"

close_app
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

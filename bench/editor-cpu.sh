#!/usr/bin/env bash
# CPU used by the standalone application's message thread (the editor, its 60 ms timer and
# all painting) with the window open and the Squirrel running, under Xvfb with a JACK server,
# at the reference size (1024 x 680) and the largest (1536 x 1020).
#
# On a shared or virtual machine other guests' work lands in these figures, by a quarter or more
# from one minute to the next, and never makes them smaller. So the two sizes are measured in
# turn, ROUNDS times over windows of SECONDS, and each size gets its least disturbed window (the
# minimum: the cost itself) and the median of its windows.
# Usage: bench/editor-cpu.sh [SECONDS [ROUNDS]]   (after a build; ./scripts/bench builds)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MOLVANE_BUILD_DIR:-$root/build}"
seconds=${1:-15}
rounds=${2:-4}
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

# share: the message thread's share of one core over $seconds, in per cent.
share() {
    local before after
    before=$(ticks_of "/proc/$app_pid/task/$app_pid/stat")
    sleep "$seconds"
    after=$(ticks_of "/proc/$app_pid/task/$app_pid/stat")
    awk -v m=$((after - before)) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f\n", 100 * m / (hz * s) }'
}

# resize W H: the editor's part of the window to W x H, keeping the title bar, frame and notice.
resize() {
    local target="$(( $1 + frame_w ))x$(( $2 + frame_h ))"
    xdotool windowsize "$window" $(( $1 + frame_w )) $(( $2 + frame_h ))
    sleep 2
    [ "$(geometry)" = "$target" ] || fail "window is $(geometry) after asking for $target"
}

size=$(geometry)
frame_w=$(( ${size%x*} - 1024 )) frame_h=$(( ${size#*x} - 680 ))
[ "$frame_w" -ge 0 ] && [ "$frame_h" -ge 0 ] || fail "window is $size, smaller than the editor"

small=() large=()
for _ in $(seq "$rounds"); do
    resize 1024 680
    small+=("$(share)")
    resize 1536 1020
    large+=("$(share)")
done
close_app

# report LABEL SHARES...: the least disturbed window, the median and every window.
report() {
    local label=$1; shift
    printf '%s\n' "$@" | sort -n | awk -v label="$label" -v s="$seconds" '
        { v[NR] = $1; all = all (NR > 1 ? " " : "") $1 }
        END { median = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
              printf "%s: message thread %.2f %% of one core (median %.2f %%; %d windows of %d s: %s)\n",
                     label, v[1], median, NR, s, all }'
}
report "1024x680" "${small[@]}"
report "1536x1020" "${large[@]}"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

#!/usr/bin/env bash
# The Windows standalone application under Wine, on a private X display: its window shows
# within 30 s, at least the editor's size, and holds the editor with its background picture,
# close to the README's picture of the editor (text is drawn differently on Windows). It is
# stopped by its PID afterwards; an audio device is not needed for this.
# Usage: standalone.sh APPLICATION.exe EDITOR_PICTURE.png WORK_FOLDER
set -u
app=$1
picture=$2
work=$3/standalone
source "$(dirname "$0")/winelib.sh"
require_tools wine wineserver Xvfb xdotool import compare convert

fresh_prefix
start_wine_display

started=$(date +%s%N)
wine "$app" > "$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)
window=""
while [ $(( ($(date +%s%N) - started) / 1000000 )) -lt 30000 ]; do
    window=$(xdotool search --onlyvisible --name "^Molvane Tindrel\$" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "the application exited before showing its window"
    sleep 0.25
done
[ -n "$window" ] || fail "no window titled 'Molvane Tindrel' within 30 s"
shown_ms=$(( ($(date +%s%N) - started) / 1000000 ))

# Let it draw, then look: the editor (1024 x 680) sits at the bottom of the window, centred.
sleep 5
kill -0 "$app_pid" 2>/dev/null || fail "the application exited after showing its window"
size=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
width=${size%x*} height=${size#*x}
[ "$width" -ge 1024 ] && [ "$height" -ge 680 ] || fail "the window is $size, smaller than the editor"
import -window "$window" "$work/window.png" || fail "cannot capture the window"
x=$(( (width - 1024) / 2 )) y=$(( height - 680 - (width - 1024) / 2 ))
convert "$work/window.png" -crop "1024x680+$x+$y" +repage -alpha off "$work/editor.png" || fail "cannot crop the editor"
# Root mean square difference, 0 (the same) to 1, between small copies, where the way text is
# drawn matters little: against the README's picture, and, to show the measure can tell,
# against a flat image of the editor's mean colour.
small() { convert "$1" -alpha off -resize 64x43\! "$2" || fail "cannot scale $1"; }
difference() { compare -metric RMSE "$1" "$2" null: 2>&1 | sed -n 's/.*(\([0-9.e-]*\)).*/\1/p'; }
small "$work/editor.png" "$work/editor-small.png"
small "$picture" "$work/readme-small.png"
convert "$work/editor-small.png" -scale 1x1\! -scale 64x43\! "$work/flat-small.png"
to_picture=$(difference "$work/editor-small.png" "$work/readme-small.png")
to_flat=$(difference "$work/editor-small.png" "$work/flat-small.png")
[ -n "$to_picture" ] && [ -n "$to_flat" ] || fail "the pictures could not be compared"
echo "standalone: window shown after ${shown_ms} ms, $size; editor vs README picture $to_picture, vs flat $to_flat"
awk -v a="$to_picture" -v b="$to_flat" 'BEGIN { exit !(a < 0.035 && a < b / 2) }' ||
    fail "the window does not show the editor as the README's picture does (kept in $work/editor.png)"

kill "$app_pid" 2>/dev/null
wait "$app_pid" 2>/dev/null
echo "standalone: the window showed the editor within 30 s"

#!/usr/bin/env bash
# Playing the real window from the keyboard and its menus, driven with xdotool: a tooltip shows
# after hovering; MIX, clicked, moves with Page Down and the arrows, Tab goes on to OUT and Page
# Up moves it; IN takes a typed value from its right-click menu; Granule's SCAN is locked from
# the Squirrel from the same menu. The state the application saves on closing holds all of it.
# Screenshots stay in the work folder.
# Usage: standalone_play.sh APPLICATION XCLOSE STATETOOL WORK_FOLDER
set -u
app=$1
xclose=$2
statetool=$3
work=$4/standalone_play
source "$(dirname "$0")/lib.sh"
require_tools Xvfb jackd jack_wait xdotool import compare

fresh_home

# A known start: the Squirrel off, so nothing moves but what the test does.
"$statetool" write "$settings" > "$work/before.txt" || fail "could not write the settings file"
grep -qx 'Mix=100 %' "$work/before.txt" || fail "unexpected starting mix: $(grep '^Mix=' "$work/before.txt")"
grep -qx 'Output=-3.5 dB' "$work/before.txt" || fail "unexpected starting output: $(grep '^Output=' "$work/before.txt")"
grep -qx 'squirrelLocks=' "$work/before.txt" || fail "the start has locks already"

start_display
start_jack
launch_app "$app"

editor_origin
window_x=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Position: \([0-9]*\),.*/\1/p')
window_y=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Position: [0-9]*,\([0-9]*\).*/\1/p')

# Editor coordinates at the reference size (fractions of 1024 x 680).
shot() { import -window root "$work/$1.png" || fail "screenshot $1 failed"; }
# Pixels that differ between two screenshots within an area of the editor: X Y W H.
changed() {
    local geometry="$5x$6+$(( window_x + origin_x + $3 ))+$(( window_y + origin_y + $4 ))"
    compare -metric AE -fuzz 8% "$work/$1.png[$geometry]" "$work/$2.png[$geometry]" null: 2>&1 | cut -d' ' -f1
}

# 1. A tooltip. A click on empty artwork makes the application the active one; then the mouse
# rests on scene A. The scene button is lit by the hover at once, its tooltip comes later.
at 300 100; xdotool click 1; sleep 0.5
at 618 376                      # scene A, 0.592 W + half, 0.532 H + half
sleep 0.2
shot 1-hover
sleep 2.0
shot 2-tooltip
tip=$(changed 1-hover 2-tooltip 0 300 1024 150)
[ "${tip:-0}" -gt 300 ] || fail "no tooltip appeared over scene A ($tip pixels changed)"
at 300 100; sleep 0.5

# 2. Keys. MIX (0.8 W, 0.527 H, slider 69 x 61) takes the keyboard when clicked; Page Down twice
# is 20 % down, Up one step of a hundredth back. Tab goes on to OUT, whose Page Up is 4.8 dB.
at 853 388; xdotool click 1; sleep 0.3
xdotool key Page_Down; sleep 0.2
xdotool key Page_Down; sleep 0.2
xdotool key Up; sleep 0.2
xdotool key Tab; sleep 0.2
xdotool key Page_Up; sleep 0.5
shot 3-keys

# 3. A typed value: right-click IN (0.722 W, slider 69 x 61), the menu's first item chosen from
# the keyboard, then the field takes the text and Return.
at 773 388; xdotool click 3; sleep 0.8
shot 4-menu
xdotool key Down; sleep 0.2; xdotool key Return; sleep 0.8
shot 5-field
xdotool key minus 9 period 5 space d B; sleep 0.3   # "-9.5 dB", key by key
shot 6-typed
xdotool key Return; sleep 0.5

# 4. A lock: right-click Granule's SCAN (second column of the first panel, first row), the
# menu's second item.
at 131 521; xdotool click 3; sleep 0.8
shot 7-lock-menu
xdotool key Down; sleep 0.2; xdotool key Down; sleep 0.2; xdotool key Return; sleep 0.8
shot 8-after

close_app
"$statetool" read "$settings" > "$work/after.txt" || fail "no state saved"

expect() { grep -qx "$1" "$work/after.txt" || { diff -u "$work/before.txt" "$work/after.txt"; fail "$2"; }; }
expect "Mix=81 %" "MIX did not follow Page Down, Page Down, Up"
expect "Output=1.3 dB" "Tab did not take the keyboard on to OUT, or Page Up did not move it"
expect "Input=-9.5 dB" "the typed value did not reach IN"
expect "squirrelLocks=gscan" "SCAN was not locked from the menu"
expect "modified=yes" "the edits did not mark the sound as edited"
echo "standalone: tooltip ($tip pixels), keys, Tab, a typed value and a lock reached the saved state; screenshots in $work"

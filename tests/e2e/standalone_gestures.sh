#!/usr/bin/env bash
# A user at the real window, driven with xdotool: drags a stage onto another slot, Shift-clicks
# scene B to store the sound, clicks "New seed" and "TEMPO", then closes the window. The state
# the application saved shows all four gestures. Screenshots stay in the work folder.
# Usage: standalone_gestures.sh APPLICATION XCLOSE STATETOOL WORK_FOLDER
set -u
app=$1
xclose=$2
statetool=$3
work=$4/standalone_gestures
source "$(dirname "$0")/lib.sh"
require_tools Xvfb jackd jack_wait xdotool import

fresh_home

# A known start: Squirrel off, seed 4242, route 4 3 1 0 5 2 (packed 250134), no syncs.
"$statetool" write "$settings" > "$work/before.txt" || fail "could not write the settings file"
grep -q '^route=250134$' "$work/before.txt" || fail "unexpected starting route"

start_display
start_jack
launch_app "$app"

editor_origin

# Editor coordinates at the reference size (fractions of 1024 x 680).
slot_y=257                      # 0.3787 H
slot0_x=258 slot5_x=882         # 0.252 W, 0.8618 W

import -window root "$work/1-start.png"

at "$slot0_x" "$slot_y"; xdotool mousedown 1; sleep 0.3
for x in 400 600 800 "$slot5_x"; do at "$x" "$slot_y"; done
import -window root "$work/2-dragging.png"
xdotool mouseup 1; sleep 1.0    # the route changes after a 35 ms duck

at 633 375                      # scene B, 0.619 W + half, 0.532 H + half
xdotool keydown shift; sleep 0.2; xdotool click 1; sleep 0.2; xdotool keyup shift; sleep 0.3

at 320 414                      # New seed, 0.253 W .. 0.373 W, 0.585 H .. 0.633 H
xdotool click 1; sleep 0.5

at 497 414                      # TEMPO, 0.452 W .. 0.52 W, 0.593 H .. 0.625 H
xdotool click 1; sleep 1.0
import -window root "$work/3-after.png"

close_app
"$statetool" read "$settings" > "$work/after.txt" || fail "no state saved"

expect() { grep -qx "$1" "$work/after.txt" || { diff -u "$work/before.txt" "$work/after.txt"; fail "$2"; }; }
# Slot 0 dragged onto slot 5: 3 1 0 5 2 4, stored with scene B before the new seed reshuffled the route.
grep -q '^scene1=stored route 425013 ' "$work/after.txt" || fail "scene B does not hold the dragged route"
grep -q '^Seed=4242$' "$work/after.txt" && fail "the seed did not change"
seed_route=$(sed -n 's/^seedRoute=//p' "$work/after.txt")
expect "route=$seed_route" "the route is not the new seed's shuffle"
expect "Granule Sync=On" "grain sync is not on"
expect "Whirl Sync=On" "sweep sync is not on"
expect "Pace Sync=On" "hop sync is not on"
echo "standalone: drag, scene store, new seed and tempo reached the saved state; screenshots in $work"

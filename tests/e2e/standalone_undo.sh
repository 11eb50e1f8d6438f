#!/usr/bin/env bash
# Undo and redo at the real window, driven with xdotool: two edits (TEMPO, then Granule's
# switch), then undo and redo by Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y and the two buttons beside the
# preset selector. Each run ends in a state that only the right undo and redo steps give; the
# state the application saves on closing shows it. Screenshots stay in the work folder.
# Usage: standalone_undo.sh APPLICATION XCLOSE STATETOOL WORK_FOLDER
set -u
app=$1
xclose=$2
statetool=$3
work=$4/standalone_undo
source "$(dirname "$0")/lib.sh"
require_tools Xvfb jackd jack_wait xdotool import

fresh_home
start_display
start_jack

# Editor coordinates at the reference size (fractions of 1024 x 680).
click_at() { at "$1" "$2"; xdotool click 1; sleep 0.5; }
tempo() { click_at 497 414; }            # 0.452 W .. 0.52 W, 0.593 H .. 0.625 H
granule_switch() { click_at 56 479; }    # 0.047 W .. 0.063 W, 0.69 H .. 0.72 H
undo_button() { click_at 561 379; }      # 0.538 W .. 0.559 W, 0.535 H .. 0.579 H
redo_button() { click_at 585 379; }      # 0.562 W .. 0.582 W
press() { at 300 600; xdotool key "$1"; sleep 0.5; }   # over a stage panel, away from any control

# run NAME EXPECTED_SYNC EXPECTED_GRANULE STEPS...: a fresh start (TEMPO off, Granule on), the
# two edits and then the steps; the saved state must show the expected switches.
run() {
    local name=$1 sync=$2 granule=$3 step
    shift 3
    "$statetool" write "$settings" > "$work/before.txt" || fail "could not write the settings file"
    grep -qx "Granule On=On" "$work/before.txt" && grep -qx "Pace Sync=Off" "$work/before.txt" \
        || fail "unexpected starting state"
    launch_app "$app"
    editor_origin

    tempo
    granule_switch
    for step in "$@"; do "$step"; done
    import -window root "$work/$name.png"
    close_app
    "$statetool" read "$settings" > "$work/$name.txt" || fail "$name: no state saved"
    for id in "Granule Sync" "Whirl Sync" "Pace Sync"; do
        grep -qx "$id=$sync" "$work/$name.txt" || fail "$name: $id is not $sync"
    done
    grep -qx "Granule On=$granule" "$work/$name.txt" || fail "$name: Granule On is not $granule"
    echo "$name: syncs $sync, Granule $granule"
}

undo_key() { press ctrl+z; }
redo_key() { press ctrl+shift+z; }
redo_y() { press ctrl+y; }

run edits-only On Off
run undo-last On On undo_key
run undo-both-redo-one On On undo_key undo_key redo_key
run redo-by-ctrl-y On On undo_key undo_key redo_y
run buttons On On undo_button undo_button redo_button
run redo-cleared-by-an-edit Off Off undo_key undo_key granule_switch redo_key
echo "standalone: undo and redo by keys and buttons reached the saved state; screenshots in $work"

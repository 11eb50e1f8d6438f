#!/usr/bin/env bash
# User presets at the real window, driven with xdotool: the selector's menu saves the sound as
# "My Take" (typed into the name dialog), another preset is picked from the menu, and the step
# arrow comes back to "My Take". The state the application saves on closing must then sound
# exactly as the sound saved: rendered through molvane-render, it gives the same bytes as that
# state with the user preset applied again (by name, from the folder the window wrote it to).
# Usage: standalone_presets.sh APPLICATION XCLOSE STATETOOL RENDER WORK_FOLDER
set -u
app=$1
xclose=$2
statetool=$3
render=$4
work=$5/standalone_presets
source "$(dirname "$0")/lib.sh"
require_tools Xvfb jackd jack_wait xdotool import sox

fresh_home
unset XDG_DATA_HOME
presets="$HOME/.local/share/Molvane Tindrel/Presets"

# A known start: the Squirrel off, seed 4242, Granule Size 401 ms.
"$statetool" write "$settings" > "$work/before.txt" || fail "could not write the settings file"
grep -qx 'Seed=4242' "$work/before.txt" || fail "unexpected starting seed"

start_display
start_jack
launch_app "$app"
editor_origin

open_menu() { at 300 100; xdotool click 1; sleep 0.5; at 450 377; xdotool click 1; sleep 1.5; }
key() { xdotool key "$1"; sleep 0.3; }
# waits until no window has that name (a dialog has closed), up to 15 s
wait_gone() {
    for _ in $(seq 75); do
        [ -z "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ] && return 0
        sleep 0.2
    done
    return 1
}

# 1. Save: the menu's "Save as user preset…" is three items above the factory preset in use
# (past Export… and Import…; Rename… and Delete… are off without a user preset).
open_menu
key Up; key Up; key Up; key Return
for _ in $(seq 25); do
    dialog=$(xdotool search --name '^Save as user preset$' | head -n 1)
    [ -n "$dialog" ] && break
    sleep 0.2
done
[ -n "$dialog" ] || { import -window root "$work/no-dialog.png"; fail "no name dialog after the menu's save item"; }
# Keys go to the window under the pointer: the dialog's name field.
xdotool mousemove --window "$dialog" 175 110; sleep 0.3; xdotool click 1; sleep 0.3
for key in M y space T a k e; do xdotool key "$key"; sleep 0.1; done
key Return
wait_gone '^Save as user preset$' || fail "the name dialog did not close"
sleep 1
[ -f "$presets/My Take.molvanepreset" ] || fail "no preset file in $presets: $(ls "$presets" 2>&1)"
import -window root "$work/1-saved.png"

# 2. Another preset: the factory preset just above the user section, "Rodent Rave".
open_menu
key Up; key Return; sleep 1.5
import -window root "$work/2-other.png"

# 3. The step arrow: from the last factory preset, the next is the first user preset.
at 537 377; xdotool click 1; sleep 1.5
import -window root "$work/3-back.png"
close_app

"$statetool" read "$settings" > "$work/after.txt" || fail "no state saved"
grep -qx 'Seed=4242' "$work/after.txt" || fail "the seed is not the saved preset's: $(grep '^Seed=' "$work/after.txt")"
grep -qx 'Granule Size=401 ms' "$work/after.txt" || fail "Granule Size is not the saved preset's"
"$statetool" export "$settings" "$work/after.state" || fail "could not export the saved state"

sox -n -r 48000 -c 2 -b 24 "$work/chord.wav" synth 2 sine 220 sine 277.18 sine 329.63 gain -12 \
    || fail "could not make the test input"
"$render" "$work/chord.wav" "$work/window.wav" --state "$work/after.state" > "$work/render.log" 2>&1 \
    || fail "the saved state did not render"
"$render" "$work/chord.wav" "$work/preset.wav" --state "$work/after.state" --preset "My Take" >> "$work/render.log" 2>&1 \
    || fail "the user preset did not render by name"
cmp -s "$work/window.wav" "$work/preset.wav" || fail "the window's sound differs from the saved preset's"
echo "standalone: saved 'My Take', picked another, stepped back: the sound renders as the preset"

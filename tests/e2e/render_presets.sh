#!/usr/bin/env bash
# molvane-render with user presets: --save-preset then --preset NAME or FILE renders the same bytes
# as the options that made the sound, --list-presets shows both sections, a user preset named
# like a factory preset gets a note, a taken name needs --force, and a hostile file is refused
# with one line, exit status 2 and nothing written.
# Usage: render_presets.sh MOLVANE_RENDER WORK_ROOT
set -u
render=$1
work="$2/render_presets"
source "$(dirname "$0")/lib.sh"
require_tools sox cmp

rm -rf "$work"
mkdir -p "$work/out"
cd "$work" || fail "no work folder"
export XDG_DATA_HOME="$work/data"
folder="$XDG_DATA_HOME/Molvane Tindrel/Presets"

sox -R -n -r 48000 -c 2 in.wav synth 0.25 pinknoise vol 0.5 || fail "sox could not make in.wav"
short=(--tail 0.1)
sound=(--preset rabid --seed 77 --set gsize=0.42 --lock wrate --pin frost --focus)

# ---- saved without a render, then the same bytes by name, by another case and by file ----
"$render" "${sound[@]}" --save-preset "Night/Drive" 2> save.err || fail "--save-preset failed: $(cat save.err)"
[ "$(ls "$folder" | wc -l)" -eq 1 ] || fail "the preset folder holds: $(ls "$folder")"
file=$(ls "$folder"/*.molvanepreset)
"$render" in.wav out/original.wav "${sound[@]}" "${short[@]}" > /dev/null || fail "the original render failed"
"$render" in.wav out/by-name.wav --preset "Night/Drive" "${short[@]}" > /dev/null || fail "--preset NAME failed"
"$render" in.wav out/by-case.wav --preset "night/drive" "${short[@]}" > /dev/null || fail "--preset in another case failed"
"$render" in.wav out/by-file.wav --preset "$file" "${short[@]}" > /dev/null || fail "--preset FILE failed"
for made in by-name by-case by-file; do
    cmp -s out/original.wav "out/$made.wav" || fail "the render $made differs from the original options"
done

# ---- saved with a render: the preset holds the sound the render played ----
"$render" in.wav out/second.wav --preset glitch --seed 5 --save-preset "Second" "${short[@]}" > /dev/null 2>&1 \
    || fail "--save-preset with a render failed"
"$render" in.wav out/second-again.wav --preset Second "${short[@]}" > /dev/null || fail "--preset Second failed"
cmp -s out/second.wav out/second-again.wav || fail "the preset saved with a render sounds different"

# ---- a taken name needs --force ----
"$render" --preset 1 --save-preset "Second" > /dev/null 2> taken.err
status=$?
[ "$status" -eq 2 ] || fail "saving over a preset exited with $status, expected 2"
grep -q "already exists" taken.err || fail "saving over a preset said: $(cat taken.err)"
"$render" in.wav out/still.wav --preset Second "${short[@]}" > /dev/null || fail "--preset Second failed again"
cmp -s out/second.wav out/still.wav || fail "a refused save changed the preset"
"$render" --preset 1 --save-preset "Second" --force 2> /dev/null || fail "--force did not replace the preset"

# ---- both sections in the list, the user one with its file ----
"$render" --list-presets > list.out || fail "--list-presets failed"
grep -q "^Factory presets:" list.out || fail "no factory section: $(cat list.out)"
grep -q "^User presets (" list.out || fail "no user section: $(cat list.out)"
grep -qF "Night/Drive  $file" list.out || fail "the user preset is not listed with its file: $(cat list.out)"

# ---- a user preset named like a factory preset: the factory one is used, with a note ----
"$render" --preset 0 --seed 9 --save-preset "Rabid Vandal" 2> /dev/null || fail "saving 'Rabid Vandal' failed"
"$render" in.wav out/clash.wav --preset "Rabid Vandal" --seed 77 "${short[@]}" > /dev/null 2> clash.err || fail "the clash render failed"
"$render" in.wav out/factory.wav --preset 5 --seed 77 "${short[@]}" > /dev/null 2>&1 || fail "the factory render failed"
cmp -s out/clash.wav out/factory.wav || fail "a name clash did not use the factory preset"
[ "$(grep -c "note:" clash.err)" -eq 1 ] || fail "the clash note was: $(cat clash.err)"

# ---- hostile files: one line, exit 2, no output ----
printf '<!DOCTYPE x [<!ENTITY e "1">]><MOLVANEPRESET version="1" name="x"/>' > entity.molvanepreset
printf '<MOLVANEPRESET version="9" name="x"/>' > future.molvanepreset
printf '<MOLVANEPRESET version="1" name="x"><PARAM id="gsize" value="nan"/></MOLVANEPRESET>' > nan.molvanepreset
printf '\xff\xfe<MOLVANEPRESET/>' > binary.molvanepreset
for bad in entity future nan binary missing; do
    "$render" in.wav "out/$bad.wav" --preset "./$bad.molvanepreset" > /dev/null 2> "$bad.err"
    status=$?
    [ "$status" -eq 2 ] || fail "the $bad file exited with $status, expected 2"
    [ "$(wc -l < "$bad.err")" -eq 1 ] || fail "the $bad file said: $(cat "$bad.err")"
    [ ! -e "out/$bad.wav" ] || fail "the $bad file left an output"
done

# ---- a read-only folder and a full disk: a message, exit 1, the old preset kept (root only) ----
if [ "$(id -u)" -eq 0 ] && command -v mount > /dev/null; then
    export XDG_DATA_HOME="$work/small"
    small="$XDG_DATA_HOME/Molvane Tindrel/Presets"
    mkdir -p "$small"
    "$render" --preset 2 --seed 5 --save-preset "Kept" 2> /dev/null || fail "saving 'Kept' failed"
    cp "$small/Kept.molvanepreset" kept.copy
    if mount -t tmpfs -o size=64k,mode=0755 tmpfs "$small" 2> /dev/null; then
        trap 'cleanup; umount "$small" 2> /dev/null' EXIT
        cp kept.copy "$small/Kept.molvanepreset"
        # Full: the disk holds the old preset and nothing else fits.
        dd if=/dev/zero of="$small/filler" bs=1k count=64 2> /dev/null
        "$render" --preset 5 --seed 6 --save-preset "Kept" --force 2> full.err
        status=$?
        [ "$status" -eq 1 ] || fail "a save onto a full disk exited with $status: $(cat full.err)"
        [ "$(wc -l < full.err)" -eq 1 ] || fail "a save onto a full disk said: $(cat full.err)"
        cmp -s kept.copy "$small/Kept.molvanepreset" || fail "a failed save changed the old preset"
        [ -z "$(find "$small" -name '.*' -type f)" ] || fail "a failed save left a temporary: $(ls -a "$small")"
        rm -f "$small/filler"
        # Read-only: the same, for a folder that cannot be written at all.
        mount -o remount,ro "$small" 2> /dev/null || fail "could not make the folder read-only"
        "$render" --preset 5 --seed 6 --save-preset "Other" 2> ro.err
        status=$?
        [ "$status" -eq 1 ] || fail "a save into a read-only folder exited with $status: $(cat ro.err)"
        [ "$(wc -l < ro.err)" -eq 1 ] || fail "a save into a read-only folder said: $(cat ro.err)"
        "$render" in.wav out/from-ro.wav --preset "Kept" "${short[@]}" > /dev/null 2>&1 \
            || fail "a preset in a read-only folder could not be read"
        umount "$small"
    else
        echo "note: cannot mount a tmpfs here; the full-disk and read-only cases were skipped"
    fi
fi

echo "PASS: molvane-render user presets"

#!/usr/bin/env bash
# The Windows installer under Wine, both ways, silently: it puts the application into Program
# Files with a Start-menu entry and the VST3 into Common Files\VST3, and lists itself with the
# installed programs; the Windows host finds and plays the VST3 there, in the folders Windows
# hosts search; the uninstaller takes all of it away again.
# Usage: installer.sh SETUP.exe HOST.exe BUNDLE.vst3 APPLICATION.exe WORK_FOLDER PARAMETERS PROGRAMS CEILING
set -u
setup=$1
host=$2
built_bundle=$3
built_app=$4
work=$5/installer
source "$(dirname "$0")/winelib.sh"
require_tools wine wineserver Xvfb

fresh_prefix
start_wine_display
program_files="$drive_c/Program Files"
app_folder="$program_files/Molvane Tindrel"
vst3_folder="$program_files/Common Files/VST3"
bundle="$vst3_folder/MolvaneTindrel.vst3"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Molvane Tindrel.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\MolvaneTindrel'
installed=("$app_folder" "$vst3_folder" "$shortcut")

# key_state KEY: present or absent, as Windows' reg.exe sees it (its values in $work/reg.txt).
key_state() {
    local status=0
    timeout 60 wine reg query "$1" > "$work/reg.txt" 2>&1 || status=$?
    tr -d '\r' < "$work/reg.txt" > "$work/reg.values"
    case $status in
        0) echo present ;;
        1) echo absent ;;
        *) echo "unreadable ($status)" ;;
    esac
}

for path in "${installed[@]}"; do [ ! -e "$path" ] || fail "a fresh prefix already has $path"; done
[ "$(key_state "${key%\\*}")" = present ] || fail "reg.exe cannot read the uninstall entries' key"
[ "$(key_state "$key")" = absent ] || fail "a fresh prefix already has $key"

timeout -k 10 180 wine "$setup" /S > "$work/setup.log" 2>&1 || fail "the installer failed"
timeout 120 wineserver -w || fail "the installer's processes did not end"
for path in "$app_folder/MolvaneTindrel.exe" "$app_folder/Uninstall.exe" "$shortcut"; do
    [ -f "$path" ] || fail "not installed: $path"
done
cmp -s "$app_folder/MolvaneTindrel.exe" "$built_app" || fail "the installed application is not the one built"
cmp -s "$bundle/Contents/x86_64-win/MolvaneTindrel.vst3" "$built_bundle/Contents/x86_64-win/MolvaneTindrel.vst3" ||
    fail "the installed VST3 is not the one built"
[ "$(key_state "$key")" = present ] || fail "not listed with the installed programs: $key"
listed=$(cat "$work/reg.values")
for entry in 'DisplayName +REG_SZ +Molvane Tindrel$' 'DisplayVersion +REG_SZ +[0-9]+\.[0-9]+\.[0-9]+$' \
             'UninstallString +REG_SZ +"C:\\Program Files\\Molvane Tindrel\\Uninstall.exe"$'; do
    grep -Eq "^ +$entry" <<< "$listed" || fail "the uninstall entry has no '$entry': $listed"
done
echo "installer: installed into Program Files, Common Files\\VST3 and the Start menu, listed for uninstalling"

run_host "$host" default "$6" "$7" "$8" "$work/host.log" || fail "the host's checks failed on the installed VST3"
grep -qF 'C:\Program Files\Common Files\VST3\MolvaneTindrel.vst3\Contents\x86_64-win\MolvaneTindrel.vst3' "$work/host.log" ||
    fail "the host did not find the VST3 where it was installed"
timeout 120 wineserver -w || fail "the host's processes did not end"

# The uninstaller runs a copy of itself from the temporary folder and returns at once: the
# prefix's server ends only once that copy has finished.
timeout -k 10 120 wine "$app_folder/Uninstall.exe" /S > "$work/uninstall.log" 2>&1 || fail "the uninstaller failed"
timeout 120 wineserver -w || fail "the uninstaller's processes did not end"
for path in "${installed[@]}"; do [ ! -e "$path" ] || fail "left behind: $path"; done
[ "$(key_state "$key")" = absent ] || fail "left behind: $key"
timeout 60 wineserver -w
echo "installer: the uninstaller removed the application, the VST3, the Start-menu entry and the uninstall entry"

#!/usr/bin/env bash
# The Windows binaries: 64-bit, importing only Windows' own DLLs (MinGW's runtime and the codec
# libraries are linked in), the application carrying its icon, the VST3 exporting the entry
# points hosts look for; and the zip holding the bundle and the application.
# Usage: binaries.sh BUNDLE.vst3 APPLICATION.exe HOST.exe ZIP
set -u
bundle=$1
app=$2
host=$3
zip=$4
fail() { echo "FAIL: $*"; exit 1; }
objdump=x86_64-w64-mingw32-objdump
for tool in "$objdump" x86_64-w64-mingw32-windres unzip; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

vst3="$bundle/Contents/x86_64-win/MolvaneTindrel.vst3"
# DLLs every Windows has; anything else would have to ship beside the plug-in.
system_dlls='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|comctl32|shlwapi|version|winmm|wininet|ws2_32|wsock32|imm32|rpcrt4|dxgi|d2d1|dwrite|opengl32|msvcrt|uuid|setupapi|crypt32|dwmapi|uxtheme|winspool\.drv|bcrypt|api-ms-win-[a-z0-9-]+)(\.dll)?$'

for file in "$vst3" "$app" "$host"; do
    [ -f "$file" ] || fail "$file does not exist"
    headers=$("$objdump" -p "$file") || fail "$file is no Windows binary"
    grep -q '^Magic.*20b' <<< "$headers" || fail "$file is not 64-bit (PE32+)"
    imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<< "$headers" | tr 'A-Z' 'a-z' | sort -u)
    [ -n "$imports" ] || fail "$file imports no DLL at all"
    others=$(grep -Ev "$system_dlls" <<< "$imports")
    [ -z "$others" ] || fail "$file needs DLLs that Windows does not have: $others"
    echo "$(basename "$file"): imports $(tr '\n' ' ' <<< "$imports")"
done

# The application carries its icon, which Explorer, the Start menu and the taskbar show.
resources=$(x86_64-w64-mingw32-windres -J coff -O rc -i "$app" 2>/dev/null) || fail "the application's resources cannot be read"
grep -q 'Type: group icon' <<< "$resources" || fail "the application has no icon"
echo "MolvaneTindrel.exe: carries its icon"

exports=$("$objdump" -p "$vst3" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p')
for entry in GetPluginFactory InitDll ExitDll; do
    grep -qw "$entry" <<< "$exports" || fail "the VST3 does not export $entry"
done
echo "MolvaneTindrel.vst3: exports GetPluginFactory, InitDll, ExitDll"

[ -f "$zip" ] || fail "$zip does not exist"
listing=$(unzip -Z1 "$zip") || fail "$zip cannot be read"
base=$(basename "$zip" .zip)
for entry in "$base/MolvaneTindrel.exe" "$base/MolvaneTindrel.vst3/Contents/x86_64-win/MolvaneTindrel.vst3" "$base/README.txt"; do
    grep -qxF "$entry" <<< "$listing" || fail "the zip has no $entry"
done
unzip -p "$zip" "$base/MolvaneTindrel.vst3/Contents/x86_64-win/MolvaneTindrel.vst3" | cmp -s - "$vst3" ||
    fail "the zip's VST3 is not the one built"
echo "zip: $(basename "$zip") holds the bundle, the application and README.txt"

#!/usr/bin/env bash
# The Windows VST3 in a Windows host under Wine (molvane-winhost, WinHost.cpp): found by a scan
# of the build's VST3 folder, its parameters and programs listed, audio processed with every stage on, a saved
# state restored exactly.
# Usage: host.sh HOST.exe BUNDLE.vst3 WORK_FOLDER PARAMETERS PROGRAMS CEILING
set -u
host=$1
bundle=$2
work=$3/host
source "$(dirname "$0")/winelib.sh"
require_tools wine wineserver winepath Xvfb

[ -f "$bundle/Contents/x86_64-win/MolvaneTindrel.vst3" ] || fail "no Windows plug-in in $bundle"
fresh_prefix
start_wine_display
run_host "$host" "$(windows_path "$(dirname "$bundle")")" "$4" "$5" "$6" "$work/host.log" || fail "the host's checks failed"
echo "host: the Windows VST3 passed under Wine"

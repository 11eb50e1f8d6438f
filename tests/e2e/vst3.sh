#!/usr/bin/env bash
# The VST3 bundle holds a loadable shared object with the VST3 entry point.
# Usage: vst3.sh PATH_TO_SHARED_OBJECT
set -u
so=$1
fail() { echo "FAIL: $*"; exit 1; }
command -v nm >/dev/null || { echo "SKIP: nm is not installed"; exit 77; }

case "$so" in
    */MolvaneTindrel.vst3/Contents/x86_64-linux/MolvaneTindrel.so) ;;
    *) fail "unexpected bundle layout: $so" ;;
esac
[ -f "$so" ] || fail "$so does not exist"
nm -D --defined-only "$so" | grep -qw GetPluginFactory || fail "GetPluginFactory is not exported"
if command -v python3 >/dev/null; then
    python3 -c 'import ctypes, sys; ctypes.CDLL(sys.argv[1]).GetPluginFactory' "$so" || fail "the shared object does not load"
fi
echo "vst3: bundle with GetPluginFactory"

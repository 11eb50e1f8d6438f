#!/usr/bin/env bash
# cmake --install puts the application, the renderer and both plug-in bundles where they
# belong: into a throw-away root (DESTDIR) with a prefix of its own, then checked there,
# the installed LV2 found by lv2ls and the installed renderer run.
# Usage: install.sh BUILD_FOLDER WORK_ROOT
set -u
build=$1
work="$2/install"
uri="https://molvane.example/plugins/tindrel"
fail() { echo "FAIL: $*"; exit 1; }
for tool in cmake lv2ls nm; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (./scripts/test installs it)"; exit 77; }
done

rm -rf "$work"
mkdir -p "$work"
root="$work/root"
prefix=/opt/molvane-test
DESTDIR="$root" cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install failed"; }

cached() { sed -n "s|^$1:PATH=||p" "$build/CMakeCache.txt"; }
vst3_dir="$root$(cached MOLVANE_VST3_INSTALL_DIR)"
lv2_dir="$root$(cached MOLVANE_LV2_INSTALL_DIR)"

[ -x "$root$prefix/bin/molvane-tindrel" ] || fail "the application is not in $prefix/bin as molvane-tindrel"
[ -x "$root$prefix/bin/molvane-render" ] || fail "molvane-render is not in $prefix/bin"
so="$vst3_dir/MolvaneTindrel.vst3/Contents/x86_64-linux/MolvaneTindrel.so"
[ -f "$so" ] || fail "no VST3 bundle at $vst3_dir"
nm -D --defined-only "$so" | grep -qw GetPluginFactory || fail "the installed VST3 does not export GetPluginFactory"
for f in manifest.ttl dsp.ttl libMolvaneTindrel.so; do
    [ -f "$lv2_dir/MolvaneTindrel.lv2/$f" ] || fail "the installed LV2 bundle has no $f"
done
[ ! -e "$vst3_dir/MolvaneTindrel.vst3/Contents/x86_64-linux/MolvaneTindrel.vst3" ] || fail "a bundle was installed inside the bundle"

LV2_PATH="$lv2_dir" lv2ls | grep -qxF "$uri" || fail "lv2ls does not find the installed LV2"
"$root$prefix/bin/molvane-render" --help > /dev/null || fail "the installed molvane-render does not run"
echo "install: application, renderer, VST3 and LV2 bundles installed; lv2ls finds $uri"

#!/usr/bin/env bash
# The Debian package, made by ./scripts/package and looked at as Debian, a desktop and a host
# would: its control fields and contents, lintian, the desktop entry and the AppStream metadata,
# then unpacked into a throw-away root, where lv2ls finds the LV2, the VST3 exports its factory,
# the packaged molvane-render renders the same bytes as the build's, the manual pages show, and
# the application the desktop entry starts opens its window with the class the entry names.
# Run as root with MOLVANE_THROWAWAY_MACHINE=1 (CI sets it), it also installs the package with
# dpkg -i, checks it where a user would find it, removes it with dpkg -r, and checks that
# nothing is left.
# Usage: package.sh SOURCE_FOLDER RENDERER XCLOSE WORK_ROOT
#   RENDERER: the build's molvane-render, whose version the package must carry.
set -u
[ $# -eq 4 ] || { echo "usage: package.sh SOURCE_FOLDER RENDERER XCLOSE WORK_ROOT" >&2; exit 2; }
root=$1
render=$2
xclose=$3
work="$4/package"
uri="https://molvane.example/plugins/tindrel"
app_id=example.molvane.tindrel
source "$(dirname "$0")/lib.sh"
require_tools dpkg-deb dpkg-query lintian desktop-file-validate appstreamcli lv2ls man nm readelf sox cmp od

rm -rf "$work"
mkdir -p "$work"
"$root/scripts/package" "$work" > "$work/package.log" 2>&1 || { tail -n 40 "$work/package.log"; fail "scripts/package failed"; }
deb=$(tail -n 1 "$work/package.log")
[ -f "$deb" ] || fail "scripts/package did not name the package it made: $deb"

# One version everywhere: the renderer's, the package's name and control file, the changelog,
# the metadata and both manual pages.
version=$("$render" --version) || fail "molvane-render --version failed"
[[ "$version" =~ ^molvane-render\ ([0-9]+\.[0-9]+\.[0-9]+)$ ]] || fail "molvane-render --version says '$version'"
version=${BASH_REMATCH[1]}
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "molvane-tindrel_${version}_${arch}.deb" ] || fail "the package is named $(basename "$deb")"

# --- The control file
dpkg-deb --info "$deb" > "$work/info.txt" || fail "dpkg-deb --info cannot read the package"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = molvane-tindrel ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), the project is $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture), this machine is $arch"
[ "$(field Section)" = sound ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
# Linked libraries come with the versions dpkg-shlibdeps found; loaded ones are traced too.
for relation in 'libc6 (>= ' 'libasound2 (>= ' 'libfreetype6 (>= ' 'libx11-6' 'libxext6' 'libxrandr2'; do
    [[ "$depends" == *"$relation"* ]] || fail "Depends lacks $relation: $depends"
done
[[ "$(field Recommends)" == *libjack* ]] || fail "JACK is not recommended: $(field Recommends)"

# --- The contents: everything under /usr, the files a desktop and the hosts look for
dpkg-deb --contents "$deb" | awk '{ print $6 }' > "$work/contents.txt" || fail "dpkg-deb --contents failed"
outside=$(grep -v -e '^\./usr/' -e '^\./$' "$work/contents.txt")
[ -z "$outside" ] || fail "files outside /usr: $outside"
vst3_so=usr/lib/vst3/MolvaneTindrel.vst3/Contents/$(uname -m)-linux/MolvaneTindrel.so
icon_sizes=(16 22 24 32 48 64 128 256 512)
expected=(usr/bin/molvane-tindrel usr/bin/molvane-render "$vst3_so"
          usr/lib/lv2/MolvaneTindrel.lv2/manifest.ttl usr/lib/lv2/MolvaneTindrel.lv2/dsp.ttl
          usr/lib/lv2/MolvaneTindrel.lv2/libMolvaneTindrel.so
          usr/share/applications/$app_id.desktop usr/share/metainfo/$app_id.metainfo.xml
          usr/share/man/man1/molvane-tindrel.1.gz usr/share/man/man1/molvane-render.1.gz
          usr/share/doc/molvane-tindrel/copyright usr/share/doc/molvane-tindrel/changelog.gz)
for n in "${icon_sizes[@]}"; do
    expected+=("usr/share/icons/hicolor/${n}x${n}/apps/$app_id.png")
done
for f in "${expected[@]}"; do
    grep -qxF "./$f" "$work/contents.txt" || fail "the package has no /$f"
done

# --- Debian's rules: no error and no warning (none is kept)
lintian --fail-on error,warning --display-info "$deb" > "$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log"; fail "lintian found errors or warnings"; }
if grep -E '^[EW]: ' "$work/lintian.log"; then fail "lintian reported the tags above"; fi

# --- Unpacked into a throw-away root
unpacked="$work/root"
dpkg-deb -x "$deb" "$unpacked" || fail "dpkg-deb -x failed"

desktop="$unpacked/usr/share/applications/$app_id.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate refused the desktop entry"
grep -qx 'Exec=molvane-tindrel' "$desktop" || fail "the desktop entry does not start molvane-tindrel"
grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry names another icon"
metainfo="$unpacked/usr/share/metainfo/$app_id.metainfo.xml"
appstreamcli validate --no-net "$metainfo" > "$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log"; fail "appstreamcli refused the metadata"; }
grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\"" "$metainfo" || fail "the metadata's release is not $version"
grep -q '<screenshot type="default">' "$metainfo" || fail "the metadata has no screenshot"

# Each icon is a PNG of the size its folder names (width and height from its header).
for n in "${icon_sizes[@]}"; do
    icon="$unpacked/usr/share/icons/hicolor/${n}x${n}/apps/$app_id.png"
    size=$(od -An -tu1 -j16 -N8 "$icon" | awk '{ print $1*16777216 + $2*65536 + $3*256 + $4 "x" $5*16777216 + $6*65536 + $7*256 + $8 }')
    [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$icon is no PNG"
    [ "$size" = "${n}x${n}" ] || fail "the ${n}x${n} icon is $size"
done

# The desktop entry starts the packaged application, whose window carries the class the entry
# names (StartupWMClass), so a desktop shows the window under the entry's name and icon.
(
    # A home and processes of its own: lib.sh again, for this subshell's work folder and its exit.
    work="$work/desktop"
    source "$(dirname "$0")/lib.sh"
    require_tools Xvfb jackd jack_wait xdotool
    fresh_home
    jack_settings
    start_display
    start_jack
    launch_app "$unpacked/usr/bin/$(sed -n 's/^Exec=//p' "$desktop")"
    wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
    xdotool search --class "^$wm_class\$" | grep -qx "$window" || fail "the window's class is not '$wm_class', as the desktop entry says"
    close_app
)
status=$?
[ "$status" -eq 0 ] || exit "$status"

LV2_PATH="$unpacked/usr/lib/lv2" lv2ls | grep -qxF "$uri" || fail "lv2ls does not find the packaged LV2"
nm -D --defined-only "$unpacked/$vst3_so" | grep -qw GetPluginFactory || fail "the packaged VST3 does not export GetPluginFactory"
for f in usr/bin/molvane-tindrel usr/bin/molvane-render "$vst3_so" usr/lib/lv2/MolvaneTindrel.lv2/libMolvaneTindrel.so; do
    ! readelf -S "$unpacked/$f" | grep -q '\.symtab' || fail "/$f is not stripped"
done

# The packaged renderer is built with Debian's hardening flags and stripped: it must still play
# the very same sound as the build's.
sox -n -r 44100 -c 2 -b 24 "$work/in.wav" synth 1.5 sine 220 sine 331 || fail "sox could not make the input"
"$unpacked/usr/bin/molvane-render" "$work/in.wav" "$work/packaged.wav" --preset 3 --seed 7 > "$work/render.log" 2>&1 ||
    { cat "$work/render.log"; fail "the packaged molvane-render did not render"; }
"$render" "$work/in.wav" "$work/built.wav" --preset 3 --seed 7 > "$work/render-built.log" 2>&1 || fail "the build's molvane-render did not render"
cmp -s "$work/packaged.wav" "$work/built.wav" || fail "the packaged molvane-render renders other bytes than the build's"
[ "$("$unpacked/usr/bin/molvane-render" --version)" = "molvane-render $version" ] || fail "the packaged molvane-render has another version"

# The manual pages: well-formed (man warns of nothing), and saying what they should.
page() { MANWIDTH=100 MANPAGER=cat man --warnings -l "$unpacked/usr/share/man/man1/$1.1.gz"; }
for p in molvane-render molvane-tindrel; do
    page "$p" > "$work/$p.txt" 2> "$work/$p.warnings" || fail "man cannot show $p(1)"
    [ ! -s "$work/$p.warnings" ] || { cat "$work/$p.warnings"; fail "man warns about $p(1)"; }
done
for text in "SYNOPSIS" "molvane-render INPUT OUTPUT [options]" "--preset NAME|INDEX" "--version" "EXAMPLES" "molvane-render $version"; do
    grep -qF -- "$text" "$work/molvane-render.txt" || fail "molvane-render(1) lacks '$text'"
done
for text in "molvane-tindrel - creative stereo audio effect" "Molvane Tindrel $version" "FILES" "molvane-render(1)"; do
    grep -qF -- "$text" "$work/molvane-tindrel.txt" || fail "molvane-tindrel(1) lacks '$text'"
done
zcat "$unpacked/usr/share/doc/molvane-tindrel/changelog.gz" | head -n 1 | grep -qF "molvane-tindrel ($version)" ||
    fail "the changelog's newest entry is not $version"
echo "package: $(basename "$deb"), $(wc -l < "$work/contents.txt") paths, lintian clean, desktop entry and metadata valid, unpacked and checked"

# --- Installed for real: only as root on a machine that is thrown away afterwards
if [ "$(id -u)" -ne 0 ] || [ "${MOLVANE_THROWAWAY_MACHINE:-0}" != 1 ]; then
    echo "package: not installed for real (that needs root and MOLVANE_THROWAWAY_MACHINE=1, as on CI)"
    exit 0
fi
installed() { [ "$(dpkg-query -W -f='${db:Status-Abbrev}' molvane-tindrel 2>/dev/null)" = "ii " ]; }
installed && fail "molvane-tindrel is installed already; the test leaves a real installation alone"
# The folders the package would make, so the removal can be seen to take them away again.
new_dirs=()
while read -r p; do
    d="/${p#./}"
    [ "$d" != / ] && [ "${p: -1}" = / ] && [ ! -e "$d" ] && new_dirs+=("$d")
done < "$work/contents.txt"

DEBIAN_FRONTEND=noninteractive dpkg -i "$deb" > "$work/dpkg-install.log" 2>&1 || { cat "$work/dpkg-install.log"; fail "dpkg -i failed"; }
installed || fail "dpkg -i did not leave the package installed"
[ "$(command -v molvane-tindrel)" = /usr/bin/molvane-tindrel ] || fail "molvane-tindrel is not on the PATH"
[ "$(molvane-render --version)" = "molvane-render $version" ] || fail "the installed molvane-render is not $version"
env -u LV2_PATH lv2ls | grep -qxF "$uri" || fail "lv2ls does not find the installed LV2 in its own search path"
[ "$(man -w molvane-render)" = /usr/share/man/man1/molvane-render.1.gz ] || fail "man does not find molvane-render(1)"
[ -f "/$vst3_so" ] || fail "the VST3 is not in /usr/lib/vst3"

DEBIAN_FRONTEND=noninteractive dpkg -r molvane-tindrel > "$work/dpkg-remove.log" 2>&1 || { cat "$work/dpkg-remove.log"; fail "dpkg -r failed"; }
installed && fail "dpkg -r left the package installed"
left=()
while read -r p; do
    [ "${p: -1}" = / ] || { [ -e "/${p#./}" ] && left+=("/${p#./}"); }
done < "$work/contents.txt"
for d in "${new_dirs[@]}"; do
    [ -e "$d" ] && left+=("$d")
done
[ ${#left[@]} -eq 0 ] || fail "dpkg -r left behind: ${left[*]}"
echo "package: installed with dpkg -i (application on the PATH, LV2 found, manual page found), removed with dpkg -r, nothing left"

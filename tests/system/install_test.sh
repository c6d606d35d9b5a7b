#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that the notepad
# arrives as a desktop program: executable, menu entry, icon, AppStream record.
set -euo pipefail
cmake_command=$1
build=$2

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake_command" --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
field() { sed -n "s/^$1=//p" "$2"; }
# Width and height from a PNG's header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'; }

[ -x "$prefix/bin/onotepad" ] || fail "bin/onotepad missing or not executable"

app_id=org.example.onotepad
desktop=$prefix/share/applications/$app_id.desktop
[ -f "$desktop" ] || fail "no desktop entry $desktop"
desktop-file-validate "$desktop" || fail "desktop entry does not validate"
[ "$(field Name "$desktop")" = "Ombri's Notepad" ] || fail "Name"
[ "$(field GenericName "$desktop")" = "Notepad" ] || fail "GenericName"
[ "$(field Exec "$desktop")" = "onotepad" ] || fail "Exec"
field Categories "$desktop" | tr ';' '\n' | grep -qx TextEditor || fail "Categories without TextEditor"
# It opens no file given to it: a desktop must not offer it for any type.
[ -z "$(field MimeType "$desktop")" ] || fail "MimeType listed, though no file given to it is opened"

icon=$(field Icon "$desktop")
svg=$prefix/share/icons/hicolor/scalable/apps/$icon.svg
png=$prefix/share/icons/hicolor/32x32/apps/$icon.png
[ -f "$svg" ] || fail "no scalable icon for Icon=$icon"
grep -q 'viewBox="0 0 32 32"' "$svg" || fail "scalable icon is not drawn on 32 by 32"
[ -f "$png" ] || fail "no 32x32 icon for Icon=$icon"
[ "$(png_size "$png")" = 32x32 ] || fail "32x32 icon is $(png_size "$png")"
for size in 16 48; do
    p=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
    [ "$(png_size "$p")" = "${size}x${size}" ] || fail "$p"
done

metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
[ -f "$metainfo" ] || fail "no metainfo $metainfo"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "metainfo does not validate"
grep -q '<release version="1.1.3.2"' "$metainfo" || fail "release version is not 1.1.3.2"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" || fail "launchable"
appstreamcli validate-tree --no-net "$prefix" || fail "installed tree does not validate"

echo "PASS: installed into $prefix"

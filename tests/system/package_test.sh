#!/usr/bin/env bash
# Builds the Debian package, runs lintian on it, checks its control fields and
# file list, installs it into a throwaway root with dpkg and starts the
# installed program under Xvfb.
#   package_test.sh CMAKE BUILD_DIR VERSION PYTHON
set -euo pipefail
cmake_command=$1
build=$2
version=$3
python=$4
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

command -v lintian >/dev/null || skip "lintian is not installed (apt-get install lintian)"
command -v dpkg-shlibdeps >/dev/null || skip "dpkg-shlibdeps is not installed (apt-get install dpkg-dev)"
[ "$(id -u)" -eq 0 ] || skip "installing with dpkg --root needs root"

arch=$(dpkg --print-architecture)
# Built as it is shipped, with Debian's hardening flags, beside this build
# and from its already patched widget.
export ONOTEPAD_WIDGET_SOURCE_DIR=$build/third_party/qscintilla/source
[ -d "$ONOTEPAD_WIDGET_SOURCE_DIR" ] || unset ONOTEPAD_WIDGET_SOURCE_DIR
deb=$(PATH=$(dirname "$cmake_command"):$PATH bash "$here/../../packaging/build-deb.sh" "$build/deb" 2>"$build/deb.log") \
    || { tail -n 30 "$build/deb.log" >&2; fail "the package did not build (see $build/deb.log)"; }
[ "$deb" = "$build/deb/onotepad_${version}_${arch}.deb" ] || fail "no $build/deb/onotepad_${version}_${arch}.deb ($deb)"

# Every tag fails, down to the pedantic and informational ones.
tags=$(lintian --pedantic --display-info "$deb" 2>/dev/null) || fail "lintian could not check $deb"
[ -z "$tags" ] || { echo "$tags" >&2; fail "lintian"; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = onotepad ] || fail "Package"
[ "$(field Version)" = "$version" ] || fail "Version $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture"
[ "$(field Section)" = editors ] || fail "Section $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
echo "Depends: $depends"
for p in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libqt6svg6; do
    tr ',' '\n' <<<"$depends" | grep -q "^ *$p\b" || fail "Depends lacks $p"
done
for p in fonts-liberation fonts-dejavu-core fonts-comic-neue; do
    tr ',' '\n' <<<"$(field Depends), $(field Recommends)" | grep -q "^ *$p\b" || fail "neither Depends nor Recommends has $p"
done

expected="./usr/bin/onotepad
./usr/share/applications/org.example.onotepad.desktop
./usr/share/doc/onotepad/changelog.gz
./usr/share/doc/onotepad/copyright
./usr/share/icons/hicolor/16x16/apps/org.example.onotepad.png
./usr/share/icons/hicolor/32x32/apps/org.example.onotepad.png
./usr/share/icons/hicolor/48x48/apps/org.example.onotepad.png
./usr/share/icons/hicolor/scalable/apps/org.example.onotepad.svg
./usr/share/man/man1/onotepad.1.gz
./usr/share/metainfo/org.example.onotepad.metainfo.xml"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
[ "$files" = "$expected" ] || { diff <(echo "$expected") <(echo "$files") >&2 || true; fail "file list"; }
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ && $2 != "root/root" {bad=1} END {exit bad}' || fail "files not owned by root"

# A throwaway root with an empty package database: the libraries it depends
# on are this machine's, so dependencies are not checked there.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg --root="$root" --force-depends -i "$deb" >/dev/null || fail "dpkg could not install it"
dpkg --root="$root" -s onotepad | grep -q '^Status: install ok installed' || fail "not installed in $root"
[ -x "$root/usr/bin/onotepad" ] || fail "usr/bin/onotepad missing after install"

"$python" - "$here/../support" "$root/usr/bin/onotepad" <<'PY' || fail "the installed program did not start"
import sys
sys.path.insert(0, sys.argv[1])
from xsession import XSession
s = XSession(sys.argv[2])
try:
    s.start()
    if s.app.poll() is not None:
        raise SystemExit("it exited")
finally:
    s.close()
PY
echo "PASS: $deb"

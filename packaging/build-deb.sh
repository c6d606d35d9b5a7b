#!/usr/bin/env bash
# Builds the Debian package as Debian builds its own programs: with the flags
# dpkg-buildflags gives (fortify, stack protector, relro, bindnow), in a build
# tree of its own, only the program and what the package holds. Prints the
# .deb's path.
#   packaging/build-deb.sh [BUILD_DIR] [cmake options...]   (default: build-deb/)
# ONOTEPAD_WIDGET_SOURCE_DIR may name an already patched widget tree (the
# normal build's) so that it is not fetched and patched again.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-deb}
shift || true

command -v dpkg-buildflags >/dev/null || { echo "build-deb.sh: dpkg-buildflags is missing (apt-get install dpkg-dev)" >&2; exit 1; }
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cxxflags=$(dpkg-buildflags --get CXXFLAGS)
ldflags=$(dpkg-buildflags --get LDFLAGS)

widget=()
[ -n "${ONOTEPAD_WIDGET_SOURCE_DIR:-}" ] && widget=(-DONOTEPAD_WIDGET_SOURCE_DIR="$ONOTEPAD_WIDGET_SOURCE_DIR")
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="$cppflags $cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" "${widget[@]}" "$@" >&2
cmake --build "$build" --target onotepad onotepad_package_docs >&2
rm -f "$build"/onotepad_*.deb
(cd "$build" && cpack -G DEB >&2)
ls "$build"/onotepad_*_"$(dpkg --print-architecture)".deb

# Shared by run.sh and test.sh: install what is missing, then build.
# Sourced, not run.

ONOTEPAD_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ONOTEPAD_BUILD="${ONOTEPAD_BUILD:-$ONOTEPAD_ROOT/build}"

# Debian packages the program needs to build and run.
ONOTEPAD_RUN_PACKAGES=(
    g++ cmake ninja-build
    qt6-base-dev qt6-svg-dev libqt6svg6 patch libxcb1-dev pkgconf
    fonts-liberation fonts-dejavu-core fonts-comic-neue
)
# And what the tests drive it with (dpkg-dev, file and lintian: building and
# checking the Debian package; fonts-cmu: families with names longer than a
# settings line keeps; orca: the screen reader that reads the notepad).
ONOTEPAD_TEST_PACKAGES=(
    xvfb xdotool xclip x11-utils openbox wmctrl
    poppler-utils cups printer-driver-cups-pdf
    clang libclang-rt-14-dev appstream desktop-file-utils
    python3 python3-pyatspi at-spi2-core dbus orca
    dpkg-dev file lintian
    fonts-cmu
)

install_missing() {
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

configure_onotepad() {
    cmake -S "$ONOTEPAD_ROOT" -B "$ONOTEPAD_BUILD" -G Ninja \
        -DCMAKE_BUILD_TYPE="${ONOTEPAD_BUILD_TYPE:-RelWithDebInfo}" "$@"
}

# Everything: the program, the tests, the fuzz targets and the benchmarks.
build_onotepad() {
    configure_onotepad "$@"
    cmake --build "$ONOTEPAD_BUILD"
}

# Only the program ($ONOTEPAD_BUILD/onotepad).
build_program() {
    configure_onotepad "$@"
    cmake --build "$ONOTEPAD_BUILD" --target onotepad
}

#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
#   ./test.sh              the normal build, in build/
#   ./test.sh --sanitize   the same tests built with AddressSanitizer and
#                          UndefinedBehaviorSanitizer, in build-sanitize/
# Further arguments go to ctest.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/tools/setup.sh"

cmake_args=(-DONOTEPAD_WERROR=ON)
if [ "${1:-}" = "--sanitize" ]; then
    shift
    ONOTEPAD_BUILD="$ONOTEPAD_ROOT/build-sanitize"
    cmake_args+=(-DONOTEPAD_SANITIZE=ON)
    # Leaks of the toolkit's and fontconfig's caches at exit are not ours.
    export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi

install_missing "${ONOTEPAD_RUN_PACKAGES[@]}" "${ONOTEPAD_TEST_PACKAGES[@]}"
build_onotepad "${cmake_args[@]}"
cd "$ONOTEPAD_BUILD"
ctest --output-on-failure --timeout 600 "$@"

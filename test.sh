#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/tools/setup.sh"

install_missing "${ONOTEPAD_RUN_PACKAGES[@]}" "${ONOTEPAD_TEST_PACKAGES[@]}"
build_onotepad -DONOTEPAD_WERROR=ON
cd "$ONOTEPAD_BUILD"
ctest --output-on-failure --timeout 600 "$@"

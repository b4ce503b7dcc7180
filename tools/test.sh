#!/usr/bin/env bash
# Sets up what is missing, builds everything and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLANE_BUILD_DIR:-$root/build}"

bash "$root/tools/setup.sh"
bash "$root/tools/build.sh"

# Tests that open windows need a display; a virtual one serves them all.
cd "$build"
bash "$root/tools/virtual-display.sh" ctest --output-on-failure -j "$(nproc)"

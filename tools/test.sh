#!/usr/bin/env bash
# Sets up what is missing, builds everything and runs every test and check.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLANE_BUILD_DIR:-$root/build}"

bash "$root/tools/setup.sh"
bash "$root/tools/build.sh"

# Tests that open windows need a display; a virtual one serves them all.
cd "$build"
bash "$root/tools/virtual-display.sh" ctest --output-on-failure -j "$(nproc)"

# The same tests under sanitizers, the thread stress test under ThreadSanitizer,
# and each fuzzer for a bounded time.
bash "$root/tools/reliability.sh"

#!/usr/bin/env bash
# Configures and builds everything into build/ (or $QUILLANE_BUILD_DIR); the
# plug-in bundle is also installed to ~/.vst3/Quillane.vst3.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLANE_BUILD_DIR:-$root/build}"

# Relative paths in ccache's keys let a fresh clone elsewhere reuse earlier builds.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@"
cmake --build "$build"

#!/usr/bin/env bash
# Installs everything a build needs on a fresh Debian 12 machine: system packages,
# the JUCE 8.0.6 source tree and Steinberg's VST3 validator. Safe to rerun: cached
# downloads and builds under ~/.cache/quillane are reused.
set -euo pipefail

JUCE_VERSION="8.0.6+ds-2"
VST3SDK_VERSION="3.7.10.14+~4.13.3-4"
CACHE="${QUILLANE_CACHE:-$HOME/.cache/quillane}"
JUCE_DIR="$CACHE/juce-8.0.6"
VST3_DIR="$CACHE/vst3sdk"
VALIDATOR="$CACHE/vst3sdk-build/bin/Release/validator"
PATCHES="$(cd "$(dirname "$0")/.." && pwd)/patches"

log() { printf '[setup] %s\n' "$*"; }
die() { printf '[setup] error: %s\n' "$*" >&2; exit 1; }

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

PACKAGES=(build-essential cmake ninja-build pkg-config dpkg-dev ccache
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxcomposite-dev
  libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev libglu1-mesa-dev
  mesa-common-dev libflac-dev libogg-dev libvorbis-dev libjpeg-dev libpng-dev zlib1g-dev libgtk-3-dev
  libcurl4-openssl-dev fonts-dejavu-core xvfb xauth xdotool imagemagick libgtest-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev zenity x11-utils python3 git procps patch openbox musescore3 python3-mido python3-xlib
  fluidsynth fluid-soundfont-gm timgm6mb-soundfont sox libcairo2-dev poppler-utils chordii
  lilv-utils serdi jalv jackd2 libpugixml-dev)
# Node runs the reference libraries that tests compare against; a machine that has
# it from elsewhere keeps its own.
command -v npm >/dev/null 2>&1 || PACKAGES+=(nodejs npm)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  log "installing ${#missing[@]} packages: ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
else
  log "system packages present"
fi

# Debian 13 source packages, fetched through a private apt configuration so the
# system's own sources stay untouched. The mirror comes from the system's sources.
fetch_source() { # name version dest
  local name=$1 version=$2 dest=$3
  local uri apt_dir opts
  uri=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
  [ -n "$uri" ] || uri=$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
  [ -n "$uri" ] || die "cannot find a Debian mirror in the system's apt sources"
  apt_dir="$CACHE/apt-trixie"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$CACHE/src"
  printf 'deb-src %s trixie main\n' "$uri" > "$apt_dir/sources.list"
  opts=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
        -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache")
  [ -n "$(ls "$apt_dir/lists" 2>/dev/null | grep -i sources)" ] || $SUDO apt-get "${opts[@]}" update -q \
    || die "cannot read the trixie source index"
  (cd "$CACHE/src" && apt-get "${opts[@]}" source --download-only "$name=$version") \
    || die "source package $name $version cannot be had from the mirror"
  local dsc
  dsc=$(ls "$CACHE/src/${name}_${version#*:}.dsc" 2>/dev/null || true)
  [ -n "$dsc" ] || die "no .dsc for $name $version after download"
  rm -rf "$dest.tmp"
  dpkg-source --no-check -x "$dsc" "$dest.tmp" >/dev/null
  mv "$dest.tmp" "$dest"
}

if [ -f "$JUCE_DIR/CMakeLists.txt" ] && grep -q 'VERSION 8.0.6' "$JUCE_DIR/CMakeLists.txt"; then
  log "JUCE 8.0.6 source cached at $JUCE_DIR"
else
  log "fetching JUCE $JUCE_VERSION source"
  rm -rf "$JUCE_DIR"
  fetch_source juce "$JUCE_VERSION" "$JUCE_DIR"
  grep -q 'VERSION 8.0.6' "$JUCE_DIR/CMakeLists.txt" || die "unpacked JUCE tree is not 8.0.6"
fi

# Fixes to the framework, each a patch with its reason in patches/. Checked on
# every run, so a tree cached before a patch existed gets it too; the lock keeps
# two setups running at once from both applying it.
(
  flock 9
  for p in "$PATCHES"/juce-*.patch; do
    [ -e "$p" ] || continue
    if patch -d "$JUCE_DIR" -p1 -F0 -R -f -s --dry-run < "$p" >/dev/null 2>&1; then
      continue
    fi
    patch -d "$JUCE_DIR" -p1 -F0 -N -f -s --dry-run < "$p" >/dev/null 2>&1 \
      || die "$(basename "$p") neither applies to $JUCE_DIR nor is applied already"
    log "patching JUCE: $(basename "$p")"
    patch -d "$JUCE_DIR" -p1 -F0 -N -f -s < "$p" >/dev/null || die "applying $(basename "$p") failed"
  done
) 9>"$CACHE/juce-patches.lock"

if [ -x "$VALIDATOR" ]; then
  log "VST3 validator cached at $VALIDATOR"
else
  if [ ! -f "$VST3_DIR/CMakeLists.txt" ]; then
    log "fetching vst3sdk $VST3SDK_VERSION source"
    rm -rf "$VST3_DIR"
    fetch_source vst3sdk "$VST3SDK_VERSION" "$VST3_DIR"
    ln -sfn public-sdk "$VST3_DIR/public.sdk"
  fi
  log "building the VST3 validator"
  cmake -S "$VST3_DIR" -B "$CACHE/vst3sdk-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF \
    -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=OFF -DSMTG_RUN_VST_VALIDATOR=OFF -DSMTG_CREATE_PLUGIN_LINK=OFF >/dev/null
  cmake --build "$CACHE/vst3sdk-build" --target validator >/dev/null
  [ -x "$VALIDATOR" ] || die "validator build produced no binary"
fi

# The npm registry's chord, chart and listening libraries, pinned by the lock file.
NPM_DIR="$CACHE/npm"
NPM_SRC="$(cd "$(dirname "$0")" && pwd)/npm"
if cmp -s "$NPM_SRC/package-lock.json" "$NPM_DIR/package-lock.json" && [ -d "$NPM_DIR/node_modules" ]; then
  log "reference libraries cached at $NPM_DIR"
else
  log "installing reference libraries into $NPM_DIR"
  mkdir -p "$NPM_DIR"
  cp "$NPM_SRC/package.json" "$NPM_SRC/package-lock.json" "$NPM_DIR/"
  (cd "$NPM_DIR" && npm ci --ignore-scripts --no-audit --no-fund >/dev/null) || die "npm could not install the reference libraries"
fi

log "done: JUCE at $JUCE_DIR, validator at $VALIDATOR"

#!/usr/bin/env bash
# Builds the Release bundles and the preview host in a build folder of its own and
# writes into dist/ the Debian package quillane_<version>_amd64.deb and the archive
# quillane-<version>-linux-x86_64.tar.gz with its .sha256, then runs lintian on
# the package (no error allowed; warnings are shown).
#
# Usage: package.sh [--build-dir DIR] [--out DIR]
#   (defaults: build-package/ and dist/ of the checkout; $QUILLANE_PACKAGE_BUILD_DIR
#   and $QUILLANE_DIST_DIR set them too)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
here="$root/tools/package"
build="${QUILLANE_PACKAGE_BUILD_DIR:-$root/build-package}"
out="${QUILLANE_DIST_DIR:-$root/dist}"
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "usage: package.sh [--build-dir DIR] [--out DIR]" >&2; exit 2 ;;
  esac
done

log() { printf '[package] %s\n' "$*"; }
fail() { printf '[package] FAIL: %s\n' "$*" >&2; exit 1; }

sudo=""
[ "$(id -u)" -eq 0 ] || { command -v sudo >/dev/null && sudo -n true 2>/dev/null && sudo="sudo -n"; }
need() { # package command...
  local pkg=$1; shift
  for c in "$@"; do command -v "$c" >/dev/null && continue
    [ "$(id -u)" -eq 0 ] || [ -n "$sudo" ] || fail "$c is missing and this user cannot install $pkg"
    log "installing $pkg"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "$pkg" >/dev/null || fail "cannot install $pkg"
    return 0
  done
}
# What any build needs (the framework's tree among it); quick when all is there.
bash "$root/tools/setup.sh"
need dpkg-dev dpkg-shlibdeps
need lintian lintian
need fakeroot fakeroot

# Relative paths in ccache's keys let this build reuse the main build's objects.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
log "building the Release bundles in $build"
mkdir -p "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DQUILLANE_INSTALL_TO_USER=OFF -DQUILLANE_BUILD_TESTS=OFF -DQUILLANE_BUILD_BENCHMARKS=OFF >"$build/package-configure.log" 2>&1 \
  || { tail -n 20 "$build/package-configure.log"; fail "cmake cannot configure $build"; }
cmake --build "$build" --target Quillane_VST3 Quillane_LV2 quillane-preview >"$build/package-build.log" 2>&1 \
  || { tail -n 30 "$build/package-build.log"; fail "the build failed (log: $build/package-build.log)"; }

# The one version of the project, as CMake read it from project().
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
vst3="$build/Quillane_artefacts/Release/VST3/Quillane.vst3"
lv2="$build/Quillane_artefacts/Release/LV2/Quillane.lv2"
preview="$build/tools/preview/quillane-preview_artefacts/Release/quillane-preview"
for f in "$vst3/Contents/x86_64-linux/Quillane.so" "$lv2/libQuillane.so" "$preview"; do
  [ -f "$f" ] || fail "the build made no $f"
done
log "Quillane $version"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
# The commit's date stamps the changelog and every file, so two runs on one commit
# make the same files.
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}"
stamp=$(date -u -R -d "@$SOURCE_DATE_EPOCH")
fill() { sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$stamp/g" "$1"; }

# Copies a bundle, stripped of its debugging symbols, with plain file modes.
copy_bundle() { # from to
  mkdir -p "$(dirname "$2")"
  cp -r "$1" "$2"
  find "$2" -type d -exec chmod 755 {} +
  find "$2" -type f -exec chmod 644 {} +
  find "$2" -name '*.so' -exec strip --strip-unneeded --remove-section=.comment --remove-section=.note {} +
}

#--- the Debian package
stage="$work/deb"
copy_bundle "$vst3" "$stage/usr/lib/vst3/Quillane.vst3"
copy_bundle "$lv2" "$stage/usr/lib/lv2/Quillane.lv2"
install -D -m 755 "$preview" "$stage/usr/bin/quillane-preview"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$stage/usr/bin/quillane-preview"
install -D -m 644 "$here/quillane-preview.desktop" "$stage/usr/share/applications/quillane-preview.desktop"
install -D -m 644 "$here/quillane-preview.svg" "$stage/usr/share/icons/hicolor/scalable/apps/quillane-preview.svg"
install -D -m 644 "$here/copyright" "$stage/usr/share/doc/quillane/copyright"
fill "$here/changelog.in" | gzip -9n >"$work/changelog.gz"
install -D -m 644 "$work/changelog.gz" "$stage/usr/share/doc/quillane/changelog.gz"
gzip -9n <"$here/quillane-preview.1" >"$work/quillane-preview.1.gz"
install -D -m 644 "$work/quillane-preview.1.gz" "$stage/usr/share/man/man1/quillane-preview.1.gz"

# dpkg-shlibdeps names the Debian packages of the libraries the binaries link;
# it reads a debian/control, so a minimal one is made beside the staged tree.
mkdir -p "$work/src/debian"
printf 'Source: quillane\n\nPackage: quillane\nArchitecture: amd64\n' >"$work/src/debian/control"
binaries=("$stage/usr/lib/vst3/Quillane.vst3/Contents/x86_64-linux/Quillane.so"
          "$stage/usr/lib/lv2/Quillane.lv2/libQuillane.so" "$stage/usr/bin/quillane-preview")
depends=$(cd "$work/src" && dpkg-shlibdeps -O "${binaries[@]}" 2>"$work/shlibdeps.err" | sed -n 's/^shlibs:Depends=//p') \
  || { cat "$work/shlibdeps.err"; fail "dpkg-shlibdeps failed"; }
[ -n "$depends" ] || { cat "$work/shlibdeps.err"; fail "dpkg-shlibdeps found no dependencies"; }
log "Depends: $depends"

size=$(du -k -s --apparent-size "$stage" | cut -f1)
mkdir -p "$stage/DEBIAN"
fill "$here/control.in" | sed -e "s/@INSTALLED_SIZE@/$size/" -e "s/@DEPENDS@/$depends/" >"$stage/DEBIAN/control"
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
deb="$out/quillane_${version}_amd64.deb"
rm -f "$deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
log "wrote $deb"

#--- the release archive
name="quillane-$version-linux-x86_64"
tree="$work/tar/$name"
copy_bundle "$vst3" "$tree/Quillane.vst3"
copy_bundle "$lv2" "$tree/Quillane.lv2"
install -m 755 "$stage/usr/bin/quillane-preview" "$tree/quillane-preview"
fill "$here/INSTALL.txt" >"$tree/INSTALL.txt"
chmod 644 "$tree/INSTALL.txt"
archive="$out/$name.tar.gz"
tar -C "$work/tar" --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
  -cf - "$name" | gzip -9n >"$archive"
(cd "$out" && sha256sum "$name.tar.gz" >"$name.tar.gz.sha256")
log "wrote $archive and $name.tar.gz.sha256"

#--- lintian: errors fail the package, warnings are reported
status=0
lintian --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1 || status=$?
sed 's/^/[package] lintian: /' "$work/lintian.txt"
if grep -q '^E: ' "$work/lintian.txt"; then fail "lintian reports errors on $deb"; fi
[ $status -eq 0 ] || [ -s "$work/lintian.txt" ] || fail "lintian exited with status $status"
log "lintian: no errors"
log "PASS"

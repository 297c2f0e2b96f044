#!/usr/bin/env bash
# Makes the game's Debian packages with CPack into build/packages/: glimmora for amd64 and for
# arm64, and glimmora-data (architecture all: asset pack, Java classes, icons) that both depend
# on. Checks each as a maintainer would (tests/packaging/test_deb.py: control fields, Depends,
# file lists, lintian, desktop entry, and the installed game playing the autoplay from a scratch
# root; the arm64 one under qemu-user). Installs what it needs (as root or through sudo).
#
#   ./scripts/package.sh [amd64] [arm64]    (default: both)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
JOBS="${GLIMMORA_JOBS:-$(nproc)}"
ARCHES=("$@")
if [ ${#ARCHES[@]} -eq 0 ]; then ARCHES=(amd64 arm64); fi
for a in "${ARCHES[@]}"; do
  case "$a" in amd64|arm64) ;; *) echo "usage: $0 [amd64] [arm64]" >&2; exit 2 ;; esac
done

# dpkg-shlibdeps for Depends, lintian and desktop-file-validate for the checks.
"$ROOT/scripts/install-deps.sh" dpkg-dev lintian desktop-file-utils

# The same build folders (and settings) as ./scripts/run.sh and ./scripts/cross-arm64.sh, so that
# one build serves both.
NATIVE="$ROOT/build/release"
OUT="$ROOT/build/packages"
mkdir -p "$OUT"
rm -f "$OUT"/glimmora-data_*_all.deb
DATA_FROM=""
cmake -S "$ROOT" -B "$NATIVE" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGLIMMORA_BUILD_TESTS=OFF \
  -DGLIMMORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$NATIVE" -j "$JOBS"
for arch in "${ARCHES[@]}"; do
  if [ "$arch" = amd64 ]; then
    BUILD="$NATIVE"
  else
    "$ROOT/scripts/install-deps-arm64.sh"
    BUILD="$ROOT/build/arm64"
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/aarch64-linux-gnu.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DGLIMMORA_WERROR=ON -DGLIMMORA_BUILD_BENCH=OFF >/dev/null
    cmake --build "$BUILD" -j "$JOBS" --target glimmora package_files
  fi
  STAGE="$OUT/stage-$arch"
  rm -rf "$STAGE"
  cpack --config "$BUILD/CPackConfig.cmake" -B "$STAGE" >/dev/null
  rm -f "$OUT"/glimmora_*_"$arch".deb
  mv "$STAGE"/glimmora_*_"$arch".deb "$OUT/"
  DEB="$(ls "$OUT"/glimmora_*_"$arch".deb)"
  NEW_DATA="$(ls "$STAGE"/glimmora-data_*_all.deb)"
  DATA="$OUT/$(basename "$NEW_DATA")"
  # One data package serves every processor: each build's must hold the same files.
  if [ -n "${DATA_FROM:-}" ]; then
    if ! cmp -s <(dpkg-deb -I "$DATA" md5sums) <(dpkg-deb -I "$NEW_DATA" md5sums); then
      echo "package: the $arch build's glimmora-data differs from the $DATA_FROM build's" >&2
      exit 1
    fi
  else
    mv "$NEW_DATA" "$DATA"
    DATA_FROM="$arch"
  fi
  rm -rf "$STAGE"
  for p in "$DEB" "$DATA"; do
    echo "package: $p ($(du -k "$p" | cut -f1) KiB; installed $(dpkg-deb -f "$p" Installed-Size) KiB)"
  done
  EMU=()
  if [ "$arch" = arm64 ]; then EMU=(--emulator qemu-aarch64-static); fi
  /usr/bin/python3 "$ROOT/tests/packaging/test_deb.py" --deb "$DEB" --data-deb "$DATA" --arch "$arch" \
    "${EMU[@]}" --reference-binary "$NATIVE/glimmora"
done

#!/usr/bin/env bash
# Checks a prefix of scripts/deps.sh built for the host toolchain: finds each library only inside
# it, the way the Android build does (platform/android/android_deps.cmake), builds a program
# against them, checks that the program links none of them dynamically, and runs it.
#
#   tests/deps_prefix/check_prefix.sh PREFIX [FONT]
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
PREFIX="$(cd "${1:?usage: check_prefix.sh PREFIX [FONT]}" && pwd)"
FONT="${2:-/usr/share/fonts/opentype/comic-neue/ComicNeue-Bold.otf}"
B="$(mktemp -d)"
trap 'rm -rf "$B"' EXIT
cmake -S "$HERE" -B "$B" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDEPS_PREFIX="$PREFIX" \
  -DGLIMMORA_SOURCE_DIR="$(cd "$HERE/../.." && pwd)" \
  -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_FIND_ROOT_PATH="$PREFIX" \
  -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
  -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY >"$B/configure.log" 2>&1 || { cat "$B/configure.log" >&2; exit 1; }
cmake --build "$B" >"$B/build.log" 2>&1 || { cat "$B/build.log" >&2; exit 1; }
if readelf -d "$B/check_deps" | grep -E 'NEEDED.*\[(libz|libpng|libjpeg|libfreetype|libpugixml|libdeflate)'; then
  echo "check_prefix.sh: the program links a library of the prefix dynamically" >&2
  exit 1
fi
"$B/check_deps" "$FONT"

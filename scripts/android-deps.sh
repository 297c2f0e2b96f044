#!/usr/bin/env bash
# The engine's libraries for Android, one prefix per ABI, through the recipe the web build uses
# (scripts/deps.sh) with the NDK's toolchain. Needs ANDROID_NDK (an NDK r23 or later: its
# build/cmake/android.toolchain.cmake and its prebuilt clang).
#
#   ANDROID_NDK=/path/to/ndk ./scripts/android-deps.sh [--abi ABI ...] [--api N]
#
# ABI: arm64-v8a (the default), armeabi-v7a, x86_64, x86; give --abi more than once for several.
# Each goes into build/android-deps/ABI/prefix, which the Android CMake build finds through
# CMAKE_FIND_ROOT_PATH (docs/android.md).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
ABIS=() API=21
while [ $# -gt 0 ]; do
  case "$1" in
    --abi) [ $# -ge 2 ] || { echo "android-deps.sh: --abi needs a value" >&2; exit 1; }; ABIS+=("$2"); shift 2 ;;
    --api) [ $# -ge 2 ] || { echo "android-deps.sh: --api needs a value" >&2; exit 1; }; API="$2"; shift 2 ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "android-deps.sh: unknown argument '$1'" >&2; exit 1 ;;
  esac
done
[ ${#ABIS[@]} -gt 0 ] || ABIS=(arm64-v8a)
for abi in "${ABIS[@]}"; do
  "$ROOT/scripts/deps.sh" --toolchain android --abi "$abi" --api "$API" \
    --prefix "$ROOT/build/android-deps/$abi/prefix"
done

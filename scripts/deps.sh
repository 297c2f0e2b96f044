#!/usr/bin/env bash
# The engine's libraries (zlib, libpng, libjpeg-turbo, FreeType, pugixml, libdeflate) built as
# static libraries for one target from Debian's source packages, into a prefix. One recipe for
# every target; the toolchain is the parameter:
#
#   ./scripts/deps.sh --toolchain wasm    --prefix DIR             (Emscripten; scripts/web.sh)
#   ./scripts/deps.sh --toolchain android --prefix DIR --abi ABI [--api N]
#                                                                 (ANDROID_NDK; scripts/android-deps.sh)
#   ./scripts/deps.sh --toolchain host    --prefix DIR             (the machine's own cc, for the
#                                                                   recipe's own check in CI)
#
# Sources are fetched once with `apt-get source` into build/deps-src (shared by every target) and
# never built in; build trees, logs and stamps go into --work (default: the prefix's parent). A
# library is built again only when its pinned version changes (the stamp holds the version).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
JOBS="${GLIMMORA_JOBS:-6}"
SRC="${GLIMMORA_DEPS_SRC:-$ROOT/build/deps-src}"

# Source package versions: pinned where bookworm-security sources are not served, so that the
# cache key is exact everywhere.
ZLIB_SRC="zlib=1:1.2.13.dfsg-1"
PNG_SRC="libpng1.6=1.6.39-2+deb12u5"
JPEG_SRC="libjpeg-turbo=1:2.1.5-2"
FT_SRC="freetype=2.12.1+dfsg-5+deb12u4"
PUGI_SRC="pugixml=1.13-0.2"
DEFLATE_SRC="libdeflate=1.14-1"

die() { echo "deps.sh: $*" >&2; exit 1; }

TOOLCHAIN="" PREFIX="" WORK="" ABI="arm64-v8a" API=21
while [ $# -gt 0 ]; do
  case "$1" in
    --toolchain|--prefix|--work|--abi|--api) [ $# -ge 2 ] || die "$1 needs a value" ;;&
    --toolchain) TOOLCHAIN="$2"; shift 2 ;;
    --prefix) PREFIX="$2"; shift 2 ;;
    --work) WORK="$2"; shift 2 ;;
    --abi) ABI="$2"; shift 2 ;;
    --api) API="$2"; shift 2 ;;
    --print-versions) printf '%s\n' "$ZLIB_SRC" "$PNG_SRC" "$JPEG_SRC" "$FT_SRC" "$PUGI_SRC" "$DEFLATE_SRC"; exit 0 ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) die "unknown argument '$1'" ;;
  esac
done
[ -n "$PREFIX" ] || die "--prefix DIR is needed"

# ---- The toolchain: how CMake is run, and the compiler of the two Makefile builds ----
CMAKE_WRAP=()      # a command run in front of `cmake` (emcmake)
MAKE_WRAP=()       # in front of `./configure` and `make` (emconfigure / emmake)
CMAKE_ARGS=()      # toolchain arguments to every CMake build
CC_="" AR_="" RANLIB_="" CFLAGS_="-O2"
case "$TOOLCHAIN" in
  wasm)
    command -v emcmake >/dev/null || die "Emscripten is not installed (./scripts/web.sh installs it)"
    export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
    export NODE_OPTIONS="${NODE_OPTIONS:---no-experimental-fetch}"
    CMAKE_WRAP=(emcmake)
    CONFIGURE_WRAP=(emconfigure)
    MAKE_WRAP=(emmake)
    # emcmake's own emulator setting makes every try_run fail under node 20.
    CMAKE_ARGS=(-DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node)
    CC_=emcc AR_=emar RANLIB_=emranlib
    ;;
  host)
    CONFIGURE_WRAP=()
    # Position-independent, so that the prefix can go into a shared library as on Android.
    CMAKE_ARGS=(-DCMAKE_POSITION_INDEPENDENT_CODE=ON)
    CC_="${CC:-cc}" AR_=ar RANLIB_=ranlib CFLAGS_="-O2 -fPIC"
    ;;
  android)
    NDK="${ANDROID_NDK:-${ANDROID_NDK_HOME:-}}"
    [ -n "$NDK" ] || die "set ANDROID_NDK to the NDK's folder"
    [ -f "$NDK/build/cmake/android.toolchain.cmake" ] || die "no NDK at $NDK (build/cmake/android.toolchain.cmake is missing)"
    case "$ABI" in
      arm64-v8a) triple=aarch64-linux-android ;;
      armeabi-v7a) triple=armv7a-linux-androideabi ;;
      x86_64) triple=x86_64-linux-android ;;
      x86) triple=i686-linux-android ;;
      *) die "unknown ABI '$ABI' (arm64-v8a, armeabi-v7a, x86_64, x86)" ;;
    esac
    case "$API" in ''|*[!0-9]*) die "--api wants a number, got '$API'" ;; esac
    [ "$API" -ge 21 ] || die "API level $API is below the game's floor of 21"
    bin=""
    for d in "$NDK"/toolchains/llvm/prebuilt/*/bin; do [ -x "$d/clang" ] && bin="$d" && break; done
    [ -n "$bin" ] || die "no prebuilt clang under $NDK/toolchains/llvm/prebuilt"
    CONFIGURE_WRAP=()
    CMAKE_ARGS=(-DCMAKE_TOOLCHAIN_FILE="$NDK/build/cmake/android.toolchain.cmake" -DANDROID_ABI="$ABI"
      -DANDROID_PLATFORM="android-$API" -DCMAKE_POSITION_INDEPENDENT_CODE=ON)
    CC_="$bin/$triple$API-clang" AR_="$bin/llvm-ar" RANLIB_="$bin/llvm-ranlib" CFLAGS_="-O2 -fPIC"
    ;;
  "") die "--toolchain wasm, android or host is needed" ;;
  *) die "unknown toolchain '$TOOLCHAIN' (wasm, android, host)" ;;
esac

# Only now that the toolchain is there: the prefix and the work folder.
mkdir -p "$PREFIX"
PREFIX="$(cd "$PREFIX" && pwd)"
WORK="${WORK:-$(dirname "$PREFIX")}"
mkdir -p "$WORK"
WORK="$(cd "$WORK" && pwd)"

# ---- Sources ----
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
apt_locked() { $SUDO flock /tmp/apt.lock "$@"; }

# deb-src stanzas mirroring the binary ones, so that `apt-get source` finds the libraries.
ensure_deb_src() {
  [ -f /etc/apt/sources.list.d/glimmora-deb-src.sources ] || [ -f /etc/apt/sources.list.d/glimmora-deb-src.list ] \
    && return 0
  local src=/etc/apt/sources.list.d/debian.sources tmp
  tmp="$(mktemp)"
  if [ -f "$src" ]; then
    sed -e 's/^Types:.*/Types: deb-src/' "$src" >"$tmp"
    $SUDO install -m 644 "$tmp" /etc/apt/sources.list.d/glimmora-deb-src.sources
  else
    grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >"$tmp"
    $SUDO install -m 644 "$tmp" /etc/apt/sources.list.d/glimmora-deb-src.list
  fi
  rm -f "$tmp"
  DEBIAN_FRONTEND=noninteractive apt_locked apt-get update -qq
}

fetch_source() {  # name=version -> prints the unpacked folder
  local pkg="$1" name="${1%%=*}" ver="${1#*=}"
  local upstream="${ver#*:}"; upstream="${upstream%-*}"
  local dir="$SRC/$name-$upstream"
  if [ ! -d "$dir" ]; then
    ensure_deb_src
    mkdir -p "$SRC"
    # Root's downloads cannot be sandboxed as _apt: apt says so in one harmless line per file.
    (cd "$SRC" && apt-get source -qq "$pkg" 2>&1 >/dev/null | grep -v 'unsandboxed as root' >&2 || true)
    [ -d "$dir" ] || die "apt-get source $pkg gave no $dir"
  fi
  echo "$dir"
}

# ---- Building ----
built() { [ -f "$WORK/stamps/$1" ] && [ "$(cat "$WORK/stamps/$1")" = "$2" ]; }
mark() { mkdir -p "$WORK/stamps"; echo "$2" >"$WORK/stamps/$1"; }
failed() { tail -30 "$WORK/b-$1.log" >&2; die "$1 failed to build for $TOOLCHAIN (log: $WORK/b-$1.log)"; }

cmake_lib() {  # stamp package=version cmake-args...
  local stamp="$1" pkg="$2"; shift 2
  built "$stamp" "$pkg" && return 0
  local dir; dir="$(fetch_source "$pkg")"
  rm -rf "$WORK/b/$stamp"
  "${CMAKE_WRAP[@]}" cmake -S "$dir" -B "$WORK/b/$stamp" -G Ninja "${CMAKE_ARGS[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_INSTALL_LIBDIR="$PREFIX/lib" "$@" >"$WORK/b-$stamp.log" 2>&1 || failed "$stamp"
  cmake --build "$WORK/b/$stamp" -j "$JOBS" >>"$WORK/b-$stamp.log" 2>&1 \
    && cmake --install "$WORK/b/$stamp" >>"$WORK/b-$stamp.log" 2>&1 || failed "$stamp"
  mark "$stamp" "$pkg"
}

# A Makefile build runs in a fresh copy of the sources, so that the shared tree stays clean.
copy_tree() {  # stamp package=version -> prints the copy
  local dir; dir="$(fetch_source "$2")"
  rm -rf "$WORK/b/$1"
  mkdir -p "$WORK/b"
  cp -a "$dir" "$WORK/b/$1"
  echo "$WORK/b/$1"
}

build_zlib() {
  built zlib "$ZLIB_SRC" && return 0
  local dir; dir="$(copy_tree zlib "$ZLIB_SRC")"
  (cd "$dir" && CC="$CC_" AR="$AR_" RANLIB="$RANLIB_" CFLAGS="$CFLAGS_" \
      "${CONFIGURE_WRAP[@]}" ./configure --static --prefix="$PREFIX" \
    && "${MAKE_WRAP[@]}" make -j "$JOBS" libz.a && "${MAKE_WRAP[@]}" make install) >"$WORK/b-zlib.log" 2>&1 \
    || failed zlib
  mark zlib "$ZLIB_SRC"
}

build_deflate() {
  built deflate "$DEFLATE_SRC" && return 0
  local dir; dir="$(copy_tree deflate "$DEFLATE_SRC")"
  (cd "$dir" && "${MAKE_WRAP[@]}" make -j "$JOBS" CC="$CC_" AR="$AR_" CFLAGS="$CFLAGS_" DISABLE_SHARED=1 libdeflate.a \
    && install -d "$PREFIX/lib" "$PREFIX/include" && install -m 644 libdeflate.a "$PREFIX/lib/" \
    && install -m 644 libdeflate.h "$PREFIX/include/") >"$WORK/b-deflate.log" 2>&1 || failed deflate
  mark deflate "$DEFLATE_SRC"
}

z=(-DZLIB_LIBRARY="$PREFIX/lib/libz.a" -DZLIB_INCLUDE_DIR="$PREFIX/include")
build_zlib
cmake_lib png "$PNG_SRC" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DPNG_HARDWARE_OPTIMIZATIONS=OFF "${z[@]}"
# No SIMD: the same decoded pixels on every target, and no assembler to install.
cmake_lib jpeg "$JPEG_SRC" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
  -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
cmake_lib freetype "$FT_SRC" -DBUILD_SHARED_LIBS=OFF -DFT_DISABLE_HARFBUZZ=ON \
  -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON -DFT_REQUIRE_ZLIB=ON -DFT_REQUIRE_PNG=ON "${z[@]}" \
  -DPNG_LIBRARY="$PREFIX/lib/libpng16.a" -DPNG_PNG_INCLUDE_DIR="$PREFIX/include"
cmake_lib pugixml "$PUGI_SRC" -DBUILD_SHARED_LIBS=OFF -DPUGIXML_BUILD_TESTS=OFF
build_deflate
echo "$TOOLCHAIN libraries: $PREFIX"

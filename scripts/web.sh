#!/usr/bin/env bash
# The browser build: installs Emscripten, Chromium and node, builds the wasm libraries from
# Debian's source packages (cached in build/wasm-deps), builds the site into build/web/ and,
# given `serve`, serves it on 127.0.0.1. `test` runs the browser tests in headless Chromium.
#
#   ./scripts/web.sh            build the site
#   ./scripts/web.sh serve      build, then serve it (prints the address)
#   ./scripts/web.sh test       build, then run tests/web in headless Chromium
#   ./scripts/web.sh deps       only the wasm libraries
#   ./scripts/web.sh bench      build, then measure sizes and timings (tests/web/bench.mjs)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
MODE="${1:-build}"
BUILD="$ROOT/build"
DEPS="$BUILD/wasm-deps"
PREFIX="$DEPS/prefix"
WASM_BUILD="$BUILD/wasm"
SITE="$BUILD/web"
JOBS="${GLIMMORA_JOBS:-6}"

# Source package versions: pinned where bookworm-security sources are not served, so that the
# cache key is exact everywhere.
ZLIB_SRC="zlib=1:1.2.13.dfsg-1"
PNG_SRC="libpng1.6=1.6.39-2+deb12u5"
JPEG_SRC="libjpeg-turbo=1:2.1.5-2"
FT_SRC="freetype=2.12.1+dfsg-5+deb12u4"
PUGI_SRC="pugixml=1.13-0.2"
DEFLATE_SRC="libdeflate=1.14-1"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
apt_locked() { $SUDO flock /tmp/apt.lock "$@"; }

install_packages() {
  "$ROOT/scripts/install-deps.sh"
  local pkgs=(emscripten chromium dpkg-dev python3 ca-certificates) missing=()
  for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  # A node from elsewhere (with its own npm) is kept; Debian's otherwise.
  command -v node >/dev/null || missing+=(nodejs)
  command -v npm >/dev/null || missing+=(npm)
  local need_src=0
  [ -f /etc/apt/sources.list.d/glimmora-deb-src.sources ] || need_src=1
  if [ $need_src -eq 1 ]; then
    # deb-src stanzas mirroring the binary ones, so that `apt-get source` finds the libraries.
    local src=/etc/apt/sources.list.d/debian.sources tmp
    tmp="$(mktemp)"
    if [ -f "$src" ]; then
      sed -e 's/^Types:.*/Types: deb-src/' "$src" >"$tmp"
    else
      grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >"$tmp"
      $SUDO install -m 644 "$tmp" /etc/apt/sources.list.d/glimmora-deb-src.list
      tmp=""
    fi
    if [ -n "$tmp" ]; then $SUDO install -m 644 "$tmp" /etc/apt/sources.list.d/glimmora-deb-src.sources; fi
  fi
  if [ ${#missing[@]} -gt 0 ] || [ $need_src -eq 1 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt_locked apt-get update -qq
    if [ ${#missing[@]} -gt 0 ]; then
      echo "installing: ${missing[*]}" >&2
      apt_locked apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    fi
  fi
}

export NODE_PATH=/usr/share/nodejs
export NODE_OPTIONS=--no-experimental-fetch
EMU=(-DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node)

# One library: fetched with apt-get source into the cache, built and installed into $PREFIX once
# per version (the stamp holds the version).
fetch_source() {  # name=version -> prints the unpacked folder
  local pkg="$1" name="${1%%=*}" ver="${1#*=}"
  local upstream="${ver#*:}"; upstream="${upstream%-*}"
  local dir="$DEPS/src/$name-$upstream"
  if [ ! -d "$dir" ]; then
    mkdir -p "$DEPS/src"
    # Root's downloads cannot be sandboxed as _apt: apt says so in one harmless line per file.
    (cd "$DEPS/src" && apt-get source -qq "$pkg" 2>&1 >/dev/null | grep -v 'unsandboxed as root' >&2 || true)
    [ -d "$dir" ] || { echo "web.sh: apt-get source $pkg gave no $dir" >&2; return 1; }
  fi
  echo "$dir"
}

built() { [ -f "$DEPS/stamps/$1" ] && [ "$(cat "$DEPS/stamps/$1")" = "$2" ]; }
mark() { mkdir -p "$DEPS/stamps"; echo "$2" >"$DEPS/stamps/$1"; }

cmake_lib() {  # stamp package=version cmake-args...
  local stamp="$1" pkg="$2"; shift 2
  built "$stamp" "$pkg" && return 0
  local dir; dir="$(fetch_source "$pkg")"
  rm -rf "$DEPS/b/$stamp"
  emcmake cmake -S "$dir" -B "$DEPS/b/$stamp" -G Ninja "${EMU[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" "$@" >"$DEPS/b-$stamp.log" 2>&1 \
    || { tail -30 "$DEPS/b-$stamp.log" >&2; return 1; }
  cmake --build "$DEPS/b/$stamp" -j "$JOBS" >>"$DEPS/b-$stamp.log" 2>&1 \
    && cmake --install "$DEPS/b/$stamp" >>"$DEPS/b-$stamp.log" 2>&1 \
    || { tail -30 "$DEPS/b-$stamp.log" >&2; return 1; }
  mark "$stamp" "$pkg"
}

build_libraries() {
  mkdir -p "$PREFIX"
  local z=(-DZLIB_LIBRARY="$PREFIX/lib/libz.a" -DZLIB_INCLUDE_DIR="$PREFIX/include")
  if ! built zlib "$ZLIB_SRC"; then
    local dir; dir="$(fetch_source "$ZLIB_SRC")"
    (cd "$dir" && CFLAGS=-O2 emconfigure ./configure --static --prefix="$PREFIX" >/dev/null 2>&1 \
      && emmake make -j "$JOBS" libz.a >/dev/null 2>&1 && emmake make install >/dev/null 2>&1)
    mark zlib "$ZLIB_SRC"
  fi
  cmake_lib png "$PNG_SRC" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_HARDWARE_OPTIMIZATIONS=OFF "${z[@]}"
  cmake_lib jpeg "$JPEG_SRC" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
    -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
  cmake_lib freetype "$FT_SRC" -DBUILD_SHARED_LIBS=OFF -DFT_DISABLE_HARFBUZZ=ON \
    -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON -DFT_REQUIRE_ZLIB=ON -DFT_REQUIRE_PNG=ON "${z[@]}" \
    -DPNG_LIBRARY="$PREFIX/lib/libpng16.a" -DPNG_PNG_INCLUDE_DIR="$PREFIX/include"
  cmake_lib pugixml "$PUGI_SRC" -DBUILD_SHARED_LIBS=OFF -DPUGIXML_BUILD_TESTS=OFF
  if ! built deflate "$DEFLATE_SRC"; then
    local dir; dir="$(fetch_source "$DEFLATE_SRC")"
    (cd "$dir" && emmake make -j "$JOBS" CC=emcc AR=emar CFLAGS=-O2 DISABLE_SHARED=1 libdeflate.a >/dev/null 2>&1 \
      && install -d "$PREFIX/lib" "$PREFIX/include" && install -m 644 libdeflate.a "$PREFIX/lib/" \
      && install -m 644 libdeflate.h "$PREFIX/include/")
    mark deflate "$DEFLATE_SRC"
  fi
}

JNI_INCLUDE=""
find_jni() {
  local h
  for h in /usr/lib/jvm/java-17-openjdk-amd64/include /usr/lib/jvm/*/include; do
    if [ -f "$h/jni.h" ]; then JNI_INCLUDE="$h"; return 0; fi
  done
  echo "web.sh: no JDK headers (jni.h) under /usr/lib/jvm" >&2
  return 1
}

build_site() {
  find_jni
  emcmake cmake -S "$ROOT" -B "$WASM_BUILD" -G Ninja "${EMU[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DGLIMMORA_WERROR=ON -DGLIMMORA_WASM_PREFIX="$PREFIX" -DGLIMMORA_JNI_HEADERS="$JNI_INCLUDE" \
    -DGLIMMORA_SITE_DIR="$SITE" >/dev/null
  cmake --build "$WASM_BUILD" --target site web_harness -j "$JOBS"
}

install_packages
build_libraries
if [ "$MODE" = deps ]; then echo "wasm libraries: $PREFIX"; exit 0; fi
build_site
case "$MODE" in
  build) echo "site: $SITE" ;;
  serve)
    PORT="${GLIMMORA_PORT:-8765}"
    echo "serving $SITE at http://127.0.0.1:$PORT/ (Ctrl-C stops)"
    exec /usr/bin/python3 -m http.server "$PORT" --bind 127.0.0.1 --directory "$SITE"
    ;;
  test|bench)
    (cd "$ROOT/tests/web" && { [ -d node_modules ] && [ node_modules/.package-lock.json -nt package-lock.json ] \
      || npm ci --no-audit --no-fund --loglevel=error; })
    if [ "$MODE" = test ]; then
      # The autoplay test compares with the native build's screenshots.
      if [ -z "${GLIMMORA_NATIVE:-}" ] && [ ! -x "$BUILD/release/glimmora" ]; then
        cmake -S "$ROOT" -B "$BUILD/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGLIMMORA_BUILD_TESTS=OFF \
          -DGLIMMORA_BUILD_BENCH=OFF >/dev/null
        cmake --build "$BUILD/release" --target glimmora -j "$JOBS"
      fi
      # The browser driver needs node's fetch classes, which the emcc setting above hides.
      GLIMMORA_SITE="$SITE" env -u NODE_OPTIONS node --test "$ROOT"/tests/web/*.test.mjs
    else
      GLIMMORA_SITE="$SITE" env -u NODE_OPTIONS node "$ROOT/tests/web/bench.mjs" "${@:2}"
    fi
    ;;
  *) echo "web.sh: unknown mode '$MODE' (build, serve, test, bench)" >&2; exit 2 ;;
esac

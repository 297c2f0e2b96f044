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
#   ./scripts/web.sh game [--all]  build, then play tests/game through build/web/glimmora-web
#                               (CI's chosen part; --all: every file, the long form)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
MODE="${1:-build}"
BUILD="$ROOT/build"
DEPS="$BUILD/wasm-deps"
PREFIX="$DEPS/prefix"
WASM_BUILD="$BUILD/wasm"
SITE="$BUILD/web"
JOBS="${GLIMMORA_JOBS:-6}"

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
  if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt_locked apt-get update -qq
    echo "installing: ${missing[*]}" >&2
    apt_locked apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

export NODE_PATH=/usr/share/nodejs
export NODE_OPTIONS=--no-experimental-fetch
EMU=(-DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node)

# The libraries, through the recipe every target shares (cached: built once per version).
build_libraries() {
  "$ROOT/scripts/deps.sh" --toolchain wasm --prefix "$PREFIX" --work "$DEPS"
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
if [ "$MODE" = deps ]; then exit 0; fi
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
  game)
    # The game's end-to-end tests with the browser harness as their binary. CI plays the files
    # that hold the harness contract, the bridge and the stand-ins; --all plays every one (tests
    # of what only a native process can do skip themselves).
    PART=(test_harness test_shell test_stand_ins test_menus_social)
    if [ "${2:-}" = --all ]; then
      PART=()
      for f in "$ROOT"/tests/game/test_*.py; do PART+=("$(basename "$f" .py)"); done
    fi
    LOGS="$BUILD/web-game"
    rm -rf "$LOGS" && mkdir -p "$LOGS"
    # Two at a time: each run is a browser of its own.
    printf '%s\n' "${PART[@]}" | env -u NODE_OPTIONS GLIMMORA_GAME_BINARY="$SITE/glimmora-web" \
      xargs -P "${GLIMMORA_WEB_GAME_JOBS:-2}" -I{} sh -c \
      '/usr/bin/python3 "$0/tests/game/{}.py" --assets "$1/assets" >"$2/{}.log" 2>&1 \
         && echo "ok   {}" || { echo "FAIL {} (log: $2/{}.log)"; exit 1; }' "$ROOT" "$WASM_BUILD" "$LOGS" \
      || { echo "web.sh: tests/game through glimmora-web failed" >&2; exit 1; }
    ;;
  *) echo "web.sh: unknown mode '$MODE' (build, serve, test, bench, game)" >&2; exit 2 ;;
esac

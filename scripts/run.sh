#!/usr/bin/env bash
# Builds the game (Release) and runs it: in a window where there is a display, otherwise the
# headless autoplay, which plays the whole treatment and writes its milestone screenshots.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/install-deps.sh"
BUILD="$ROOT/build/release"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGLIMMORA_BUILD_TESTS=OFF -DGLIMMORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" --target glimmora
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$BUILD/glimmora" "$@"
fi
OUT="$ROOT/build/autoplay"
echo "no display: playing the treatment headless, screenshots in $OUT" >&2
exec "$BUILD/glimmora" --autoplay "$OUT" "$@"

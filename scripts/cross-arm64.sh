#!/usr/bin/env bash
# Cross-builds the game for arm64 (Debian's aarch64 cross compiler, the toolchain file
# cmake/aarch64-linux-gnu.cmake) into build/arm64 and checks it under qemu-user: the engine,
# platform and shell tests, the game's harness scripts, and autoplays whose screenshots and trace
# must equal the native build's byte for byte. Installs what it needs (as root or through sudo).
#
#   ./scripts/cross-arm64.sh        long form: every test, the monkey and store-kill scripts at
#                                   full length, three play-throughs compared
#   ./scripts/cross-arm64.sh --ci   CI form: those runs shortened, one play-through, and the GPU
#                                   renderer's end-to-end script left to the native run
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
MODE=long
case "${1:-}" in
  "") ;;
  --ci) MODE=ci ;;
  *) echo "usage: $0 [--ci]" >&2; exit 2 ;;
esac
JOBS="${GLIMMORA_JOBS:-$(nproc)}"

"$ROOT/scripts/install-deps.sh"
"$ROOT/scripts/install-deps-arm64.sh"

# The native reference: the same Release build as ./scripts/run.sh.
NATIVE="$ROOT/build/release"
cmake -S "$ROOT" -B "$NATIVE" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGLIMMORA_BUILD_TESTS=OFF \
  -DGLIMMORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$NATIVE" --target glimmora -j "$JOBS"

CROSS="$ROOT/build/arm64"
start=$SECONDS
cmake -S "$ROOT" -B "$CROSS" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DGLIMMORA_WERROR=ON -DGLIMMORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$CROSS" -j "$JOBS"
echo "arm64: cross build took $((SECONDS - start)) s"

if [ "$MODE" = ci ]; then
  export GLIMMORA_MONKEY_EVENTS="${GLIMMORA_MONKEY_EVENTS:-4000}"
  export GLIMMORA_KILLS="${GLIMMORA_KILLS:-40}"
  export GLIMMORA_KILL_SEED="${GLIMMORA_KILL_SEED:-1}"
  RUNS=1
  # The GPU renderer's end-to-end scripts draw through Mesa's software rasteriser, itself
  # emulated: minutes here for what the native run and the GLES unit tests above already show,
  # and the window ones (screen captures, a recorded session) are timed for a native speed.
  SKIP_GAME='^game\.test_(gles_renderer|desktop_gles|record_window)$'
else
  RUNS=3
  SKIP_GAME='^$'
fi
start=$SECONDS
ctest --test-dir "$CROSS" --output-on-failure -j "$JOBS" -E '^game\.'
echo "arm64: engine, platform, shell and asset tests under qemu took $((SECONDS - start)) s"
start=$SECONDS
ctest --test-dir "$CROSS" --output-on-failure -j "$JOBS" -R '^game\.' -E "$SKIP_GAME"
echo "arm64: game harness scripts under qemu took $((SECONDS - start)) s"

# Autoplays on both processors, each with a fresh store and its own build's asset pack.
OUT="$CROSS/autoplay-compare"
rm -rf "$OUT"
mkdir -p "$OUT"
start=$SECONDS
"$NATIVE/glimmora" --autoplay "$OUT/native" --autoplay-runs "$RUNS" --store "$OUT/native.store" \
  --trace "$OUT/native.jsonl" 2>"$OUT/native.log"
native_s=$((SECONDS - start))
start=$SECONDS
"$CROSS/glimmora-emulated" --autoplay "$OUT/arm64" --autoplay-runs "$RUNS" --store "$OUT/arm64.store" \
  --trace "$OUT/arm64.jsonl" 2>"$OUT/arm64.log"
echo "arm64: $RUNS autoplay run(s): native ${native_s} s, under qemu $((SECONDS - start)) s"
/usr/bin/python3 "$ROOT/scripts/compare_runs.py" "$OUT/native" "$OUT/arm64" \
  --trace "$OUT/native.jsonl" "$OUT/arm64.jsonl" --runs "$RUNS"

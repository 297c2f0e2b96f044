#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviourSanitizer, warnings as errors,
# and runs every test (engine unit tests, asset checks, game scripts through the headless binary).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/install-deps.sh"
BUILD="${GLIMMORA_TEST_BUILD:-$ROOT/build/asan}"
JOBS="$(nproc)"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGLIMMORA_SANITIZE=address -DGLIMMORA_WERROR=ON -DGLIMMORA_ANDROID_HOST=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# The GPU tests run on Mesa (llvmpipe): its loader's own allocations are suppressed by name.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$ROOT/tests/lsan_gpu.supp}"
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" "$@"

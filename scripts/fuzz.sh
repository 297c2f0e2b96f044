#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address + undefined sanitizers) and runs each for
# SECONDS (default 60) on a copy of its seed corpus; crashing inputs land in fuzz/crashes/.
#   scripts/fuzz.sh            # every target, a minute each
#   scripts/fuzz.sh 3600 plist # one target for an hour
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
SECONDS_EACH="${1:-60}"
shift || true
TARGETS=("$@")
[ ${#TARGETS[@]} -eq 0 ] && TARGETS=(plist store script image)
"$ROOT/scripts/install-deps.sh"
BUILD="$ROOT/build/fuzz"
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGLIMMORA_SANITIZE=address -DGLIMMORA_BUILD_FUZZ=ON -DGLIMMORA_BUILD_TESTS=OFF \
  -DGLIMMORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "${GLIMMORA_JOBS:-4}" --target "${TARGETS[@]/#/fuzz_}"
mkdir -p "$ROOT/fuzz/crashes"
for t in "${TARGETS[@]}"; do
  work="$BUILD/corpus-$t"
  mkdir -p "$work"
  cp -n "$ROOT/fuzz/corpus/$t/"* "$work/" 2>/dev/null || true
  echo "== fuzz_$t for ${SECONDS_EACH}s"
  # A single allocation over 256 MB is a fault: the largest image we accept (4096 x 4096 RGBA)
  # takes 64 MB, and a length field believed before it is checked (a PNG chunk claiming 822 MB
  # in a 47-byte file, kept in fuzz/regressions/image/) asks for far more.
  LIMITS=(-rss_limit_mb=2048 -malloc_limit_mb=256)
  # Regression inputs first: each kept crash must now pass.
  if compgen -G "$ROOT/fuzz/regressions/$t/*" >/dev/null; then
    "$BUILD/fuzz/fuzz_$t" "${LIMITS[@]}" "$ROOT/fuzz/regressions/$t/"*
  fi
  "$BUILD/fuzz/fuzz_$t" -max_total_time="$SECONDS_EACH" -max_len=65536 "${LIMITS[@]}" \
    -artifact_prefix="$ROOT/fuzz/crashes/$t-" -print_final_stats=1 "$work" 2>&1 |
    grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==ERROR|SUMMARY)|cov:" | tail -4
  test "${PIPESTATUS[0]}" -eq 0
done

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
  # Regression inputs first: each kept crash must now pass.
  if compgen -G "$ROOT/fuzz/regressions/$t/*" >/dev/null; then
    "$BUILD/fuzz/fuzz_$t" "$ROOT/fuzz/regressions/$t/"*
  fi
  # libpng allocates an ancillary chunk's claimed length (up to 2 GiB) before it finds the file
  # too short, so a 50-byte input can ask for that much once; the limit leaves room for it.
  "$BUILD/fuzz/fuzz_$t" -max_total_time="$SECONDS_EACH" -max_len=65536 -rss_limit_mb=4096 \
    -artifact_prefix="$ROOT/fuzz/crashes/$t-" -print_final_stats=1 "$work" 2>&1 |
    grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==ERROR|SUMMARY)|cov:" | tail -4
  test "${PIPESTATUS[0]}" -eq 0
done

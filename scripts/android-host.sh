#!/usr/bin/env bash
# The Android platform on the desktop JVM, driven the way Android drives it: builds the desktop
# host of platform/android (the app's native code, with Java twins of its GL view, renderer and
# audio helper) and runs it. The app's files folder is a fresh one unless --files DIR is given.
#
#   ./scripts/android-host.sh --autoplay DIR [--pause-mid-stroke] [--screen WxH] [--seed N]
#       plays the treatment with touches through the view's UI-thread queue and GL thread and
#       writes the same milestone screenshots as `glimmora --autoplay DIR`; exit 0 only at the
#       celebration. --pause-mid-stroke pauses and resumes the app (its GL context lost and made
#       again) half-way through the first paint stroke.
#   --record FILE (with either) writes the session as a harness script for
#       `glimmora --replay FILE --shots DIR`, the autoplay's milestones as its marks.
#   ./scripts/android-host.sh --session rate|store|back|touches|pause
#       the short sessions the host's tests look at (tests/android_host/).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/install-deps.sh"
BUILD="${GLIMMORA_ANDROID_HOST_BUILD:-$ROOT/build/android-host}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGLIMMORA_BUILD_TESTS=OFF \
  -DGLIMMORA_BUILD_BENCH=OFF -DGLIMMORA_ANDROID_HOST=ON >/dev/null
cmake --build "$BUILD" --target glimmora_android_host assets java_host_classes -j "${GLIMMORA_JOBS:-$(nproc)}" >/dev/null
FILES="$(mktemp -d "${TMPDIR:-/tmp}/glimmora-files.XXXXXX")"
trap 'rm -rf "$FILES"' EXIT
status=0
java -cp "$BUILD/java-host-classes:$BUILD/java-classes" org.glimmora.app.AndroidHost \
  --library "$BUILD/libglimmora_android_host.so" --assets "$BUILD/assets" --files "$FILES" "$@" || status=$?
exit "$status"

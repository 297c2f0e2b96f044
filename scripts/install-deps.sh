#!/usr/bin/env bash
# Installs the Debian packages the build, the asset generator and the tests need, and any further
# packages named as arguments (the other targets' scripts name theirs).
# Idempotent: only missing packages are installed; runs as root or through sudo.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config python3
  libsdl2-dev libsdl2-mixer-dev
  libpng-dev libjpeg62-turbo-dev zlib1g-dev libdeflate-dev libfreetype-dev libpugixml-dev
  libgtest-dev libgmock-dev libbenchmark-dev libpixman-1-dev
  libcairo2-dev python3-cairo python3-pil lame fonts-comic-neue fonts-dejavu-core
  fonts-droid-fallback fonts-lohit-deva fonts-nanum
  openjdk-17-jdk-headless
  clang libclang-rt-14-dev
  xvfb xauth xdotool
  vorbis-tools
  libegl-dev libgles-dev libgl1-mesa-dri
  android-platform-frameworks-native-headers android-liblog-dev
  "$@"
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then exit 0; fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

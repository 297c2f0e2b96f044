#!/usr/bin/env bash
# Installs what the arm64 cross build needs: Debian's aarch64 cross toolchain, qemu-user (used
# per program, nothing registered kernel-wide) and the :arm64 side of every library the build
# links, on top of the native build's packages. Idempotent; runs as root or through sudo.
set -euo pipefail
# libjack-jackd2-dev:arm64 is named because SDL2_mixer's :arm64 dependencies cannot be resolved
# without it; the arm64 Java runtime and Mesa's EGL driver let the JNI and GLES tests run
# under the emulator.
PKGS=(
  crossbuild-essential-arm64 qemu-user-static
  libsdl2-dev:arm64 libsdl2-mixer-dev:arm64 libjack-jackd2-dev:arm64
  libpng-dev:arm64 libjpeg62-turbo-dev:arm64 zlib1g-dev:arm64 libfreetype-dev:arm64
  libpugixml-dev:arm64 libdeflate-dev:arm64 libgles-dev:arm64 libegl-dev:arm64
  libegl-mesa0:arm64 libgl1-mesa-dri:arm64
  libgtest-dev:arm64 libgmock-dev:arm64
  openjdk-17-jre-headless:arm64
)
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  echo "adding the arm64 architecture to dpkg" >&2
  $SUDO dpkg --add-architecture arm64
fi
exec "$(dirname "$0")/install-deps.sh" "${PKGS[@]}"

#!/usr/bin/env bash
# Installs what VELT needs on a Debian 12 machine and builds the program in Release.
#   ./setup.sh              install the packages, then build build/velt
#   ./setup.sh --deps-only  install the packages only
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(g++ cmake ninja-build pkg-config liballegro4-dev libgtest-dev libbenchmark-dev
          xvfb xauth x11-apps xdotool imagemagick sox python3 clang libclang-rt-dev
          binutils-m68k-linux-gnu z80asm zlib1g-dev)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y "${missing[@]}"
fi
[ "${1:-}" = "--deps-only" ] && exit 0

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELT_TESTS=OFF
ninja -C build velt velt_neogeo_fixtures   # the program and the test cartridge

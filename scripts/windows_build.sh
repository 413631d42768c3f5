#!/usr/bin/env bash
# Cross-builds the Windows program into build-windows/ (64-bit) and, with "i686", build-windows-i686/ (32-bit,
# compiled only: 32-bit code cannot run on these machines). The Linux build in build/ supplies spldat (painted by a
# Qt program at build time), the Linux bini tool the Windows tests compare with and the XDND drop source they drop
# files with (test_support/xdnd_drop); only those are built there.
# Usage: scripts/windows_build.sh [i686]   (run from anywhere; packages are not installed here)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build -j"$jobs" --target app_data bini xdnd_drop

if [ "${1:-}" = i686 ]; then
  folder=build-windows-i686 toolchain=cmake/mingw-w64-i686.cmake
else
  folder=build-windows toolchain=cmake/mingw-w64-x86_64.cmake
fi
# The up-scaler and its libraries, cross-built from Debian's sources (64-bit) on first use and cached;
# MIRELO_WINDOWS_UPSCALER=0 builds the program without them.
deps=(-DMIRELO_DEPS_PREFIX=)
if [ "$folder" = build-windows ] && [ "${MIRELO_WINDOWS_UPSCALER:-1}" = 1 ]; then
  deps=(-DMIRELO_DEPS_PREFIX="$(bash scripts/upscaler_deps.sh x86_64-w64-mingw32 | tail -n1)")
fi
# A toolchain file counts only when a build folder is first made: a folder once made with the host's compiler
# would go on building Linux programs, so it starts afresh.
if [ -f "$folder/CMakeCache.txt" ] && ! grep -q -- '-w64-mingw32' "$folder/CMakeCache.txt"; then
  rm -rf "$folder"
fi
cmake -S . -B "$folder" -DCMAKE_TOOLCHAIN_FILE="$PWD/$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s -DMIRELO_HOST_BUILD="$PWD/build" "${deps[@]}" >/dev/null
cmake --build "$folder" -j"$jobs"

#!/usr/bin/env bash
# Builds the Windows (x86_64) up-scaler, its Windows tests and its models into build-windows/stage/mirelo-converter/:
# first its libraries from Debian's sources (scripts/windows_deps.sh, cached outside the work tree), then the
# program, cross-built with mingw-w64 and linked statically. Wine (wine64) runs the tests: ctest in build-windows.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_missing.sh cmake make googletest wine64 bsdutils g++-mingw-w64-x86-64-posix >&2
deps=$(bash scripts/windows_deps.sh x86_64-w64-mingw32 | tail -n1)
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s -DMIRELO_DEPS_PREFIX="$deps" -DMIRELO_UPSCALER_ONLY=ON \
  -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/lib/wine/wine64 >/dev/null
cmake --build build-windows -j"$(nproc)"

#!/usr/bin/env bash
# Builds a release of the program and its up-scaler (no tests) and the Debian package
# build/mirelo-win-tandrup_VERSION_ARCH.deb from it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

# Debian's hardening flags, all of them (bind-now too); CMake has no CPPFLAGS, so they join the compiler
# flags. Given on each configure: CMake reads the environment's flags only into a new cache.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DMIRELO_TESTS=OFF \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build build-release -j"$jobs"
rm -rf build-release/package
cpack --config build-release/CPackConfig.cmake -B build-release/package
mkdir -p build
# One version at a time, so `apt-get install ./build/mirelo-win-tandrup_*.deb` names just this one.
rm -f build/mirelo-win-tandrup_*.deb
cp build-release/package/mirelo-win-tandrup_*.deb build/
ls -l build/mirelo-win-tandrup_*.deb

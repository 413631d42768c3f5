#!/usr/bin/env bash
# Builds and runs every test: the plain build (whose tests also build, unpack and start the Debian package),
# then the sanitizer build with a short fuzzing run, then the Windows builds with their tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
jobs=$(nproc)

# The Windows part runs first, with the Windows up-scaler, so that the plain build's tests can also run the
# up-scaler's program tests against the .exe under Wine and compare its pixels with the Linux one's. Both
# up-scalers' libraries are built from Debian's sources on first use and cached (scripts/upscaler_deps.sh): the
# Linux OpenCV when build/ is first configured, then the Windows libraries.
# MIRELO_WINDOWS_UPSCALER=0 leaves the up-scaler out, and the Windows part then runs last.
export MIRELO_WINDOWS_UPSCALER=${MIRELO_WINDOWS_UPSCALER:-1}
windows_build=()
if [ "$MIRELO_WINDOWS_UPSCALER" = 1 ]; then
  bash scripts/windows_test.sh
  windows_build=(-DMIRELO_WINDOWS_BUILD="$PWD/build-windows")
fi

echo "== plain build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRELO_TESTS=ON "${windows_build[@]}" >/dev/null
cmake --build build -j"$jobs"
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs")

echo "== sanitizer build (clang, ASan + UBSan, libFuzzer)"
CC=clang CXX=clang++ cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Debug -DMIRELO_TESTS=ON -DMIRELO_SANITIZE=ON -DMIRELO_FUZZ=ON >/dev/null
cmake --build build-san -j"$jobs"
(cd build-san && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs")

[ "$MIRELO_WINDOWS_UPSCALER" = 1 ] || bash scripts/windows_test.sh

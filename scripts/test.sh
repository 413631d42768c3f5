#!/usr/bin/env bash
# Builds and runs every test: the plain build (whose tests also build, unpack and start the Debian package),
# then the sanitizer build with a short fuzzing run, then the Windows builds with their tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

# The Windows up-scaler joins the Windows part only with MIRELO_WINDOWS_UPSCALER=1: its libraries, cross-built
# from Debian's sources on first use, take well over an hour on two busy cores. With it, the Windows part runs
# first, so that the plain build's tests can also compare the Windows up-scaler's pixels with the Linux one's.
windows_build=()
if [ "${MIRELO_WINDOWS_UPSCALER:-0}" = 1 ]; then
  bash scripts/windows_test.sh
  windows_build=(-DMIRELO_WINDOWS_BUILD="$PWD/build-windows")
fi

echo "== plain build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${windows_build[@]}" >/dev/null
cmake --build build -j"$jobs"
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs")

echo "== sanitizer build (clang, ASan + UBSan, libFuzzer)"
CC=clang CXX=clang++ cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Debug -DMIRELO_SANITIZE=ON -DMIRELO_FUZZ=ON >/dev/null
cmake --build build-san -j"$jobs"
(cd build-san && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs")

[ "${MIRELO_WINDOWS_UPSCALER:-0}" = 1 ] || bash scripts/windows_test.sh

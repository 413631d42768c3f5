#!/usr/bin/env bash
# Builds and runs every test: the plain build (whose tests also build, unpack and start the Debian package),
# then the sanitizer build with a short fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

# The Windows up-scaler and its tests under Wine: not yet part of every run (MIRELO_WINDOWS=1 adds them) until its
# first full build, whose libraries take well over an hour on two busy cores, has passed them.
windows_build=()
if [ "${MIRELO_WINDOWS:-0}" = 1 ]; then
  echo "== Windows up-scaler (cross-built with mingw-w64, its libraries cached; tests under Wine)"
  bash scripts/windows.sh
  (cd build-windows && ctest --output-on-failure -j"$jobs")
  # The plain build's tests then also run the Windows up-scaler under Wine beside its own.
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

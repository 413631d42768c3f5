#!/usr/bin/env bash
# Builds and runs every test: the plain build (whose tests also build, unpack and start the Debian package),
# then the sanitizer build with a short fuzzing run, then the Windows builds with their tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

echo "== plain build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs")

echo "== sanitizer build (clang, ASan + UBSan, libFuzzer)"
CC=clang CXX=clang++ cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Debug -DMIRELO_SANITIZE=ON -DMIRELO_FUZZ=ON >/dev/null
cmake --build build-san -j"$jobs"
(cd build-san && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs")

bash scripts/windows_test.sh

#!/usr/bin/env bash
# Builds the program, its up-scaler and their data files, and starts the program in its start directory
# (build/stage). The tests and benchmarks are left out; scripts/test.sh builds them in the same build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRELO_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"
cd build/stage
exec ./mirelo_win_tandrup

#!/usr/bin/env bash
# Builds everything and starts the program in its start directory (build/stage).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
cd build/stage
exec ./mirelo_win_tandrup

#!/usr/bin/env bash
# Builds the Windows program and its two packages: build-windows/mirelo_win_tandrup-VERSION-windows.zip (a
# portable copy: the start directory as one folder) and build-windows/mirelo_win_tandrup-VERSION-setup.exe (a
# 64-bit installer), with the up-scaler and its networks; the up-scaler's libraries are cross-built from Debian's
# sources on first use and cached. Installs what it needs (mingw-w64, Wine, NSIS, zip, ...) first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
MIRELO_WINDOWS_UPSCALER=1 bash scripts/windows_build.sh
version=$(sed -n 's/^project(mirelo_win_tandrup VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
for f in "build-windows/mirelo_win_tandrup-$version-windows.zip" "build-windows/mirelo_win_tandrup-$version-setup.exe"; do
  [ -f "$f" ] || { echo "windows.sh: $f was not made" >&2; exit 1; }
  echo "wrote $f ($(stat -c %s "$f") bytes)"
done

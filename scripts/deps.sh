#!/usr/bin/env bash
# Installs the Debian packages a command needs; skips what is there.
# Usage: bash scripts/deps.sh [run|test]
#   run: what building and running the Linux program needs (scripts/run.sh).
#   test, the default: that, and what the tests, the program's packages (Debian and Windows) and the Windows build
#     need (scripts/test.sh, scripts/package.sh, scripts/windows.sh).
set -euo pipefail
list=${1:-test}
run_packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-svg-dev qt6-image-formats-plugins libjpeg-dev libpng-dev
  libgif-dev libtiff-dev libwebp-dev
  # the up-scaler's OpenCV, built from Debian 13's source by scripts/upscaler_deps.sh over Debian 12's codecs and
  # protobuf; OpenCL comes from the system at run time, through pocl on the processor where no other driver is
  dpkg-dev xz-utils patch nasm protobuf-compiler libprotobuf-dev zlib1g-dev opencl-c-headers
  ocl-icd-libopencl1 pocl-opencl-icd
  fonts-ipafont-gothic
)
test_packages=(
  "${run_packages[@]}"
  clang libclang-rt-14-dev llvm
  googletest libgtest-dev
  xvfb xauth xdotool x11-apps
  # the Windows window tests: screenshots, and the XDND drop source they build against Xlib
  imagemagick libx11-dev
  file lintian desktop-file-utils appstream
  # the package test finds the up-scaler's manual page as a user would, with man -w
  man-db
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 nsis zip unzip
  # setarch, which starts Wine without address randomisation (scripts/wine_loader.sh)
  util-linux
  # Wine's own Tahoma and Marlett (only recommended by wine64, so a fresh machine lacked them): captions, caption
  # buttons; and the manifest test reads the programs' manifests with xmllint
  fonts-wine libxml2-utils
  # the Windows kit's icon resource, made from the icon's PNG
  icoutils netpbm
)
case "$list" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${test_packages[@]}") ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac
bash "$(dirname "$0")/install_missing.sh" "${packages[@]}"

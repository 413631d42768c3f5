#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the program and its packages (Debian and Windows) need;
# skips what is there.
set -euo pipefail
packages=(
  build-essential cmake pkg-config clang libclang-rt-14-dev llvm
  googletest libgtest-dev
  qt6-base-dev qt6-svg-dev qt6-image-formats-plugins libjpeg-dev libpng-dev
  libgif-dev libtiff-dev libwebp-dev
  # the up-scaler's OpenCV, built from Debian 13's source by scripts/upscaler_deps.sh over Debian 12's codecs and
  # protobuf; OpenCL comes from the system at run time, and the tests reach it through pocl on the processor
  dpkg-dev xz-utils patch nasm protobuf-compiler libprotobuf-dev zlib1g-dev opencl-c-headers
  ocl-icd-libopencl1 pocl-opencl-icd
  fonts-ipafont-gothic
  xvfb xauth xdotool x11-apps
  # the Windows window tests: screenshots, and the XDND drop source they build against Xlib
  imagemagick libx11-dev
  dpkg-dev file lintian desktop-file-utils appstream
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
bash "$(dirname "$0")/install_missing.sh" "${packages[@]}"

#!/usr/bin/env bash
# Builds the up-scaler's libraries from Debian's own source packages, static, and caches them outside the work tree:
# the Windows program's and the Linux one's, so that both run the same OpenCV.
#
# Usage: bash scripts/upscaler_deps.sh [x86_64-w64-mingw32|linux]
#   x86_64-w64-mingw32 (the default): zlib (libz-mingw-w64-dev), libjpeg-turbo, libpng, libwebp, giflib, libtiff,
#     protobuf (libprotobuf only), OpenCV (core, imgproc, imgcodecs, photo, dnn) and mimalloc, cross-built with
#     mingw-w64.
#   linux: the same OpenCV for this machine, over the system's codec and protobuf libraries (the Linux build's
#     CMake runs this itself when its cache lacks it).
# Prints the install prefix (include/, lib/) as the last line of its output; the build logs go to files under the
# cache. The cache is ${MIRELO_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mirelo_win_tandrup/upscaler-deps}; each
# library lives in a folder keyed by its source version, its build flags and the keys of what it links, so a
# change rebuilds only what it touches. The sources come through a private apt configuration with deb-src lists
# under the cache; the machine's own sources are never changed.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-x86_64-w64-mingw32}
case "$target" in
  x86_64-w64-mingw32|linux) ;;
  *) echo "usage: $0 [x86_64-w64-mingw32|linux]" >&2; exit 2 ;;
esac
cache_base=${XDG_CACHE_HOME:-$HOME/.cache}/mirelo_win_tandrup
cache=${MIRELO_DEPS_CACHE:-$cache_base/upscaler-deps}
# One compiler job per processor, as the test command builds; MIRELO_DEPS_JOBS to choose.
jobs=${MIRELO_DEPS_JOBS:-$(nproc)}
# The libraries are keyed by the compiler the script names, so a caller's choice (the sanitizer build's CC=clang, a
# make's job server when CMake runs this during a build) must not reach their builds.
unset CC CXX CFLAGS CXXFLAGS CPPFLAGS LDFLAGS MAKEFLAGS MFLAGS MAKELEVEL DESTDIR

# A checkout in which only the Windows program uses these libraries keeps them in windows-deps. Such a cache is
# taken over, so nothing in it is built again; the full paths its libraries' CMake and pkg-config files hold move with it.
old_cache=$cache_base/windows-deps
if [ -z "${MIRELO_DEPS_CACHE:-}" ] && [ -d "$old_cache" ] && [ ! -e "$cache" ]; then
  # Not from under a run that names windows-deps itself.
  exec 9>"$old_cache/.lock"
  flock -n 9 || { echo "waiting for another upscaler_deps.sh on $old_cache" >&2; flock 9; }
  echo "moving the cache $old_cache to $cache" >&2
  mv "$old_cache" "$cache"
  rm -rf "$cache"/*/work
  { grep -rlF --include='*.cmake' --include='*.pc' "$old_cache/" "$cache" || true; } | while read -r f; do
    sed -i "s|$old_cache/|$cache/|g" "$f"
  done
fi
# One run at a time per cache: two build folders configured at once would otherwise build into the same folders.
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock -n 9 || { echo "waiting for another upscaler_deps.sh on $cache" >&2; flock 9; }

tools=(cmake make dpkg-dev xz-utils patch protobuf-compiler nasm pkg-config opencl-c-headers)
if [ "$target" = linux ]; then
  tools+=(build-essential libprotobuf-dev libpng-dev libjpeg-dev libtiff-dev libwebp-dev zlib1g-dev)
else
  tools+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev)
fi
bash "$repo/scripts/install_missing.sh" "${tools[@]}" >&2

# --- sources: a private apt configuration that knows Debian 12's and 13's source lists ---
apt_dir=$cache/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/preferences.d" "$cache/src"
# The addresses are the machine's own (scripts/apt_mirror.sh), so a local mirror or proxy serves these too; Debian 13
# comes from the same archive as Debian 12.
archive=$(bash "$repo/scripts/apt_mirror.sh" bookworm) || {
  echo "upscaler_deps.sh: no Debian 12 (bookworm) archive in this machine's apt sources" >&2; exit 1; }
security=$(bash "$repo/scripts/apt_mirror.sh" bookworm-security) || security=""
keyring="signed-by=/usr/share/keyrings/debian-archive-keyring.gpg"
{
  echo "deb-src [$keyring] $archive bookworm main"
  [ -z "$security" ] || echo "deb-src [$keyring] $security bookworm-security main"
  echo "deb-src [$keyring] $archive trixie main"
} > "$apt_dir/sources.list.new"
# Other addresses mean other lists: fetch them now rather than in a day.
if ! cmp -s "$apt_dir/sources.list.new" "$apt_dir/sources.list"; then
  rm -f "$apt_dir/lists/"*Sources* 2>/dev/null || true
fi
mv "$apt_dir/sources.list.new" "$apt_dir/sources.list"
apt_opts=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o Dir::Etc::sourceparts=- -o "Dir::State::Lists=$apt_dir/lists"
          -o "Dir::Cache=$apt_dir/cache" -o "Dir::Etc::preferencesparts=$apt_dir/preferences.d")
[ "$(id -u)" -ne 0 ] || apt_opts+=(-o APT::Sandbox::User=root)
# The lists are refreshed once a day; a fresh machine fetches them once.
# Offline, lists of any age will do.
if [ -z "$(find "$apt_dir/lists" -maxdepth 1 -name '*Sources*' -mmin -1440 -print -quit)" ]; then
  apt-get "${apt_opts[@]}" -qq update >&2 || {
    [ -n "$(find "$apt_dir/lists" -maxdepth 1 -name '*Sources*' -print -quit)" ] || exit 1
    echo "upscaler_deps.sh: the source lists could not be refreshed; using the old ones" >&2; }
fi

# Prints "name_version" of a source package in a suite, from the private lists.
source_version() { # package suite
  apt-get "${apt_opts[@]}" source --print-uris "$1/$2" 2>/dev/null |
    sed -n "s/^'[^']*' \($1_[^ ]*\)\.dsc .*/\1/p" | head -n1
}

# Unpacks a source package into $2 with Debian's patches applied. Trixie's OpenCV .dsc answers 404 on the
# mirror while its tarballs download, so when no .dsc arrives the orig and debian tarballs are unpacked by hand.
unpack_source() { # package/suite dir
  local wanted_source=$1 dir=$2 pkg=${1%/*}
  local dl=$cache/src/${wanted_source//\//_}
  mkdir -p "$dl"
  (cd "$dl" && { ls ./*.debian.tar.* >/dev/null 2>&1 || apt-get "${apt_opts[@]}" -qq source --download-only "$wanted_source" >&2 || true; })
  rm -rf "$dir"
  mkdir -p "$(dirname "$dir")"
  local dsc
  dsc=$(ls "$dl"/*.dsc 2>/dev/null | head -n1 || true)
  if [ -n "$dsc" ]; then
    dpkg-source --no-check -x "$dsc" "$dir" >&2
    return
  fi
  local orig debian
  orig=$(ls "$dl"/"${pkg}"_*.orig.tar.* | grep -v 'orig-' | head -n1)
  debian=$(ls "$dl"/"${pkg}"_*.debian.tar.* | head -n1)
  mkdir -p "$dir"
  tar -xf "$orig" -C "$dir" --strip-components=1
  tar -xf "$debian" -C "$dir"
  if [ -f "$dir/debian/patches/series" ]; then
    while read -r p _; do
      case "$p" in ''|'#'*) continue ;; esac
      patch -d "$dir" -p1 -N -s < "$dir/debian/patches/$p" >&2
    done < "$dir/debian/patches/series"
  fi
}

# --- compilers and flags ---
if [ "$target" = linux ]; then
  cmake_target=()
  triplet=$(gcc -dumpmachine)
  compiler_id="$(gcc --version | head -n1); $(g++ --version | head -n1)"
else
  triplet=$target
  cmake_target=(-DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake")
  compiler_id="$(x86_64-w64-mingw32-gcc-posix --version | head -n1); $(x86_64-w64-mingw32-g++-posix --version | head -n1)"
  common_extra=(-DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include)
  compiler_id+="; mingw-w64 $(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev); zlib $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)"
fi
[ "$target" != linux ] || common_extra=()
root=$cache/$triplet
mkdir -p "$root"
common=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON
        -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_C_FLAGS=-O2 -DCMAKE_CXX_FLAGS=-O2 "${common_extra[@]}")

# Builds one library with CMake unless its keyed folder is complete; records the folder in $prefix_of[name].
declare -A prefix_of
finds=()
build_cmake() { # name package/suite subdir deps... -- cmake options...
  local name=$1 source=$2 sub=$3; shift 3
  local deps=() opts=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do deps+=("$1"); shift; done
  [ $# -eq 0 ] || shift
  opts=("$@")
  local version dep_keys="" d
  version=$(source_version "${source%/*}" "${source#*/}")
  [ -n "$version" ] || { echo "no source package $source" >&2; exit 1; }
  for d in "${deps[@]}"; do dep_keys+=" ${prefix_of[$d]##*/}"; done
  # Where the cache lies is no part of a key.
  local key
  key=$(printf '%s\n' "$version" "$compiler_id" "${common[*]}" "${opts[*]//"$cache"/@cache}" "$dep_keys" |
        sha256sum | cut -c1-16)
  local prefix=$root/$name-$key
  prefix_of[$name]=$prefix
  finds+=("$prefix")
  if [ -f "$prefix/.complete" ]; then
    echo "cached: $name ($version) in $prefix" >&2
    return
  fi
  local work=$root/work/$name log=$root/work/$name.log start=$SECONDS
  echo "building: $name ($version), log in $log" >&2
  mkdir -p "$root/work"
  rm -rf "$prefix"
  unpack_source "$source" "$work/src" > "$log" 2>&1
  local roots
  roots=$(IFS=';'; echo "${finds[*]}")
  local toolchain=()
  if [ "$target" != linux ]; then
    # The deps' folders join the find roots, so the cross build finds them and nothing of the host.
    cat > "$work/toolchain.cmake" <<EOF
include("$repo/cmake/mingw-w64-x86_64.cmake")
list(APPEND CMAKE_FIND_ROOT_PATH $(printf '"%s" ' "${finds[@]}"))
EOF
    toolchain=(-DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake")
  fi
  if ! { cd "$work" && cmake -S "$work/src/$sub" -B "$work/build" "${toolchain[@]}" "${common[@]}" -DCMAKE_INSTALL_PREFIX="$prefix" \
           -DCMAKE_PREFIX_PATH="$roots" "${opts[@]}" &&
         cmake --build "$work/build" -j"$jobs" && cmake --install "$work/build"; } >> "$log" 2>&1; then
    echo "FAILED: $name; the end of $log:" >&2
    tail -n 30 "$log" >&2
    exit 1
  fi
  if ! ls "$prefix"/lib/*.a >/dev/null 2>&1; then
    echo "FAILED: $name installed no static library in $prefix/lib" >&2
    exit 1
  fi
  printf '%s\n' "$version" "$compiler_id" "${opts[@]}" > "$prefix/.build-info"
  touch "$prefix/.complete"
  rm -rf "$work"
  echo "built: $name in $((SECONDS - start)) s" >&2
}

# giflib has only a Makefile that assumes a Unix shared-library layout: its six C files are compiled here.
build_giflib() {
  local version key prefix
  version=$(source_version giflib bookworm)
  key=$(printf '%s\n' "$version" "$compiler_id" "-O2 static" | sha256sum | cut -c1-16)
  prefix=$root/giflib-$key
  prefix_of[giflib]=$prefix
  finds+=("$prefix")
  if [ -f "$prefix/.complete" ]; then echo "cached: giflib ($version) in $prefix" >&2; return; fi
  local work=$root/work/giflib start=$SECONDS
  echo "building: giflib ($version)" >&2
  mkdir -p "$root/work"
  unpack_source giflib/bookworm "$work/src" > "$root/work/giflib.log" 2>&1
  mkdir -p "$prefix/lib" "$prefix/include" "$work/obj"
  local cc=x86_64-w64-mingw32-gcc-posix ar=x86_64-w64-mingw32-ar f
  [ "$target" != linux ] || { cc=gcc; ar=ar; }
  for f in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
    $cc -O2 -fPIC -c "$work/src/$f.c" -o "$work/obj/$f.o"
  done
  $ar rcs "$prefix/lib/libgif.a" "$work/obj"/*.o
  cp "$work/src/gif_lib.h" "$prefix/include/"
  echo "$version" > "$prefix/.build-info"
  touch "$prefix/.complete"
  rm -rf "$work"
  echo "built: giflib in $((SECONDS - start)) s" >&2
}

opencv_opts=(
  -DBUILD_LIST=core,imgproc,imgcodecs,photo,dnn
  -DBUILD_opencv_apps=OFF -DBUILD_TESTS=OFF -DBUILD_PERF_TESTS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF
  -DBUILD_JAVA=OFF -DBUILD_opencv_python2=OFF -DBUILD_opencv_python3=OFF -DBUILD_opencv_js=OFF
  -DBUILD_ZLIB=OFF -DBUILD_PNG=OFF -DBUILD_JPEG=OFF -DBUILD_TIFF=OFF -DBUILD_WEBP=OFF -DBUILD_OPENJPEG=OFF
  -DBUILD_OPENEXR=OFF -DBUILD_JASPER=OFF -DBUILD_PROTOBUF=OFF -DPROTOBUF_UPDATE_FILES=ON
  -DWITH_PNG=ON -DWITH_JPEG=ON -DWITH_TIFF=ON -DWITH_WEBP=ON -DWITH_PROTOBUF=ON
  -DWITH_OPENJPEG=OFF -DWITH_JASPER=OFF -DWITH_OPENEXR=OFF -DWITH_AVIF=OFF -DWITH_SPNG=OFF -DWITH_GDAL=OFF -DWITH_GDCM=OFF
  -DWITH_FFMPEG=OFF -DWITH_GSTREAMER=OFF -DWITH_V4L=OFF -DWITH_DSHOW=OFF -DWITH_MSMF=OFF -DWITH_OBSENSOR=OFF
  -DWITH_GTK=OFF -DWITH_QT=OFF -DWITH_WIN32UI=OFF -DWITH_VTK=OFF -DWITH_OPENGL=OFF
  -DWITH_CUDA=OFF -DWITH_VA=OFF -DWITH_VA_INTEL=OFF -DWITH_IPP=OFF -DWITH_ITT=OFF
  -DWITH_LAPACK=OFF -DWITH_EIGEN=OFF -DWITH_TBB=OFF -DWITH_OPENMP=OFF -DWITH_PTHREADS_PF=ON
  -DWITH_ADE=OFF -DWITH_FLATBUFFERS=OFF -DWITH_QUIRC=OFF -DWITH_IMGCODEC_GIF=OFF -DWITH_CAROTENE=OFF -DWITH_KLEIDICV=OFF
  -DWITH_VULKAN=OFF -DWITH_WEBNN=OFF -DWITH_TIMVX=OFF -DWITH_CANN=OFF -DWITH_HALIDE=OFF -DWITH_INF_ENGINE=OFF
  # OpenCL for the networks on a graphics card: OpenCV loads the system's OpenCL library (libOpenCL.so.1,
  # OpenCL.dll) when a program first asks for a device, so nothing of an OpenCL SDK is linked or shipped.
  -DWITH_OPENCL=ON -DOPENCV_DNN_OPENCL=ON -DWITH_OPENCL_SVM=OFF -DWITH_OPENCLAMDFFT=OFF -DWITH_OPENCLAMDBLAS=OFF
  -DWITH_DIRECTX=OFF
  -DOPENCV_GENERATE_PKGCONFIG=OFF -DINSTALL_CREATE_DISTRIB=OFF
  -DOPENCV_SKIP_VISIBILITY_HIDDEN=OFF -DENABLE_PRECOMPILED_HEADERS=OFF -DCV_TRACE=OFF
  -DPROTOBUF_PROTOC_EXECUTABLE=/usr/bin/protoc -DProtobuf_PROTOC_EXECUTABLE=/usr/bin/protoc
  # Kernels for the common x86-64 baseline plus AVX2, chosen at run time; each further level (AVX-512 among
  # them) compiles the dispatched files once more for little gain in these networks.
  -DCPU_DISPATCH=AVX2
)

# OpenCV's own copy of the OpenCL headers is cut from Debian's source package; Debian's opencl-c-headers stand in,
# from a folder that holds only them, since /usr/include would hand the cross build glibc's headers.
opencl_headers=$cache/opencl-headers-$(dpkg-query -W -f='${Version}' opencl-c-headers)
if [ ! -f "$opencl_headers/.complete" ]; then
  rm -rf "$opencl_headers"
  mkdir -p "$opencl_headers/CL"
  cp /usr/include/CL/*.h "$opencl_headers/CL/"
  touch "$opencl_headers/.complete"
fi
opencv_opts+=(-DOPENCL_INCLUDE_DIR="$opencl_headers")

total_start=$SECONDS
if [ "$target" = linux ]; then
  build_cmake opencv opencv/trixie . -- "${opencv_opts[@]}"
  out=${prefix_of[opencv]}
else
  # Typed, because its install-folder code turns an untyped relative path into one under the current folder.
  build_cmake libjpeg-turbo libjpeg-turbo/bookworm . -- -DCMAKE_INSTALL_LIBDIR:STRING=lib -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_JPEG8=OFF -DREQUIRE_SIMD=ON
  build_cmake libpng libpng1.6/bookworm . -- -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_TOOLS=OFF
  build_cmake libwebp libwebp/bookworm . -- -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
    -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF \
    -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF -DWEBP_BUILD_LIBWEBPMUX=ON
  build_giflib
  build_cmake libtiff tiff/bookworm . libjpeg-turbo libwebp -- -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF \
    -Dtiff-docs=OFF -Dcxx=OFF -Djpeg=ON -Dzlib=ON -Dwebp=ON -Dold-jpeg=OFF -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=OFF \
    -Dlibdeflate=OFF -Dpixarlog=ON -Djpeg12=OFF
  build_cmake protobuf protobuf/bookworm . -- -Dprotobuf_BUILD_TESTS=OFF -Dprotobuf_BUILD_PROTOC_BINARIES=OFF \
    -Dprotobuf_BUILD_LIBPROTOC=OFF -Dprotobuf_WITH_ZLIB=OFF -Dprotobuf_BUILD_SHARED_LIBS=OFF -Dprotobuf_INSTALL=ON
  # protobuf's own CMake package would hand OpenCV a protobuf::protoc target that cannot run here; OpenCV is
  # pointed at the library and the host's protoc of the same version instead.
  rm -rf "${prefix_of[protobuf]}/lib/cmake/protobuf"
  pb=${prefix_of[protobuf]}
  unset 'finds[-1]'
  build_cmake opencv opencv/trixie . libjpeg-turbo libpng libwebp libtiff protobuf -- "${opencv_opts[@]}" \
    -DProtobuf_INCLUDE_DIR="$pb/include" -DProtobuf_LIBRARY="$pb/lib/libprotobuf.a" -DBUILD_WITH_STATIC_CRT=ON
  # Wine gives a large block back to the system when it is freed and zeroes fresh pages slowly; the network
  # allocates large buffers for every layer of every tile, so the program takes them from mimalloc, which keeps them.
  build_cmake mimalloc mimalloc/bookworm . -- -DMI_BUILD_SHARED=OFF -DMI_BUILD_OBJECT=OFF -DMI_BUILD_TESTS=OFF \
    -DMI_BUILD_STATIC=ON -DMI_OVERRIDE=OFF -DMI_INSTALL_TOPLEVEL=ON
  # One folder holds everything, made of hard links to the libraries' own folders.
  key=$(for n in libjpeg-turbo libpng libwebp giflib libtiff protobuf opencv mimalloc; do echo "${prefix_of[$n]##*/}"; done |
        sha256sum | cut -c1-16)
  out=$root/all-$key
  if [ ! -f "$out/.complete" ]; then
    rm -rf "$out"
    mkdir -p "$out"
    for n in libjpeg-turbo libpng libwebp giflib libtiff protobuf opencv mimalloc; do cp -al "${prefix_of[$n]}/." "$out/"; done
    rm -f "$out/.build-info"
    cp -al /usr/x86_64-w64-mingw32/lib/libz.a "$out/lib/" 2>/dev/null || cp /usr/x86_64-w64-mingw32/lib/libz.a "$out/lib/"
    cp /usr/x86_64-w64-mingw32/include/zlib.h /usr/x86_64-w64-mingw32/include/zconf.h "$out/include/"
    touch "$out/.complete"
  fi
fi
echo "dependencies ready in $((SECONDS - total_start)) s" >&2
echo "$out"

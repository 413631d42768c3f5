# The toolchain file for 64-bit Windows (cmake/mingw-w64.cmake), whose programs the tests run under Wine.
set(mingw_w64_processor x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
# Tests and test discovery run the 64-bit programs under Debian's wine64 loader directly: /usr/bin/wine tries the
# 32-bit loader first, which these machines cannot run. wine_loader.sh starts it with a fixed address layout.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine_loader.sh)

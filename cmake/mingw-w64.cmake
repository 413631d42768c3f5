# Cross-building for Windows with Debian's mingw-w64, POSIX-threads variant, for the processor that the including
# toolchain file (mingw-w64-x86_64.cmake or mingw-w64-i686.cmake) sets in mingw_w64_processor. The C and C++
# runtimes and winpthread are linked statically, so each executable needs only Windows' own DLLs.
if(NOT mingw_w64_processor)
  message(FATAL_ERROR "cmake/mingw-w64.cmake is included by a toolchain file that sets mingw_w64_processor")
endif()
set(mingw_w64_triplet ${mingw_w64_processor}-w64-mingw32)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${mingw_w64_processor})
set(CMAKE_C_COMPILER ${mingw_w64_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_w64_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_w64_triplet}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_w64_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

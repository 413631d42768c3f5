# The toolchain file for 32-bit Windows (cmake/mingw-w64.cmake). No emulator: 32-bit code cannot run on these
# machines (their kernel has IA32 emulation switched off), so this build only shows that the 32-bit target still
# compiles.
set(mingw_w64_processor i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

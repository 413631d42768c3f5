# Tests of the Windows-only code, run under Wine (CMAKE_CROSSCOMPILING_EMULATOR). The test program sits beside the
# up-scaler, which its cases start; the packages take only the up-scaler and its models from that folder.
add_executable(upscaler_win32_tests system/files_win32_test.cpp system/temp_cleanup_win32_test.cpp)
target_link_libraries(upscaler_win32_tests PRIVATE upscaler_core GTest::gtest_main)
if(MIRELO_MIMALLOC)
  target_link_libraries(upscaler_win32_tests PRIVATE upscaler_allocator)
endif()
target_compile_definitions(upscaler_win32_tests PRIVATE UPSCALER_EXE="$<TARGET_FILE_NAME:mirelo-converter>")
add_dependencies(upscaler_win32_tests mirelo-converter)
set_target_properties(upscaler_win32_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${MIRELO_STAGE_DIR}/mirelo-converter)

# Broken OpenCL.dll files for the Linux build's upscaler_wine_tests (net/fake_opencl_driver.cpp), each in a folder of
# its own (fake_opencl/crash, fake_opencl/hang), linked so that they need only Windows' own DLLs.
foreach(kind crash hang)
  string(TOUPPER ${kind} kind_define)
  add_library(fake_opencl_${kind} SHARED net/fake_opencl_driver.cpp)
  target_compile_definitions(fake_opencl_${kind} PRIVATE FAKE_OPENCL_${kind_define})
  target_link_options(fake_opencl_${kind} PRIVATE -static)
  set_target_properties(fake_opencl_${kind} PROPERTIES OUTPUT_NAME OpenCL PREFIX ""
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fake_opencl/${kind})
endforeach()

if(NOT MIRELO_RUN_WINDOWS_TESTS)
  return()
endif()
# In the build's one Wine prefix, with its server (scripts/windows_test.sh makes both), as every Windows test.
add_test(NAME upscaler_win32_tests COMMAND upscaler_win32_tests --gtest_brief=1)
add_test(NAME upscaler_model_checksums COMMAND sha256sum --check --strict SHA256SUMS WORKING_DIRECTORY ${upscaler_models_dir})
add_test(NAME upscaler_imports_only_windows_dlls
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows_imports_test.sh ${CMAKE_OBJDUMP} $<TARGET_FILE:mirelo-converter>)
# Console events need a console: Wine gives a program one when it starts in a terminal, so that case
# runs in a pseudo-terminal made by script(1).
add_test(NAME upscaler_win32_console_break
         COMMAND script -qec "${MIRELO_WINE_LOADER} $<TARGET_FILE:upscaler_win32_tests> --gtest_filter=*ConsoleBreak*" /dev/null)
set_tests_properties(upscaler_win32_tests upscaler_win32_console_break PROPERTIES TIMEOUT 300 LABELS windows)
set_tests_properties(upscaler_win32_console_break PROPERTIES
                     ENVIRONMENT "WINEPREFIX=${MIRELO_WINE_PREFIX};WINEDEBUG=-all;MIRELO_CONSOLE_TEST=1")

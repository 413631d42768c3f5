# The run command's build (MIRELO_TESTS=OFF): the program, its up-scaler, their data files and what an install puts
# beside them; the tests, benchmarks and fuzzers are declared as usual but built by nobody, so that a machine that
# only runs the program needs neither GoogleTest nor the time to compile them.

# The test programs name GoogleTest's targets; where it is not installed these stand in for them, and nothing that
# links them is built.
if(NOT TARGET GTest::gtest)
  add_library(GTest::gtest INTERFACE IMPORTED)
  add_library(GTest::gtest_main INTERFACE IMPORTED)
endif()

# What `all` builds, with whatever these need; `cmake --install` finds each of them in place.
set(MIRELO_PROGRAM_TARGETS mirelo_win_tandrup app_data mirelo-converter bini package_files)

function(mirelo_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    mirelo_targets_below(${subdir} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Every other target leaves `all`; it is still built when a kept one needs it, or when named.
function(mirelo_keep_program_only)
  mirelo_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    if(NOT target IN_LIST MIRELO_PROGRAM_TARGETS)
      set_property(TARGET ${target} PROPERTY EXCLUDE_FROM_ALL ON)
    endif()
  endforeach()
endfunction()

# Once every folder has declared its targets.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL mirelo_keep_program_only)

# Where the up-scaler's static libraries come from: MIRELO_DEPS_PREFIX, the folder scripts/upscaler_deps.sh prints.
# A Linux build that names none runs the script itself, so that a plain `cmake -S . -B build` links the same
# OpenCV 4.10 as the Windows program; the script answers from its cache in seconds, and fills an empty one first.
set(MIRELO_DEPS_SCRIPT ${CMAKE_SOURCE_DIR}/scripts/upscaler_deps.sh)

# A folder this file chose is chosen again when the script changes (its flags make other folders) or the folder is
# gone; one the user named is left alone.
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MIRELO_DEPS_SCRIPT})
  file(SHA256 ${MIRELO_DEPS_SCRIPT} deps_script_hash)
  set(deps_chosen_here OFF)
  if(MIRELO_DEPS_PREFIX AND MIRELO_DEPS_PREFIX STREQUAL MIRELO_DEPS_FOUND_PREFIX)
    set(deps_chosen_here ON)
  endif()
  if(NOT MIRELO_DEPS_PREFIX OR (deps_chosen_here AND NOT (deps_script_hash STREQUAL MIRELO_DEPS_FOUND_BY
                                                          AND EXISTS ${MIRELO_DEPS_PREFIX}/.complete)))
    set(deps_log ${CMAKE_BINARY_DIR}/upscaler-deps.log)
    # On the standard error, which the README's commands leave shown, since a fresh machine waits here a while.
    message(NOTICE "The up-scaler's OpenCV: bash scripts/upscaler_deps.sh linux, from its cache or, when the cache "
                   "lacks it, built now (about 15 minutes on two cores, 2 on fifteen); the log is ${deps_log}")
    execute_process(COMMAND bash ${MIRELO_DEPS_SCRIPT} linux
                    OUTPUT_VARIABLE deps_output ERROR_FILE ${deps_log} RESULT_VARIABLE deps_failed
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(deps_failed)
      file(READ ${deps_log} deps_log_text)
      message(FATAL_ERROR "scripts/upscaler_deps.sh linux failed (${deps_failed}); its log, ${deps_log}:\n"
                          "${deps_log_text}")
    endif()
    string(REGEX REPLACE ".*\n" "" deps_prefix "${deps_output}")
    if(NOT EXISTS ${deps_prefix}/.complete)
      message(FATAL_ERROR "scripts/upscaler_deps.sh linux named no complete folder: '${deps_prefix}'")
    endif()
    message(STATUS "The up-scaler's OpenCV: ${deps_prefix}")
    set(MIRELO_DEPS_PREFIX ${deps_prefix} CACHE PATH "" FORCE)
    set(MIRELO_DEPS_FOUND_PREFIX ${deps_prefix} CACHE INTERNAL "the folder this file chose")
    set(MIRELO_DEPS_FOUND_BY ${deps_script_hash} CACHE INTERNAL "the script that chose it")
  endif()
endif()

# Results of earlier finds inside another folder (OpenCV_DIR, a library's path) would keep linking the libraries
# that folder held: they are found again.
if(DEFINED MIRELO_DEPS_USED_PREFIX AND NOT MIRELO_DEPS_USED_PREFIX STREQUAL MIRELO_DEPS_PREFIX
   AND MIRELO_DEPS_USED_PREFIX)
  get_property(cache_names DIRECTORY PROPERTY CACHE_VARIABLES)
  foreach(name IN LISTS cache_names)
    string(FIND "${${name}}" "${MIRELO_DEPS_USED_PREFIX}/" at)
    if(at EQUAL 0)
      unset(${name} CACHE)
    endif()
  endforeach()
endif()
set(MIRELO_DEPS_USED_PREFIX "${MIRELO_DEPS_PREFIX}" CACHE INTERNAL "the folder the last configure found libraries in")

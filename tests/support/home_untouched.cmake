# Runs a test program as `ctest` alone runs it, with HOME naming an empty folder and no XDG folders
# set, and fails when anything appears in that folder: the tests keep to a home of their own.
#   cmake -DPROGRAM=<test program> -DFILTER=<gtest filter> -P home_untouched.cmake
if(DEFINED ENV{TMPDIR} AND NOT "$ENV{TMPDIR}" STREQUAL "")
  set(base "$ENV{TMPDIR}")
else()
  set(base /tmp)
endif()
string(RANDOM LENGTH 8 suffix)
get_filename_component(name "${PROGRAM}" NAME)
set(home "${base}/home-untouched-${name}-${suffix}")
file(MAKE_DIRECTORY "${home}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "HOME=${home}" --unset=XDG_CONFIG_HOME --unset=XDG_DATA_HOME
                        --unset=XDG_STATE_HOME --unset=XDG_CACHE_HOME "${PROGRAM}" "--gtest_filter=${FILTER}"
                RESULT_VARIABLE status)
file(GLOB_RECURSE written LIST_DIRECTORIES true RELATIVE "${home}" "${home}/*")
file(REMOVE_RECURSE "${home}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${name} failed (${status})")
endif()
if(written)
  list(JOIN written "\n  " shown)
  message(FATAL_ERROR "${name} wrote into the home it was started with:\n  ${shown}")
endif()

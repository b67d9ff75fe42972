# Run by cpack after it installed the package's files into its staging folder: the libraries the
# binaries there link, as package names found by dpkg-shlibdeps, join the package's Depends.
# CPack's own run of dpkg-shlibdeps (CPACK_DEBIAN_PACKAGE_SHLIBDEPS) would also give the package
# scripts that run ldconfig for every library below /usr/lib, although the program's libraries in
# /usr/lib/korvane are private and found through the binaries' RUNPATH.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(stage "${CPACK_TEMPORARY_DIRECTORY}")
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${stage}" "${stage}/*")
set(binaries "")
foreach(file IN LISTS files)
  if(NOT IS_SYMLINK "${stage}/${file}")
    file(READ "${stage}/${file}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      list(APPEND binaries "./${file}")
    endif()
  endif()
endforeach()
if(NOT binaries)
  message(FATAL_ERROR "debdeps: no binaries in ${stage}")
endif()
find_program(KORVANE_SHLIBDEPS dpkg-shlibdeps REQUIRED)
# dpkg-shlibdeps wants a source package's control file, and DEBIAN/ to resolve $ORIGIN.
file(WRITE "${stage}/debian/control" "")
file(MAKE_DIRECTORY "${stage}/DEBIAN")
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${KORVANE_SHLIBDEPS} --ignore-missing-info -O ${binaries}
  WORKING_DIRECTORY "${stage}"
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  RESULT_VARIABLE result
  OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE "${stage}/debian" "${stage}/DEBIAN")
if(NOT result EQUAL 0 OR NOT output MATCHES "shlibs:Depends=")
  message(FATAL_ERROR "debdeps: dpkg-shlibdeps failed (${result}): ${errors}")
endif()
string(REGEX REPLACE "^.*shlibs:Depends=" "" depends "${output}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}, ${CPACK_DEBIAN_PACKAGE_DEPENDS}")

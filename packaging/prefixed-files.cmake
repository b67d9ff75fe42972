# Run by `cmake --install` (and by cpack, which installs to /usr): the menu entry and the manual page
# name the folder they are installed to, known only now, so they are written here for it.
# packaging/CMakeLists.txt sets KORVANE_PACKAGING_DIR, KORVANE_STAGE_DIR, KORVANE_VERSION, KORVANE_GZIP
# and the GNUInstallDirs folders before this runs.
# As file(INSTALL) takes it: a relative prefix from the folder cmake --install runs in.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
# Installs to other prefixes may run at the same time from the same build folder.
string(SHA1 key "$ENV{DESTDIR}${prefix}")
set(stage "${KORVANE_STAGE_DIR}/${key}")
file(MAKE_DIRECTORY "${stage}")

# The menu entry runs `korvane` from PATH when the program is in /usr/bin (the Debian package). Any
# other bin/ may not be on the PATH the desktop starts programs with: ~/.local/bin joins it only at
# the next login, and only if it existed then. There the entry names the program by its full path,
# quoted as the program's own association entry quotes it: inside the quotes '"', '`', '$' and '\'
# are escaped, a '%' is doubled, and the value's own escaping doubles each backslash.
file(READ "${KORVANE_PACKAGING_DIR}/korvane.desktop" entry)
if(NOT prefix STREQUAL "/usr")
  set(program "${prefix}/${KORVANE_INSTALL_BINDIR}/korvane")
  foreach(c "\\" "\"" "`" "\$")
    string(REPLACE "${c}" "\\${c}" program "${program}")
  endforeach()
  string(REPLACE "%" "%%" program "${program}")
  string(REPLACE "\\" "\\\\" program "${program}")
  string(REPLACE "\nExec=korvane %f\n" "\nExec=\"${program}\" %f\n" changed "${entry}")
  if(changed STREQUAL entry)
    message(FATAL_ERROR "korvane.desktop has no line 'Exec=korvane %f' to name ${prefix}'s program in")
  endif()
  set(entry "${changed}")
endif()
file(WRITE "${stage}/korvane.desktop" "${entry}")
file(INSTALL DESTINATION "${prefix}/${KORVANE_INSTALL_DATADIR}/applications" TYPE FILE
     FILES "${stage}/korvane.desktop")

# The manual page names the run-time files' folder; compressed as Debian ships manual pages (gzip
# -9n: the same bytes from every build). A backslash in the folder's name is roff's \e.
string(REPLACE "\\" "\\e" KORVANE_MAN_DATADIR "${prefix}/${KORVANE_INSTALL_DATADIR}")
configure_file("${KORVANE_PACKAGING_DIR}/korvane.1.in" "${stage}/korvane.1" @ONLY)
execute_process(COMMAND "${KORVANE_GZIP}" -9nkf "${stage}/korvane.1" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip of the manual page failed: ${result}")
endif()
file(INSTALL DESTINATION "${prefix}/${KORVANE_INSTALL_MANDIR}/man1" TYPE FILE FILES "${stage}/korvane.1.gz")

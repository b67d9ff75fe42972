// Where the program's own files are: next to the program (a build folder), or in the installed
// layout, where the program is in bin/, its run-time files in share/korvane/ and its plug-ins in
// lib/korvane/plugins/.
#pragma once

#include <string>

namespace winbase {

// The folder of the running program (symbolic links resolved), with a trailing '/'; empty if unknown.
std::string ProgramFolder();

// The run-time files (Theme/, language/, the default INI files, ver.ini) of a program in
// programFolder: the folder itself when it holds language/, else ../share/korvane/ when that does,
// else the folder itself. With a trailing '/'.
std::string RuntimeFileFolder(const std::string& programFolder);

// The plug-ins of a program in programFolder: plugins/ when it is there, else
// ../lib/korvane/plugins/ when that is, else plugins/. With a trailing '/'.
std::string PluginFolder(const std::string& programFolder);

}  // namespace winbase

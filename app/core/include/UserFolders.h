#pragma once
// The user's own folders, where the program's outputs go by default: never the program's folder.

#include <string>

#include "win/cstring.h"

// The user's folder of a kind ("VIDEOS", "PICTURES", "DOCUMENTS") as the desktop names it in the XDG
// user-dirs file ($XDG_CONFIG_HOME/user-dirs.dirs, which xdg-user-dir reads too), else ~/Videos,
// ~/Pictures or ~/Documents; without "/" at the end. Empty when no home folder is known.
std::string UserFolder(const char* kind);

// The program's default output folder of a kind: the user's folder with "Korvane/" below it (ends
// with "/"); empty when no home folder is known.
CString DefaultOutputFolder(const char* kind);

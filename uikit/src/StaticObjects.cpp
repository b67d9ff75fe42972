// The program's static objects of this library, built when the library is loaded, in this order
// (fonts, then the theme store) and destroyed in reverse order at exit. The user store and the
// application object of the program are built after them.

#include "GlobalFont.h"
#include "PathManager.h"

namespace {
CGlobalFont g_globalFont;
CPathManager g_pathManager;
}  // namespace

// The program's own stores of this library, each made on the first call, never while static objects
// are still being built: the theme store reads files, the fonts need the running application. A
// store built later (a test's) is current while it lives.

#include "GlobalFont.h"
#include "PathManager.h"

CGlobalFont* CGlobalFont::GetInstance()
{
    if (CGlobalFont* current = CStaticObject<CGlobalFont>::GetInstance()) return current;
    static CGlobalFont s_fonts;
    return &s_fonts;
}

CPathManager* GetPathManager()
{
    if (CPathManager* current = CPathManager::GetInstance()) return current;
    static CPathManager s_theme;
    return &s_theme;
}

// AVFILE_FECopyFile, exported by the AVI plug-in only (linked through plugcommon_copyfile).
#include <sys/stat.h>

#include <win/files.h>

#include "AvFileApi.h"

namespace {

// TRUE when both paths name the same existing file (also through links or different spellings).
bool IsSameFile(const char* pszA, const char* pszB)
{
    struct stat a, b;
    if (stat(pszA, &a) != 0 || stat(pszB, &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

extern "C" AVFILE_API int AVFILE_FECopyFile(const char* pszSource, const char* pszTarget, int bFailIfExists)
{
    if (!pszSource || !pszTarget || !*pszSource || !*pszTarget) return 1;
    // Copying a file onto itself would truncate it.
    if (IsSameFile(pszSource, pszTarget)) return 1;
    // Any non-zero flag refuses an existing target, not only those with a non-zero low byte.
    const BOOL bFail = bFailIfExists != 0 ? TRUE : FALSE;
    if (bFail && PathFileExistsA(pszTarget)) return 1;
    return CopyFileA(pszSource, pszTarget, bFail) ? 0 : 1;
}

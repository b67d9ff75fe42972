#include "VrnName.h"

#include <cstring>
#include <string>

#include <RecSearch.h>

namespace recvrn {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int TwoDigits(const char* p)
{
    if (!IsDigit(p[0]) || !IsDigit(p[1])) return -1;
    return (p[0] - '0') * 10 + (p[1] - '0');
}

}  // namespace

const char* NamePart(const char* pszPath)
{
    if (!pszPath) return nullptr;
    // Paths come from folder listings, where a backslash is part of a name.
    const char* slash = strrchr(pszPath, '/');
    return slash ? slash + 1 : nullptr;
}

const char* CheckRecordingName(const char* pszPath)
{
    const char* name = NamePart(pszPath);
    if (!name || strlen(name) != size_t(kNameLength)) return nullptr;
    if (name[6] != '-' || name[13] != '-' || name[17] != '-' || name[20] != '-') return nullptr;
    return name;
}

int ChannelOfName(const char* pszName)
{
    // Two digits, so channels 10-15 do not fall onto 0-5; a name without a tens digit keeps the
    // one-digit form.
    const int two = TwoDigits(pszName + 18);
    if (two >= 0) return two;
    return pszName[19] - '0';
}

BOOL AlarmOfName(const char* pszName) { return pszName[14] > '0' ? TRUE : FALSE; }

BOOL TimeOfDayOfName(const char* pszName, SYSTEMTIME* pTime)
{
    const int h = TwoDigits(pszName), m = TwoDigits(pszName + 2), s = TwoDigits(pszName + 4);
    if (h < 0 || m < 0 || s < 0 || h > 23 || m > 59 || s > 59) return FALSE;
    pTime->wHour = WORD(h);
    pTime->wMinute = WORD(m);
    pTime->wSecond = WORD(s);
    return TRUE;
}

BOOL DayOfHoldingFolder(const char* pszPath, _tagRecDay* pDay)
{
    const char* name = NamePart(pszPath);
    if (!name || name == pszPath) return FALSE;
    // The folder name runs from the "/" before it to the one before the file.
    std::string folder(pszPath, size_t(name - 1 - pszPath));
    const size_t cut = folder.find_last_of('/');
    const std::string last = cut == std::string::npos ? folder : folder.substr(cut + 1);
    return ParseDayFolder(last.c_str(), pDay);
}

}  // namespace recvrn

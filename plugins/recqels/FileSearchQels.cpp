/*
 * Recognizes the file names of the .h264 recordings, reads the channel, start time, code and alarm
 * flag from fixed positions in them, opens one reader per file and groups channel files into
 * recordings. Every *FromName method first passes the path through CheckFileName, which gives the
 * name part only when its length and dash positions match; only then are fixed offsets read from
 * it. CollectGroup moves each matching file out of the caller's list into the group, so a file
 * joins at most one group. SearchFile passes kPattern to the shared search core.
 */
#include "FileSearchQels.h"

#include <cstring>
#include <memory>
#include <new>

#include <win/time.h>

#include "FileQels.h"
#include "RecExport.h"

namespace {

// An accepted name has exactly this many characters, so every fixed offset read below (up to 25)
// lies inside it.
constexpr size_t kNameLength = 32;

// The part after the last "/"; null without one. Paths come from folder listings, where a
// backslash is part of a name.
const char* NamePart(const char* pszPath)
{
    if (!pszPath) return nullptr;
    const char* slash = std::strrchr(pszPath, '/');
    // A bare name with no "/" gives null, so CheckFileName refuses it rather than taking it whole.
    return slash ? slash + 1 : nullptr;
}

bool TwoDigits(const char* p, int& out)
{
    // Only ASCII digits pass, and nothing is written to out on failure.
    if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9') return false;
    out = (p[0] - '0') * 10 + (p[1] - '0');
    return true;
}

long long Seconds(const SYSTEMTIME& t)
{
    // A month or day out of range is taken as 1 so that DaysFromCivil gets a valid date; the year
    // and the time of day are used as given.
    const unsigned month = t.wMonth >= 1 && t.wMonth <= 12 ? t.wMonth : 1;
    const unsigned day = t.wDay >= 1 && t.wDay <= 31 ? t.wDay : 1;
    return winbase::DaysFromCivil(t.wYear, month, day) * 86400 + t.wHour * 3600LL + t.wMinute * 60LL + t.wSecond;
}

}  // namespace

long long SystemTimeDiffSeconds(const SYSTEMTIME& a, const SYSTEMTIME& b) { return Seconds(a) - Seconds(b); }

// Null when allocation fails; no exception escapes.
CRecSearch* CreateRecSearch() { return new (std::nothrow) CFileSearchQels; }

CRecFile* CFileSearchQels::OpenFile(const char* pszPath, int nChannel, int a, int b, int c, int* pnError)
{
    std::unique_ptr<CFileQels> pFile(new (std::nothrow) CFileQels);
    if (!pFile) {
        if (pnError) *pnError = 1;
        return nullptr;
    }
    const int nError = pFile->Open(pszPath, nChannel, a, b, c);
    if (pnError) *pnError = nError;
    // The reader goes to the caller only when Open returns 0; otherwise the unique_ptr deletes it
    // here.
    return nError == 0 ? pFile.release() : nullptr;
}

const char* CFileSearchQels::CheckFileName(const char* pszPath)
{
    const char* pszName = NamePart(pszPath);
    if (!pszName || std::strlen(pszName) != kNameLength) return nullptr;
    // The returned pointer points into pszPath, so it is valid only as long as that string.
    if (pszName[3] != '-' || pszName[6] != '-' || pszName[13] != '-' || pszName[20] != '-') return nullptr;
    return pszName;
}

BOOL CFileSearchQels::ChannelsFromName(const char* pszPath, std::vector<int>& channels)
{
    const char* pszName = CheckFileName(pszPath);
    if (!pszName) return FALSE;
    // One channel per file: "1" at position 5 gives channel 0.
    channels.push_back(pszName[5] - '1');
    return TRUE;
}

BOOL CFileSearchQels::AlarmFromName(const char* pszPath)
{
    const char* pszName = CheckFileName(pszPath);
    // Any character but '0' at position 25 counts as an alarm.
    return pszName && pszName[25] != '0' ? TRUE : FALSE;
}

BOOL CFileSearchQels::TimeFromName(const char* pszPath, SYSTEMTIME* pTime)
{
    const char* pszName = CheckFileName(pszPath);
    int h = 0, m = 0, s = 0;
    // The three pairs at 7, 9 and 11 must all be digits; otherwise pTime is left untouched.
    if (!pszName || !pTime || !TwoDigits(pszName + 7, h) || !TwoDigits(pszName + 9, m) || !TwoDigits(pszName + 11, s))
        return FALSE;
    // The name has no date; the recording's real date comes from its header.
    pTime->wYear = 2012;
    pTime->wMonth = 1;
    pTime->wDay = 1;
    pTime->wHour = static_cast<WORD>(h);
    pTime->wMinute = static_cast<WORD>(m);
    pTime->wSecond = static_cast<WORD>(s);
    return TRUE;
}

BOOL CFileSearchQels::CodeFromName(const char* pszPath, int* pnCode)
{
    const char* pszName = CheckFileName(pszPath);
    if (!pszName || !pnCode) return FALSE;
    *pnCode = pszName[24] - '0';
    return TRUE;
}

void CFileSearchQels::CollectGroup(const _tagRecFile& first, BOOL bExact, std::vector<_tagRecFile>& files,
                                   std::vector<_tagRecFile>& group)
{
    if (group.size() >= kMaxGroup) return;
    for (auto it = files.begin(); it != files.end();) {
        bool bMatch;
        // Exact matching compares hour, minute and second only. Loose matching takes files up to
        // kLooseSeconds either way, dates included: from 10:00:05, 10:00:14 is 9 s away and
        // matches, while 10:00:16 is 11 s away and does not.
        if (bExact)
            bMatch = it->stTime.wHour == first.stTime.wHour && it->stTime.wMinute == first.stTime.wMinute &&
                     it->stTime.wSecond == first.stTime.wSecond;
        else {
            const long long d = SystemTimeDiffSeconds(it->stTime, first.stTime);
            bMatch = d >= -kLooseSeconds && d <= kLooseSeconds;
        }
        if (!bMatch) {
            ++it;
            continue;
        }
        bool bChannelTaken = false;
        for (const auto& member : group)
            bChannelTaken = bChannelTaken || member.nChannel == it->nChannel;
        // A second file on a channel already in the group stays in files, where a later group can
        // take it.
        if (bChannelTaken) {
            ++it;
        } else {
            group.push_back(*it);
            // erase returns the following element, so no entry is skipped or visited twice after a
            // removal.
            it = files.erase(it);
        }
        if (group.size() >= kMaxGroup) return;
    }
}

int CFileSearchQels::SearchFile(const char* pszDayFolder, void* pUser, AVFILE_GroupCallback pfnGroup)
{
    return SearchFileCore(pszDayFolder, kPattern, pUser, pfnGroup);
}

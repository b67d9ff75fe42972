/*
 * Implements the searcher for AVI recordings. Each name query first runs the path through the
 * recording-name check, and only then reads fixed character positions of the name it returns.
 * TimeFromName takes the time of day from the name and the date from the folder that holds the
 * file, or from the day remembered by the last folder or file check. A mutex guards that
 * remembered day, because checks write it while searches read it. OpenFile hands back a CFileH264
 * reader only when its Open returns zero.
 */
#include "FileSearchVRN.h"

#include <cstring>
#include <new>

#include <RecExport.h>

#include "../reader/FileH264.h"
#include "VrnName.h"

CFileSearchVRN::CFileSearchVRN() { memset(&m_day, 0, sizeof m_day); }

CFileSearchVRN::~CFileSearchVRN() = default;

CRecFile* CFileSearchVRN::OpenFile(const char* pszPath, int nChannel, int a, int b, int c, int* pnError)
{
    // The nothrow form turns an allocation failure into error code 1 and a null return instead of
    // an exception.
    CFileH264* pFile = new (std::nothrow) CFileH264;
    if (!pFile) {
        if (pnError) *pnError = 1;
        return nullptr;
    }
    // A nonzero Open result reaches the caller through pnError, and the reader is deleted, so the
    // caller gets either an opened reader or null.
    const int nError = pFile->Open(pszPath, nChannel, a, b, c);
    if (pnError) *pnError = nError;
    if (nError != 0) {
        delete pFile;
        return nullptr;
    }
    return pFile;
}

const char* CFileSearchVRN::CheckFileName(const char* pszPath) { return recvrn::CheckRecordingName(pszPath); }

BOOL CFileSearchVRN::ChannelsFromName(const char* pszPath, std::vector<int>& channels)
{
    const char* pszName = recvrn::CheckRecordingName(pszPath);
    if (!pszName) return FALSE;
    channels.push_back(recvrn::ChannelOfName(pszName));
    return TRUE;
}

BOOL CFileSearchVRN::AlarmFromName(const char* pszPath)
{
    const char* pszName = recvrn::CheckRecordingName(pszPath);
    return pszName ? recvrn::AlarmOfName(pszName) : FALSE;
}

BOOL CFileSearchVRN::TimeFromName(const char* pszPath, SYSTEMTIME* pTime)
{
    const char* pszName = recvrn::CheckRecordingName(pszPath);
    if (!pszName || !pTime) return FALSE;
    SYSTEMTIME st;
    memset(&st, 0, sizeof st);
    if (!recvrn::TimeOfDayOfName(pszName, &st)) return FALSE;
    // The file's own day folder dates it; the day of the last folder check is only the fallback.
    _tagRecDay day;
    memset(&day, 0, sizeof day);
    // Before any folder check, the fallback day is all zero from the constructor's memset, so the
    // date comes out as year 0, month 0, day 0.
    if (!recvrn::DayOfHoldingFolder(pszPath, &day)) day = RememberedDay();
    st.wYear = WORD(day.nYear);
    st.wMonth = WORD(day.nMonth);
    st.wDay = WORD(day.nDay);
    *pTime = st;
    return TRUE;
}

BOOL CFileSearchVRN::CodeFromName(const char* pszPath, int* pnCode)
{
    // The character after the alarm flag; nothing reads it.
    const char* pszName = recvrn::CheckRecordingName(pszPath);
    if (!pszName || !pnCode) return FALSE;
    *pnCode = pszName[15] - '0';
    return TRUE;
}

void CFileSearchVRN::OnCheckDayFolder(const char* /*pszFolderPath*/, const _tagRecDay& day)
{
    std::lock_guard<std::mutex> guard(m_dayLock);
    m_day.nYear = day.nYear;
    m_day.nMonth = day.nMonth;
    m_day.nDay = day.nDay;
}

void CFileSearchVRN::OnCheckFile(const char* pszPath)
{
    _tagRecDay day;
    memset(&day, 0, sizeof day);
    // A file whose folder is not named as a day leaves the remembered day unchanged. The null
    // folder path is harmless because OnCheckDayFolder ignores it.
    if (recvrn::DayOfHoldingFolder(pszPath, &day)) OnCheckDayFolder(nullptr, day);
}

int CFileSearchVRN::SearchFile(const char* pszDayFolder, void* pUser, AVFILE_GroupCallback pfnGroup)
{
    return SearchFileCore(pszDayFolder, kPattern, pUser, pfnGroup);
}

_tagRecDay CFileSearchVRN::RememberedDay() const
{
    std::lock_guard<std::mutex> guard(m_dayLock);
    return m_day;
}

// Returns null instead of throwing when allocation fails.
CRecSearch* CreateRecSearch() { return new (std::nothrow) CFileSearchVRN; }

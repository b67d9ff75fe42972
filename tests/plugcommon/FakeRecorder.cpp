/*
 * Fakes a recorder's file reader and searcher, driven by small text files and by file names.
 * CFakeSearch::OpenFile makes a CFakeFile and calls its Open, which reads duration, year and alarm
 * from the file's text into the inherited file info. ReadFrame then hands out three frames from a
 * fixed 8-byte buffer until SeekBegin rewinds. Every name parser goes through CheckFileName, which
 * checks fixed character positions. SearchFile hands the walk to SearchFileCore, and
 * OnCheckDayFolder logs each day folder entered.
 */
#include "FakeRecorder.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// A path with no '/' gives nullptr, so a bare name fails every name check.
const char* NamePart(const char* pszPath)
{
    const char* p = std::strrchr(pszPath, '/');
    return p ? p + 1 : nullptr;
}

// Digits are not checked; "07" gives 7.
int TwoDigits(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

}  // namespace

std::atomic<int> g_nFakeSearchesCreated{0};

// Channel 3 at 08:05:09 with an alarm gives "c03-080509-1.rec", 16 characters; a channel above 99
// makes the name too long for CheckFileName.
std::string FakeName(int nChannel, int nHour, int nMinute, int nSecond, bool bAlarm)
{
    char sz[32];
    std::snprintf(sz, sizeof(sz), "c%02d-%02d%02d%02d-%d.rec", nChannel, nHour, nMinute, nSecond, bAlarm ? 1 : 0);
    return sz;
}

int CFakeFile::Open(const char* pszPath, int nChannel, int, int, int)
{
    std::ifstream in(pszPath);
    if (!in) return 1;
    std::string strText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A text starting with "fail" refuses to open; numbers missing from the text stay 0.
    if (strText.rfind("fail", 0) == 0) return 1;
    int nDuration = 0, nYear = 0, nAlarm = 0;
    std::istringstream(strText) >> nDuration >> nYear >> nAlarm;
    std::strncpy(m_szPath, pszPath, sizeof(m_szPath) - 1);
    m_fileInfo.nDuration = nDuration;
    m_fileInfo.nAlarm = nAlarm;
    m_fileInfo.nChannel = nChannel;
    // SYSTEMTIME order puts this start at June 15 of the given year, 08:30:00.
    if (nYear != 0) m_fileInfo.stStart = SYSTEMTIME{static_cast<WORD>(nYear), 6, 0, 15, 8, 30, 0, 0};
    // The input names carry the file name, so a test can tell which file a group took them from.
    if (const char* pszName = NamePart(pszPath)) std::strncpy(m_ioName.szName[0], pszName, 19);
    m_ioName.nCount = 1;
    m_bIONameValid = TRUE;
    // The terminal record stays invalid until a test calls MarkTerminalValid.
    std::strncpy(m_terminalInfo.szInfo[2], "PLATE-1", 19);
    m_bOpen = true;
    return 0;
}

int CFakeFile::Close()
{
    m_bOpen = false;
    return 0;
}

int CFakeFile::SeekBegin()
{
    if (!m_bOpen) return 1;
    m_nFrame = 0;
    return 0;
}

int CFakeFile::ReadFrame(_tagFrameHeader* pFrame, _tagFrameHeader* pInfo)
{
    // Three frames, then 1 as the end.
    if (!m_bOpen || m_nFrame >= 3) return 1;
    // Times run 0, 40000, 80000, and only the first is a key frame.
    pFrame->llTime = m_nFrame * 40000;
    pFrame->pData = m_frame;
    pFrame->nLength = sizeof(m_frame);
    pFrame->nType = m_nFrame == 0 ? REC_FRAME_KEY_VIDEO : REC_FRAME_VIDEO;
    pInfo->nType = REC_FRAME_INFO;  // a reader may always write the information header
    ++m_nFrame;
    return 0;
}

// Only checks that the file is open and the time is not negative; the frame counter does not move.
int CFakeFile::SeekIFrame(int64_t llTime, int) { return m_bOpen && llTime >= 0 ? 0 : 1; }

// Both I-frame steps just read the next sequential frame.
int CFakeFile::BackwardIFrame(_tagFrameHeader* pFrame, _tagFrameHeader* pInfo) { return ReadFrame(pFrame, pInfo); }

int CFakeFile::ForwardIFrame(_tagFrameHeader* pFrame, _tagFrameHeader* pInfo) { return ReadFrame(pFrame, pInfo); }

CRecFile* CFakeSearch::OpenFile(const char* pszPath, int nChannel, int a, int b, int c, int* pnError)
{
    auto* pFile = new CFakeFile;
    const int nError = pFile->Open(pszPath, nChannel, a, b, c);
    // The code is reported even on success; on failure the half-made file is deleted.
    if (pnError) *pnError = nError;
    if (nError != 0) {
        delete pFile;
        return nullptr;
    }
    return pFile;
}

const char* CFakeSearch::CheckFileName(const char* pszPath)
{
    const char* pszName = NamePart(pszPath);
    // The name needs 'c' at 0, '-' at 3 and 10, and ".rec" at 12.
    if (!pszName || std::strlen(pszName) != 16 || pszName[0] != 'c' || pszName[3] != '-' || pszName[10] != '-' ||
        std::strcmp(pszName + 12, ".rec") != 0)
        return nullptr;
    return pszName;
}

BOOL CFakeSearch::ChannelsFromName(const char* pszPath, std::vector<int>& channels)
{
    const char* pszName = CheckFileName(pszPath);
    if (!pszName) return FALSE;
    channels.push_back(TwoDigits(pszName + 1));
    return TRUE;
}

BOOL CFakeSearch::AlarmFromName(const char* pszPath)
{
    const char* pszName = CheckFileName(pszPath);
    // Any character other than '0' at index 11 counts as an alarm.
    return pszName && pszName[11] != '0';
}

BOOL CFakeSearch::TimeFromName(const char* pszPath, SYSTEMTIME* pTime)
{
    const char* pszName = CheckFileName(pszPath);
    if (!pszName) return FALSE;
    *pTime = SYSTEMTIME{2020,
                        1,
                        0,
                        2,
                        static_cast<WORD>(TwoDigits(pszName + 4)),
                        static_cast<WORD>(TwoDigits(pszName + 6)),
                        static_cast<WORD>(TwoDigits(pszName + 8)),
                        0};
    return TRUE;
}

BOOL CFakeSearch::CodeFromName(const char* pszPath, int* pnCode)
{
    const char* pszName = CheckFileName(pszPath);
    if (!pszName) return FALSE;
    *pnCode = pszName[11] - '0';
    return TRUE;
}

int CFakeSearch::SearchFile(const char* pszDayFolder, void* pUser, AVFILE_GroupCallback pfnGroup)
{
    SearchFileCore(pszDayFolder, "c*-*-*.rec", pUser, pfnGroup);
    return 0;
}

void CFakeSearch::OnCheckDayFolder(const char* pszFolderPath, const _tagRecDay&)
{
    m_enteredDays.emplace_back(pszFolderPath);
}

// A fake recorder family for tests of the search and export layer.
//
// File names are 16 characters, "cNN-HHMMSS-A.rec": NN the channel (two digits, may exceed 15), HHMMSS
// the start time (date fixed at 2020-01-02), A the alarm flag. A file's text is either "fail" (it does
// not open) or "<duration ms> <year> <alarm>": year 0 leaves the file's own start time zero.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "RecFile.h"
#include "RecSearch.h"

class CFakeFile : public CRecFile {
public:
    int Open(const char* pszPath, int nChannel, int a, int b, int c) override;
    int Close() override;
    int SeekBegin() override;
    int ReadFrame(_tagFrameHeader* pFrame, _tagFrameHeader* pInfo) override;
    int SeekIFrame(int64_t llTime, int nReserved) override;
    int BackwardIFrame(_tagFrameHeader* pFrame, _tagFrameHeader* pInfo) override;
    int ForwardIFrame(_tagFrameHeader* pFrame, _tagFrameHeader* pInfo) override;

    // Makes the terminal record valid (the reader's Open leaves it invalid).
    void MarkTerminalValid() { m_bTerminalValid = TRUE; }

private:
    bool m_bOpen = false;
    int m_nFrame = 0;
    uint8_t m_frame[8] = {1, 2, 3, 4, 5, 6, 7, 8};
};

class CFakeSearch : public CRecSearch {
public:
    CRecFile* OpenFile(const char* pszPath, int nChannel, int a, int b, int c, int* pnError) override;
    const char* CheckFileName(const char* pszPath) override;
    BOOL ChannelsFromName(const char* pszPath, std::vector<int>& channels) override;
    BOOL AlarmFromName(const char* pszPath) override;
    BOOL TimeFromName(const char* pszPath, SYSTEMTIME* pTime) override;
    BOOL CodeFromName(const char* pszPath, int* pnCode) override;
    int SearchFile(const char* pszDayFolder, void* pUser, AVFILE_GroupCallback pfnGroup) override;
    void OnCheckDayFolder(const char* pszFolderPath, const _tagRecDay& day) override;

    // Day folders the last CheckFolder walks entered, in order.
    std::vector<std::string> m_enteredDays;
};

// Number of CFakeSearch objects made by CreateRecSearch in this module.
extern std::atomic<int> g_nFakeSearchesCreated;

// "cNN-HHMMSS-A.rec"
std::string FakeName(int nChannel, int nHour, int nMinute, int nSecond, bool bAlarm = false);

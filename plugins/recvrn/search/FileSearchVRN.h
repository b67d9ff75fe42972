#pragma once
// CFileSearchVRN: the searcher of the AVI recordings. It recognises their names, takes channel,
// alarm and time of day from them, dates a file by the day folder that holds it (falling back on
// the day folder that the last folder check passed through), and creates CFileH264 readers.
// Grouping is the base rule: exact time, then within 7 s on the same date, up to 16 channels.

#include <mutex>
#include <vector>

#include <RecSearch.h>

class CFileSearchVRN : public CRecSearch {
public:
    static constexpr const char* kPattern = "*-*-*-*-*.avi";

    CFileSearchVRN();
    ~CFileSearchVRN() override;

    CRecFile* OpenFile(const char* pszPath, int nChannel, int a, int b, int c, int* pnError) override;
    const char* CheckFileName(const char* pszPath) override;
    BOOL ChannelsFromName(const char* pszPath, std::vector<int>& channels) override;
    BOOL AlarmFromName(const char* pszPath) override;
    BOOL TimeFromName(const char* pszPath, SYSTEMTIME* pTime) override;
    BOOL CodeFromName(const char* pszPath, int* pnCode) override;
    void OnCheckDayFolder(const char* pszFolderPath, const _tagRecDay& day) override;
    void OnCheckFile(const char* pszPath) override;

    int SearchFile(const char* pszDayFolder, void* pUser, AVFILE_GroupCallback pfnGroup) override;

    // The day the last folder check passed through (year 0 before any).
    _tagRecDay RememberedDay() const;

private:
    mutable std::mutex m_dayLock;  // the folder check writes it while a search may read it
    _tagRecDay m_day;
};

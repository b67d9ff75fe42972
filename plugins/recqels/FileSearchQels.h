// CFileSearchQels: the searcher of the .h264 recordings.
//
// File names are exactly 32 characters, "-" at positions 3, 6, 13 and 20: the channel digit at 5
// ("1" = first channel), the start time HHMMSS at 7, a code character at 24 and the alarm flag at 25
// ("0" = none). Channel files whose start times are at most 10 s apart form one recording of at
// most 8 files.
#pragma once

#include "RecSearch.h"

class CFileSearchQels : public CRecSearch {
public:
    static constexpr const char* kPattern = "*-*-*-*-*.h264";
    static constexpr size_t kMaxGroup = 8;
    static constexpr int kLooseSeconds = 10;

    CRecFile* OpenFile(const char* pszPath, int nChannel, int a, int b, int c, int* pnError) override;
    const char* CheckFileName(const char* pszPath) override;
    BOOL ChannelsFromName(const char* pszPath, std::vector<int>& channels) override;
    BOOL AlarmFromName(const char* pszPath) override;
    BOOL TimeFromName(const char* pszPath, SYSTEMTIME* pTime) override;
    BOOL CodeFromName(const char* pszPath, int* pnCode) override;
    void CollectGroup(const _tagRecFile& first, BOOL bExact, std::vector<_tagRecFile>& files,
                      std::vector<_tagRecFile>& group) override;

    // The day folder's recordings, grouped; always 0.
    int SearchFile(const char* pszDayFolder, void* pUser, AVFILE_GroupCallback pfnGroup) override;
};

// Difference a - b in whole seconds, dates included.
long long SystemTimeDiffSeconds(const SYSTEMTIME& a, const SYSTEMTIME& b);

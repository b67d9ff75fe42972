// CRecSearch: base of each plug-in's searcher.
//
// It finds the recording days below a root folder, checks whether a folder tree holds recordings of the
// plug-in, lists the channel files of a day folder and groups them into multi-channel recordings
// (_tagRecGroup). What depends on the recorder family (recognising a file name, reading channel, alarm
// and time from it, creating a reader) is left to the pure virtual operations.
//
// Paths are narrow UTF-8 and separated by "/" only: a backslash is part of a name on disk, so a
// listed name can never lead out of the folder it was listed in. A folder path given without a
// trailing "/" gets one. A path that would not fit a 260-byte record field is skipped and logged,
// never truncated. Named pipes, devices and broken links are never listed or opened.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <win/types.h>

#include "AvFileApi.h"
#include "RecFile.h"
#include "RecRecords.h"

// Parses a day-folder name, exactly "yyyy-mm-dd" naming a real date of 1970..2050, into pDay's nYear,
// nMonth and nDay. FALSE leaves pDay unchanged.
BOOL ParseDayFolder(const char* pszName, _tagRecDay* pDay);

// strPath + "/".
std::string RecAppendSeparator(const std::string& strPath);
// pszFolder with a trailing "/" (added when missing).
std::string RecFolderWithSeparator(const char* pszFolder);

class CRecSearch {
public:
    // One channel file found while listing; a file holding several channels gives one per channel.
    struct _tagRecFile {
        char szPath[260];   // folder + file name
        SYSTEMTIME stTime;  // start time from TimeFromName, all zero when that fails
        int nChannel;       // one channel number from ChannelsFromName
    };

    // Folder levels CheckFolder descends at most below its root.
    static constexpr int kMaxCheckDepth = 16;
    // Largest distance, in seconds of the time of day, between the files of one group.
    static constexpr int kGroupWindowSeconds = 60;

    CRecSearch() = default;
    CRecSearch(const CRecSearch&) = delete;
    CRecSearch& operator=(const CRecSearch&) = delete;
    virtual ~CRecSearch();

    // Searches pszRoot and the day-named folders below it (not through symbolic links, at most
    // kMaxCheckDepth levels) for a recording of this plug-in that opens; the first one wins: its identity
    // and input names are copied into the buffers (either may be null) and the result is 0; 1 when none.
    virtual int CheckFolder(const char* pszRoot, int a, int b, int c, _tagTerminalInfo* pTerminal, _tagIOName* pIOName,
                            int nReserved);
    // A new opened reader, or null with *pnError set (1 when the object cannot be made or the open error).
    virtual CRecFile* OpenFile(const char* pszPath, int nChannel, int a, int b, int c, int* pnError) = 0;
    // Pointer to the file-name part of pszPath when it is a recording name of this plug-in, else null.
    virtual const char* CheckFileName(const char* pszPath) = 0;
    // Called for each accepted file while listing; does nothing here.
    virtual void OnFileFound(const char* pszPath);
    // Appends the channel numbers the file holds; FALSE when the name is not recognised.
    virtual BOOL ChannelsFromName(const char* pszPath, std::vector<int>& channels) = 0;
    // TRUE when the name marks an alarm recording.
    virtual BOOL AlarmFromName(const char* pszPath) = 0;
    // Start time from the name; FALSE when the name is not recognised.
    virtual BOOL TimeFromName(const char* pszPath, SYSTEMTIME* pTime) = 0;
    // A code character of the name as a number; nothing calls it.
    virtual BOOL CodeFromName(const char* pszPath, int* pnCode) = 0;
    // Completes a group placed by SearchFileCore: opens its files in order until one has a non-zero
    // duration (or is the last that opens) and takes start, duration, alarm and input names from it.
    // Files that fail to open are taken out of the group (entries compacted, nCount lowered); FALSE
    // when none opens or nCount <= 0.
    virtual BOOL FillGroupInfo(_tagRecGroup* pGroup);
    // Lists the files matching pszPatternPath (folder + pattern) that CheckFileName accepts, one entry
    // per channel, appended to files in name order. 0, or the enumeration's error code.
    virtual int ListFiles(const char* pszFolder, const char* pszPatternPath, std::vector<_tagRecFile>& files);
    // Moves the files matching first from files into group, keeping the order of those left. Base rule:
    // exact = same hour, minute and second (date not compared); loose = same date and times of day less
    // than 7 s apart. A file whose channel is already in group stays in files. SearchFileCore passes only
    // the files whose time of day lies within kGroupWindowSeconds of first's: an override must not
    // match files further apart.
    virtual void CollectGroup(const _tagRecFile& first, BOOL bExact, std::vector<_tagRecFile>& files,
                              std::vector<_tagRecFile>& group);

    // Hooks of the CheckFolder walk, for searchers that remember where the walk went (the AVI searcher
    // keeps the date of the day folder). Both do nothing here.
    // A day-named folder the walk is about to enter; pDay holds its parsed date.
    virtual void OnCheckDayFolder(const char* pszFolderPath, const _tagRecDay& day);
    // A recording file the walk is about to open.
    virtual void OnCheckFile(const char* pszPath);

    // Lists one day folder with the plug-in's file-name pattern: SearchFileCore(pszDayFolder, pattern,
    // pUser, pfnGroup); 0.
    virtual int SearchFile(const char* pszDayFolder, void* pUser, AVFILE_GroupCallback pfnGroup) = 0;

    // Calls pfnDay for every directory directly below pszRoot whose name is a day; always 0.
    int SearchDay(const char* pszRoot, void* pUser, AVFILE_DayCallback pfnDay);
    // Lists pszFolder with pszPattern, groups the files and calls pfnGroup per group that
    // FillGroupInfo completes; always 0.
    int SearchFileCore(const char* pszFolder, const char* pszPattern, void* pUser, AVFILE_GroupCallback pfnGroup);
    // CollectGroup exact, then loose when the group has fewer than 4 files.
    void GroupTwice(const _tagRecFile& first, std::vector<_tagRecFile>& files, std::vector<_tagRecFile>& group);
    // Opens pszPath, copies its identity and input names into the buffers (either may be null) and
    // closes it; the open error, or 0.
    int ReadRecorderInfo(const char* pszPath, int nChannel, int a, int b, int c, _tagTerminalInfo* pTerminal,
                         _tagIOName* pIOName);

    // Places the members of group into a zeroed record by channel 0..15 (first member per channel;
    // channels outside 0..15 dropped); stStart = first's time. Used by SearchFileCore.
    static void PlaceGroup(const _tagRecFile& first, const std::vector<_tagRecFile>& group, _tagRecGroup* pGroup);

protected:
    // Writes a line to the plug-in's log at the debug level (RecLog.h).
    static void Log(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

private:
    int CheckFolderAt(const std::string& strRoot, int a, int b, int c, _tagTerminalInfo* pTerminal, _tagIOName* pIOName,
                      int nDepth);
};

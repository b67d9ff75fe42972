// Records of a folder search: the event record, the identity of a group, what a search is asked to
// do and the private result it hands to the window that asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "RecGroupEx.h"
#include "RecRecords.h"
#include "win/cstring.h"
#include "win/types.h"

// One event of the engine's event search.
struct _tagRecEvent {
    SYSTEMTIME stTime;
    int32_t nReserved1;
    int32_t nType;  // 1001..1016 alarm inputs 1..16
    int32_t nReserved2[2];
};
static_assert(sizeof(_tagRecEvent) == 32);
static_assert(offsetof(_tagRecEvent, nType) == 20);

// A group is known by its first channel file and its start time, never by a position in a list that
// another filter renumbers.
struct GroupKey {
    std::string strFirstFile;
    int64_t llStart = 0;  // seconds since 1970 of the start, local time

    bool operator==(const GroupKey& o) const { return llStart == o.llStart && strFirstFile == o.strFirstFile; }
    bool operator<(const GroupKey& o) const
    {
        return llStart != o.llStart ? llStart < o.llStart : strFirstFile < o.strFirstFile;
    }
    bool IsEmpty() const { return strFirstFile.empty() && llStart == 0; }
};
GroupKey MakeGroupKey(const _tagRecGroup& group);
inline GroupKey MakeGroupKey(const _tagRecGroupEx& group) { return MakeGroupKey(group.group); }

// What one search is asked to do.
struct SearchRequest {
    CString strPath;  // folder (disk mode) or day folder
    BOOL bDiskMode = TRUE;
    CString strPlayFile;  // when set, the place is recognised by this file
    BOOL bAlarmOnly = FALSE;
    int nAlarmMask = -1;
    unsigned nGeneration = 0;
};

// Everything one search found; only its own worker writes it until it is handed over.
struct SearchResult {
    unsigned nGeneration = 0;
    CString strPath;  // as the caller gave it
    BOOL bDiskMode = TRUE;
    BOOL bFileMode = FALSE;  // recognised through a file
    char szPluginName[48] = {};
    _tagTerminalInfo terminal{};
    _tagIOName ioNames{};
    std::vector<_tagRecDay> vecDay;        // disk mode
    std::vector<_tagRecDay> vecDayFolder;  // one per date seen in the groups
    std::vector<_tagRecGroupEx> vecGroup;  // ascending start time
    std::vector<_tagRecEvent> vecEvent;    // ascending event time
    std::map<int, CString> mapAlarmType;
    int nCheckResult = -1;    // the engine's recognition answer; -1 not asked
    BOOL bOldPlayer = FALSE;  // a folder only the older player plays
    int nFailText = 0;        // language id of the failure shown to the user, 0 none
    CString strFailPath;      // the place the failure names, when not strPath
    // A recording the searchers passed over for the length of its path, named to the user with the
    // days and recordings that were found; empty when none was.
    CString strTooLongPath;
};

// Where a worker leaves its result (anything with an nGeneration) for the window: taken once by the
// generation it was made for; a newer ask frees an older one that was never taken.
template <typename Result> class CResultSlot {
public:
    void Put(std::unique_ptr<Result> result)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_pResult = std::move(result);
    }
    std::unique_ptr<Result> Take(unsigned nGeneration)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_pResult) return nullptr;
        if (m_pResult->nGeneration != nGeneration) {
            if (m_pResult->nGeneration < nGeneration) m_pResult.reset();
            return nullptr;
        }
        return std::move(m_pResult);
    }
    void Drop() { Put(nullptr); }

private:
    std::mutex m_lock;
    std::unique_ptr<Result> m_pResult;
};

// The result lists of the main window and the steps that turn them into what the user sees: the
// groups a search delivers put in order, the day folders, the day filter, the shown-list filter and
// the lookup of a day's folder. Plain data: the window calls these on its own thread.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "SearchTypes.h"

// A search's groups as they arrive, held small: a group record is 4 856 bytes, nearly all of it
// sixteen path fields of which a group fills one or two in part. Once the search has them all they
// are laid out into the list in order of their start (the recorder's local time), equal start times
// in the order of arrival. A search delivers groups in the order of their file names, which is not
// always that of their times; collecting the big records instead would copy each several times
// while the list grows and is sorted, into fresh memory every search.
class CGroupCollector {
public:
    // Keeps what CopyFileGroupRecord would copy of the group.
    void Add(const _tagRecGroup& group);
    size_t Size() const { return m_entries.size(); }
    // Appends the held groups to `groups` as CopyFileGroupRecord makes them and empties the
    // collector. Into an empty list they go in order of start; otherwise they are appended in
    // arrival order and the whole list is sorted (SortGroupsByStart).
    void MoveInto(std::vector<_tagRecGroupEx>& groups);
    void Clear();

private:
    struct Entry {
        SYSTEMTIME stStart;
        int32_t nCount, nDuration, nAlarm;
        int32_t nChannel[16];
        uint16_t nLength[16];  // of each path field's text
        uint32_t nIOName;      // index into m_ioNames
        size_t nFirstChar;     // of the first path in m_chars
    };
    void Place(const Entry& e, _tagRecGroupEx& out) const;

    std::vector<Entry> m_entries;
    std::vector<char> m_chars;           // the paths' text, one after another
    std::vector<_tagIOName> m_ioNames;   // the distinct input-name records (one per recorder, as a rule)
};
// Puts the list in order of start; equal start times keep their order.
void SortGroupsByStart(std::vector<_tagRecGroupEx>& groups);
// Inserts before the first event whose time is later.
void InsertEventSorted(std::vector<_tagRecEvent>& events, const _tagRecEvent& event);
// Adds the group's date with the folder of its first file unless the date is listed; a first file
// without any separator adds nothing.
void AddDayFolder(std::vector<_tagRecDay>& dayFolders, const _tagRecGroup& group);
// The display name of an event type: input names for 1001..1016 when the recorder named them.
CString EventTypeName(int code, const char* name);

// Copies the groups that pass every test that applies: the time window when both times are given
// (start within, inclusive), the hour mask when not -1 (bit start hour & 31), the alarm mask when not
// -1 (0 keeps groups without alarms, any other value groups sharing a bit with it). With bAlarmOnly
// a mask of -1 means every alarm type: groups with any alarm. Without any test the destination is a
// plain copy; otherwise copies have no thumbnail path.
void BuildShowList(const std::vector<_tagRecGroupEx>& source, std::vector<_tagRecGroupEx>& dest,
                   const SYSTEMTIME* pDayStart, const SYSTEMTIME* pDayEnd, int nAlarmMask, int nHourMask,
                   bool bAlarmOnly = false);

// The groups of one date, in order.
std::vector<_tagRecGroupEx> GroupsOfDate(const std::vector<_tagRecGroupEx>& groups, int year, int month, int day);
// Index of the group with this key, -1 when none.
int FindGroup(const std::vector<_tagRecGroupEx>& groups, const GroupKey& key);

// The search results the main window keeps between searches.
class CResultLists {
public:
    std::vector<_tagRecDay> m_vecDay;
    std::vector<_tagRecDay> m_vecDayFolder;
    std::vector<_tagRecGroupEx> m_vecGroup;
    std::vector<_tagRecGroupEx> m_vecGroupAll;
    std::vector<_tagRecEvent> m_vecEvent;
    std::map<int, CString> m_mapAlarmType;
    char m_PluginName[48] = {};
    _tagTerminalInfo m_TerminalInfo{};
    _tagIOName m_IONames{};
    _tagIOInfo m_IOInfo{};
    CString m_strSearchRoot;  // folder of the last disk-mode search, with a trailing separator

    CResultLists();
    // What a new search clears before it starts (all but m_vecGroupAll; the days only in disk mode).
    void Clear(BOOL bDiskMode);
    // Takes a finished search's lists. A day-folder search keeps the days and day folders and adds
    // the dates it saw.
    void Adopt(SearchResult&& result);
    // Keeps the groups of the date; bAfterSearch saves every group first, otherwise starts again from
    // the saved ones. FALSE when no day is known (nothing filtered).
    BOOL FilterByDay(int year, int month, int day, BOOL bAfterSearch);
    // The folder of a day: from the days found (a record without a folder gets the search root + the
    // day's "YYYY-MM-DD/"), else from the day folders of the groups; empty when neither knows the date.
    CString FindDayFolder(int year, int month, int day);
    // Removes the group from m_vecGroup (it stays in m_vecGroupAll). FALSE when it is not there.
    BOOL RemoveGroup(const GroupKey& key);
};

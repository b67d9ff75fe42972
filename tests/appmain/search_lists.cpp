// The result lists: sorting by start, day folders, the shown-list filter, the day filter and the
// lookup of a day's folder.
#include "ShowList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CommonFunc.h"
#include "TestTime.h"

namespace {

_tagRecGroup Group(const char* first, SYSTEMTIME start, int alarm = 0)
{
    _tagRecGroup g{};
    // Zero-initialising and copying at most size-1 bytes keeps szFile[0] terminated even when the
    // name is too long for the field.
    std::strncpy(g.szFile[0], first, sizeof(g.szFile[0]) - 1);
    g.nCount = 1;
    g.stStart = start;
    g.nAlarm = alarm;
    return g;
}

// Every helper-made group has a non-empty thumbnail path, so BuildShowList tests can tell whether
// szPicPath was kept or cleared.
_tagRecGroupEx GroupEx(const char* first, SYSTEMTIME start, int alarm = 0)
{
    _tagRecGroupEx g{};
    g.group = Group(first, start, alarm);
    std::strcpy(g.szPicPath, "/tmp/thumb.jpg");
    return g;
}

// Reduces each group to its first file name so order checks compare short strings, not whole
// records.
std::vector<std::string> FirstFiles(const std::vector<_tagRecGroupEx>& groups)
{
    std::vector<std::string> out;
    for (const auto& g : groups)
        out.emplace_back(g.group.szFile[0]);
    return out;
}

}  // namespace

// Three groups start at 14:00 (d1, d2, d3), so the sort must keep arrivals with equal starts in
// the order they came.
TEST(SearchLists, GroupsSortByStartAndEqualStartsKeepArrivalOrder)
{
    const struct {
        const char* name;
        SYSTEMTIME start;
    } arrivals[] = {
        {"c", MakeTime(2026, 12, 10, 12)},  {"a", MakeTime(2026, 12, 10, 9)},   {"d1", MakeTime(2026, 12, 10, 14)},
        {"b", MakeTime(2026, 12, 10, 10)},  {"d2", MakeTime(2026, 12, 10, 14)}, {"z", MakeTime(2026, 12, 9, 23)},
        {"d3", MakeTime(2026, 12, 10, 14)},
    };
    // Each record's duration is made from its name, to see that whole records move with their keys.
    auto durationOf = [](const char* name) { return name[0] * 10 + (name[1] ? name[1] - '0' : 0); };
    // "z" is on the 9th and so comes before every group of the 10th, even though it arrived sixth.
    const std::vector<std::string> sorted{"z", "a", "b", "c", "d1", "d2", "d3"};
    // A record whose key moved without its other fields would show a duration that does not match
    // its name, for example "d2" gives 'd'*10+2 = 1002.
    auto checkDurations = [&](const std::vector<_tagRecGroupEx>& groups) {
        for (const _tagRecGroupEx& g : groups)
            EXPECT_EQ(g.group.nDuration, durationOf(g.group.szFile[0])) << g.group.szFile[0];
    };

    // Collected, then laid out into an empty list; and the same arrivals appended one by one to a
    // list and sorted as a whole.
    CGroupCollector collector;
    // The same groups take two routes to one order: through the collector, and through copied
    // records sorted afterwards.
    std::vector<_tagRecGroupEx> appended;
    for (const auto& a : arrivals) {
        _tagRecGroup g = Group(a.name, a.start);
        g.nDuration = durationOf(a.name);
        collector.Add(g);
        appended.emplace_back();
        CopyFileGroupRecord(&appended.back(), &g);
    }
    std::vector<_tagRecGroupEx> groups;
    // MoveInto empties the collector and lays its groups into the list in start order.
    collector.MoveInto(groups);
    EXPECT_EQ(collector.Size(), 0u);
    EXPECT_EQ(FirstFiles(groups), sorted);
    checkDurations(groups);
    SortGroupsByStart(appended);
    EXPECT_EQ(FirstFiles(appended), sorted);
    checkDurations(appended);
    // Sorting a list that is already in order must leave it unchanged, equal starts included.
    SortGroupsByStart(groups);  // in order already: stays as it is
    EXPECT_EQ(FirstFiles(groups), sorted);

    // Into a list that already holds groups: appended, then the whole list is in order.
    collector.Add(Group("y", MakeTime(2026, 12, 10, 11)));
    // "x" is on the 8th, so it must land before every group already in the list, while "y" at
    // 11:00 lands between "b" and "c".
    collector.Add(Group("x", MakeTime(2026, 12, 8, 1)));
    collector.MoveInto(groups);
    EXPECT_EQ(FirstFiles(groups), (std::vector<std::string>{"x", "z", "a", "b", "y", "c", "d1", "d2", "d3"}));
}

// The collector keeps groups small but gives back exactly the records CopyFileGroupRecord makes:
// every path field (a full-length path without its terminator is cut), every channel number, the
// input names of each group.
TEST(SearchLists, CollectedGroupsComeBackAsCopiedRecords)
{
    std::vector<_tagRecGroup> sources(4);
    for (size_t i = 0; i < sources.size(); ++i) {
        _tagRecGroup& g = sources[i];
        g.stStart = MakeTime(2026, 12, 10, 9, static_cast<int>(i));
        g.nDuration = 1000 + static_cast<int>(i);
        g.nAlarm = static_cast<int>(i) & 1;
        g.ioName.nCount = 2;
        // Groups 0 and 1 share one input name, so the collector must give each group its own
        // names.
        std::strcpy(g.ioName.szName[0], i < 2 ? "door" : "brake");
    }
    // Channels 1, 4 and 16 of a group; the last field of the table too.
    std::strcpy(sources[0].szFile[0], "/rec/2026-12-10/ch01.h264");
    std::strcpy(sources[0].szFile[1], "/rec/2026-12-10/ch04.h264");
    // Slot 15 is the last of the file table; the three used slots are not next to each other.
    std::strcpy(sources[0].szFile[15], "/rec/2026-12-10/ch16.h264");
    sources[0].nChannel[0] = 0;
    sources[0].nChannel[1] = 3;
    sources[0].nChannel[15] = 15;
    sources[0].nCount = 3;
    // A path filling its whole field, without a terminator.
    std::memset(sources[1].szFile[0], 'p', sizeof(sources[1].szFile[0]));
    sources[1].nCount = 1;
    sources[1].nChannel[0] = 7;
    // No path at all.
    sources[2].nCount = 0;
    // Only slot 2 is used, so the copy must not assume paths start at slot 0.
    std::strcpy(sources[3].szFile[2], "/rec/2026-12-10/only-third.h264");
    sources[3].nChannel[2] = 2;
    sources[3].nCount = 1;

    CGroupCollector collector;
    for (const _tagRecGroup& g : sources)
        collector.Add(g);
    std::vector<_tagRecGroupEx> groups;
    collector.MoveInto(groups);
    ASSERT_EQ(groups.size(), sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        _tagRecGroupEx expected;
        // Filling the expected record with 0xA5 first means any byte CopyFileGroupRecord leaves
        // unwritten must also match byte for byte in the collector's output.
        std::memset(&expected, 0xA5, sizeof(expected));
        CopyFileGroupRecord(&expected, &sources[i]);
        EXPECT_EQ(std::memcmp(&groups[i], &expected, sizeof(expected)), 0) << "group " << i;
    }
    // The cut path is one byte shorter than its field, for example 255 characters in a 256-byte
    // field.
    EXPECT_EQ(std::strlen(groups[1].group.szFile[0]), sizeof(groups[1].group.szFile[0]) - 1);
    EXPECT_STREQ(groups[2].group.ioName.szName[0], "brake");
}

TEST(SearchLists, EventsInsertByTime)
{
    std::vector<_tagRecEvent> events;
    // Two events share hour 5; the later one (1002) must be placed after the earlier (1000),
    // giving 1001, 1003, 1000, 1002.
    const int hours[] = {5, 1, 5, 3};
    for (int i = 0; i < 4; ++i) {
        _tagRecEvent e{};
        e.stTime = MakeTime(2026, 12, 10, hours[i]);
        e.nType = 1000 + i;
        InsertEventSorted(events, e);
    }
    std::vector<int> types;
    for (const auto& e : events)
        types.push_back(e.nType);
    EXPECT_EQ(types, (std::vector<int>{1001, 1003, 1000, 1002}));
}

TEST(SearchLists, DayFoldersOnePerDateFromTheFirstFile)
{
    std::vector<_tagRecDay> folders;
    // The folder is the first file's path up to and including its last separator.
    AddDayFolder(folders, Group("/rec/2026-12-10/a.h264", MakeTime(2026, 12, 10, 9)));
    // The 10th already has a folder, so this group adds nothing, even though its path differs.
    AddDayFolder(folders, Group("/rec/other/b.h264", MakeTime(2026, 12, 10, 10)));  // date known
    // A backslash counts as a separator just as a slash does.
    AddDayFolder(folders, Group("D:\\rec\\2026-12-11\\c.h264", MakeTime(2026, 12, 11, 9)));
    // With no separator there is no folder to take, so the 12th gets no entry.
    AddDayFolder(folders, Group("nofolder.h264", MakeTime(2026, 12, 12, 9)));  // no separator
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_STREQ(folders[0].szPath, "/rec/2026-12-10/");
    EXPECT_STREQ(folders[1].szPath, "D:\\rec\\2026-12-11\\");
    EXPECT_EQ(folders[1].nDay, 11);
}

TEST(SearchLists, BuildShowListTable)
{
    const std::vector<_tagRecGroupEx> source = {
        GroupEx("a", MakeTime(2026, 12, 10, 0, 0, 0), 0),  // at the window's start
        GroupEx("b", MakeTime(2026, 12, 10, 9, 30), 1),      GroupEx("c", MakeTime(2026, 12, 10, 14, 0), 2),
        GroupEx("d", MakeTime(2026, 12, 10, 23, 59, 59), 3),  // at the window's end
        GroupEx("e", MakeTime(2026, 12, 11, 0, 0, 0), 0),     // one second past it
        GroupEx("f", MakeTime(2026, 12, 9, 23, 59, 59), 4),   // one second before it
    };
    const SYSTEMTIME from = MakeTime(2026, 12, 10, 0, 0, 0);
    const SYSTEMTIME to = MakeTime(2026, 12, 10, 23, 59, 59);
    // One bit per hour of the start: "b" at 9:30 sets bit 9 and "c" at 14:00 sets bit 14.
    const int hours9and14 = (1 << 9) | (1 << 14);
    const struct {
        const char* label;
        const SYSTEMTIME* from;
        const SYSTEMTIME* to;
        int alarm;
        int hours;
        std::vector<std::string> expected;
        // When true, only groups with a non-zero alarm pass; an alarm mask of -1 then allows any
        // alarm type.
        bool alarmOnly = false;
    } cases[] = {
        {"no test: plain copy", nullptr, nullptr, -1, -1, {"a", "b", "c", "d", "e", "f"}},
        {"only one time: no window", &from, nullptr, -1, -1, {"a", "b", "c", "d", "e", "f"}},
        {"time window, edges inclusive", &from, &to, -1, -1, {"a", "b", "c", "d"}},
        {"hour bits 9 and 14", nullptr, nullptr, -1, hours9and14, {"b", "c"}},
        {"hour mask 0 keeps nothing", nullptr, nullptr, -1, 0, {}},
        {"alarm 0: only groups without alarm", nullptr, nullptr, 0, -1, {"a", "e"}},
        {"alarm mask 1", nullptr, nullptr, 1, -1, {"b", "d"}},
        {"alarm mask 6", nullptr, nullptr, 6, -1, {"c", "d", "f"}},
        {"all three", &from, &to, 2, hours9and14, {"c"}},
        {"alarm only, every type: any alarm", nullptr, nullptr, -1, -1, {"b", "c", "d", "f"}, true},
        {"alarm only, mask 1", nullptr, nullptr, 1, -1, {"b", "d"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // dest starts with a stale entry, so each case also checks that BuildShowList replaces the
        // list rather than appending to it.
        std::vector<_tagRecGroupEx> dest = {GroupEx("stale", from)};
        BuildShowList(source, dest, c.from, c.to, c.alarm, c.hours, c.alarmOnly);
        EXPECT_EQ(FirstFiles(dest), c.expected);
        // A plain copy, meaning no full window, no alarm or hour mask and no alarm-only flag,
        // keeps the thumbnail path; every filtered result is expected to come back with it
        // cleared.
        const bool plain = (c.from == nullptr || c.to == nullptr) && c.alarm == -1 && c.hours == -1 && !c.alarmOnly;
        for (const auto& g : dest)
            EXPECT_EQ(g.szPicPath[0] != 0, plain);
    }
}

TEST(SearchLists, FindDayFolderTable)
{
    CResultLists lists;
    lists.m_strSearchRoot = L"/media/disk/";
    // d1 has a folder that does not follow the root, so the lookup must return the stored path as
    // it is.
    _tagRecDay d1{2026, 12, 10, "/media/disk/2026-12-10/"};
    _tagRecDay d2{2026, 12, 11, ""};  // the recorder named no folder
    // g1 has the same date as d1 but a different path; the case for the 10th shows the day records
    // win over it.
    _tagRecDay g3{2026, 12, 12, "/elsewhere/2026-12-12/"};
    _tagRecDay g1{2026, 12, 10, "/not/this/one/"};
    lists.m_vecDay = {d1, d2};
    lists.m_vecDayFolder = {g1, g3};
    const struct {
        int y, m, d;
        const wchar_t* expected;
    } cases[] = {
        {2026, 12, 10, L"/media/disk/2026-12-10/"},  // the days come first
        {2026, 12, 11, L"/media/disk/2026-12-11/"},  // root + name + separator, not a bare name
        {2026, 12, 12, L"/elsewhere/2026-12-12/"},   // else the groups' day folders
        {2026, 12, 13, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.d);
        // A day with no stored path is built as the search root plus the date name plus a
        // separator.
        EXPECT_EQ(lists.FindDayFolder(c.y, c.m, c.d), CString(c.expected));
    }
    // The empty record was filled in.
    EXPECT_STREQ(lists.m_vecDay[1].szPath, "/media/disk/2026-12-11/");
}

TEST(SearchLists, DayFilterSavesAllGroupsAndARemovedGroupComesBack)
{
    CResultLists lists;
    lists.m_vecDay = {_tagRecDay{2026, 12, 10, "/r/2026-12-10/"}, _tagRecDay{2026, 12, 11, "/r/2026-12-11/"}};
    for (auto g : {GroupEx("a", MakeTime(2026, 12, 10, 9)), GroupEx("b", MakeTime(2026, 12, 10, 10)),
                   GroupEx("c", MakeTime(2026, 12, 11, 9))}) {
        lists.m_vecGroup.push_back(g);
    }
    // TRUE saves every group into m_vecGroupAll before narrowing the shown list to the 10th.
    ASSERT_TRUE(lists.FilterByDay(2026, 12, 10, TRUE));
    EXPECT_EQ(FirstFiles(lists.m_vecGroup), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(lists.m_vecGroupAll.size(), 3u);

    // Removal acts on the shown list only; the saved list keeps "a", which comes back when the
    // 10th is shown again.
    EXPECT_TRUE(lists.RemoveGroup(MakeGroupKey(lists.m_vecGroup[0])));
    EXPECT_EQ(FirstFiles(lists.m_vecGroup), (std::vector<std::string>{"b"}));
    // "c" is on the 11th and is not shown, so RemoveGroup returns false and removes nothing.
    EXPECT_FALSE(lists.RemoveGroup(MakeGroupKey(lists.m_vecGroupAll[2])));  // not shown: nothing removed

    // FALSE filters from the saved list, so switching days can widen the shown list again.
    ASSERT_TRUE(lists.FilterByDay(2026, 12, 11, FALSE));
    EXPECT_EQ(FirstFiles(lists.m_vecGroup), (std::vector<std::string>{"c"}));
    ASSERT_TRUE(lists.FilterByDay(2026, 12, 10, FALSE));
    EXPECT_EQ(FirstFiles(lists.m_vecGroup), (std::vector<std::string>{"a", "b"}));

    CResultLists noDays;
    noDays.m_vecGroup = {GroupEx("x", MakeTime(2026, 12, 10, 9))};
    // With no day records the filter returns false and leaves the shown groups as they were.
    EXPECT_FALSE(noDays.FilterByDay(2026, 12, 11, TRUE));
    EXPECT_EQ(noDays.m_vecGroup.size(), 1u);
}

TEST(SearchLists, AGroupIsFoundByItsFirstFileAndStartTogether)
{
    const SYSTEMTIME nine = MakeTime(2026, 12, 10, 9), ten = MakeTime(2026, 12, 10, 10);
    const std::vector<_tagRecGroupEx> groups = {GroupEx("/r/a.h264", nine), GroupEx("/r/a.h264", ten),
                                                GroupEx("/r/a.h264x", nine), GroupEx("/r/b.h264", nine)};
    auto key = [](const char* first, const SYSTEMTIME& start) {
        GroupKey k;
        k.strFirstFile = first;
        // The start is taken through MakeGroupKey so that the key uses the same encoding FindGroup
        // compares.
        k.llStart = MakeGroupKey(GroupEx(first, start)).llStart;
        return k;
    };
    const struct {
        GroupKey key;
        int expected;
    } cases[] = {
        {key("/r/a.h264", nine), 0},  {key("/r/a.h264", ten), 1},  {key("/r/a.h264x", nine), 2},
        {key("/r/b.h264", nine), 3},  {key("/r/b.h264", ten), -1}, {key("/r/a.h26", nine), -1},
        {key("/r/a.h264xy", nine), -1}, {GroupKey{}, -1},
    };
    // A match needs the exact first file and the same start. Prefixes ("/r/a.h26"), extensions
    // ("/r/a.h264xy") and an empty key all give -1.
    for (const auto& c : cases)
        EXPECT_EQ(FindGroup(groups, c.key), c.expected) << c.key.strFirstFile << " " << c.key.llStart;
}

TEST(SearchLists, DayFolderSearchKeepsTheDays)
{
    CResultLists lists;
    SearchResult disk;
    // In disk mode the search path becomes the root, with a separator added: "/r" becomes "/r/".
    disk.bDiskMode = TRUE;
    disk.strPath = L"/r";
    disk.vecDay = {_tagRecDay{2026, 12, 10, "/r/2026-12-10/"}, _tagRecDay{2026, 12, 11, "/r/2026-12-11/"}};
    disk.vecDayFolder = {_tagRecDay{2026, 12, 10, "/r/2026-12-10/"}};
    disk.vecGroup = {GroupEx("/r/2026-12-10/a", MakeTime(2026, 12, 10, 9))};
    lists.Adopt(std::move(disk));
    EXPECT_EQ(lists.m_strSearchRoot, CString(L"/r/"));

    // A day-mode search keeps the disk search's days and root, adds its day folder (one becomes
    // two), replaces the shown groups and takes the plugin name.
    SearchResult day;
    day.bDiskMode = FALSE;
    day.strPath = L"/r/2026-12-11/";
    day.vecDayFolder = {_tagRecDay{2026, 12, 11, "/r/2026-12-11/"}};
    day.vecGroup = {GroupEx("/r/2026-12-11/b", MakeTime(2026, 12, 11, 9))};
    std::strcpy(day.szPluginName, "recqels.so");
    lists.Adopt(std::move(day));
    EXPECT_EQ(lists.m_vecDay.size(), 2u);
    EXPECT_EQ(lists.m_vecDayFolder.size(), 2u);
    EXPECT_EQ(FirstFiles(lists.m_vecGroup), (std::vector<std::string>{"/r/2026-12-11/b"}));
    EXPECT_STREQ(lists.m_PluginName, "recqels.so");
    EXPECT_EQ(lists.m_strSearchRoot, CString(L"/r/"));
}

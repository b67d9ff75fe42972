// Day search, folder check, listing, grouping and group completion of the search base, run through the
// fake recorder family on temporary folder trees.

// First, so the header is known to compile on its own.
#include "RecSearch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "FakeRecorder.h"
#include "RecLog.h"
#include "TempTree.h"
#include "Watchdog.h"

#include <win/error.h>
#include <win/files.h>

namespace {

// Search callback: the user pointer is the vector of days, and each reported record is copied into
// it.
void CollectDay(const _tagRecDay* pDay, void* pUser) { static_cast<std::vector<_tagRecDay>*>(pUser)->push_back(*pDay); }

void CollectGroupRecord(const _tagRecGroup* pGroup, void* pUser)
{
    static_cast<std::vector<_tagRecGroup>*>(pUser)->push_back(*pGroup);
}

// The invariant of every reported group: nCount entries filled, everything after them zero.
void ExpectWellFormed(const _tagRecGroup& group)
{
    // A record holds at most 16 entries, so nCount must lie in 1 to 16.
    ASSERT_GE(group.nCount, 1);
    ASSERT_LE(group.nCount, 16);
    for (int k = 0; k < 16; ++k) {
        if (k < group.nCount) {
            EXPECT_NE(group.szFile[k][0], '\0') << "entry " << k;
            continue;
        }
        // Every byte of an unused path must be zero, not only its first, since records are
        // compared and copied whole.
        for (char ch : group.szFile[k])
            ASSERT_EQ(ch, '\0') << "entry " << k;
        EXPECT_EQ(group.nChannel[k], 0) << "entry " << k;
    }
}

// What a call wrote to the plug-in's log, set to nLevel in a fresh program folder ("" when it made no
// file), and what reached standard error meanwhile.
struct Logged {
    std::string strLog;
    std::string strStderr;
};

// Writes a LOG.INI with the given level into a fresh folder and points the plug-in's log writer at
// a CLogFile for that folder. It then runs f with standard error captured, restores the previous
// writer and reads back whatever log file was made.
template <typename F> Logged RunLogged(int nLevel, F&& f)
{
    TempTree program;
    const std::string strIni = program.File("LOG.INI", "[LOG]\nLEVEL=" + std::to_string(nLevel) + "\n");
    CLogFile::Environment env;
    // The program folder is the ini file's parent with a trailing "/".
    env.programDir = std::filesystem::path(strIni).parent_path().wstring() + L"/";
    env.programName = L"Korvane";
    CLogFile log(env);
    // The previous writer is kept and restored afterwards, so later tests keep the writer they
    // had.
    CLogFile* pPrevious = SetRecLogWriter(&log);
    testing::internal::CaptureStderr();
    f();
    Logged logged;
    // Fetching the capture ends it; standard error goes back to normal before the writer is
    // switched back.
    logged.strStderr = testing::internal::GetCapturedStderr();
    SetRecLogWriter(pPrevious);
    // The file name is taken before Close; an empty name means the log never created a file.
    const std::wstring strWritten = log.GetFileName();
    log.Close();
    if (!strWritten.empty()) {
        std::ifstream in{std::filesystem::path(strWritten)};
        logged.strLog.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return logged;
}

// Runs SearchFile on one folder and checks every reported group against the well-formed rule
// before handing the list back.
std::vector<_tagRecGroup> SearchGroups(CFakeSearch& search, const std::string& strFolder)
{
    std::vector<_tagRecGroup> groups;
    EXPECT_EQ(search.SearchFile(strFolder.c_str(), &groups, CollectGroupRecord), 0);
    for (const _tagRecGroup& group : groups)
        ExpectWellFormed(group);
    return groups;
}

}  // namespace

// ParseDayFolder accepts exactly a "YYYY-MM-DD" name of a real date from 1970 to 2050. It fills
// the day only on success.
TEST(PlugCommonSearch, ParseDayFolderTable)
{
    struct Case {
        const char* pszName;
        bool bDay;
        int nYear, nMonth, nDay;
    };
    const Case cases[] = {
        {"2016-12-20", true, 2016, 12, 20},
        {"1970-01-01", true, 1970, 1, 1},
        {"2050-12-31", true, 2050, 12, 31},
        {"2016-02-29", true, 2016, 2, 29},  // leap years
        {"2000-02-29", true, 2000, 2, 29},
        // Exactly a real date, nothing after it: a name is part of the paths built from it.
        {"2016-12-20abc", false, 0, 0, 0},
        {"2016-12-20-7", false, 0, 0, 0},
        {"2016-05-06\\..\\..\\outside", false, 0, 0, 0},
        {"2016-05-06/", false, 0, 0, 0},
        {"2016-02-31", false, 0, 0, 0},
        {"2015-02-29", false, 0, 0, 0},
        {"2016-04-31", false, 0, 0, 0},
        {" 2016-12-20", false, 0, 0, 0},
        {"2016-13-01", false, 0, 0, 0},
        {"1969-12-31", false, 0, 0, 0},
        {"2051-01-01", false, 0, 0, 0},
        {"2016-2-05", false, 0, 0, 0},
        {"2016-12-2", false, 0, 0, 0},
        {"2016-12-00", false, 0, 0, 0},
        {"2016-12-32", false, 0, 0, 0},
        {"16-12-20", false, 0, 0, 0},
        {"2016-12", false, 0, 0, 0},
        {"20a6-12-20", false, 0, 0, 0},
        {"2016--12-20", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        _tagRecDay day{};
        // -1 is a sentinel that a rejected name must leave in place.
        day.nYear = -1;
        EXPECT_EQ(ParseDayFolder(c.pszName, &day) != FALSE, c.bDay);
        if (c.bDay) {
            EXPECT_EQ(day.nYear, c.nYear);
            EXPECT_EQ(day.nMonth, c.nMonth);
            EXPECT_EQ(day.nDay, c.nDay);
        } else {
            EXPECT_EQ(day.nYear, -1);  // left unchanged
        }
    }
    // A null name with a null output is rejected.
    EXPECT_FALSE(ParseDayFolder(nullptr, nullptr));
}

TEST(PlugCommonSearch, SeparatorRule)
{
    // Only "/" separates: a backslash is part of a folder's name.
    EXPECT_EQ(RecAppendSeparator("/data/rec"), "/data/rec/");
    EXPECT_EQ(RecAppendSeparator("/data/a\\b"), "/data/a\\b/");
    EXPECT_EQ(RecFolderWithSeparator("/data/rec/"), "/data/rec/");
    EXPECT_EQ(RecFolderWithSeparator("/data/rec"), "/data/rec/");
    // A trailing backslash is not a separator, so "/" is still appended.
    EXPECT_EQ(RecFolderWithSeparator("/data/rec\\"), "/data/rec\\/");
}

// SearchDay reports only folders whose names parse as days; files named like days and malformed
// names are passed by.
TEST(PlugCommonSearch, SearchDayReportsDayFoldersOnly)
{
    TempTree tree;
    tree.Dir("2016-12-20");
    tree.Dir("2016-12-21");
    tree.Dir("2016-12-21abc");
    tree.Dir("2016-05-06\\..\\..\\outside");
    tree.Dir("2016-13-01");
    tree.Dir("1969-12-31");
    tree.Dir("2016-2-05");
    tree.Dir("misc-x-y");
    tree.File("2016-12-22", "a file named like a day");

    CFakeSearch search;
    // The root is given both with and without its trailing "/", and the reported paths come out
    // the same, with one separator each.
    for (const std::string& strRoot : {tree.Root(), tree.Root().substr(0, tree.Root().size() - 1)}) {
        SCOPED_TRACE(strRoot);
        std::vector<_tagRecDay> days;
        EXPECT_EQ(search.SearchDay(strRoot.c_str(), &days, CollectDay), 0);
        ASSERT_EQ(days.size(), 2u);
        EXPECT_EQ(days[0].nYear, 2016);
        EXPECT_EQ(days[0].nMonth, 12);
        EXPECT_EQ(days[0].nDay, 20);
        EXPECT_EQ(std::string(days[0].szPath), tree.Root() + "2016-12-20/");
        EXPECT_EQ(days[1].nDay, 21);
        EXPECT_EQ(std::string(days[1].szPath), tree.Root() + "2016-12-21/");
    }

    std::vector<_tagRecDay> none;
    // A missing root is not an error: it returns 0 and reports nothing.
    EXPECT_EQ(search.SearchDay((tree.Root() + "missing/").c_str(), &none, CollectDay), 0);
    EXPECT_TRUE(none.empty());
}

TEST(PlugCommonSearch, PathsThatDoNotFitTheRecordAreSkipped)
{
    TempTree tree;
    // A folder path of 252 characters (trailing "/" included): no room left for a day folder name or
    // a file name within the 259 characters of a path field.
    std::string strRel;
    // Builds a relative path of 'a' pieces, each at most 100 characters plus "/", so that the root
    // plus it is 252. With 102 left, a 100 piece would leave 1, which could only be "/" alone, so
    // a 99 piece is taken and a 1-character piece follows.
    for (size_t nNeeded = 252 - tree.Root().size(); nNeeded > 0;) {
        size_t nPiece = std::min<size_t>(nNeeded - 1, 100);
        if (nNeeded - (nPiece + 1) == 1)  // leave no one-character remainder (an empty name)
            --nPiece;
        ASSERT_GT(nPiece, 0u);
        strRel += std::string(nPiece, 'a') + "/";
        nNeeded -= nPiece + 1;
    }
    const std::string strDeep = tree.Dir(strRel.substr(0, strRel.size() - 1));
    // Dir returns the folder with its trailing separator, so its length is exactly the 252 aimed
    // for.
    ASSERT_EQ(strDeep.size(), 252u);
    // 252 + 10 characters of "2016-12-20" = 262, past the 259 a path field holds.
    std::filesystem::create_directories(strDeep + "2016-12-20");
    tree.File(strRel + FakeName(0, 10, 0, 0), "1000 0 0");

    CFakeSearch search;
    // The skipped path goes to the plug-in's log at the debug level, never to standard error.
    for (int nLevel : {1, 2}) {
        SCOPED_TRACE(nLevel);
        std::vector<_tagRecDay> days;
        const Logged logged = RunLogged(nLevel, [&] { search.SearchDay(strDeep.c_str(), &days, CollectDay); });
        EXPECT_TRUE(days.empty());
        EXPECT_EQ(logged.strStderr, "");
        // At level 1 the log names the skipped day path; at level 2 nothing is written and no file
        // is made.
        if (nLevel == 1)
            EXPECT_NE(logged.strLog.find(strDeep + "2016-12-20"), std::string::npos) << logged.strLog;
        else
            EXPECT_EQ(logged.strLog, "") << "nothing written, not even a file made";
    }

    std::vector<CRecSearch::_tagRecFile> files;
    // Listing the deep folder finds nothing that fits a record and still returns 0.
    EXPECT_EQ(search.ListFiles(strDeep.c_str(), (strDeep + "c*-*-*.rec").c_str(), files), 0);
    EXPECT_TRUE(files.empty());
    EXPECT_TRUE(SearchGroups(search, strDeep).empty());
    EXPECT_EQ(search.CheckFolder(strDeep.c_str(), 0, 0, 0, nullptr, nullptr, 1), 1);

    // The same names in a short folder are found.
    const std::string strShort = tree.Dir("2016-12-20");
    tree.File("2016-12-20/" + FakeName(0, 10, 0, 0), "1000 0 0");
    // The same recording name in a short day folder is grouped, so only the length caused the
    // skips above.
    EXPECT_EQ(SearchGroups(search, strShort).size(), 1u);
}

// ListFiles keeps regular files whose names the family accepts and takes the channel and time of
// day from the name.
TEST(PlugCommonSearch, ListFilesTakesAcceptedNamesWithTimeAndChannel)
{
    TempTree tree;
    const std::string strDay = tree.Dir("2016-12-20");
    tree.File("2016-12-20/" + FakeName(3, 10, 15, 30, true), "1000 0 0");
    tree.File("2016-12-20/c1-101530-0.rec", "name too short");
    tree.File("2016-12-20/notes.txt", "x");
    // A folder carrying a recording name is not listed.
    tree.Dir("2016-12-20/" + FakeName(4, 10, 0, 0));  // a folder, not a file

    CFakeSearch search;
    std::vector<CRecSearch::_tagRecFile> files;
    EXPECT_EQ(search.ListFiles(strDay.c_str(), (strDay + "*").c_str(), files), 0);
    ASSERT_EQ(files.size(), 1u);
    // The listed path is the folder plus the file name; channel 3 and 10:15:30 are parsed from
    // that name.
    EXPECT_EQ(std::string(files[0].szPath), strDay + FakeName(3, 10, 15, 30, true));
    EXPECT_EQ(files[0].nChannel, 3);
    EXPECT_EQ(files[0].stTime.wHour, 10);
    EXPECT_EQ(files[0].stTime.wMinute, 15);
    EXPECT_EQ(files[0].stTime.wSecond, 30);

    std::vector<CRecSearch::_tagRecFile> none;
    // A missing folder gives a non-zero result and lists nothing.
    EXPECT_NE(search.ListFiles((strDay + "missing/").c_str(), (strDay + "missing/*").c_str(), none), 0);
    EXPECT_TRUE(none.empty());
}

// Files at exactly the same time group first; a looser pass may then add files within the window.
// The table shows the loose pass adding a file when the exact pass found three, and not when it
// found four. Entries come out in channel order.
TEST(PlugCommonSearch, GroupingExactThenLoosePass)
{
    struct FilePlan {
        int nChannel, nHour, nMinute, nSecond;
        bool bAlarm;
    };
    struct Case {
        const char* pszWhat;
        std::vector<FilePlan> files;
        std::vector<std::vector<int>> groupChannels;  // channels of each reported group, in order
    };
    // The case rows also show that one channel appears once per group, that channels above 15 have
    // no slot among the 16 entries, and that the loose window reaches 6 seconds but not 7.
    const Case cases[] = {
        {"three exact, then the loose pass adds the file 3 s later",
         {{0, 10, 0, 0, false}, {1, 10, 0, 0, false}, {2, 10, 0, 3, false}, {3, 10, 0, 0, false}},
         {{0, 1, 2, 3}}},
        {"four exact files: no loose pass",
         {{0, 10, 0, 0, false}, {1, 10, 0, 0, false}, {2, 10, 0, 0, false}, {3, 10, 0, 0, false}, {4, 10, 0, 3, false}},
         {{0, 1, 2, 3}, {4}}},
        {"7 s apart is too far for the loose pass", {{0, 10, 0, 0, false}, {1, 10, 0, 7, false}}, {{0}, {1}}},
        {"6 s apart joins", {{0, 10, 0, 6, false}, {1, 10, 0, 0, false}}, {{0, 1}}},
        {"the loose pass compares across the minute", {{0, 10, 0, 58, false}, {1, 10, 1, 2, false}}, {{0, 1}}},
        {"same channel, same time: two recordings", {{0, 10, 0, 0, false}, {0, 10, 0, 0, true}}, {{0}, {0}}},
        {"channels above 15 are left out of the record", {{0, 10, 0, 0, false}, {16, 10, 0, 0, false}}, {{0}}},
        {"a group of only out-of-range channels is not reported", {{16, 10, 0, 0, false}, {17, 11, 0, 0, false}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        TempTree tree;
        const std::string strDay = tree.Dir("2020-01-02");
        for (const FilePlan& f : c.files)
            tree.File("2020-01-02/" + FakeName(f.nChannel, f.nHour, f.nMinute, f.nSecond, f.bAlarm), "1000 0 0");
        CFakeSearch search;
        const std::vector<_tagRecGroup> groups = SearchGroups(search, strDay);
        ASSERT_EQ(groups.size(), c.groupChannels.size());
        for (size_t g = 0; g < groups.size(); ++g) {
            ASSERT_EQ(groups[g].nCount, static_cast<int>(c.groupChannels[g].size())) << "group " << g;
            for (int k = 0; k < groups[g].nCount; ++k) {
                EXPECT_EQ(groups[g].nChannel[k], c.groupChannels[g][k]) << "group " << g << " entry " << k;
                std::vector<int> channels;
                // Parsing each reported path back must give the channel stored beside it, so path
                // and channel were not paired across different files.
                search.ChannelsFromName(groups[g].szFile[k], channels);
                ASSERT_EQ(channels.size(), 1u);
                EXPECT_EQ(channels[0], c.groupChannels[g][k]) << "path and channel must belong together";
            }
        }
    }
}

// The grouping as first written: the whole list of files left is handed to CollectGroup for every
// recording, and the first file is taken off its front.
std::vector<_tagRecGroup> GroupsOneByOne(CRecSearch& search, const std::string& strFolder, const char* pszPattern)
{
    // Reference grouping: it takes the front file, lets GroupTwice gather its partners from the
    // rest, places the group and keeps it only if FillGroupInfo accepts it.
    std::vector<CRecSearch::_tagRecFile> files;
    search.ListFiles(strFolder.c_str(), (strFolder + pszPattern).c_str(), files);
    std::vector<_tagRecGroup> groups;
    // One record is reused without clearing; the PlaceGroup test starts from a record filled with
    // 0x5A and finds the unused entries zeroed.
    auto pRecord = std::make_unique<_tagRecGroup>();
    while (!files.empty()) {
        const CRecSearch::_tagRecFile first = files.front();
        files.erase(files.begin());
        std::vector<CRecSearch::_tagRecFile> group{first};
        search.GroupTwice(first, files, group);
        CRecSearch::PlaceGroup(first, group, pRecord.get());
        // push_back copies the record, so reusing pRecord for the next group leaves earlier groups
        // intact.
        if (search.FillGroupInfo(pRecord.get())) groups.push_back(*pRecord);
    }
    return groups;
}

// A family whose own rule is looser and stops at a group size, as a subclass may have it.
class CWideGroupSearch : public CFakeSearch {
public:
    // Moves files into the group while it has fewer than 3 members. A file is taken when its
    // distance in seconds from the first file is 0 on the exact pass, or at most
    // kGroupWindowSeconds on the loose pass, and its channel is not in the group yet.
    void CollectGroup(const _tagRecFile& first, BOOL bExact, std::vector<_tagRecFile>& files,
                      std::vector<_tagRecFile>& group) override
    {
        for (auto it = files.begin(); it != files.end() && group.size() < 3;) {
            // The distance uses seconds of the day, so 10:00:58 against 10:01:02 gives |60 − 56| =
            // 4. It does not wrap at midnight, so 23:59:59 and 00:00:00 are 86399 apart.
            const int d = std::abs((it->stTime.wHour - first.stTime.wHour) * 3600 +
                                   (it->stTime.wMinute - first.stTime.wMinute) * 60 +
                                   (it->stTime.wSecond - first.stTime.wSecond));
            const bool bTaken = std::any_of(group.begin(), group.end(),
                                            [&](const _tagRecFile& f) { return f.nChannel == it->nChannel; });
            if ((bExact ? d == 0 : d <= kGroupWindowSeconds) && !bTaken) {
                group.push_back(*it);
                // erase returns the next element, so the iterator is not advanced on this branch.
                it = files.erase(it);
            } else
                ++it;
        }
    }
};

// SearchFileCore must produce, byte for byte, the groups of the one-by-one reference on a large,
// irregular day, both for the base rule and for a subclass's own CollectGroup.
TEST(PlugCommonSearch, GroupsOfABusyDayAsWhenEveryFileWasCompared)
{
    // A day of many channels whose clips start close together, with repeated times, gaps and times at
    // the edge of the tolerances, some files that do not open and some without a duration.
    TempTree tree;
    const std::string strDay = tree.Dir("2020-01-02");
    unsigned nSeed = 12345;
    // A fixed-seed linear congruential generator takes bits 16 and up modulo n, so the same tree
    // is built on every run.
    auto next = [&nSeed](unsigned n) {
        nSeed = nSeed * 1103515245u + 12345u;
        return (nSeed >> 16) % n;
    };
    // The steps give repeated times, times just inside and outside the 6-second window, steps
    // around a minute and long gaps.
    const int kSteps[] = {0, 0, 0, 1, 3, 6, 7, 10, 11, 59, 60, 61, 300};
    int nSecond = 8 * 3600;
    int nWritten = 0;
    while (nWritten < 700) {
        nSecond += kSteps[next(std::size(kSteps))];
        // Channels 0 to 17, so 16 and 17 fall outside the record's 16 entries.
        const int nChannel = static_cast<int>(next(18));
        // One name in five carries the alarm flag.
        const std::string strName = FakeName(nChannel, nSecond / 3600, nSecond / 60 % 60, nSecond % 60, next(5) == 0);
        // A name that already exists is skipped without counting, so exactly 700 distinct files
        // are written.
        if (std::filesystem::exists(strDay + strName)) continue;
        const unsigned nKind = next(20);
        // One file in 20 fails to open, three in 20 have zero duration, and the rest last 1000.
        tree.File("2020-01-02/" + strName, nKind == 0 ? "fail" : nKind < 4 ? "0 0 0" : "1000 0 0");
        ++nWritten;
    }
    // The day's last second and the first of the day, far apart in the list.
    tree.File("2020-01-02/" + FakeName(1, 23, 59, 59), "1000 0 0");
    tree.File("2020-01-02/" + FakeName(2, 0, 0, 0), "1000 0 0");

    CFakeSearch fake;
    CWideGroupSearch wide;
    // The subclass overrides CollectGroup, so both the reference and the core call its rule for
    // that pass.
    for (CFakeSearch* pSearch : {&fake, static_cast<CFakeSearch*>(&wide)}) {
        SCOPED_TRACE(pSearch == &fake ? "base rule" : "wider rule of a subclass");
        const std::vector<_tagRecGroup> expected = GroupsOneByOne(*pSearch, strDay, "c*.rec");
        std::vector<_tagRecGroup> groups;
        EXPECT_EQ(pSearch->SearchFileCore(strDay.c_str(), "c*.rec", &groups, CollectGroupRecord), 0);
        // More than 200 groups shows the day really splits into many groups.
        ASSERT_GT(expected.size(), 200u);
        ASSERT_EQ(groups.size(), expected.size());
        for (size_t g = 0; g < groups.size(); ++g)
            ASSERT_EQ(std::memcmp(&groups[g], &expected[g], sizeof(_tagRecGroup)), 0)
                << "group " << g << " starting with " << expected[g].szFile[0];
    }
}

// PlaceGroup orders entries by channel and, when a channel repeats, keeps the member that came
// first. It drops channels outside 0 to 15, takes the start time from the first file and clears
// the rest.
TEST(PlugCommonSearch, PlaceGroupOrdersByChannelFirstMemberWins)
{
    auto make = [](int nChannel, const char* pszPath) {
        CRecSearch::_tagRecFile f{};
        std::strcpy(f.szPath, pszPath);
        f.nChannel = nChannel;
        f.stTime = SYSTEMTIME{2020, 1, 0, 2, 9, 59, 58, 0};
        return f;
    };
    // ch1a comes before ch1b in the list, and -1 is out of range; 15 is the highest channel that
    // fits.
    const std::vector<CRecSearch::_tagRecFile> group = {make(3, "/d/ch3"), make(1, "/d/ch1a"), make(-1, "/d/neg"),
                                                        make(2, "/d/ch2"), make(1, "/d/ch1b"), make(15, "/d/ch15")};
    _tagRecGroup record;
    // The 0x5A fill shows which fields PlaceGroup writes: duration, name count and unused entries
    // must all come out zero.
    std::memset(&record, 0x5A, sizeof(record));
    CRecSearch::PlaceGroup(group[0], group, &record);
    ASSERT_EQ(record.nCount, 4);
    const int channels[] = {1, 2, 3, 15};
    const char* paths[] = {"/d/ch1a", "/d/ch2", "/d/ch3", "/d/ch15"};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(record.nChannel[k], channels[k]);
        EXPECT_STREQ(record.szFile[k], paths[k]);
    }
    // The start second comes from group[0]; duration and input names stay empty until
    // FillGroupInfo.
    EXPECT_EQ(record.stStart.wSecond, 58);
    EXPECT_EQ(record.nDuration, 0);
    EXPECT_EQ(record.ioName.nCount, 0);
    ExpectWellFormed(record);
}

// FillGroupInfo opens the members in order and drops those that fail. It takes time, duration,
// alarm and input names from the first one with a duration, or else from the last one that opened.
// A group with no member that opens is not reported.
TEST(PlugCommonSearch, FillGroupInfoChoosesFileAndDropsUnopenable)
{
    // Each file's text: "fail" or "<duration> <year> <alarm>" (see FakeRecorder.h).
    struct Case {
        const char* pszWhat;
        std::vector<std::string> texts;  // channels 0, 1, 2, ... all at 10:00:00
        std::vector<int> alarmNames;     // channels whose name carries the alarm flag
        bool bReported;
        std::vector<int> keptChannels;
        int nChosenChannel;  // whose input names, time and alarm the group takes
        int nDuration;
        int nYear;  // 2020 = time from the chosen file's name
        int nAlarm;
    };
    const Case cases[] = {
        {"first with a duration wins", {"4000 0 0", "5000 0 0"}, {}, true, {0, 1}, 0, 4000, 2020, 0},
        {"zero-length first file: next with a duration",
         {"0 0 0", "0 0 0", "5000 0 0"},
         {2},
         true,
         {0, 1, 2},
         2,
         5000,
         2020,
         1},
        {"all zero-length: the last", {"0 0 0", "0 0 0"}, {}, true, {0, 1}, 1, 0, 2020, 0},
        {"a single zero-length file", {"0 2018 0"}, {}, true, {0}, 0, 0, 2018, 0},
        {"file's own start time and alarm win", {"3000 2019 4"}, {0}, true, {0}, 0, 3000, 2019, 4},
        {"failing first file left out", {"fail", "3000 2019 0", "3000 0 0"}, {}, true, {1, 2}, 1, 3000, 2019, 0},
        {"failing files between zero-length ones", {"0 0 0", "fail", "fail"}, {}, true, {0}, 0, 0, 2020, 0},
        {"failing file before the chosen one",
         {"0 0 0", "fail", "7000 0 0", "1000 0 0"},
         {},
         true,
         {0, 2, 3},
         2,
         7000,
         2020,
         0},
        {"none opens: dropped", {"fail", "fail"}, {}, false, {}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        TempTree tree;
        const std::string strDay = tree.Dir("2020-01-02");
        for (size_t ch = 0; ch < c.texts.size(); ++ch) {
            const bool bAlarm =
                std::find(c.alarmNames.begin(), c.alarmNames.end(), static_cast<int>(ch)) != c.alarmNames.end();
            tree.File("2020-01-02/" + FakeName(static_cast<int>(ch), 10, 0, 0, bAlarm), c.texts[ch]);
        }
        CFakeSearch search;
        const std::vector<_tagRecGroup> groups = SearchGroups(search, strDay);
        if (!c.bReported) {
            EXPECT_TRUE(groups.empty());
            continue;
        }
        ASSERT_EQ(groups.size(), 1u);
        const _tagRecGroup& group = groups[0];
        ASSERT_EQ(group.nCount, static_cast<int>(c.keptChannels.size()));
        for (int k = 0; k < group.nCount; ++k) {
            EXPECT_EQ(group.nChannel[k], c.keptChannels[k]);
            std::vector<int> channels;
            search.ChannelsFromName(group.szFile[k], channels);
            EXPECT_EQ(channels.at(0), c.keptChannels[k]);
        }
        const bool bChosenAlarm =
            std::find(c.alarmNames.begin(), c.alarmNames.end(), c.nChosenChannel) != c.alarmNames.end();
        // The fake reader names its first input after its own file, so this shows whose input
        // names the group took.
        EXPECT_EQ(std::string(group.ioName.szName[0]), FakeName(c.nChosenChannel, 10, 0, 0, bChosenAlarm));
        EXPECT_EQ(group.nDuration, c.nDuration);
        EXPECT_EQ(group.stStart.wYear, c.nYear);
        // With year 2020 the start comes from the file name at 10:00; a file with its own start
        // year reports hour 8 from the reader.
        if (c.nYear == 2020)
            EXPECT_EQ(group.stStart.wHour, 10);
        else
            EXPECT_EQ(group.stStart.wHour, 8);
        EXPECT_EQ(group.nAlarm, c.nAlarm);
    }

    CFakeSearch search;
    _tagRecGroup empty{};
    // An empty record, or one with a negative count, is refused.
    EXPECT_FALSE(search.FillGroupInfo(&empty));
    empty.nCount = -3;
    EXPECT_FALSE(search.FillGroupInfo(&empty));
}

// CheckFolder walks day folders from the root, including day folders nested in day folders, and
// stops at the first recording that opens. It copies that reader's terminal info and input names.
TEST(PlugCommonSearch, CheckFolderFindsFirstRecordingThatOpens)
{
    TempTree tree;
    tree.File(FakeName(0, 9, 0, 0), "fail");                 // in the root, does not open
    tree.File("other/" + FakeName(1, 9, 0, 0), "1000 0 0");  // not a day folder: not searched
    tree.File("2016-01-01/2016-01-02/" + FakeName(5, 9, 0, 0), "1000 0 0");

    CFakeSearch search;
    _tagTerminalInfo terminal{};
    _tagIOName ioName{};
    EXPECT_EQ(search.CheckFolder(tree.Root().c_str(), 0, 0, 0, &terminal, &ioName, 1), 0);
    EXPECT_STREQ(terminal.szInfo[2], "PLATE-1");
    // The input names come from the channel 5 file, the one in the nested day folder.
    EXPECT_EQ(std::string(ioName.szName[0]), FakeName(5, 9, 0, 0));
    // m_enteredDays lists the day folders the walk entered, in order: the outer day, then the
    // nested one.
    ASSERT_EQ(search.m_enteredDays.size(), 2u);
    EXPECT_EQ(search.m_enteredDays[0], tree.Root() + "2016-01-01/");
    EXPECT_EQ(search.m_enteredDays[1], tree.Root() + "2016-01-01/2016-01-02/");

    // Null buffers are allowed; a tree without a recording that opens gives 1.
    EXPECT_EQ(search.CheckFolder(tree.Root().c_str(), 0, 0, 0, nullptr, nullptr, 1), 0);
    TempTree empty;
    empty.File("other/" + FakeName(1, 9, 0, 0), "1000 0 0");
    empty.File(FakeName(2, 9, 0, 0), "fail");
    // The only openable file sits in a folder that is not a day, and the root file fails, so the
    // result is 1.
    EXPECT_EQ(search.CheckFolder(empty.Root().c_str(), 0, 0, 0, nullptr, nullptr, 1), 1);
    EXPECT_EQ(search.CheckFolder((empty.Root() + "missing/").c_str(), 0, 0, 0, nullptr, nullptr, 1), 1);
}

TEST(PlugCommonSearch, CheckFolderDoesNotFollowLinksToFolders)
{
    TempTree tree;
    tree.File("real/" + FakeName(0, 9, 0, 0), "1000 0 0");
    tree.Dir("2016-01-01");
    // A day-named link back to the root would make the walk endless; one to a folder with a recording
    // must not count either.
    std::filesystem::create_directory_symlink(tree.Root(), tree.Root() + "2016-01-01/2016-01-01");
    std::filesystem::create_directory_symlink(tree.Root() + "real", tree.Root() + "2016-01-02");

    CFakeSearch search;
    // Neither link is entered: the only day walked is the real, empty one, so no recording is
    // found.
    EXPECT_EQ(search.CheckFolder(tree.Root().c_str(), 0, 0, 0, nullptr, nullptr, 1), 1);
    ASSERT_EQ(search.m_enteredDays.size(), 1u);
    EXPECT_EQ(search.m_enteredDays[0], tree.Root() + "2016-01-01/");
}

// A recording kMaxCheckDepth day folders deep is found; one level deeper is not.
TEST(PlugCommonSearch, CheckFolderStopsAtDepthLimit)
{
    struct Case {
        int nLevels;
        int nResult;
    };
    const Case cases[] = {{1, 0}, {CRecSearch::kMaxCheckDepth, 0}, {CRecSearch::kMaxCheckDepth + 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nLevels);
        TempTree tree;
        std::string strRel;
        for (int i = 0; i < c.nLevels; ++i)
            strRel += "2016-01-01/";
        tree.File(strRel + FakeName(0, 9, 0, 0), "1000 0 0");
        CFakeSearch search;
        EXPECT_EQ(search.CheckFolder(tree.Root().c_str(), 0, 0, 0, nullptr, nullptr, 1), c.nResult);
    }
}

// A folder literally named "2016-05-06\..\..\outside" is not a day: the walk does not enter it,
// and listing it lists that folder itself, never the folder its name would lead to on Windows.
TEST(PlugCommonSearch, BackslashInAFolderNameLeadsNowhereElse)
{
    TempTree tree;
    const std::string strRoot = tree.Dir("root");
    const std::string strEvil = tree.Dir("root/2016-05-06\\..\\..\\outside");
    tree.File("root/2016-05-06\\..\\..\\outside/" + FakeName(1, 9, 0, 0), "1000 0 0");
    tree.File("outside/" + FakeName(0, 9, 0, 0), "1000 0 0");  // what the escape would reach
    tree.File("root/2016-05-06/" + FakeName(2, 9, 0, 0), "fail");

    CFakeSearch search;
    std::vector<_tagRecDay> days;
    search.SearchDay(strRoot.c_str(), &days, CollectDay);
    ASSERT_EQ(days.size(), 1u);
    // The only day reported is the real 2016-05-06 folder, not the folder whose name contains
    // backslashes.
    EXPECT_EQ(std::string(days[0].szPath), strRoot + "2016-05-06/");

    // The walk enters only the real day, whose one file fails, so the check gives 1.
    EXPECT_EQ(search.CheckFolder(strRoot.c_str(), 0, 0, 0, nullptr, nullptr, 1), 1);
    EXPECT_EQ(search.m_enteredDays, std::vector<std::string>{strRoot + "2016-05-06/"});

    const std::vector<_tagRecGroup> groups = SearchGroups(search, strEvil);
    ASSERT_EQ(groups.size(), 1u);
    // Grouping the backslash-named folder lists its own file, not the one in "outside".
    EXPECT_EQ(std::string(groups[0].szFile[0]), strEvil + FakeName(1, 9, 0, 0));
}

// Named pipes and links to devices named like recordings, among real ones: listing, grouping and the
// folder check pass them by and never block on them.
TEST(PlugCommonSearch, ListingSeesWhatTheFindFunctionsSeeInTheirOrder)
{
    // Names that sort differently with and without case, a link to a recording, a broken link, a pipe
    // and a folder under recording names, a name that is not UTF-8.
    TempTree tree;
    const std::string strDay = tree.Dir("2020-01-02");
    // The two names differ only in the case of one letter, so their order depends on whether
    // sorting ignores case.
    const std::string strLower = "c01-100000-a.rec", strUpper = "c01-100000-B.rec";
    tree.File("2020-01-02/" + strUpper, "1000 0 0");
    tree.File("2020-01-02/" + strLower, "1000 0 0");
    tree.File("2020-01-02/" + FakeName(0, 9, 0, 0), "1000 0 0");
    // One name holds a byte that is not valid UTF-8.
    tree.File("2020-01-02/c02-100000-\xff.rec", "1000 0 0");
    tree.File("2020-01-02/notes.txt", "");
    tree.Dir("2020-01-02/" + FakeName(3, 10, 0, 0));
    ASSERT_EQ(symlink((strDay + strLower).c_str(), (strDay + FakeName(4, 10, 0, 0)).c_str()), 0);
    ASSERT_EQ(symlink((strDay + "gone").c_str(), (strDay + FakeName(5, 10, 0, 0)).c_str()), 0);
    // Opening a named pipe for reading waits for a writer, so the listing must not open it.
    ASSERT_EQ(mkfifo((strDay + FakeName(6, 10, 0, 0)).c_str(), 0600), 0);

    CFakeSearch search;
    std::vector<std::string> expected;
    WIN32_FIND_DATAA fd;
    // The expected list is built with the find functions themselves. Folders, devices and names
    // CheckFileName rejects are skipped, and the listing must then match in content and in order.
    HANDLE hFind = FindFirstFileA((strDay + "c*-*-*.rec").c_str(), &fd);
    ASSERT_NE(hFind, INVALID_HANDLE_VALUE);
    do {
        const std::string strPath = strDay + fd.cFileName;
        if (!(fd.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) &&
            search.CheckFileName(strPath.c_str()))
            expected.push_back(strPath);
    } while (FindNextFileA(hFind, &fd));
    FindClose(hFind);
    ASSERT_GE(expected.size(), 4u);

    std::vector<CRecSearch::_tagRecFile> files;
    EXPECT_EQ(search.ListFiles(strDay.c_str(), (strDay + "c*-*-*.rec").c_str(), files), 0);
    std::vector<std::string> listed;
    for (const CRecSearch::_tagRecFile& file : files)
        listed.push_back(file.szPath);
    EXPECT_EQ(listed, expected);
    // No match gives ERROR_FILE_NOT_FOUND, and a missing folder gives ERROR_PATH_NOT_FOUND, as the
    // find functions report them.
    EXPECT_EQ(search.ListFiles(strDay.c_str(), (strDay + "x*.rec").c_str(), files),
              static_cast<int>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(search.ListFiles(strDay.c_str(), (strDay + "missing/c*.rec").c_str(), files),
              static_cast<int>(ERROR_PATH_NOT_FOUND));

    // The folder check takes the first name without regard to case: the lower-case one.
    std::filesystem::remove(strDay + FakeName(0, 9, 0, 0));
    _tagIOName names{};
    EXPECT_EQ(search.CheckFolder(tree.Root().c_str(), 0, 0, 0, nullptr, &names, 1), 0);
    // substr(0, 19) keeps what fits a 20-byte name with its terminator; strLower is 16 characters,
    // so it stays whole.
    EXPECT_EQ(std::string(names.szName[0]), strLower.substr(0, 19));
}

TEST(PlugCommonSearch, PipesAndDevicesAmongRecordingsAreSkipped)
{
    TempTree tree;
    const std::string strDay = tree.Dir("2020-01-02");
    tree.File("2020-01-02/" + FakeName(0, 10, 0, 0), "4000 0 0");
    ASSERT_EQ(mkfifo((strDay + FakeName(1, 10, 0, 0)).c_str(), 0600), 0);
    // A link to /dev/zero has a recording name, but reading it never reaches an end.
    ASSERT_EQ(symlink("/dev/zero", (strDay + FakeName(2, 10, 0, 0)).c_str()), 0);
    // Alone in a folder of their own, the folder check has nothing else to stop at.
    const std::string strOnly = tree.Dir("only/2020-01-03");
    ASSERT_EQ(mkfifo((strOnly + FakeName(0, 11, 0, 0)).c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (strOnly + FakeName(1, 11, 0, 0)).c_str()), 0);

    CFakeSearch search;
    const std::vector<_tagRecGroup> groups =
        RunWithDeadline("SearchFile", [&] { return SearchGroups(search, strDay); });
    // Only the regular file is grouped; the pipe and the device link are passed by.
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].nCount, 1);
    EXPECT_EQ(std::string(groups[0].szFile[0]), strDay + FakeName(0, 10, 0, 0));

    // The folder under "only" holds nothing but the pipe and the link, so the check finds no
    // recording and gives 1.
    EXPECT_EQ(RunWithDeadline(
                  "CheckFolder",
                  [&] { return search.CheckFolder((tree.Root() + "only/").c_str(), 0, 0, 0, nullptr, nullptr, 1); }),
              1);
    // From the root, the regular file in 2020-01-02 opens, so the check succeeds.
    EXPECT_EQ(RunWithDeadline("CheckFolder",
                              [&] { return search.CheckFolder(tree.Root().c_str(), 0, 0, 0, nullptr, nullptr, 1); }),
              0);
}

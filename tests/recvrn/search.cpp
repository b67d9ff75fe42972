// The AVI searcher: recording names, dates from day folders, grouping, folder check, and the start
// time of files opened by a path the searcher does not accept.
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <map>

#include <gtest/gtest.h>

#include "RecvrnFixture.h"
#include "Watchdog.h"
#include "search/FileSearchVRN.h"

using namespace recvrn_test;

namespace {

std::string Name(int h, int m, int s, bool alarm, int channel)
{
    return recgen::MakeAviRecordingName(h, m, s, alarm, channel);
}

// A small recording of nFrames at 25 fps.
void Recording(const std::string& path, int nFrames = 25)
{
    RecordingPlan plan;
    plan.nFrames = nFrames;
    plan.nInfoEvery = 0;
    WriteRecording(path, plan);
}

std::vector<_tagRecGroup> SearchGroups(CFileSearchVRN& search, const std::string& dayFolder)
{
    std::vector<_tagRecGroup> groups;
    search.SearchFile(dayFolder.c_str(), &groups, [](const _tagRecGroup* g, void* user) {
        static_cast<std::vector<_tagRecGroup>*>(user)->push_back(*g);
    });
    return groups;
}

std::string Date(const SYSTEMTIME& t)
{
    char b[64];
    snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return b;
}

}  // namespace

TEST(FileSearchVRN, RecordingNames)
{
    struct Case {
        const char* path;
        bool bAccepted;
        int nChannel;
        bool bAlarm;
    } cases[] = {
        {"/r/2016-05-04/101530-000000-100-03-000.avi", true, 3, true},
        {"/r/2016-05-04/101530-000000-000-03-000.avi", true, 3, false},
        {"/r/2016-05-04/101530-000000-900-12-000.avi", true, 12, true},
        {"/r/2016-05-04/101530-000000-.00-15-000.avi", true, 15, false},  // "." is below "0"
        {"/r/2016-05-04/101530-000000-000-10-000.avi", true, 10, false},  // not channel 0
        {"/r/2016-05-04/101530-000000-000-x5-000.avi", true, 5, false},   // one-digit form
        {"/r/C:\\rec/2016-05-04/101530-000000-100-07-000.avi", true, 7, true},
        {"C:\\rec\\2016-05-04\\101530-000000-100-07-000.avi", false, 0, false},  // a backslash is part of a name
        {"/r/2016-05-04/101530-000000-100-03-00.avi", false, 0, false},          // 27 characters
        {"/r/2016-05-04/101530-000000-100-03-0000.avi", false, 0, false},        // 29 characters
        {"/r/2016-05-04/101530_000000-100-03-000.avi", false, 0, false},
        {"/r/2016-05-04/101530-000000_100-03-000.avi", false, 0, false},
        {"/r/2016-05-04/101530-000000-100_03-000.avi", false, 0, false},
        {"/r/2016-05-04/101530-000000-100-03_000.avi", false, 0, false},
        {"101530-000000-100-03-000.avi", false, 0, false},  // no folder at all
        {"/r/2016-05-04/ch1-01-101530-000000-0100000.h264", false, 0, false},
    };
    CFileSearchVRN search;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const char* name = search.CheckFileName(c.path);
        ASSERT_EQ(name != nullptr, c.bAccepted);
        std::vector<int> channels;
        EXPECT_EQ(search.ChannelsFromName(c.path, channels), c.bAccepted ? TRUE : FALSE);
        if (!c.bAccepted) {
            EXPECT_TRUE(channels.empty());
            continue;
        }
        EXPECT_EQ(strlen(name), 28u);
        EXPECT_EQ(channels, std::vector<int>{c.nChannel});
        EXPECT_EQ(search.AlarmFromName(c.path), c.bAlarm ? TRUE : FALSE);
        SYSTEMTIME t{};
        ASSERT_TRUE(search.TimeFromName(c.path, &t));
        EXPECT_EQ(Date(t), "2016-05-04 10:15:30");
    }
    SYSTEMTIME t{};
    EXPECT_FALSE(search.TimeFromName("/r/2016-05-04/1o1530-000000-100-03-000.avi", &t));
}

TEST(FileSearchVRN, DateComesFromTheFilesOwnDayFolder)
{
    TempDir dir;
    const std::string inMay3 = dir.Make("2016-05-03/" + Name(9, 0, 0, false, 0));
    const std::string inMay4 = dir.Make("2016-05-04/" + Name(10, 15, 30, true, 3));
    const std::string loose = dir.Make("misc/" + Name(11, 0, 0, false, 1));
    Recording(inMay3);
    Recording(inMay4);
    Recording(loose);

    CFileSearchVRN search;
    SYSTEMTIME t{};
    // Before any folder check a file outside a day folder has no date.
    ASSERT_TRUE(search.TimeFromName(loose.c_str(), &t));
    EXPECT_EQ(t.wYear, 0);

    _tagTerminalInfo term{};
    _tagIOName io{};
    ASSERT_EQ(search.CheckFolder((dir.Path() + "/").c_str(), 0, 0, 0, &term, &io, 1), 0);
    EXPECT_STREQ(term.szInfo[2], "AB-123-CD");
    EXPECT_EQ(io.nCount, 6);
    const _tagRecDay day = search.RememberedDay();
    EXPECT_EQ(day.nDay, 3);  // the walk stopped in the first day folder

    ASSERT_TRUE(search.TimeFromName(inMay4.c_str(), &t));
    EXPECT_EQ(Date(t), "2016-05-04 10:15:30");
    ASSERT_TRUE(search.TimeFromName(loose.c_str(), &t));
    EXPECT_EQ(Date(t), "2016-05-03 11:00:00");  // the remembered day is the fallback

    // A search of the 4th after a check that passed the 3rd still dates its recordings the 4th.
    const std::vector<_tagRecGroup> groups = SearchGroups(search, dir.Path() + "/2016-05-04/");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(Date(groups[0].stStart), "2016-05-04 10:15:30");
    EXPECT_EQ(groups[0].nChannel[0], 3);
    EXPECT_EQ(groups[0].nAlarm, 1);
    EXPECT_EQ(groups[0].nDuration, 1000);
}

TEST(FileSearchVRN, CheckFolderWithoutRecordingsFindsNone)
{
    TempDir dir;
    WriteBytes(dir.Make("2016-05-03/notes.txt"), {1, 2, 3});
    // A recording name whose file is not an AVI does not count.
    WriteBytes(dir.Make("2016-05-03/" + Name(9, 0, 0, false, 0)), {'R', 'I', 'F', 'F'});
    CFileSearchVRN search;
    EXPECT_EQ(search.CheckFolder((dir.Path() + "/").c_str(), 0, 0, 0, nullptr, nullptr, 1), 1);
}

TEST(FileSearchVRN, GroupsChannelsWithinSevenSecondsUpToSixteen)
{
    TempDir dir;
    const std::string day = dir.Path() + "/2016-05-04/";
    for (int ch = 0; ch < 16; ++ch)
        Recording(dir.Make("2016-05-04/" + Name(10, 0, 0, false, ch)), 10 + ch);
    // Exact pass gathers three, so the loose pass adds the one 6 s later but not the one 7 s later.
    Recording(dir.Make("2016-05-04/" + Name(10, 20, 0, false, 0)));
    Recording(dir.Make("2016-05-04/" + Name(10, 20, 0, false, 1)));
    Recording(dir.Make("2016-05-04/" + Name(10, 20, 0, false, 2)));
    Recording(dir.Make("2016-05-04/" + Name(10, 20, 6, false, 3)));
    Recording(dir.Make("2016-05-04/" + Name(10, 20, 7, false, 4)));
    // The same channel at the same time twice: two recordings.
    Recording(dir.Make("2016-05-04/103000-000001-000-05-000.avi"));
    Recording(dir.Make("2016-05-04/103000-000002-000-05-000.avi"));

    CFileSearchVRN search;
    std::vector<_tagRecGroup> groups = SearchGroups(search, day);
    std::map<std::string, std::vector<int>> byStart;
    for (const _tagRecGroup& g : groups) {
        std::vector<int> channels(g.nChannel, g.nChannel + g.nCount);
        for (int k = 0; k < g.nCount; ++k)
            EXPECT_NE(g.szFile[k][0], 0);
        for (int k = g.nCount; k < 16; ++k)
            EXPECT_EQ(g.szFile[k][0], 0);
        byStart[Date(g.stStart)].insert(byStart[Date(g.stStart)].end(), channels.begin(), channels.end());
    }
    ASSERT_EQ(groups.size(), 5u);
    std::vector<int> all16;
    for (int ch = 0; ch < 16; ++ch)
        all16.push_back(ch);
    EXPECT_EQ(byStart["2016-05-04 10:00:00"], all16);
    EXPECT_EQ(byStart["2016-05-04 10:20:00"], (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(byStart["2016-05-04 10:20:07"], (std::vector<int>{4}));
    EXPECT_EQ(byStart["2016-05-04 10:30:00"], (std::vector<int>{5, 5}));
    for (const _tagRecGroup& g : groups) {
        if (g.nCount == 16) {
            // Channel k's file sits at index k, two-digit channels included.
            EXPECT_NE(strstr(g.szFile[12], "-12-000.avi"), nullptr);
            EXPECT_EQ(g.nDuration, 400);  // the first file: 10 frames at 25 fps
        }
    }
}

TEST(FileSearchVRN, DaysBelowARoot)
{
    TempDir dir;
    Recording(dir.Make("2016-05-03/" + Name(9, 0, 0, false, 0)));
    Recording(dir.Make("2016-05-04/" + Name(9, 0, 0, false, 0)));
    Recording(dir.Make("2016-13-01/" + Name(9, 0, 0, false, 0)));
    CFileSearchVRN search;
    std::vector<_tagRecDay> days;
    search.SearchDay((dir.Path() + "/").c_str(), &days, [](const _tagRecDay* d, void* user) {
        static_cast<std::vector<_tagRecDay>*>(user)->push_back(*d);
    });
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].nDay, 3);
    EXPECT_EQ(days[1].nDay, 4);
}

// A file opened by a path whose name is not a recording name: date from its day folder, else from
// its modification time; time of day from the name's first six characters when they are a time.
TEST(FileH264, StartTimeOfFilesWithOtherNames)
{
    TempDir dir;
    struct tm when = {};
    when.tm_year = 2015 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 2;
    when.tm_hour = 12;
    when.tm_isdst = -1;
    const time_t mtime = mktime(&when);
    struct Case {
        std::string relative;
        const char* expect;
    } cases[] = {
        {"2016-05-04/clip.avi", "2016-05-04 00:00:00"},
        {"2016-05-04/101530.avi", "2016-05-04 10:15:30"},
        {"misc/101530-copy.avi", "2015-03-02 10:15:30"},
        {"misc/996061.avi", "2015-03-02 00:00:00"},
        {"misc/" + Name(8, 9, 10, false, 2), "2015-03-02 08:09:10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        const std::string path = dir.Make(c.relative);
        Recording(path);
        struct timeval tv[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(utimes(path.c_str(), tv), 0);
        CFileH264 file;
        ASSERT_EQ(file.Open(path.c_str(), 0, 0, 0, 0), 0);
        _tagRecFileInfo info{};
        file.GetFileInfo(&info);
        EXPECT_EQ(Date(info.stStart), c.expect);
    }
}

// A named pipe and a link to /dev/zero under recording names, beside a real recording: the search,
// the folder check and the reader pass them by at once.
TEST(FileSearchVRN, PipesAndDevicesNamedLikeRecordings)
{
    TempDir dir;
    Recording(dir.Make("2016-05-04/" + Name(9, 0, 0, false, 0)));
    const std::string fifo = dir.Make("2016-05-04/" + Name(9, 0, 0, false, 1));
    const std::string zero = dir.Make("2016-05-04/" + Name(9, 0, 0, false, 2));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
    ASSERT_EQ(mkfifo(dir.Make("only/2016-05-05/" + Name(9, 0, 0, false, 0)).c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.Make("only/2016-05-05/" + Name(9, 0, 0, false, 1)).c_str()), 0);

    for (const std::string& path : {fifo, zero}) {
        SCOPED_TRACE(path);
        CFileH264 file;
        EXPECT_EQ(RunWithDeadline("CFileH264::Open", [&] { return file.Open(path.c_str(), 0, 0, 0, 0); }), 1);
    }
    CFileSearchVRN search;
    const std::vector<_tagRecGroup> groups =
        RunWithDeadline("SearchFile", [&] { return SearchGroups(search, dir.Path() + "/2016-05-04/"); });
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].nCount, 1);
    EXPECT_EQ(groups[0].nChannel[0], 0);
    EXPECT_EQ(RunWithDeadline(
                  "CheckFolder",
                  [&] { return search.CheckFolder((dir.Path() + "/only/").c_str(), 0, 0, 0, nullptr, nullptr, 1); }),
              1);
    EXPECT_EQ(
        RunWithDeadline("CheckFolder",
                        [&] { return search.CheckFolder((dir.Path() + "/").c_str(), 0, 0, 0, nullptr, nullptr, 1); }),
        0);
}

// A folder literally named "2016-05-06\..\..\outside" is no day: not reported, not entered by the
// folder check, and it dates nothing. Listing it lists that folder only.
TEST(FileSearchVRN, BackslashDayFolderIsNoDay)
{
    TempDir dir;
    const std::string evil = "root/2016-05-06\\..\\..\\outside/";
    const std::string inside = dir.Make(evil + Name(9, 0, 0, false, 0));
    Recording(inside);
    Recording(dir.Make("outside/" + Name(10, 0, 0, false, 1)));
    const std::string root = dir.Path() + "/root/";

    CFileSearchVRN search;
    std::vector<_tagRecDay> days;
    search.SearchDay(root.c_str(), &days, [](const _tagRecDay* d, void* user) {
        static_cast<std::vector<_tagRecDay>*>(user)->push_back(*d);
    });
    EXPECT_TRUE(days.empty());
    EXPECT_EQ(search.CheckFolder(root.c_str(), 0, 0, 0, nullptr, nullptr, 1), 1);

    const std::vector<_tagRecGroup> groups = SearchGroups(search, dir.Path() + "/" + evil);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(std::string(groups[0].szFile[0]), inside);
    // Its folder's name does not date it (the file's own time does).
    EXPECT_NE(Date(groups[0].stStart).substr(0, 10), "2016-05-06");
    SYSTEMTIME t{};
    ASSERT_TRUE(search.TimeFromName(inside.c_str(), &t));
    EXPECT_EQ(t.wYear, 0);
}

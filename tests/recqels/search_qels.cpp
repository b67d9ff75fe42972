// The .h264 searcher: file-name rule, grouping of channel files and the search exports.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AvFileApi.h"
#include "FileSearchQels.h"
#include "QelsTestUtil.h"
#include "Watchdog.h"

namespace fs = std::filesystem;
using qelstest::TempDir;

// The name is what follows the last '/', since a backslash counts as part of the name. It is
// accepted at exactly 32 characters with dashes at 3, 6, 13 and 20. AVFILE_CheckFileName reports
// the same decision as 0 for accepted and 1 for refused.
TEST(QelsNames, FileNameRule)
{
    CFileSearchQels search;
    const struct {
        const char* path;
        bool accepted;
    } cases[] = {
        {"/rec/2026-12-14/REC-01-102030-000000-000000.h264", true},
        {"D:\\rec/REC-01-102030-000000-000000.h264", true},
        {"D:\\rec\\2026-12-14\\REC-01-102030-000000-000000.h264", false},  // a backslash is part of a name
        {"/rec/x\\REC-01-102030-000000-000000.h264", false},
        {"REC-01-102030-000000-000000.h264", false},        // no separator at all
        {"/rec/REC-01-102030-000000-00000.h264", false},    // 31 characters
        {"/rec/REC-01-102030-000000-0000000.h264", false},  // 33 characters
        {"/rec/REC_01-102030-000000-000000.h264", false},   // no dash at 3
        {"/rec/REC-01_102030-000000-000000.h264", false},   // at 6
        {"/rec/REC-01-102030_000000-000000.h264", false},   // at 13
        {"/rec/REC-01-102030-000000_000000.h264", false},   // at 20
        {"/rec/", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // The returned pointer is checked by its content, the bare file name.
        const char* name = search.CheckFileName(c.path);
        EXPECT_EQ(name != nullptr, c.accepted) << c.path;
        if (name) {
            EXPECT_STREQ(name, "REC-01-102030-000000-000000.h264");
        }
        EXPECT_EQ(AVFILE_CheckFileName(c.path), c.accepted ? 0 : 1) << c.path;
    }
    // A null path gives a null result.
    EXPECT_EQ(search.CheckFileName(nullptr), nullptr);
    EXPECT_EQ(AVFILE_CheckFileName("/rec/2026-12-14/REC-01-102030.avi"), 1);

    // A parsed channel is appended as the name's two digits minus one, so "01" becomes 0 and "05"
    // becomes 4. A refused name returns false and appends nothing, which leaves {0, 4}.
    std::vector<int> channels;
    EXPECT_TRUE(search.ChannelsFromName("/r/REC-01-102030-000000-000000.h264", channels));
    EXPECT_TRUE(search.ChannelsFromName("/r/REC-05-102030-000000-000000.h264", channels));
    EXPECT_FALSE(search.ChannelsFromName("/r/short.h264", channels));
    EXPECT_EQ(channels, (std::vector<int>{0, 4}));

    EXPECT_TRUE(search.AlarmFromName("/r/REC-01-102030-000000-000010.h264"));
    EXPECT_TRUE(search.AlarmFromName("/r/REC-01-102030-000000-000020.h264"));
    EXPECT_FALSE(search.AlarmFromName("/r/REC-01-102030-000000-000000.h264"));
    EXPECT_FALSE(search.AlarmFromName("/r/REC-01-102030-000000-0000100.h264"));

    // The name holds only the time of day, read from the digits at 7 to 12, so 235958 becomes
    // 23:59:58. The date is always set to 2012-01-01, and a non-digit makes the parse fail.
    SYSTEMTIME t{};
    ASSERT_TRUE(search.TimeFromName("/r/REC-01-235958-000000-000000.h264", &t));
    EXPECT_EQ(t.wYear, 2012);
    EXPECT_EQ(t.wMonth, 1);
    EXPECT_EQ(t.wDay, 1);
    EXPECT_EQ(t.wHour, 23);
    EXPECT_EQ(t.wMinute, 59);
    EXPECT_EQ(t.wSecond, 58);
    EXPECT_FALSE(search.TimeFromName("/r/REC-01-1x2030-000000-000000.h264", &t));
    EXPECT_EQ(recgen::QelsFileName(3, 10, 20, 30, true), "REC-03-102030-000000-000010.h264");
}

namespace {

struct Found {
    std::vector<_tagRecGroup> groups;
};

// OnGroup copies each reported group into the Found that the user pointer addresses.
void OnGroup(const _tagRecGroup* g, void* user) { static_cast<Found*>(user)->groups.push_back(*g); }

// One recording is written once for the whole suite, with header date 2026-11-03, and is copied
// under different names. Files therefore differ only in their names, and grouping depends on those
// names alone. The folder is held through a static pointer because the suite hooks are static, and
// it is deleted in TearDownTestSuite.
class QelsGrouping : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TempDir;
        auto plan = qelstest::SmallPlan(s_dir->File("template.h264"), 0.4, 5);
        plan.header.year = 2026, plan.header.month = 11, plan.header.day = 3;
        ASSERT_TRUE(recgen::WriteQelsRecording(plan).ok);
    }
    static void TearDownTestSuite() { delete s_dir; }

    struct F {
        int channel;
        int h, m, s;
        bool alarm = false;
    };
    // A day folder holding copies of one recording under the given names; returns the groups.
    static std::vector<_tagRecGroup> Search(const std::string& day, const std::vector<F>& files)
    {
        // Each test passes its own day folder, so files from other tests never join its groups.
        const fs::path dir = s_dir->Path() / day;
        fs::create_directories(dir);
        for (const auto& f : files)
            fs::copy_file(s_dir->File("template.h264"), dir / recgen::QelsFileName(f.channel, f.h, f.m, f.s, f.alarm),
                          fs::copy_options::overwrite_existing);
        Found found;
        // The folder is passed with a trailing '/'.
        EXPECT_EQ(AVFILE_SearchFile((dir.string() + "/").c_str(), &found, &OnGroup), 0);
        return found.groups;
    }
    static std::vector<int> Channels(const _tagRecGroup& g)
    {
        // Only the first nCount entries of the channel array are meaningful.
        return std::vector<int>(g.nChannel, g.nChannel + g.nCount);
    }
    static TempDir* s_dir;
};
TempDir* QelsGrouping::s_dir;

}  // namespace

// Five channels at 10:00:00 form one group. The date comes from the file header and not from the
// name. nAlarm is 0 even though channel 5 is an alarm file. File slots past nCount in the 16-entry
// array stay empty, and slot 4 holds the channel 5 file, so the files are ordered by channel.
TEST_F(QelsGrouping, SameSecondMakesOneRecording)
{
    const auto groups =
        Search("2026-11-03", {{1, 10, 0, 0}, {2, 10, 0, 0}, {3, 10, 0, 0}, {4, 10, 0, 0}, {5, 10, 0, 0, true}});
    ASSERT_EQ(groups.size(), 1u);
    const auto& g = groups[0];
    EXPECT_EQ(Channels(g), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(g.stStart.wYear, 2026) << "the date comes from the header";
    EXPECT_EQ(g.stStart.wMonth, 11);
    EXPECT_EQ(g.stStart.wDay, 3);
    EXPECT_GT(g.nDuration, 0);
    EXPECT_EQ(g.nAlarm, 0) << "the first file with a duration decides";
    EXPECT_EQ(g.ioName.nCount, 4);
    for (int k = 0; k < 16; ++k) {
        if (k < g.nCount) {
            EXPECT_NE(g.szFile[k][0], 0);
        } else {
            EXPECT_EQ(g.szFile[k][0], 0);
        }
    }
    EXPECT_NE(std::string(g.szFile[4]).find("REC-05-100000"), std::string::npos);
}

// Twelve files at one time split into groups of at most eight: channels 0 to 7, then 8 to 11.
TEST_F(QelsGrouping, AtMostEightFiles)
{
    std::vector<F> files;
    for (int ch = 1; ch <= 12; ++ch)
        files.push_back({ch, 11, 30, 0});
    const auto groups = Search("2026-11-04", files);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(Channels(groups[0]), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Channels(groups[1]), (std::vector<int>{8, 9, 10, 11}));
}

// Start times 9 s apart share a group, and 11 s apart do not. The later file starts a second
// group, while the first two stay together.
TEST_F(QelsGrouping, LooseTolerance)
{
    const auto near = Search("2026-11-05", {{1, 10, 0, 0}, {2, 10, 0, 0}, {3, 10, 0, 9}});
    ASSERT_EQ(near.size(), 1u) << "9 s apart: one recording";
    EXPECT_EQ(near[0].nCount, 3);
    const auto far = Search("2026-11-06", {{1, 10, 0, 0}, {2, 10, 0, 0}, {3, 10, 0, 11}});
    ASSERT_EQ(far.size(), 2u) << "11 s apart: two recordings";
    EXPECT_EQ(far[0].nCount, 2);
    EXPECT_EQ(far[1].nCount, 1);
    // Across midnight the times of day are far apart.
    const auto midnight = Search("2026-11-07", {{1, 23, 59, 59}, {2, 0, 0, 1}});
    EXPECT_EQ(midnight.size(), 2u);
    // The same channel twice at one time: two recordings.
    const auto twice = Search("2026-11-08", {{1, 9, 0, 0}, {1, 9, 0, 5}});
    EXPECT_EQ(twice.size(), 2u);
}

// A 700-byte file of 1s at 12:00 cannot be read, so its recording is dropped. Only the 08:00 alarm
// recording remains, with nAlarm 1 and the year taken from its header.
TEST_F(QelsGrouping, UnreadableFileDropsItsRecording)
{
    const fs::path dir = s_dir->Path() / "2026-11-09";
    fs::create_directories(dir);
    fs::copy_file(s_dir->File("template.h264"), dir / recgen::QelsFileName(1, 8, 0, 0, true));
    qelstest::WriteAll((dir / recgen::QelsFileName(1, 12, 0, 0, false)).string(), std::vector<uint8_t>(700, 1));
    Found found;
    AVFILE_SearchFile((dir.string() + "/").c_str(), &found, &OnGroup);
    ASSERT_EQ(found.groups.size(), 1u);
    EXPECT_EQ(found.groups[0].nAlarm, 1);
    EXPECT_EQ(found.groups[0].stStart.wYear, 2026);
}

namespace {
// OnDay copies each reported day into the vector the user pointer addresses.
void OnDay(const _tagRecDay* d, void* user) { static_cast<std::vector<_tagRecDay>*>(user)->push_back(*d); }
}  // namespace

// Two channel files are written for one day. CheckFolder fills terminal info and IO names from the
// recordings and returns 1 for a folder without recordings. SearchDay skips "not-a-day" and
// reports the day folder with a trailing '/'. Opening a file reads a key frame first, and seeking
// to its time succeeds.
TEST(QelsExports, FolderCheckDaysAndOpen)
{
    TempDir dir;
    recgen::QelsDayPlan day;
    day.year = 2026, day.month = 12, day.day = 1;
    day.channels = 2;
    day.clips = {{10, 0, 0, 0.4, false}};
    day.video.width = 64, day.video.height = 48, day.video.gop = 5;
    std::string error;
    ASSERT_EQ(recgen::WriteQelsDay(dir.Path().string(), day, &error).size(), 2u) << error;
    fs::create_directories(dir.Path() / "not-a-day");

    const std::string root = dir.Path().string() + "/";
    _tagTerminalInfo term{};
    _tagIOName io{};
    ASSERT_EQ(AVFILE_CheckFolder(root.c_str(), 0, 0, 0, &term, &io), 0);
    EXPECT_STREQ(term.szInfo[2], "PLATE-123");
    EXPECT_EQ(io.nCount, 4);
    TempDir empty;
    EXPECT_EQ(AVFILE_CheckFolder((empty.Path().string() + "/").c_str(), 0, 0, 0, &term, &io), 1);

    std::vector<_tagRecDay> days;
    EXPECT_EQ(AVFILE_SearchDay(root.c_str(), &days, &OnDay), 0);
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].nDay, 1);
    EXPECT_EQ(std::string(days[0].szPath), root + "2026-12-01/");

    const std::string file = root + "2026-12-01/" + recgen::QelsFileName(2, 10, 0, 0, false);
    AVFILE_HANDLE h = nullptr;
    ASSERT_EQ(AVFILE_FEOpenFile(file.c_str(), 1, 0, 0, 0, &h), 0);
    _tagFrameHeader f{}, i{};
    EXPECT_EQ(AVFILE_FEReadFrame(h, &f, &i), 0);
    EXPECT_EQ(f.nType, REC_FRAME_KEY_VIDEO);
    EXPECT_EQ(AVFILE_FESeekIFrame(h, f.llTime), 0);
    EXPECT_EQ(AVFILE_FECloseFile(h), 0);
    // 0x1 is a sentinel that is only compared, never dereferenced, and a failed open must leave it
    // unchanged.
    AVFILE_HANDLE bad = reinterpret_cast<AVFILE_HANDLE>(0x1);
    EXPECT_EQ(AVFILE_FEOpenFile((root + "missing.h264").c_str(), 1, 0, 0, 0, &bad), 1);
    EXPECT_EQ(bad, reinterpret_cast<AVFILE_HANDLE>(0x1)) << "not written on failure";
}

// A named pipe and a link to /dev/zero under recording names, beside a real recording: the search,
// the folder check and the open pass them by at once, and the real recording is still found.
TEST(QelsExports, PipesAndDevicesNamedLikeRecordings)
{
    TempDir dir;
    const fs::path day = dir.Path() / "2026-12-02";
    fs::create_directories(day);
    ASSERT_TRUE(recgen::WriteQelsRecording(
                    qelstest::SmallPlan((day / recgen::QelsFileName(1, 9, 0, 0, false)).string(), 0.4, 5))
                    .ok);
    const std::string fifo = (day / recgen::QelsFileName(2, 9, 0, 0, false)).string();
    const std::string zero = (day / recgen::QelsFileName(3, 9, 0, 0, false)).string();
    // A FIFO and a link to /dev/zero carry valid recording names. Each call is run through
    // RunWithDeadline, which hands back the call's result for the checks.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
    // The "only" tree holds nothing but a FIFO and a /dev/zero link, so CheckFolder on it returns
    // 1. The parent folder, which also holds the real recording's day folder, returns 0, and null
    // output pointers are accepted there.
    const fs::path only = dir.Path() / "only" / "2026-12-03";
    fs::create_directories(only);
    ASSERT_EQ(mkfifo((only / recgen::QelsFileName(1, 9, 0, 0, false)).c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (only / recgen::QelsFileName(2, 9, 0, 0, false)).c_str()), 0);

    for (const std::string& path : {fifo, zero}) {
        SCOPED_TRACE(path);
        AVFILE_HANDLE h = nullptr;
        EXPECT_EQ(RunWithDeadline("AVFILE_FEOpenFile", [&] { return AVFILE_FEOpenFile(path.c_str(), 1, 0, 0, 0, &h); }),
                  1);
        EXPECT_EQ(h, nullptr);
    }
    Found found = RunWithDeadline("AVFILE_SearchFile", [&] {
        Found f;
        AVFILE_SearchFile((day.string() + "/").c_str(), &f, &OnGroup);
        return f;
    });
    // Of the three files in the day folder, only the real recording on channel 1 is grouped.
    ASSERT_EQ(found.groups.size(), 1u);
    ASSERT_EQ(found.groups[0].nCount, 1);
    EXPECT_EQ(found.groups[0].nChannel[0], 0);
    EXPECT_EQ(RunWithDeadline("AVFILE_CheckFolder",
                              [&] {
                                  return AVFILE_CheckFolder((dir.Path().string() + "/only/").c_str(), 0, 0, 0, nullptr,
                                                            nullptr);
                              }),
              1);
    EXPECT_EQ(RunWithDeadline(
                  "AVFILE_CheckFolder",
                  [&] { return AVFILE_CheckFolder((dir.Path().string() + "/").c_str(), 0, 0, 0, nullptr, nullptr); }),
              0);
}

/*
 * Checks the general utilities against tables of inputs and expected results: string splitting,
 * SYSTEMTIME differences, comparison and offsets, tick-count timeouts across the 32-bit wrap,
 * directory creation, program path and name lookup, local-time conversion and the monitor-count
 * provider. Each table test runs its rows in a loop, and the text of a failing row is streamed
 * into the message so it can be identified. Tests that change process-wide state, such as the
 * umask, the TZ variable and the monitor provider, put it back before they return.
 */
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "Utils.h"
#include "tempdir.h"
#include "win/text.h"
#include "win/time.h"
#include <TestTime.h>

namespace {
}  // namespace

TEST(Utils, SplitStringTable)
{
    struct Row {
        const char* text;
        std::vector<std::string> want;
    };
    // Empty fields are kept, so n separators always give n+1 pieces: "a--b" gives three pieces,
    // "-" gives two empty ones, and "" gives a single empty piece.
    const Row rows[] = {
        {"2016-12-20", {"2016", "12", "20"}},
        {"a--b", {"a", "", "b"}},
        {"-", {"", ""}},
        {"", {""}},
        {"abc", {"abc"}},
        {"a-", {"a", ""}},
    };
    for (const Row& r : rows) {
        std::vector<std::string> out;
        SplitString(r.text, '-', &out);
        EXPECT_EQ(out, r.want) << r.text;
    }
    std::vector<std::string> out{"kept"};
    // The vector is not cleared first, so the new pieces follow the "kept" entry that is already
    // there.
    SplitString("x;y", ';', &out);  // appends
    EXPECT_EQ(out, (std::vector<std::string>{"kept", "x", "y"}));
    std::vector<std::wstring> wide;
    SplitString(L"2001;3002", L';', &wide);
    EXPECT_EQ(wide, (std::vector<std::wstring>{L"2001", L"3002"}));
}

TEST(Utils, TimeDifferencesAndComparison)
{
    struct Diff {
        SYSTEMTIME a, b;
        int want;
    };
    // The difference is a minus b in whole seconds, truncated towards zero. For example, 1.5 s
    // minus 0.6 s is 0.9 s, which gives 0. March 1 minus February 28 is two days because 2016 has
    // a February 29.
    const Diff diffs[] = {
        {MakeTime(2016, 12, 20, 10, 0, 0, 900), MakeTime(2016, 12, 20, 10, 0, 0, 0), 0},
        {MakeTime(2016, 12, 20, 10, 0, 0), MakeTime(2016, 12, 20, 10, 0, 11), -11},
        {MakeTime(2016, 12, 20, 10, 0, 1, 500), MakeTime(2016, 12, 20, 10, 0, 0, 600), 0},  // 0.9 s truncates to 0
        {MakeTime(2016, 12, 20, 10, 0, 0, 0), MakeTime(2016, 12, 20, 10, 0, 1, 500), -1},   // -1.5 s towards zero
        {MakeTime(2017, 1, 1), MakeTime(2016, 12, 31, 23, 59, 59), 1},
        {MakeTime(2016, 3, 1), MakeTime(2016, 2, 28), 2 * 86400},
    };
    for (const Diff& d : diffs)
        EXPECT_EQ(SystemTimeDiff(&d.a, &d.b), d.want);

    struct Cmp {
        SYSTEMTIME a, b;
        int want;
    };
    // A time whose year is zero sorts before any real time. Milliseconds are ignored, so 0.1 s and
    // 0.9 s within the same second compare equal.
    const Cmp cmps[] = {
        {MakeTime(0, 0, 0), MakeTime(2016, 1, 1), -1},                                // zero year in a
        {MakeTime(2016, 1, 1), MakeTime(0, 0, 0), 1},                                 // zero year in b
        {MakeTime(0, 0, 0), MakeTime(0, 0, 0), 0},                                    // both zero: equal
        {MakeTime(2016, 1, 1, 0, 0, 0, 100), MakeTime(2016, 1, 1, 0, 0, 0, 900), 0},  // one-second resolution
        {MakeTime(2016, 1, 1, 0, 0, 1), MakeTime(2016, 1, 1), 1},
        {MakeTime(2015, 12, 31), MakeTime(2016, 1, 1), -1},
    };
    for (const Cmp& c : cmps)
        EXPECT_EQ(CompareSystemTime(&c.a, &c.b), c.want);
}

TEST(Utils, OffsetSystemTimeTable)
{
    struct Row {
        SYSTEMTIME in;
        int seconds;
        SYSTEMTIME want;
    };
    // The rows cross the end of a year, go back over a leap day and add 20 days from June 15. June
    // has 30 days, so that is 15 days to the end of June plus 5 more, giving July 5.
    const Row rows[] = {
        {MakeTime(2016, 12, 31, 23, 59, 50, 250), 15, MakeTime(2017, 1, 1, 0, 0, 5, 250)},
        {MakeTime(2016, 3, 1, 0, 0, 0), -1, MakeTime(2016, 2, 29, 23, 59, 59)},
        {MakeTime(2016, 6, 15, 12, 0, 0), 0, MakeTime(2016, 6, 15, 12, 0, 0)},
        {MakeTime(2016, 6, 15, 12, 0, 0), 86400 * 20, MakeTime(2016, 7, 5, 12, 0, 0)},
    };
    for (const Row& r : rows) {
        SYSTEMTIME out{};
        // The destination pointer is returned, so the call can be nested inside an expression.
        EXPECT_EQ(OffsetSystemTime(&out, &r.in, r.seconds), &out);
        EXPECT_EQ(SystemTimeDiff(&out, &r.want), 0);
        // The seconds difference ignores milliseconds, so these are checked separately to confirm
        // they carry through unchanged.
        EXPECT_EQ(out.wMilliseconds, r.want.wMilliseconds);
        EXPECT_EQ(out.wDay, r.want.wDay);
    }
    SYSTEMTIME zero{}, out = MakeTime(2000, 1, 1);
    // The source has year zero, so out becomes a copy of it and loses its earlier 2000 date.
    OffsetSystemTime(&out, &zero, 5);  // no valid time to move: copied unchanged
    EXPECT_EQ(out.wYear, 0);
}

TEST(Utils, TimeOutAcrossTheCounterWrap)
{
    struct Row {
        DWORD start, now, ms;
        BOOL want;
    };
    // A timeout holds when (now - start), taken as unsigned 32-bit, is at least ms. Across the
    // wrap, 0x10 - 0xFFFFFF00 is 0x110, so 0x110 passes and 0x111 does not. Likewise 0xF -
    // 0xFFFFFFF0 is 0x1F, which is exactly 31.
    const Row rows[] = {
        {1000, 1500, 500, TRUE},
        {1000, 1499, 500, FALSE},
        {0xFFFFFF00u, 0x00000010u, 0x111, FALSE},  // 0x110 elapsed across the wrap
        {0xFFFFFF00u, 0x00000010u, 0x110, TRUE},   // the full unsigned difference counts
        {0xFFFFFF00u, 0x00000100u, 0x200, TRUE},
        {0xFFFFFFF0u, 0x0000000Fu, 0x1F, TRUE},  // exactly 31 ms
        {0xFFFFFFF0u, 0x0000000Eu, 0x1F, FALSE},
        {5, 5, 0, TRUE},
    };
    for (const Row& r : rows)
        EXPECT_EQ(IsTimeOutAt(r.start, r.now, r.ms), r.want) << r.start << " " << r.now;
    DWORD start = GetTickCount();
    // The start time was just read from the tick counter, so an hour cannot have passed yet.
    EXPECT_FALSE(IsTimeOut(&start, 3600000));
}

TEST(Utils, CreateDirTreeReportsTheResult)
{
    ScratchDir dir;
    std::wstring deep = dir.WDir() + L"a/b/c";
    EXPECT_TRUE(CreateDirTree(deep.c_str()));  // made: TRUE
    EXPECT_TRUE(IsFileExist(deep.c_str()));
    // A tree that already exists still counts as success.
    EXPECT_TRUE(CreateDirTree(deep.c_str()));         // already there: TRUE
    std::wstring withSlash = dir.WDir() + L"x\\y\\";  // both separators, trailing one
    EXPECT_TRUE(CreateDirTree(withSlash.c_str()));
    EXPECT_TRUE(IsFileExist((dir.WDir() + L"x/y").c_str()));
    dir.Write("file", "x");
    std::wstring blocked = dir.WDir() + L"file/sub";
    // Creation stops at the plain file "file", so "sub" cannot be made under it.
    EXPECT_FALSE(CreateDirTree(blocked.c_str()));            // a file stands in the way
    EXPECT_FALSE(CreateDirTree(dir.WPath("file").c_str()));  // a file is not a folder
    EXPECT_FALSE(CreateDirTree(L""));
    EXPECT_TRUE(CreateDirTree((dir.Dir() + "n1/n2").c_str()));  // narrow form
    EXPECT_FALSE(IsFileExist(dir.WPath("none").c_str()));
}

TEST(Utils, CreateDirTreeMakesFoldersOfTheUsersOwnWhateverTheUmask)
{
    ScratchDir dir;
    // With the umask at zero, any mode bits the code fails to restrict would show up in the check
    // below. The old mask is restored straight after the call.
    const mode_t before = umask(0);
    const BOOL made = CreateDirTree((dir.WDir() + L"Videos/Korvane").c_str());
    umask(before);
    EXPECT_TRUE(made);
    for (const char* folder : {"Videos", "Videos/Korvane"}) {
        struct stat st {};
        ASSERT_EQ(stat(dir.Path(folder).c_str(), &st), 0);
        // Only the permission bits are compared, and both the parent and the leaf must be
        // owner-only 0700.
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    }
}

TEST(Utils, ProgramNameAndFolder)
{
    struct Row {
        const wchar_t* path;
        const wchar_t* want;
    };
    // Only the extension after the last dot of the final path component is dropped. Dots in
    // folders do not count, and a name without a dot is returned whole.
    const Row rows[] = {
        {L"C:\\Tools\\Viewer.exe", L"Viewer"},  {L"/opt/korvane/bin/korvane", L"korvane"},  // no dot: the whole name
        {L"/opt/my.app/player", L"player"},  // a dot in the folder does not count
        {L"/x/archive.tar.gz", L"archive.tar"}, {L"plain", L"plain"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(AppNameFromPath(r.path), r.want);

    char self[PATH_MAX];
    // readlink does not add a terminating NUL, so one byte is held back and the string is
    // terminated by hand.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    std::string s(self);
    // The expected folder keeps its trailing slash, because the position of the last '/' plus one
    // is included.
    std::string folder = s.substr(0, s.rfind('/') + 1);
    EXPECT_EQ(std::string(GetAppPathA()), folder);
    EXPECT_EQ(winbase::WideToUtf8(GetAppPath()), folder);
    // The expected name is this test binary's file name with no folder.
    EXPECT_EQ(winbase::WideToUtf8(GetAppName()), "uikitbase_tests");
    wchar_t dirOut[MAX_PATH];
    GetModuleDir(nullptr, dirOut);
    EXPECT_STREQ(dirOut, GetAppPath());
}

TEST(Utils, TimeT64ReadsLocalTime)
{
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    // In the POSIX form "CST-8" the local zone is UTC+8, so 08:00 local on 2016-12-20 is midnight
    // UTC, which is 1482192000.
    setenv("TZ", "CST-8", 1);
    tzset();
    SYSTEMTIME st = MakeTime(2016, 12, 20, 8, 0, 0);
    EXPECT_EQ(SystemTimeToTimeT64(&st), 1482192000LL);
    EXPECT_EQ(static_cast<int64_t>(SystemTimeToTimeT(&st)), 1482192000LL);
    // The caller's TZ is restored or removed, and tzset below makes the library reread it.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(Utils, MonitorCountComesFromTheRegisteredProvider)
{
    EXPECT_GE(GetMonitorCount(), 1);  // without a UI: the kernel's connected outputs, at least one
    SetMonitorCountProvider([] { return 3; });
    EXPECT_EQ(GetMonitorCount(), 3);
    // A provider that returns 0 is overruled, so the count never falls below one.
    SetMonitorCountProvider([] { return 0; });  // a provider that knows nothing is not believed
    EXPECT_GE(GetMonitorCount(), 1);
    // The provider is cleared so later tests get the default count again.
    SetMonitorCountProvider(nullptr);
}

// The search worker on generated recorder trees through the real engine and plug-ins: what a search
// finds, the failures the user is told about, handing the result over, and stopping.
#include "SearchWorker.h"

#include <vexor/AvPlayApi.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "search_support.h"
#include "win/text.h"

using namespace searchtest;

namespace {

constexpr UINT kFinished = WM_USER + 4147;

class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(AVPLAY_Initialize(), 0); }
    void TearDown() override { AVPLAY_UnInitialize(); }
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new EngineEnvironment());

SearchRequest Request(const std::string& path, BOOL bDiskMode, unsigned generation = 1)
{
    SearchRequest r;
    r.strPath = Utf8ToCString(path.c_str());
    r.bDiskMode = bDiskMode;
    r.nGeneration = generation;
    return r;
}

SearchResult SearchNow(const SearchRequest& request, const CSearchWorker::StepHook& hook = {})
{
    SearchResult result;
    std::atomic<bool> stop{false};
    CSearchWorker::Search(request, result, stop, hook);
    return result;
}

std::vector<std::string> StartTimes(const SearchResult& r)
{
    std::vector<std::string> out;
    for (const auto& g : r.vecGroup) {
        char text[32];
        std::snprintf(text, sizeof(text), "%02d-%02d:%02d:%02d/%d", g.group.stStart.wDay, g.group.stStart.wHour,
                      g.group.stStart.wMinute, g.group.stStart.wSecond, g.group.nCount);
        out.emplace_back(text);
    }
    return out;
}

}  // namespace

TEST(SearchWorker, TreeSearchFindsTheDaysAndTheFirstDaysGroups)
{
    TempFolder tmp;
    ASSERT_TRUE(WriteStandardTree(tmp.Path()));
    const SearchResult r = SearchNow(Request(tmp.Path(), TRUE));
    EXPECT_EQ(r.nCheckResult, 0);
    EXPECT_EQ(r.nFailText, 0);
    EXPECT_STREQ(r.szPluginName, "recqels.so");
    ASSERT_EQ(r.vecDay.size(), 4u);
    const int days[] = {10, 11, 12, 13};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r.vecDay[i].nDay, days[i]);
        EXPECT_EQ(std::string(r.vecDay[i].szPath), tmp.Path() + "/2026-12-" + std::to_string(days[i]) + "/");
    }
    // The root holds no recordings of its own: the first day's folder was searched.
    EXPECT_EQ(StartTimes(r), (std::vector<std::string>{"10-09:00:00/2", "10-14:00:00/2", "10-16:30:00/2"}));
    ASSERT_EQ(r.vecDayFolder.size(), 1u);
    EXPECT_EQ(std::string(r.vecDayFolder[0].szPath), tmp.Path() + "/2026-12-10/");
    EXPECT_NE(r.terminal.szInfo[0][0], 0);  // the recorder's identity came with the recognition
}

TEST(SearchWorker, DayFolderAndFileSearches)
{
    TempFolder tmp;
    ASSERT_TRUE(WriteStandardTree(tmp.Path()));

    const SearchResult avi = SearchNow(Request(tmp.Sub("2026-12-13/"), FALSE));
    EXPECT_STREQ(avi.szPluginName, "recvrn.so");
    EXPECT_TRUE(avi.vecDay.empty());
    EXPECT_EQ(StartTimes(avi), (std::vector<std::string>{"13-08:45:00/2"}));

    // A file is recognised by itself; the folder is listed; the recorder's identity stays unknown.
    std::string file;
    for (const auto& e : std::filesystem::directory_iterator(tmp.Sub("2026-12-12")))
        file = e.path().string();
    SearchRequest byFile = Request(tmp.Sub("2026-12-12/"), TRUE);
    byFile.strPlayFile = Utf8ToCString(file.c_str());
    const SearchResult one = SearchNow(byFile);
    EXPECT_STREQ(one.szPluginName, "recqels.so");
    EXPECT_TRUE(one.bFileMode);
    EXPECT_EQ(StartTimes(one), (std::vector<std::string>{"12-11:00:00/2", "12-12:00:00/2"}));
    EXPECT_EQ(one.terminal.szInfo[0][0], 0);

    // Alarm recordings only.
    SearchRequest alarms = Request(tmp.Sub("2026-12-12/"), FALSE);
    alarms.bAlarmOnly = TRUE;
    alarms.nAlarmMask = 0xFFFF;
    EXPECT_EQ(StartTimes(SearchNow(alarms)), (std::vector<std::string>{"12-11:00:00/2"}));
}

TEST(SearchWorker, FailuresNameTheirReasonAndLeaveNothing)
{
    TempFolder tmp;
    std::filesystem::create_directories(tmp.Sub("empty"));
    std::filesystem::create_directories(tmp.Sub("notes/2026-12-10"));
    std::ofstream(tmp.Sub("notes/2026-12-10/readme.txt")) << "not a recording";
    const struct {
        const char* label;
        std::string path;
        int text;
    } cases[] = {
        {"empty folder", tmp.Sub("empty"), 12010},
        {"day folder without recordings", tmp.Sub("notes"), 12010},
        {"missing folder", tmp.Sub("gone"), 12012},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (BOOL disk : {TRUE, FALSE}) {
            const SearchResult r = SearchNow(Request(c.path, disk));
            EXPECT_EQ(r.nFailText, c.text);
            EXPECT_NE(r.nCheckResult, 0);
            EXPECT_TRUE(r.vecDay.empty());
            EXPECT_TRUE(r.vecGroup.empty());
        }
    }
}

// The searchers keep recording paths in fields of 260 bytes: recordings under a longer path are not
// found, and the user is told the path is too long, naming it, instead of that there are none.
TEST(SearchWorker, RecordingsUnderAPathTooLongAreNamed)
{
    TempFolder tmp;
    const struct {
        const char* label;
        size_t folderBytes;
        bool folderNamed;  // the folder itself is named, else a recording below it
    } cases[] = {
        {"the folder itself", 270, true},
        {"the recordings below it, their day folders not", 245, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string folder = LongFolder(tmp.Sub(std::to_string(index++)), c.folderBytes);
        ASSERT_EQ(folder.size(), c.folderBytes);
        ASSERT_TRUE(WriteStandardTree(folder));
        for (BOOL disk : {TRUE, FALSE}) {
            const SearchResult r = SearchNow(Request(folder, disk));
            EXPECT_EQ(r.nFailText, 12280);
            EXPECT_TRUE(r.vecGroup.empty());
            const std::string named = CStringToUtf8(r.strFailPath).GetString();
            if (c.folderNamed) {
                EXPECT_EQ(named, folder);
            } else {
                EXPECT_EQ(named.rfind(folder + "/", 0), 0u) << named;
                EXPECT_GE(named.size(), 260u) << named;
                EXPECT_TRUE(std::filesystem::is_regular_file(named)) << named;
            }
        }
    }
}

// A search that finds recordings shows them, and names a recording it passed over for the length of
// its path: .h264 names are longer than AVI names, so under this folder only the AVI day's fit. The
// days stay whichever comes first: a tree whose first day's recordings were all passed over lists none
// of its groups, and the day that fits lists its own when searched.
TEST(SearchWorker, RecordingsPassedOverForTheirPathAreNamedWithWhatWasFound)
{
    TempFolder tmp;
    const struct {
        const char* label;
        int aviDay, qelsDay;
        std::vector<std::string> treeGroups;  // of the first day
    } orders[] = {
        {"the day that fits first", 10, 11, {"10-08:45:00/2"}},
        {"the day that fits second", 11, 10, {}},
    };
    int index = 0;
    for (const auto& o : orders) {
        SCOPED_TRACE(o.label);
        const std::string folder = LongFolder(tmp.Sub(std::to_string(index++)), 218);
        ASSERT_EQ(folder.size(), 218u);
        ASSERT_TRUE(WriteAviDayOf(folder, 2026, 12, o.aviDay, {{8, 45, 0, false}}));
        ASSERT_TRUE(WriteQelsDayOf(folder, 2026, 12, o.qelsDay, {{10, 15, 0, false}}));
        const std::string aviFolder = folder + "/2026-12-" + std::to_string(o.aviDay) + "/";
        const std::string qelsFolder = folder + "/2026-12-" + std::to_string(o.qelsDay) + "/";
        const std::string aviGroup = std::to_string(o.aviDay) + "-08:45:00/2";
        const struct {
            const char* label;
            std::string path;
            BOOL disk;
            std::vector<std::string> groups;
            std::string namedIn;  // the folder of the recording named, empty for none
        } cases[] = {
            {"the tree", folder, TRUE, o.treeGroups, qelsFolder},
            {"the day that fits", aviFolder, FALSE, {aviGroup}, ""},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.label);
            const SearchResult r = SearchNow(Request(c.path, c.disk));
            EXPECT_EQ(r.nFailText, 0);
            EXPECT_EQ(StartTimes(r), c.groups);
            if (c.disk) {
                ASSERT_EQ(r.vecDay.size(), 2u);
                EXPECT_EQ(r.vecDay[0].nDay, 10);
                EXPECT_EQ(r.vecDay[1].nDay, 11);
            }
            const std::string named = CStringToUtf8(r.strTooLongPath).GetString();
            if (c.namedIn.empty()) {
                EXPECT_EQ(named, "");
            } else {
                EXPECT_EQ(std::filesystem::path(named).parent_path().string() + "/", c.namedIn);
                EXPECT_GE(named.size(), 260u) << named;
                EXPECT_TRUE(std::filesystem::is_regular_file(named)) << named;
            }
        }
    }
}

TEST(SearchWorker, UnreadableFolderForAnotherUser)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
    TempFolder tmp;
    ASSERT_TRUE(WriteQelsDayOf(tmp.Sub("locked"), 2026, 12, 10, {{9, 0, 0, false}}));
    ::chmod(tmp.Sub("locked").c_str(), 0700);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child searches as "nobody"; its exit code is the failure text it got (low byte).
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
        const SearchResult r = SearchNow(Request(tmp.Sub("locked"), TRUE));
        ::_exit(r.nFailText == 12011 && r.vecGroup.empty() ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SearchWorker, FolderVanishingBetweenEngineCalls)
{
    TempFolder tmp;
    ASSERT_TRUE(WriteQelsDayOf(tmp.Sub("disk"), 2026, 12, 10, {{9, 0, 0, false}}));
    const struct {
        const char* label;
        CSearchWorker::Step when;
        BOOL disk;
    } cases[] = {
        {"before the day search", CSearchWorker::StepDays, TRUE},
        {"before the first day's groups", CSearchWorker::StepFirstDayGroups, TRUE},
        {"before the group search of a day", CSearchWorker::StepGroups, FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string copy = tmp.Sub("copy");
        std::filesystem::copy(tmp.Sub("disk"), copy, std::filesystem::copy_options::recursive);
        const std::string path = c.disk ? copy : copy + "/2026-12-10/";
        const SearchResult r = SearchNow(Request(path, c.disk), [&](CSearchWorker::Step s, const SearchRequest&) {
            if (s == c.when) std::filesystem::remove_all(copy);
        });
        EXPECT_EQ(r.nFailText, 12012);
        EXPECT_TRUE(r.vecDay.empty());
        EXPECT_TRUE(r.vecGroup.empty());
        EXPECT_TRUE(r.vecDayFolder.empty());
        std::filesystem::remove_all(copy);
    }
}

TEST(SearchWorker, ResultIsHandedOverOnceWithItsGeneration)
{
    TempFolder tmp;
    ASSERT_TRUE(WriteQelsDayOf(tmp.Path(), 2026, 12, 10, {{9, 0, 0, false}}));
    CMessageLog log;
    ASSERT_TRUE(log.Make());
    CSearchWorker worker;
    ASSERT_TRUE(worker.Start(log.GetSafeHwnd(), kFinished, Request(tmp.Path(), TRUE, 7)));
    ASSERT_TRUE(PumpUntil([&] { return log.Count(kFinished) == 1; }, 30000));
    EXPECT_EQ(log.Messages().front().second, 7u);
    EXPECT_EQ(worker.TakeResult(6), nullptr);  // older generation asked: nothing, slot kept
    auto result = worker.TakeResult(7);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->vecGroup.size(), 1u);
    EXPECT_EQ(worker.TakeResult(7), nullptr);  // once
}

TEST(SearchWorker, SecondSearchShowsOnlyItsOwnResult)
{
    TempFolder tmp;
    ASSERT_TRUE(WriteQelsDayOf(tmp.Sub("a"), 2026, 12, 10, {{9, 0, 0, false}}));
    ASSERT_TRUE(WriteQelsDayOf(tmp.Sub("b"), 2026, 12, 11, {{9, 0, 0, false}, {10, 0, 0, false}}));
    CMessageLog log;
    ASSERT_TRUE(log.Make());
    CSearchWorker worker;
    std::atomic<bool> firstInside{false};
    worker.SetStepHook([&](CSearchWorker::Step s, const SearchRequest& r) {
        // The first search holds on inside its day search until someone stops it.
        if (r.nGeneration == 1 && s == CSearchWorker::StepDays) {
            firstInside = true;
            while (!worker.IsStopRequested())
                std::this_thread::yield();
        }
    });
    ASSERT_TRUE(worker.Start(log.GetSafeHwnd(), kFinished, Request(tmp.Sub("a"), TRUE, 1)));
    ASSERT_TRUE(PumpUntil([&] { return firstInside.load(); }));
    ASSERT_TRUE(worker.Start(log.GetSafeHwnd(), kFinished, Request(tmp.Sub("b"), TRUE, 2)));
    ASSERT_TRUE(PumpUntil([&] { return log.Count(kFinished) == 1; }, 30000));
    ASSERT_TRUE(log.Flush());
    EXPECT_EQ(log.Count(kFinished), 1u);
    EXPECT_EQ(log.Messages().front().second, 2u);
    EXPECT_EQ(worker.TakeResult(1), nullptr);
    auto second = worker.TakeResult(2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->vecGroup.size(), 2u);

    // A first search that finished and posted before the second started: its message arrives, its
    // result is gone.
    worker.SetStepHook({});
    ASSERT_TRUE(worker.Start(log.GetSafeHwnd(), kFinished, Request(tmp.Sub("a"), TRUE, 3)));
    ASSERT_TRUE(PumpUntil([&] { return log.Count(kFinished) == 2; }, 30000));
    ASSERT_TRUE(worker.Start(log.GetSafeHwnd(), kFinished, Request(tmp.Sub("b"), TRUE, 4)));
    ASSERT_TRUE(PumpUntil([&] { return log.Count(kFinished) == 3; }, 30000));
    EXPECT_EQ(worker.TakeResult(3), nullptr);
    ASSERT_NE(worker.TakeResult(4), nullptr);
}

TEST(SearchWorker, StopInsideAnEngineCallEndsThatCallAndPostsNothing)
{
    TempFolder tmp;
    ASSERT_TRUE(WriteQelsDayOf(tmp.Path(), 2026, 12, 10, {{9, 0, 0, false}, {9, 10, 0, false}, {9, 20, 0, false}}));
    CMessageLog log;
    ASSERT_TRUE(log.Make());
    CSearchWorker worker;
    std::mutex lock;
    std::vector<CSearchWorker::Step> steps;
    std::atomic<bool> inside{false};
    worker.SetStepHook([&](CSearchWorker::Step s, const SearchRequest&) {
        {
            std::lock_guard<std::mutex> g(lock);
            steps.push_back(s);
        }
        // The first group record: wait here, inside the engine's group search, for the stop.
        if (s == CSearchWorker::StepRecord && !inside.exchange(true)) {
            while (!worker.IsStopRequested())
                std::this_thread::yield();
        }
    });
    ASSERT_TRUE(worker.Start(log.GetSafeHwnd(), kFinished, Request(tmp.Sub("2026-12-10/"), FALSE, 1)));
    ASSERT_TRUE(PumpUntil([&] { return inside.load(); }, 30000));
    worker.Stop();
    ASSERT_TRUE(log.Flush());
    EXPECT_EQ(log.Count(kFinished), 0u);
    EXPECT_EQ(worker.TakeResult(1), nullptr);
    // The running group search ended (its later records ignored); no engine call began after it.
    std::lock_guard<std::mutex> g(lock);
    const auto last = std::find_if(steps.rbegin(), steps.rend(),
                                   [](CSearchWorker::Step s) { return s != CSearchWorker::StepRecord; });
    ASSERT_NE(last, steps.rend());
    EXPECT_EQ(*last, CSearchWorker::StepGroups);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), CSearchWorker::StepRecord), 3);
}

// The list loader: results keyed by group and tagged with the list generation, the three messages in
// their order, and nothing from a load that was stopped or replaced.
#include "ListLoader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "TestTime.h"
#include "search_support.h"

using namespace searchtest;

namespace {

// These are three distinct WM_USER offsets, so the message log can tell them apart.
const ListLoadMessages kMessages{WM_USER + 4145, WM_USER + 4150, WM_USER + 4142};

// At most size - 1 bytes are copied into a zeroed record, so the name stays terminated. An nCount
// of 2 gives CRowsJob two rows per group.
_tagRecGroupEx GroupEx(const char* first, SYSTEMTIME start)
{
    _tagRecGroupEx g{};
    std::strncpy(g.group.szFile[0], first, sizeof(g.group.szFile[0]) - 1);
    g.group.nCount = 2;
    g.group.stStart = start;
    return g;
}

// Makes a "thumbnail" name per group, or holds on at its first group until it is stopped.
class CNameJob : public IListLoadJob {
public:
    // With hold set, Run spins at its first group until stop returns true.
    explicit CNameJob(bool hold = false) : m_bHold(hold) {}
    void Run(const std::vector<_tagRecGroupEx>& list, ListLoadResult& out, const std::function<bool()>& stop) override
    {
        for (const auto& g : list) {
            if (m_bHold) {
                // The flag is atomic because the worker thread sets it while PumpUntil reads it on
                // the test thread.
                m_bInside = true;
                while (!stop())
                    std::this_thread::yield();
            }
            // After the hold, stop is already true, so a stopped job returns before writing any
            // entry.
            if (stop()) return;
            // Groups a and b share a start time, so the three-entry check only holds if
            // MakeGroupKey tells them apart by more than time.
            out.mapThumbnail[MakeGroupKey(g)] = std::string(g.group.szFile[0]) + ".jpg";
        }
    }
    std::atomic<bool> m_bInside{false};

private:
    bool m_bHold;
};

class CRowsJob : public IListLoadJob {
public:
    void Run(const std::vector<_tagRecGroupEx>& list, ListLoadResult& out, const std::function<bool()>& stop) override
    {
        for (const auto& g : list) {
            if (stop()) return;
            out.mapChannelRows[MakeGroupKey(g)] = std::vector<uint8_t>(static_cast<size_t>(g.group.nCount), 1);
        }
    }
};

const std::vector<_tagRecGroupEx> kList = {
    GroupEx("/r/2026-12-10/a.h264", MakeTime(2026, 12, 10, 9)),
    GroupEx("/r/2026-12-10/b.h264", MakeTime(2026, 12, 10, 9)),  // same start, other group
    GroupEx("/r/2026-12-10/c.h264", MakeTime(2026, 12, 10, 14)),
};

}  // namespace

TEST(ListLoad, ResultsByGroupThenRefreshPickerLoadedInOrder)
{
    CMessageLog log;
    ASSERT_TRUE(log.Make());
    CListLoader loader;
    loader.SetJobs(std::make_shared<CNameJob>(), std::make_shared<CRowsJob>());
    // Generation 5 is carried as the WPARAM of every message and keys the result.
    ASSERT_TRUE(loader.Start(log.GetSafeHwnd(), kMessages, 5, kList));
    ASSERT_TRUE(PumpUntil([&] { return log.Count(kMessages.nLoaded) == 1; }));
    const auto messages = log.Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], std::make_pair(kMessages.nRefresh, WPARAM(5)));
    EXPECT_EQ(messages[1], std::make_pair(kMessages.nPickerFill, WPARAM(5)));
    EXPECT_EQ(messages[2], std::make_pair(kMessages.nLoaded, WPARAM(5)));

    // A different generation gets nothing.
    EXPECT_EQ(loader.TakeResult(4), nullptr);
    auto result = loader.TakeResult(5);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->mapThumbnail.size(), 3u);
    for (const auto& g : kList) {
        EXPECT_EQ(result->mapThumbnail[MakeGroupKey(g)], std::string(g.group.szFile[0]) + ".jpg");
        EXPECT_EQ(result->mapChannelRows[MakeGroupKey(g)].size(), 2u);
    }
    // A result can be taken only once. The second take returns null.
    EXPECT_EQ(loader.TakeResult(5), nullptr);
}

TEST(ListLoad, JobStoppedMidwayDeliversNothing)
{
    CMessageLog log;
    ASSERT_TRUE(log.Make());
    CListLoader loader;
    auto job = std::make_shared<CNameJob>(true);
    loader.SetJobs(job, std::make_shared<CRowsJob>());
    ASSERT_TRUE(loader.Start(log.GetSafeHwnd(), kMessages, 1, kList));
    ASSERT_TRUE(PumpUntil([&] { return job->m_bInside.load(); }));
    // IsRunning is already false right after Stop, so Stop waits for the worker thread to end.
    loader.Stop();
    EXPECT_FALSE(loader.IsRunning());
    ASSERT_TRUE(log.Flush());
    // Only the flush marker arrived, so the stopped load posted none of its three messages.
    EXPECT_EQ(log.Messages().size(), 1u);  // the marker only
    EXPECT_EQ(loader.TakeResult(1), nullptr);
}

TEST(ListLoad, NewListReplacesTheRunningOne)
{
    CMessageLog log;
    ASSERT_TRUE(log.Make());
    CListLoader loader;
    auto hold = std::make_shared<CNameJob>(true);
    // A null second job is accepted, so this load only fills thumbnails.
    loader.SetJobs(hold, nullptr);
    ASSERT_TRUE(loader.Start(log.GetSafeHwnd(), kMessages, 1, kList));
    ASSERT_TRUE(PumpUntil([&] { return hold->m_bInside.load(); }));

    loader.SetJobs(std::make_shared<CNameJob>(), nullptr);  // stops the first load
    std::vector<_tagRecGroupEx> shorter(kList.begin(), kList.begin() + 1);
    ASSERT_TRUE(loader.Start(log.GetSafeHwnd(), kMessages, 2, shorter));
    ASSERT_TRUE(PumpUntil([&] { return log.Count(kMessages.nLoaded) == 1; }));
    ASSERT_TRUE(log.Flush());
    for (const auto& m : log.Messages()) {
        // The marker that Flush adds is skipped. Every other message must carry generation 2, so
        // nothing from the replaced load got through.
        if (m.first != WM_USER + 0x7000) {
            EXPECT_EQ(m.second, 2u);
        }
    }
    // The three messages of load 2 plus the marker make four.
    EXPECT_EQ(log.Messages().size(), 4u);
    // The replaced load leaves no result.
    EXPECT_EQ(loader.TakeResult(1), nullptr);
    auto result = loader.TakeResult(2);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->mapThumbnail.size(), 1u);
}

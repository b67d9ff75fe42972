// The channel-record strip on a searched folder of generated recordings: cells per channel equal
// the files' start and length, red exactly for alarm recordings, rows and their scrolling, a double
// click that posts the seek with the whole second count; lists replaced while they load, channel
// numbers outside the record, loading while the strip paints, and a list reloaded while it loads.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include <Shots.h>

#include "CommonFunc.h"
#include "CurveTestSupport.h"
#include "WndChannelRecord.h"
#include "recgen/AviWriter.h"
#include "vexor/AvPlayApi.h"

namespace {

namespace fs = std::filesystem;

constexpr int kChannels = 6;
constexpr UINT kVideoSeek = WM_USER + 4143;

const recgen::AviClipPlan kClips[] = {
    {8, 0, 0, 4, false},
    {8, 10, 0, 4, true},
    {21, 30, 5, 4, false},
};

// Where the strip's seek goes: records what arrives.
class CSeekTarget : public CWnd {
public:
    std::vector<std::pair<WPARAM, LPARAM>> m_seeks;

protected:
    LRESULT OnSeek(WPARAM w, LPARAM l)
    {
        m_seeks.emplace_back(w, l);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSeekTarget, CWnd)
    ON_MESSAGE(kVideoSeek, &CSeekTarget::OnSeek)
END_MESSAGE_MAP()

void CollectGroup(void* record, void* user)
{
    _tagRecGroupEx ex{};
    CopyFileGroupRecord(&ex, static_cast<const _tagRecGroup*>(record));
    static_cast<std::vector<_tagRecGroupEx>*>(user)->push_back(ex);
}

// One generated folder and its search result for the whole test program.
class Folder : public ::testing::Environment {
public:
    void SetUp() override
    {
        root = (fs::temp_directory_path() / ("korvane-strip-" + std::to_string(::getpid()))).string();
        recgen::AviTreePlan plan;
        plan.root = root;
        plan.year = 2040;  // seconds since 1970 beyond 32 bits
        plan.month = 2;
        plan.day = 29;
        plan.channels = kChannels;
        plan.clips.assign(std::begin(kClips), std::end(kClips));
        plan.audio = false;
        plan.width = 176;
        plan.height = 144;
        plan.fps = 5;
        plan.gop = 5;
        std::string error;
        ASSERT_TRUE(recgen::WriteAviTree(plan, &error)) << error;
        ASSERT_EQ(AVPLAY_Initialize(), 0);
        char name[48] = {};
        _tagTerminalInfo term{};
        _tagIOName io{};
        ASSERT_EQ(AVPLAY_CheckFolder(root.c_str(), 0, 0, 0, name, &term, &io), 0);
        const std::string day = root + "/2040-02-29/";
        ASSERT_EQ(AVPLAY_SearchFile(day.c_str(), name, &groups, CollectGroup), 0);
        AVPLAY_UnInitialize();
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string root;
    std::vector<_tagRecGroupEx> groups;
};
Folder* g_folder = nullptr;
const bool g_registered = [] {
    g_folder = new Folder();
    ::testing::AddGlobalTestEnvironment(g_folder);
    return true;
}();

class Strip : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.Make(1000, 240));
        ASSERT_TRUE(target.CreateEx(0, nullptr, L"seek target", WS_POPUP, 0, 0, 10, 10, nullptr, 0));
        ASSERT_TRUE(strip.CreateCurve(&host, 402, TRUE));
        strip.MoveWindow(0, 0, 1000, 240);
        strip.SetSeekTarget(target.m_hWnd);
        PumpUiEvents();
    }
    void TearDown() override
    {
        host.DestroyWindow();
        target.DestroyWindow();
    }
    // Loads a list as the list loader does: a copy on the UI thread, the rows filled on a worker.
    void Load(const std::vector<_tagRecGroupEx>& groups, unsigned generation)
    {
        strip.SetGroupList(groups, generation);
        BOOL loaded = FALSE;
        std::thread loader([&] { loaded = strip.LoadGroups(generation); });
        loader.join();
        ASSERT_TRUE(loaded);
        ASSERT_TRUE(PumpUntil([&] { return strip.GetDay().wYear == groups.front().group.stStart.wYear; }));
    }
    CurveSettings settings;
    CurveHost host;
    CSeekTarget target;
    CWndChannelRecord strip;
};

TEST_F(Strip, CellsAreTheFilesStartAndLengthRedForAlarms)
{
    EXPECT_EQ(CWndChannelRecord::GetInstance(), &strip);
    const auto& groups = g_folder->groups;
    ASSERT_EQ(groups.size(), std::size(kClips));
    Load(groups, 1);
    EXPECT_EQ(strip.GetRowCount(), kChannels);
    EXPECT_TRUE(strip.IsLineSliderShown());
    for (int ch = 0; ch < CWndChannelRecord::kMaxRows; ++ch) {
        SCOPED_TRACE(ch);
        const std::vector<ColorCell> cells = strip.GetRow(ch).GetCells();
        if (ch >= kChannels) {
            EXPECT_TRUE(cells.empty());
            continue;
        }
        ASSERT_EQ(cells.size(), std::size(kClips));
        for (size_t i = 0; i < cells.size(); ++i) {
            const recgen::AviClipPlan& clip = kClips[i];
            const int start = clip.hour * 3600 + clip.minute * 60 + clip.second;
            EXPECT_EQ(cells[i].from, start);
            EXPECT_EQ(cells[i].to - cells[i].from, groups[i].group.nDuration / 1000);
            EXPECT_NEAR(cells[i].to - cells[i].from, clip.seconds, 1);
            EXPECT_EQ(cells[i].colour, clip.alarm ? CWndChannelRecord::kAlarmColour : CWndChannelRecord::kNormalColour);
        }
    }
    EXPECT_EQ(strip.GetSummary().GetCells().size(), std::size(kClips));
    EXPECT_EQ(std::wstring(strip.GetRow(0).GetLabel().GetString()),
              std::wstring((LangString(10004) + L"1").GetString()));

    // The spans on the screen, in a 5-minute window from 07:59 (08:00:00 and 08:10:00 clips) and
    // from 08:09 (the alarm clip).
    const CRect d = strip.GetDataRect();
    const double h = d.Height() / 5.0;
    const int yRow1 = static_cast<int>(d.top + h * 1.5);
    const int ySummary = static_cast<int>(d.top + h / 2);
    auto xOf = [&](double t) {
        return d.left + static_cast<int>((t - strip.GetScale().GetStart()) * d.Width() / 300.0);
    };
    strip.SetVisibleRange(28740, 29040);
    QImage img = Grab(strip);
    WriteShot(img, "curves_channel_record.png");
    EXPECT_EQ(PixelRef(img, xOf(28802), yRow1), CWndChannelRecord::kNormalColour);
    EXPECT_EQ(PixelRef(img, xOf(28802), ySummary), CWndChannelRecord::kNormalColour);
    EXPECT_NE(PixelRef(img, xOf(28810), yRow1), CWndChannelRecord::kNormalColour) << "after the clip";
    strip.SetVisibleRange(29340, 29640);
    img = Grab(strip);
    EXPECT_EQ(PixelRef(img, xOf(29402), yRow1), CWndChannelRecord::kAlarmColour);
    EXPECT_EQ(PixelRef(img, xOf(29402), ySummary), CWndChannelRecord::kAlarmColour);
    strip.SetVisibleRange(0, 86400);
    WriteShot(Grab(strip), "curves_channel_record_day.png");

    // The line slider's last position shows the last four rows.
    strip.SendMessage(WM_USER + 2012, 2013, strip.GetLineSlider().GetMax() - 1);
    EXPECT_EQ(strip.GetFirstRow(), kChannels - 4);
}

// A double click posts the seek with the day's start plus the time under the cursor.
TEST_F(Strip, DoubleClickPostsTheWholeSecondCount)
{
    strip.SetVisibleRange(0, 86400);
    const CRect d = strip.GetDataRect();
    DoubleClickAt(strip, QPoint(d.left + 200, d.top + 10));
    PumpUiEvents();
    EXPECT_TRUE(target.m_seeks.empty()) << "nothing loaded: no seek";

    Load(g_folder->groups, 7);
    DoubleClickAt(strip, QPoint(d.left + 200, d.top + 10));
    ASSERT_TRUE(PumpUntil([&] { return !target.m_seeks.empty(); }));
    const int anchor = strip.GetScale().GetAnchor();
    EXPECT_EQ(anchor, static_cast<int>(strip.GetScale().XToTime(d.left + 200)));
    const int64_t t0 = SystemTimeToTime64(MakeTime(2040, 2, 29), TRUE);
    EXPECT_EQ(target.m_seeks[0].first, 1034u);
    EXPECT_EQ(static_cast<int64_t>(target.m_seeks[0].second), t0 + anchor);
    EXPECT_GT(static_cast<int64_t>(target.m_seeks[0].second), int64_t{INT32_MAX});
    // Over a gap between recordings the seek is posted all the same: the grid decides.
    const CRect now = strip.GetDataRect();  // the line slider took its place meanwhile
    DoubleClickAt(strip, QPoint(now.right - 5, now.top + 10));
    ASSERT_TRUE(PumpUntil([&] { return target.m_seeks.size() == 2; }));
    // The label reads the loaded day.
    EXPECT_EQ(std::string(CStringToUtf8(strip.GetCursorLabel()).GetString()).substr(0, 10), "2040-02-29");
}

// Channel numbers outside 0..15 and counts outside 1..16 come from hostile or broken recordings.
TEST_F(Strip, ChannelsOutsideTheRecordAreSkipped)
{
    std::vector<_tagRecGroupEx> groups(2);
    groups[0].group.stStart = MakeTime(2016, 12, 20, 10, 0, 0);
    groups[0].group.nDuration = 60000;
    groups[0].group.nCount = 4;
    const int channels[] = {-1, 16, 2, 1000};
    std::copy(std::begin(channels), std::end(channels), groups[0].group.nChannel);
    groups[1].group.stStart = MakeTime(2016, 12, 20, 11, 0, 0);
    groups[1].group.nDuration = 60000;
    groups[1].group.nCount = 40;  // more than the record holds
    groups[1].group.nChannel[0] = 1;
    Load(groups, 3);
    for (int ch = 0; ch < CWndChannelRecord::kMaxRows; ++ch) {
        EXPECT_EQ(strip.GetRow(ch).GetCells().size(), ch == 2 ? 1u : 0u) << ch;
    }
    EXPECT_EQ(strip.GetSummary().GetCells().size(), 1u) << "the group of 40 files is no record of this format";
    EXPECT_EQ(strip.GetRowCount(), 4) << "at least four rows";
    Grab(strip);
}

// A list replaced while its rows load: the old rows never reach the strip.
TEST_F(Strip, ResultsOfAReplacedListAreDropped)
{
    std::vector<_tagRecGroupEx> one(1);
    one[0].group.stStart = MakeTime(2016, 12, 20, 10, 0, 0);
    one[0].group.nDuration = 60000;
    one[0].group.nCount = 1;
    one[0].group.nChannel[0] = 11;  // would make 12 rows
    strip.SetGroupList(one, 10);
    ASSERT_TRUE(strip.LoadGroups(10));
    EXPECT_FALSE(strip.LoadGroups(10)) << "loaded once";
    std::vector<_tagRecGroupEx> other = one;
    other[0].group.nChannel[0] = 0;
    other[0].group.stStart = MakeTime(2017, 1, 2, 10, 0, 0);
    strip.SetGroupList(other, 11);  // before the first list's message is handled
    EXPECT_FALSE(strip.LoadGroups(10));
    PumpUiEvents();
    EXPECT_EQ(strip.GetRowCount(), 8) << "the first list's row count was dropped";
    EXPECT_TRUE(strip.GetRow(11).GetCells().empty());
    Load(other, 11);
    EXPECT_EQ(strip.GetRowCount(), 4);
    EXPECT_EQ(strip.GetDay().wYear, 2017);
    EXPECT_EQ(strip.GetRow(0).GetCells().size(), 1u);
}

// As the main window drives it: the list handed over through the strip's view interface, the rows
// made by the list loader's rows job on the loader's thread.
TEST_F(Strip, TheListLoaderFillsTheRows)
{
    CListLoader loader;
    loader.SetJobs(nullptr, strip.MakeRowsJob());
    IChannelStripView* view = &strip;
    std::vector<_tagRecGroupEx> playlist = g_folder->groups;
    view->SetGroupList(&playlist);
    view->ClearCells();
    ASSERT_TRUE(loader.Start(host.m_hWnd, ListLoadMessages{}, 5, playlist));
    ASSERT_TRUE(PumpUntil([&] { return strip.GetRowCount() == kChannels; }));
    loader.Stop();
    EXPECT_EQ(strip.GetRow(kChannels - 1).GetCells().size(), std::size(kClips));
    EXPECT_EQ(strip.GetDay().wYear, 2040);
}

// The recording menu deleted a channel's files: the changed list shows at once, and stays, also while
// the list loader's rows job runs on its thread.
TEST_F(Strip, AReloadedListShowsAtOnceAlsoWhileTheLoaderRuns)
{
    CListLoader loader;
    loader.SetJobs(nullptr, strip.MakeRowsJob());
    IChannelStripView* view = &strip;
    std::vector<_tagRecGroupEx> playlist = g_folder->groups;
    view->SetGroupList(&playlist);
    view->ClearCells();
    ASSERT_TRUE(loader.Start(host.m_hWnd, ListLoadMessages{}, 5, playlist));
    // The last channel's file of each group is gone.
    for (_tagRecGroupEx& g : playlist) {
        ASSERT_EQ(g.group.nChannel[g.group.nCount - 1], kChannels - 1);
        --g.group.nCount;
    }
    view->ReloadGroups(&playlist);
    EXPECT_TRUE(strip.GetRow(kChannels - 1).GetCells().empty());
    EXPECT_EQ(strip.GetRow(0).GetCells().size(), std::size(kClips));
    loader.Stop();
    PumpUiEvents();
    EXPECT_TRUE(strip.GetRow(kChannels - 1).GetCells().empty());
    EXPECT_EQ(strip.GetRow(0).GetCells().size(), std::size(kClips));
    EXPECT_EQ(strip.GetSummary().GetCells().size(), std::size(kClips));
}

// The strip of a 600-pixel-high window is low: it shows fewer rows, each a label high, so the
// labels do not run into each other; the line slider reaches the rest.
TEST_F(Strip, RowsKeepTheirLabelsApartInALowStrip)
{
    strip.SetRowCount(8);
    // The height of a label in the strip's label font now.
    auto labelHeight = [&] {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, CreateSysFont(strip.GetLabelHeight(), FW_BOLD));
        SIZE size{};
        GetTextExtentPoint32(dc, L"Channel8", 8, &size);
        DeleteObject(SelectObject(dc, old));
        DeleteDC(dc);
        return static_cast<int>(size.cy);
    };
    struct Case {
        int height, shown;  // shown: 0 = as many as fit
    };
    for (const Case c : {Case{240, CWndChannelRecord::kShownRows}, Case{100, 1}, Case{140, 0}}) {
        SCOPED_TRACE(c.height);
        strip.MoveWindow(0, 0, 1000, c.height);
        const int shown = strip.GetVisibleRows();
        if (c.shown != 0) {
            EXPECT_EQ(shown, c.shown);
        } else {
            EXPECT_GT(shown, 1);
            EXPECT_LT(shown, CWndChannelRecord::kShownRows);
        }
        EXPECT_GE(strip.GetDataRect().Height() / (shown + 1), labelHeight()) << shown;
        EXPECT_GE(strip.GetLabelHeight(), 8);
        EXPECT_EQ(strip.IsLineSliderShown() != FALSE, shown < 8);
        EXPECT_LE(strip.GetFirstRow() + shown, 8);
    }
    strip.MoveWindow(0, 0, 1000, 240);
    EXPECT_EQ(strip.GetLabelHeight(), 14);
}

TEST_F(Strip, LanguageTwoWidensTheMargin)
{
    EXPECT_EQ(strip.GetLeftMargin(), 50);
    CSetting::GetInstance()->SetLang(2);
    CWndChannelRecord second;
    ASSERT_TRUE(second.CreateCurve(&host, 403, TRUE));
    EXPECT_EQ(second.GetLeftMargin(), 80);
    second.DestroyWindow();
}

// The list loader fills rows for list after list while the UI thread hands over new lists and
// paints; every list ends with exactly its own cells.
TEST_F(Strip, LoadingWhilePainting)
{
    std::vector<_tagRecGroupEx> groups(40);
    for (size_t i = 0; i < groups.size(); ++i) {
        auto& g = groups[i].group;
        g.stStart = MakeTime(2016, 12, 20, static_cast<int>(i / 2), static_cast<int>(i % 2) * 30, 0);
        g.nDuration = 600000;
        g.nCount = 3;
        g.nChannel[0] = 0;
        g.nChannel[1] = 6 + static_cast<int>(i % 10);
        g.nChannel[2] = 5;
        g.nAlarm = static_cast<int>(i % 3 == 0);
    }
    std::atomic<unsigned> current{100};
    std::atomic<bool> stop{false};
    std::atomic<int> loads{0};
    strip.SetGroupList(groups, current);
    std::thread loader([&] {
        while (!stop) {
            if (strip.LoadGroups(current)) ++loads;
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 60; ++round) {
        const unsigned gen = current + 1;
        strip.SetGroupList(groups, gen);
        current = gen;
        strip.RedrawWindow();
        PumpUiEvents();
    }
    ASSERT_TRUE(PumpUntil([&] { return loads > 0 && strip.GetRow(5).GetCells().size() == groups.size(); }, 20000));
    stop = true;
    loader.join();
    PumpUiEvents();
    EXPECT_EQ(strip.GetRow(0).GetCells().size(), groups.size());
    EXPECT_EQ(strip.GetSummary().GetCells().size(), groups.size());
    EXPECT_EQ(strip.GetRowCount(), 16);
}

}  // namespace

// File page: the layout of calendar, criteria, thumbnails and strip, with and without the strip;
// the criteria's notices turned into the main window's requests; a filled page to look at.

#include <gtest/gtest.h>

#include <cstring>

#include "../appviews/filetype_env.h"
#include "DlgPanelFile.h"
#include "Shots.h"
#include "WindowMessages.h"
#include "recgen/QelsWriter.h"
#include "vexor/AvPlayApi.h"

using filepage::CRecorder;
using filepage::Env;

namespace {

// Drives the file page inside a recording host and checks four things: where it places the
// calendar, criteria bar, preview and strip; how type notices switch between the preview and the
// file list and turn into requests to the main window; that the list-loaded notice is passed on;
// and that a page fed real recordings renders thumbnails. Each test calls Make first, which builds
// the host, creates the page as its child, sizes the page to 1200 x 700 and pumps events so the
// first layout has run. RectIn turns a child's screen rectangle into the parent's client
// coordinates, so every expectation is a page-relative rectangle.
CRect RectIn(CWnd& parent, CWnd& child)
{
    CRect rc;
    child.GetWindowRect(&rc);
    parent.ScreenToClient(&rc);
    return rc;
}

// Member order matters: env is constructed before host and page and destroyed after them, so the
// page always lives inside the environment it was created in.
class FilePage : public ::testing::Test {
protected:
    // A failed ASSERT here returns only from Make, not from the calling test, so later checks in a
    // test may still run against a page that was never created.
    void Make()
    {
        ASSERT_TRUE(host.Make(1300, 800));
        ASSERT_TRUE(page.Create(CDlgPanelFile::IDD, &host));
        page.MoveWindow(0, 0, 1200, 700);
        page.ShowWindow(SW_SHOW);
        // Pumping lets the page handle its size and show messages, so the rectangles read
        // afterwards come from a finished layout.
        filepage::Pump();
    }
    void TearDown() override { page.DestroyWindow(); }
    Env env;
    CRecorder host;
    CDlgPanelFile page;
};

}  // namespace

TEST_F(FilePage, LayoutWithAndWithoutTheStrip)
{
    Make();
    // The strip takes a fifth of the page height, truncated: 700 * 0.2 gives 140. The calendar
    // then ends at 5 + 700 - 140 - 11 = 554, the preview runs from 119 down to 696 - 140 - 2 =
    // 554, and the strip fills 556 to 696.
    const int s = static_cast<int>(700 * 0.2);
    EXPECT_EQ(RectIn(page, page.GetCalendar()), CRect(3, 5, 175, 5 + 700 - s - 11));
    EXPECT_EQ(RectIn(page, *page.GetCriteria()), CRect(175, 5, 1197, 5 + 114));
    EXPECT_EQ(RectIn(page, *page.GetPreview()), CRect(175, 119, 1197, 696 - s - 2));
    EXPECT_EQ(RectIn(page, page.GetStrip()), CRect(3, 696 - s, 1197, 696));
    EXPECT_TRUE(page.GetPreview()->IsWindowVisible());
    EXPECT_FALSE(page.GetFileList().IsWindowVisible());

    // With the time channel turned off in the ini, the one-pixel height change gives the page a
    // new size, so its layout runs again under the new setting; the strip is hidden and both the
    // calendar and the preview reach 701 - 4 = 697.
    WritePrivateProfileStringW(L"VIDEO", L"ShowTimeChannel", L"0", CSetting::GetIniPath());
    page.MoveWindow(0, 0, 1200, 701);
    EXPECT_EQ(RectIn(page, page.GetCalendar()).bottom, 697);
    EXPECT_FALSE(page.GetStrip().IsWindowVisible());
    EXPECT_EQ(RectIn(page, *page.GetPreview()).bottom, 697);
}

TEST_F(FilePage, NoticesBecomeRequests)
{
    Make();
    // The list button's notice shows the file list in place of the preview, and the preview
    // button's notice swaps them back.
    page.SendMessage(WM_FILETYPE_NOTIFY, 1022, CDlgFileType::IDC_BTN_LIST);
    EXPECT_TRUE(page.GetFileList().IsWindowVisible());
    EXPECT_FALSE(page.GetPreview()->IsWindowVisible());
    page.SendMessage(WM_FILETYPE_NOTIFY, 1022, CDlgFileType::IDC_BTN_PREVIEW);
    EXPECT_TRUE(page.GetPreview()->IsWindowVisible());
    // These two notices end up as WM_START_QUERY requests posted to the main window, hence the
    // wait; indexing from the end assumes no other message reached the main window after the first
    // query.
    page.SendMessage(WM_FILETYPE_NOTIFY, 1023, 0);
    page.SendMessage(WM_FILETYPE_NOTIFY, 1024, 0);
    ASSERT_TRUE(PumpUntil([&] { return env.Main().Count(WM_START_QUERY) == 2; }));
    EXPECT_EQ(env.Main().m_msgs[env.Main().m_msgs.size() - 2].second.first, 1027u);
    EXPECT_EQ(env.Main().Last(WM_START_QUERY).first, 1032u);
    // The page forwards the list-loaded notice to its host as WM_PANELFILE_LOADED, exactly once.
    page.SendMessage(WM_LIST_LOADED, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return host.Count(WM_PANELFILE_LOADED) == 1; }));
    // GetViews hands out the page's own preview and criteria objects, not copies.
    const MainViews views = page.GetViews();
    EXPECT_EQ(views.pPreview, page.GetPreview());
    EXPECT_EQ(views.pCriteria, page.GetCriteria());
}

TEST_F(FilePage, AFilledPage)
{
    // The playback library must be up before recordings are written and thumbnails decoded; it is
    // shut down only after the page is gone.
    ASSERT_EQ(AVPLAY_Initialize(), 0);
    QTemporaryDir tree;
    recgen::QelsDayPlan plan;
    plan.year = 2026;
    plan.month = 12;
    plan.day = 11;
    plan.channels = 2;
    plan.video.width = 160;
    plan.video.height = 120;
    plan.video.fps = 10;
    plan.video.gop = 10;
    // Eight one-second clips per channel at consecutive hours from 9, with every third one (i = 0,
    // 3, 6) flagged as an alarm.
    for (int i = 0; i < 8; ++i)
        plan.clips.push_back(recgen::QelsClip{9 + i, 0, 0, 1.0, i % 3 == 0});
    const auto files = recgen::WriteQelsDay(tree.path().toStdString(), plan);
    ASSERT_EQ(files.size(), 16u);
    std::vector<_tagRecGroupEx> groups;
    // Groups take files[ch * 8 + i], so the test relies on WriteQelsDay listing all of channel 0's
    // files before channel 1's.
    for (int i = 0; i < 8; ++i) {
        _tagRecGroupEx g{};
        for (int ch = 0; ch < 2; ++ch) {
            // g was zero-initialised, so the bytes after a copied path that is shorter than the
            // field stay zero.
            strncpy(g.group.szFile[ch], files[static_cast<size_t>(ch * 8 + i)].c_str(), 259);
            g.group.nChannel[ch] = ch;
        }
        g.group.nCount = 2;
        g.group.stStart = SYSTEMTIME{2026, 12, 0, 11, static_cast<WORD>(9 + i), 0, 0, 0};
        g.group.nDuration = 1000;
        g.group.nAlarm = i % 3 == 0 ? 1 : 0;
        groups.push_back(g);
    }
    Make();
    std::vector<_tagRecDay> days;
    // The calendar gets no day entries, only the groups.
    page.GetCalendar().SetDays(days, groups);
    page.GetPreview()->SetPluginName("recqels.so");
    page.GetPreview()->SetGroups(&groups);
    // Thumbnail loading is asynchronous; this waits up to 60000 ms for the preview to report that
    // it is done.
    ASSERT_TRUE(PumpUntil([&] { return !page.GetPreview()->IsLoading(); }, 60000));
    filepage::Pump(100);
    // A picture path on the last group shows that loading went all the way through the list.
    EXPECT_NE(groups[7].szPicPath[0], 0);
    WriteShot(page.GetWidget(), "pages_file_filled.png");
    // The page is destroyed before AVPLAY_UnInitialize, so nothing on the page still uses the
    // library after it shuts down.
    page.DestroyWindow();
    AVPLAY_UnInitialize();
}

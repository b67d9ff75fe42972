// Video panes and the grid without playback: where the view goes in a pane, the selection, the pane
// menu by state, the layout commands and a double click, and the playlist's thumbnail files.

#include <gtest/gtest.h>

#include <QFile>

#include <cstdio>

#include "DlgVideo.h"
#include "WindowMessages.h"
#include "WndVideo.h"
#include "video_env.h"
#include "video_env_rec.h"
#include "win/files.h"

using namespace videotest;

namespace {

bool Eq(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

RECT ViewRectIn(CWndVideo& pane)
{
    RECT rc{};
    pane.GetView().GetWindowRect(&rc);
    pane.ScreenToClient(&rc);
    return rc;
}

std::vector<UINT> MenuIds(CMenu& menu)
{
    std::vector<UINT> ids;
    for (int i = 0; i < menu.GetMenuItemCount(); ++i)
        ids.push_back(menu.GetMenuItemID(i));
    return ids;
}

class GridFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        CSetting::GetInstance()->m_nWndNum = 2;
        ASSERT_TRUE(host.Make(820, 620));
        ASSERT_TRUE(grid.CreateGrid(&host));
        grid.MoveWindow(0, 0, 800, 600);
        grid.ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        grid.StopPlay();
        grid.DestroyWindow();
        host.DestroyWindow();
    }
    int Visible()
    {
        int n = 0;
        for (int i = 0; i < kVideoPaneCount; ++i)
            n += grid.GetVideoWnd(i)->IsWindowVisible() ? 1 : 0;
        return n;
    }
    Env env;
    CRecorder host;
    CDlgVideo grid;
};

}  // namespace

TEST(VideoPanes, ViewRectangleRules)
{
    const RECT client{0, 0, 400, 300};
    // The picture's own ratio: 133 > 122, so full height.
    EXPECT_TRUE(Eq(CWndVideo::ComputeViewRect(client, 0, 704, 576, 0, 0, 0, 0, 0, 0), RECT{18, 1, 382, 299}));
    // A tall picture: full width.
    EXPECT_TRUE(Eq(CWndVideo::ComputeViewRect(client, 0, 200, 400, 0, 0, 0, 0, 0, 0), RECT{125, 1, 274, 299}));
    // Fill: the inset rectangle whatever the picture.
    EXPECT_TRUE(Eq(CWndVideo::ComputeViewRect(client, 1, 704, 576, 0, 0, 0, 0, 0, 0), RECT{1, 1, 399, 299}));
    // Offsets push the border of the picture outside the pane.
    EXPECT_TRUE(Eq(CWndVideo::ComputeViewRect(client, 1, 704, 576, 704, 576, 8, 8, 8, 8), RECT{-3, -3, 403, 303}));
    // An empty pane moves nothing.
    const RECT tiny{0, 0, 2, 2};
    const RECT none = CWndVideo::ComputeViewRect(tiny, 0, 704, 576, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(none.right - none.left, 0);
}

TEST_F(GridFixture, PaneViewFollowsThePictureRatioSetting)
{
    grid.ShowWnd1();
    CWndVideo& pane = *grid.GetVideoWnd(0);
    pane.MoveWindow(0, 0, 400, 300);
    pane.SetPictureSize(704, 576);
    pane.SetPictureSize(0, 0);  // an engine that does not know the size yet: kept
    EXPECT_EQ(pane.GetPictureWidth(), 704);
    CSetting* s = CSetting::GetInstance();
    s->m_nFilmMode = 0;
    pane.LayoutView();
    EXPECT_TRUE(Eq(ViewRectIn(pane), RECT{18, 1, 382, 299}));
    s->m_nFilmMode = 1;
    pane.LayoutView();
    EXPECT_TRUE(Eq(ViewRectIn(pane), RECT{1, 1, 399, 299}));
    s->m_nFilmMode = 2;
    pane.LayoutView();
    EXPECT_TRUE(Eq(ViewRectIn(pane), RECT{1, 38, 399, 261}));
    s->m_nFilmMode = 3;
    pane.LayoutView();
    EXPECT_TRUE(Eq(ViewRectIn(pane), RECT{1, 1, 398, 299}));
}

TEST_F(GridFixture, SelectionFrameOnScreen)
{
    // The picture's own ratio leaves room beside the view, where the frame shows.
    CSetting::GetInstance()->m_nFilmMode = 0;
    grid.ShowWnd4();
    for (int i = 0; i < 4; ++i)
        grid.GetVideoWnd(i)->SetPictureSize(176, 288);
    grid.RelayoutPanes();
    grid.SelectPane(3);
    EXPECT_EQ(grid.GetSelectedPane(), 3);
    EXPECT_TRUE(grid.GetVideoWnd(3)->IsSelected());
    EXPECT_FALSE(grid.GetVideoWnd(0)->IsSelected());
    const QImage sel = Grab(*grid.GetVideoWnd(3));
    const QImage other = Grab(*grid.GetVideoWnd(0));
    // The frame one pixel in from the left edge: red on the selected pane, grey on the others.
    const QColor s = sel.pixelColor(1, sel.height() / 2), o = other.pixelColor(1, other.height() / 2);
    EXPECT_GT(s.red(), 200);
    EXPECT_LT(s.green(), 60);
    EXPECT_NEAR(o.red(), 194, 12);
    EXPECT_NEAR(o.green(), 194, 12);
}

TEST_F(GridFixture, LayoutCommandsAndDoubleClick)
{
    grid.ShowWnd9();
    EXPECT_EQ(Visible(), 9);
    EXPECT_EQ(CSetting::GetInstance()->m_nWndNum, 3);
    grid.ShowWnd4();
    EXPECT_EQ(Visible(), 4);
    // A double click shows that pane alone and selects it; another brings the layout back.
    DoubleClick(grid.GetVideoWnd(2)->GetView(), QPoint(5, 5));
    EXPECT_EQ(Visible(), 1);
    EXPECT_TRUE(grid.GetVideoWnd(2)->IsWindowVisible());
    EXPECT_EQ(grid.GetSelectedPane(), 2);
    // A resize keeps the single pane (not pane 0).
    grid.MoveWindow(0, 0, 700, 500);
    EXPECT_EQ(Visible(), 1);
    EXPECT_TRUE(grid.GetVideoWnd(2)->IsWindowVisible());
    DoubleClick(grid.GetVideoWnd(2)->GetView(), QPoint(5, 5));
    EXPECT_EQ(Visible(), 4);
    // One pane by the command: a resize keeps the selected one.
    grid.ShowWnd1();
    EXPECT_EQ(Visible(), 1);
    EXPECT_TRUE(grid.GetVideoWnd(2)->IsWindowVisible());
    grid.MoveWindow(0, 0, 760, 560);
    EXPECT_TRUE(grid.GetVideoWnd(2)->IsWindowVisible());
    EXPECT_EQ(Visible(), 1);
    // Double click alone, then the four-pane command, then a double click shows one pane again.
    grid.ShowWnd4();
    DoubleClick(grid.GetVideoWnd(1)->GetView(), QPoint(5, 5));
    grid.ShowWnd4();
    EXPECT_EQ(Visible(), 4);
    DoubleClick(grid.GetVideoWnd(3)->GetView(), QPoint(5, 5));
    EXPECT_EQ(Visible(), 1);
    EXPECT_TRUE(grid.GetVideoWnd(3)->IsWindowVisible());
}

TEST_F(GridFixture, PaneMenuByState)
{
    CMenu closed;
    grid.GetVideoWnd(0)->BuildMenu(closed);
    std::vector<UINT> ids = MenuIds(closed);
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids[0], 32771u) << "without a group the menu starts with the pane counts";
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 32825u), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 32780u), 0);
    EXPECT_EQ(closed.GetMenuState(32772, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);  // WNDNUM 2

    const Recordings& rec = TheRecordings();
    grid.SetPluginName(rec.plugin.c_str());
    grid.SetGroupList(&rec.groups);
    ASSERT_TRUE(grid.PlayGroupAt(2));
    grid.SelectPane(8);
    CMenu open;
    grid.GetVideoWnd(8)->BuildMenu(open);
    ids = MenuIds(open);
    EXPECT_EQ(ids[0], 32825u);
    EXPECT_EQ(ids[1], 32826u);
    EXPECT_EQ(ids[2], 32828u);
    EXPECT_EQ(open.GetMenuState(32833, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);  // frame mode 0
    ASSERT_GE(ids.size(), 4u);

    EXPECT_EQ(ids[ids.size() - 3], 32797u);
    EXPECT_EQ(ids.back(), 32808u);
    CString text;
    open.GetMenuString(32797, text, MF_BYCOMMAND);
    const std::string path = rec.groups[2].group.szFile[8];
    const CString name = Utf8ToCString(path.substr(path.rfind('/') + 1).c_str());
    EXPECT_STREQ(text, LangString(10039) + L" " + LangString(10004) + L"9:" + name);

    // A channel path without any separator: no delete and save items.
    std::snprintf(grid.GetGroupList()[2].group.szFile[8], 260, "%s", "REC-09-100200.h264");
    CMenu bare;
    grid.GetVideoWnd(8)->BuildMenu(bare);
    ids = MenuIds(bare);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 32797u), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 32808u), 0);

    // The delete item goes to the main window with the command id and the group index.
    grid.OnPaneCommand(8, 32797);
    ASSERT_TRUE(PumpUntil([&] { return env.Main().Count(WM_DELETE_CHANNEL) == 1; }));
    EXPECT_EQ(env.Main().m_msgs.back().second.first, 32797u);
    EXPECT_EQ(env.Main().m_msgs.back().second.second, 2);
}

TEST_F(GridFixture, OnlyOwnThumbnailsThatNoEntryNamesAreDeleted)
{
    wchar_t folder[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
    const QString own = QString::fromWCharArray(folder) + "preview-test-1.jpg";
    const QString kept = QString::fromWCharArray(folder) + "preview-test-2.jpg";
    const QString foreign = env.Folder() + "/preview-user.jpg";
    for (const QString& f : {own, kept, foreign}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    std::vector<_tagRecGroupEx> first(3);
    std::snprintf(first[0].szPicPath, 260, "%s", own.toStdString().c_str());
    std::snprintf(first[1].szPicPath, 260, "%s", kept.toStdString().c_str());
    std::snprintf(first[2].szPicPath, 260, "%s", foreign.toStdString().c_str());
    grid.SetGroupList(&first);
    std::vector<_tagRecGroupEx> second(1);
    std::snprintf(second[0].szPicPath, 260, "%s", kept.toStdString().c_str());
    grid.SetGroupList(&second);
    EXPECT_FALSE(QFile::exists(own));
    EXPECT_TRUE(QFile::exists(kept)) << "the new list still shows it";
    EXPECT_TRUE(QFile::exists(foreign)) << "not the program's own file";
    EXPECT_EQ(grid.GetGroupList().size(), 1u);
    EXPECT_EQ(grid.GetCurGroup(), 0);
    grid.SetGroupList(nullptr);
    EXPECT_FALSE(QFile::exists(kept));
    QFile::remove(foreign);
}

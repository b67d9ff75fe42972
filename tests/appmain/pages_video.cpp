// Video page: layouts with and without the map and the picker, the picker's placeholder and group
// cells (at most 200), its saved visibility, and keys going to the main window but not out of text
// boxes.

#include <gtest/gtest.h>

#include <cstring>

#include "../appviews/filetype_env.h"
#include "DlgPanelVideo.h"
#include "Shots.h"
#include "WindowMessages.h"

using filepage::CRecorder;
using filepage::Env;

namespace {

// Builds the video page under a recording host and checks its layout with the map and curve
// settings changed in the ini, the picker panel's rectangles and remembered visibility, how the
// picker's cells are filled from a group list, and which key presses the page passes to the main
// window. Make takes an ini text for Env, then creates the host and the page and pumps once. Tests
// that change a setting call RecalcLayout so that the new value takes effect. TearDown destroys
// the page before the host, and RectIn gives a child's rectangle in the page's client coordinates.
CRect RectIn(CWnd& parent, CWnd& child)
{
    CRect rc;
    child.GetWindowRect(&rc);
    parent.ScreenToClient(&rc);
    return rc;
}

class VideoPage : public ::testing::Test {
protected:
    // Env is created here rather than as a plain member because it needs the ini text, and it must
    // exist before the host and page are made.
    void Make(const std::string& ini)
    {
        env = std::make_unique<Env>(ini);
        ASSERT_TRUE(host.Make(1200, 800));
        page = std::make_unique<CDlgPanelVideo>(&host);
        ASSERT_TRUE(page->Create(CDlgPanelVideo::IDD, &host));
        page->MoveWindow(0, 0, 1000, 700);
        page->ShowWindow(SW_SHOW);
        filepage::Pump();
    }
    void TearDown() override
    {
        // page is null when Make failed before creating it.
        if (page) page->DestroyWindow();
        page.reset();
        // The host goes last, after its child page is gone.
        host.DestroyWindow();
    }
    std::unique_ptr<Env> env;
    CRecorder host;
    std::unique_ptr<CDlgPanelVideo> page;
};

}  // namespace

TEST_F(VideoPage, WithoutTheMapTheGridTakesTheWidthTheSideLeaves)
{
    Make("");
    WritePrivateProfileStringW(L"VIDEO", L"ShowMap", L"0", CSetting::GetIniPath());
    WritePrivateProfileStringW(L"VIDEO", L"ShowCurve", L"1", CSetting::GetIniPath());
    page->RecalcLayout();
    // 1000 x 700: inner 990 x 690, curves 0.3 of it.
    const int c = static_cast<int>(690 * 0.3);
    ASSERT_TRUE(page->IsPickerShown());
    // The grid takes the inner width minus the picker's 120 pixels, so its right edge is 5 + 870 =
    // 875; the picker rectangle covers 875 to 995.
    EXPECT_EQ(RectIn(*page, page->GetVideo()), CRect(5, 5, 5 + 990 - 120, 695 - c));
    EXPECT_EQ(page->GetPickerRect(), CRect(875, 5, 995, 695 - c));
    // The picker control sits inside its rectangle, 20 pixels in on the left, 8 on the right and 3
    // at top and bottom.
    EXPECT_EQ(RectIn(*page, page->GetPicker()), CRect(895, 8, 987, 695 - c - 3));
    // The curve starts 4 pixels below the grid and runs to the bottom of the inner area.
    EXPECT_EQ(RectIn(*page, page->GetCurve()), CRect(5, 695 - c + 4, 995, 695));
    WriteShot(page->GetWidget(), "pages_video_picker.png");

    // Hiding the picker gives its width back to the grid and also stores the choice in the
    // settings.
    page->ShowPicker(FALSE);
    EXPECT_EQ(RectIn(*page, page->GetVideo()).Width(), 990);
    EXPECT_FALSE(page->GetPicker().IsWindowVisible());
    EXPECT_EQ(CSetting::GetInstance()->GetShowPicker(), 0);  // kept for the next start
    page->ShowPicker(TRUE);
    EXPECT_EQ(CSetting::GetInstance()->GetShowPicker(), 1);
}

TEST_F(VideoPage, HidingThePickerWithTheMapMovesOnlyTheMap)
{
    Make("");
    WritePrivateProfileStringW(L"VIDEO", L"ShowMap", L"1", CSetting::GetIniPath());
    page->RecalcLayout();
    const CRect grid = RectIn(*page, page->GetVideo());
    const CRect map = RectIn(*page, page->GetFrame());
    // With the map shown the grid takes 0.6 of the inner width: 594 pixels.
    EXPECT_EQ(grid.Width(), static_cast<int>(990 * 0.6));
    EXPECT_EQ(map.left, page->GetPickerRect().right + 5);
    // The picker's own button toggles it, just as ShowPicker does.
    filepage::Click(page->GetPickerButton(), QPoint(4, 4));
    EXPECT_FALSE(page->IsPickerShown());
    EXPECT_EQ(RectIn(*page, page->GetVideo()), grid);
    const CRect moved = RectIn(*page, page->GetFrame());
    // Only the map moves: its left edge goes to 12 pixels past the picker rectangle's left edge
    // while its right and top stay, so the map widens and the grid keeps its place.
    EXPECT_EQ(moved.left, page->GetPickerRect().left + 12);
    EXPECT_EQ(moved.right, map.right);
    EXPECT_EQ(moved.top, map.top);
}

TEST_F(VideoPage, PickerCells)
{
    Make("");
    // Before any list, the picker holds 30 placeholder cells labelled 1 to 30.
    EXPECT_EQ(page->GetPicker().GetPicker().GetCount(), 30);
    EXPECT_EQ(page->GetPicker().GetPicker().GetItem(29).strText, CString(L"30"));
    std::vector<_tagRecGroupEx> groups(250);
    for (size_t i = 0; i < groups.size(); ++i) {
        memset(&groups[i], 0, sizeof(groups[i]));
        // Start times are i / 60 hours and i % 60 minutes past midnight, always at second 7.
        groups[i].group.stStart =
            SYSTEMTIME{2026, 12, 0, 10, static_cast<WORD>(i / 60 % 24), static_cast<WORD>(i % 60), 7, 0};
    }
    page->FillPicker();  // no list yet: nothing
    EXPECT_EQ(page->GetPicker().GetPicker().GetCount(), 30);
    page->SetGroupList(&groups);
    page->FillPicker();
    filepage::Pump();
    CWndPicker& picker = page->GetPicker().GetPicker();
    // Of 250 groups only 200 cells are made.
    ASSERT_EQ(picker.GetCount(), 200);
    // Cell 61: 61 / 60 = 1 hour and 61 % 60 = 1 minute give "01:01:07"; nData holds the group
    // index.
    EXPECT_EQ(picker.GetItem(61).strText, CString(L"01:01:07"));
    EXPECT_EQ(picker.GetItem(61).nData, 61);
    EXPECT_TRUE(picker.IsLoaded());
    // The list emptied (a new search): no cell is left naming the old list's thumbnails.
    groups.clear();
    page->FillPicker();
    // An empty list leaves no cells at all; the 30 placeholders do not come back.
    EXPECT_EQ(picker.GetCount(), 0);
}

TEST_F(VideoPage, KeysGoToTheMainWindowButNotFromTextBoxes)
{
    Make("");
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 100, 30), page.get(), 999));
    // A space pressed in the picker is consumed and sent on to the main window.
    MSG key{page->GetPicker().GetPicker().m_hWnd, WM_KEYDOWN, VK_SPACE, 0, 0, {0, 0}};
    EXPECT_TRUE(page->PreTranslateMessage(&key));
    MSG typed{edit.m_hWnd, WM_KEYDOWN, 'A', 0, 0, {0, 0}};
    // A key typed into a text box is not consumed, so it still reaches the box.
    EXPECT_FALSE(page->PreTranslateMessage(&typed));
    MSG esc{page->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
    EXPECT_TRUE(page->PreTranslateMessage(&esc));  // consumed here
    // The extra pump after the wait lets any late second key arrive, so the exact count of one
    // proves Escape was not sent on.
    ASSERT_TRUE(PumpUntil([&] { return env->Main().Count(WM_KEYDOWN) >= 1; }));
    filepage::Pump();
    EXPECT_EQ(env->Main().Count(WM_KEYDOWN), 1u);
    EXPECT_EQ(env->Main().Last(WM_KEYDOWN).first, static_cast<WPARAM>(VK_SPACE));
}

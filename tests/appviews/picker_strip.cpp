// Picker strip, slider and manager: cell geometry, scrolling by wheel and slider, selection and the
// menu request, the list reset rules, thumb sizes and positions.

#include <gtest/gtest.h>

#include "Picker.h"
#include "Setting.h"
#include "Shots.h"
#include "WindowMessages.h"
#include "filetype_env.h"

using filepage::CRecorder;
using filepage::Env;

namespace {

// CS_DBLCLKS lets double clicks reach the picker as double-click messages.
LPCTSTR PickerClass() { return AfxRegisterWndClass(CS_DBLCLKS, nullptr, nullptr); }

// Adds n items and then loads them. Captions count minutes from 08:00, so i = 61 gives "09:01:00".
// nData is 100 + i and nData2 is i. With n = 0, only LoadItems runs.
void Fill(CWndPicker& picker, int n, const CString& image = CString())
{
    for (int i = 0; i < n; ++i) {
        _tagPickerItem item;
        item.strImage = image;
        item.strText.Format(L"%02d:%02d:00", 8 + i / 60, i % 60);
        item.nData = 100 + i;
        item.nData2 = i;
        picker.AddItem(&item);
    }
    picker.LoadItems();
}

class PickerStrip : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.Make(700, 700)); }
    // SetVertical comes before Create. Select, activate and scroll notifications all go to the
    // host.
    void Make(BOOL vertical, int w, int h)
    {
        picker.SetVertical(vertical);
        ASSERT_TRUE(picker.Create(PickerClass(), L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, w, h), &host, 602));
        picker.ShowArrows(FALSE);
        picker.SetNotify(host.m_hWnd, WM_PICKER_ACTIVATE, WM_PICKER_SELECT, WM_PICKER_SCROLL);
    }
    Env env;
    CRecorder host;
    CWndPicker picker;
};

}  // namespace

TEST_F(PickerStrip, CellGeometry)
{
    Make(TRUE, 176, 600);
    // A vertical strip gives each cell the full width. The picture takes 0-97 and a 16-pixel
    // caption takes 97-113. The item area leaves 24 pixels at each end (600 - 24 = 576).
    EXPECT_EQ(picker.GetCellWidth(), 176);
    EXPECT_EQ(picker.GetCellHeight(), 113);  // int(174 / 1.777...) + 16
    EXPECT_EQ(picker.GetItemRect(), CRect(0, 24, 176, 576));
    EXPECT_EQ(picker.GetPictureRect(), CRect(1, 0, 175, 97));
    EXPECT_EQ(picker.GetCaptionRect(), CRect(1, 97, 175, 113));
    picker.DestroyWindow();

    CWndPicker wide;
    wide.SetVertical(FALSE);
    ASSERT_TRUE(wide.Create(PickerClass(), L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 600, 100), &host, 603));
    // Horizontal cells take the full height of 100.
    EXPECT_EQ(wide.GetCellWidth(), 151);  // int(84 * 1.777...) + 2
    EXPECT_EQ(wide.GetCellHeight(), 100);
    EXPECT_EQ(wide.GetItemRect(), CRect(24, 0, 576, 100));
}

TEST_F(PickerStrip, ShortListDoesNotScroll)
{
    Make(TRUE, 176, 600);
    Fill(picker, 3);
    // Cells are 113 pixels with a 2-pixel gap and no gap after the last: 3 × 115 - 2 = 343. That
    // is shorter than the 552-pixel view, so nothing scrolls.
    EXPECT_EQ(picker.GetStripLength(), 3 * 115 - 2);
    EXPECT_DOUBLE_EQ(picker.GetVisibleRatio(), 1.0);
    EXPECT_EQ(picker.ScrollTo(50), 0);
    filepage::Wheel(picker, QPoint(80, 100), -120);
    EXPECT_EQ(picker.GetOffset(), 0);
}

TEST_F(PickerStrip, WheelNotchScrolls40PixelsAndReports)
{
    Make(TRUE, 176, 600);
    Fill(picker, 30);
    filepage::Pump();
    host.m_msgs.clear();
    filepage::Wheel(picker, QPoint(80, 100), -120);
    // One notch down (-120) scrolls 40 pixels forward, and one notch up scrolls back.
    EXPECT_EQ(picker.GetOffset(), 40);
    filepage::Wheel(picker, QPoint(80, 100), -120);
    EXPECT_EQ(picker.GetOffset(), 80);
    filepage::Wheel(picker, QPoint(80, 100), 120);
    EXPECT_EQ(picker.GetOffset(), 40);
    EXPECT_TRUE(PumpUntil([&] { return host.Count(WM_PICKER_SCROLL) == 3; }));
    // Offset 40 with 113-pixel cells: the second cell is the first partly visible one.
    EXPECT_EQ(host.Last(WM_PICKER_SCROLL).first, 40u / 113 + 2);
    // (552 + 40) / 113 = 5 is reported for the far end of the view.
    EXPECT_EQ(host.Last(WM_PICKER_SCROLL).second, (552 + 40) / 113);
    // The far end stops at the strip's end.
    for (int i = 0; i < 100; ++i)
        filepage::Wheel(picker, QPoint(80, 100), -120);
    // Offset stops at 30 × 115 - 2 - 552 = 2896.
    EXPECT_EQ(picker.GetOffset(), picker.GetStripLength() - picker.GetItemLength());
}

TEST_F(PickerStrip, ClicksSelectAndTheRightButtonAsksForTheMenu)
{
    Make(TRUE, 176, 600);
    Fill(picker, 30);
    filepage::Pump();
    host.m_msgs.clear();
    // Third cell: 24 + 2 * 115 + 10.
    filepage::Click(picker, QPoint(60, 24 + 2 * 115 + 10));
    EXPECT_EQ(picker.GetSelection(), 2);
    // A right click also selects the cell, then posts WM_GROUP_MENU with its index. That makes two
    // WM_PICKER_SELECT messages, one per click.
    filepage::Click(picker, QPoint(60, 24 + 4 * 115 + 10), Qt::RightButton);
    EXPECT_EQ(picker.GetSelection(), 4);
    EXPECT_TRUE(PumpUntil([&] { return env.Main().Count(WM_GROUP_MENU) == 1; }));
    EXPECT_EQ(env.Main().Last(WM_GROUP_MENU).first, 4u);
    EXPECT_EQ(host.Count(WM_PICKER_SELECT), 2u);
    // Double-clicking the selected cell sends WM_PICKER_ACTIVATE with its index.
    filepage::DoubleClick(picker, QPoint(60, 24 + 4 * 115 + 10));
    EXPECT_TRUE(PumpUntil([&] { return host.Count(WM_PICKER_ACTIVATE) == 1; }));
    EXPECT_EQ(host.Last(WM_PICKER_ACTIVATE).first, 4u);
    // Selecting a cell beyond the visible area scrolls it into view, its far edge at the far edge.
    picker.ScrollToItem(10);
    // 10 × 115 + 113 - 552 = 711 puts cell 10's far edge at the view's far edge. A cell before the
    // view is instead put at the near edge (offset 115 for cell 1).
    EXPECT_EQ(picker.GetOffset(), 10 * 115 + 113 - 552);
    picker.ScrollToItem(1);
    EXPECT_EQ(picker.GetOffset(), 115);
}

TEST_F(PickerStrip, ResetKeepsTheSelectionOnlyWhenItStaysInTheList)
{
    Make(TRUE, 176, 600);
    Fill(picker, 30);
    picker.SetSelection(12);
    picker.ScrollToItem(12);
    const int offset = picker.GetOffset();
    ASSERT_GT(offset, 0);
    picker.ResetItems(13);  // the selected cell is still there
    EXPECT_EQ(picker.GetSelection(), 12);
    EXPECT_EQ(picker.GetOffset(), offset);
    // After ResetItems the picker is unloaded until items are added and loaded again.
    EXPECT_FALSE(picker.IsLoaded());
    Fill(picker, 13);
    EXPECT_EQ(picker.GetSelection(), 12);
    picker.ResetItems(12);  // twelve cells: index 12 is gone
    // When the selection is dropped, selection, offset and hover all return to 0.
    EXPECT_EQ(picker.GetSelection(), 0);
    EXPECT_EQ(picker.GetOffset(), 0);
    EXPECT_EQ(picker.GetHover(), 0);
}

TEST_F(PickerStrip, LoadClampsTheOffsetToTheShorterStrip)
{
    Make(TRUE, 176, 600);
    Fill(picker, 30);
    picker.ScrollTo(10000);
    ASSERT_EQ(picker.GetOffset(), 30 * 115 - 2 - 552);
    picker.SetSelection(3);
    picker.ResetItems(10);  // keeps the offset: the selection lies in the list
    Fill(picker, 10);
    // On load, the kept offset is clamped to the new maximum, 10 × 115 - 2 - 552 = 596.
    EXPECT_EQ(picker.GetOffset(), 10 * 115 - 2 - 552);
    picker.ResetItems(10);
    Fill(picker, 2);
    // Two cells (228 pixels) fit inside the view, so the offset becomes 0.
    EXPECT_EQ(picker.GetOffset(), 0);
}

TEST(PickerSlider, RangePositionRatioAndThumb)
{
    Env env;
    CRecorder host;
    ASSERT_TRUE(host.Make(400, 100));
    CWndPickerSlider slider;
    ASSERT_TRUE(slider.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 8), &host, 601));
    // SetRange returns the new maximum. A minimum above the maximum is refused. SetPos clamps into
    // the range: 80 becomes 50 and -3 becomes 0.
    EXPECT_EQ(slider.SetRange(0, 50), 50);
    EXPECT_EQ(slider.GetMax(), 50);
    slider.SetRange(10, 5);  // refused: not a range
    EXPECT_EQ(slider.GetMax(), 50);
    slider.SetPos(80);
    EXPECT_EQ(slider.GetPos(), 50);
    slider.SetPos(-3);
    EXPECT_EQ(slider.GetPos(), 0);

    const struct {
        double in, stored;
    } ratios[] = {{1.0, 0.99}, {0.0, 0.01}, {0.000001, 0.01}, {0.5, 0.5}, {0.05, 0.05}};
    for (const auto& r : ratios) {
        slider.SetThumbRatio(r.in);
        EXPECT_DOUBLE_EQ(slider.GetThumbRatio(), r.stored) << r.in;
    }
    // 300 * 0.05 - 2 = 13 is raised to 20; the thumb stays inside the track at both ends.
    const struct {
        int pos;
        CRect thumb;
    } thumbs[] = {{0, CRect(0, 0, 20, 8)}, {25, CRect(140, 0, 160, 8)}, {50, CRect(280, 0, 300, 8)}};
    for (const auto& t : thumbs) {
        slider.SetPos(t.pos);
        EXPECT_EQ(slider.GetThumbRect(), t.thumb) << t.pos;
    }
    slider.SetThumbRatio(0.5);
    // 300 × 0.5 - 2 = 148, above the 20-pixel minimum.
    EXPECT_EQ(slider.GetThumbRect().Width(), 148);

    // Positions from points: the start, the middle, the far end.
    slider.SetThumbRatio(0.05);
    EXPECT_EQ(slider.PosFromPoint(CPoint(0, 4)), 0);
    // 150 is the centre of the thumb drawn at position 25 (140-160). 291 lies in the thumb at 50
    // (280-300).
    EXPECT_EQ(slider.PosFromPoint(CPoint(150, 4)), 25);
    EXPECT_EQ(slider.PosFromPoint(CPoint(291, 4)), 50);

    slider.SetVertical(TRUE);
    slider.MoveWindow(0, 0, 8, 300);
    slider.SetPos(0);
    EXPECT_EQ(slider.GetThumbRect(), CRect(0, 0, 8, 50));  // vertical thumbs are at least 50 long
    slider.SetPos(50);
    // 300 - 50 = 250.
    EXPECT_EQ(slider.GetThumbRect(), CRect(0, 250, 8, 300));

    // Wheel steps move by one within the range and report.
    slider.SetNotify(host.m_hWnd, WM_SLIDER_SET, WM_SLIDER_TRACK);
    // A notch up lowers the position by one. WM_SLIDER_SET carries the slider's id, 601, and the
    // new position.
    filepage::Wheel(slider, QPoint(4, 100), 120);
    EXPECT_EQ(slider.GetPos(), 49);
    EXPECT_TRUE(PumpUntil([&] { return host.Count(WM_SLIDER_SET) == 1; }));
    EXPECT_EQ(host.Last(WM_SLIDER_SET).first, 601u);
    EXPECT_EQ(host.Last(WM_SLIDER_SET).second, 49);
}

TEST(PickerManager, CouplesSliderAndPickerAndPlaysTheDoubleClickedCell)
{
    Env env;
    CRecorder host;
    ASSERT_TRUE(host.Make(400, 700));
    CWndPickerManager manager;
    manager.SetVertical(TRUE);
    ASSERT_TRUE(manager.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 130, 610), &host, 404));
    manager.SetNotify(host.m_hWnd, WM_PICKER_PLAY);
    CWndPicker& picker = manager.GetPicker();
    const CString image = CSetting::GetInstance()->GetThemePath() + L"video_bk_small_ex.jpg";

    // Three cells fit: no slider, the picker takes the whole width.
    manager.ResetItems(3);
    Fill(picker, 0);
    for (int i = 0; i < 3; ++i) {
        _tagPickerItem item{image, L"x", i, 0};
        manager.AddItem(&item);
    }
    manager.LoadItems();
    EXPECT_FALSE(manager.IsSliderShown());
    CRect rc;
    picker.GetClientRect(&rc);
    // Without the slider, the picker is 2 pixels narrower than the 120-pixel manager. With the
    // slider shown, another 10 go to it, which leaves 108-pixel cells.
    EXPECT_EQ(rc.Width(), 120 - 2);

    manager.ResetItems(40);
    for (int i = 0; i < 40; ++i) {
        _tagPickerItem item{image, L"", 500 + i, 7};
        item.strText.Format(L"%02d:00:00", i % 24);
        manager.AddItem(&item);
    }
    manager.LoadItems();
    ASSERT_TRUE(manager.IsSliderShown());
    picker.GetClientRect(&rc);
    EXPECT_EQ(rc.Width(), 120 - 2 - 10);
    EXPECT_EQ(picker.GetCellWidth(), 108);
    const int visible = manager.GetVisibleCount();
    EXPECT_GT(visible, 0);
    // The slider's maximum is the first cell of the last full page.
    EXPECT_EQ(manager.GetSlider().GetMax(), 40 - visible);

    // A slider position whose cells would pass 97 % of the list shows the last cell.
    const int p = static_cast<int>(0.97 * 40) - visible + 1;
    manager.SendMessage(WM_SLIDER_SET, 601, p);
    EXPECT_EQ(picker.GetOffset(), picker.GetStripLength() - picker.GetItemLength());
    manager.SendMessage(WM_SLIDER_TRACK, 601, 0);
    EXPECT_EQ(picker.GetOffset(), 0);

    manager.SelectItem(6);
    EXPECT_EQ(picker.GetSelection(), 6);
    // SelectItem moves the slider along with the selection.
    EXPECT_EQ(manager.GetSlider().GetPos(), 6);

    const int cell = picker.GetCellHeight() + 2;
    // The cell pitch is the height plus the gap, shifted back by the current scroll offset, to hit
    // cell 6 on screen.
    filepage::DoubleClick(picker, QPoint(30, 24 + 6 * cell - picker.GetOffset() + 10));
    EXPECT_TRUE(PumpUntil([&] { return host.Count(WM_PICKER_PLAY) == 1; }));
    // WM_PICKER_PLAY carries the cell's nData (500 + 6) and nData2 (7).
    EXPECT_EQ(host.Last(WM_PICKER_PLAY).first, 506u);
    EXPECT_EQ(host.Last(WM_PICKER_PLAY).second, 7);
    WriteShot(manager.GetWidget(), "picker_vertical.png");
}

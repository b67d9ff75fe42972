// Window arrangement: layout modes, merged-cell maps, one window alone and back.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include <win/afxwin.h>

#include "ArrangeWindow.h"
#include "QtTestSupport.h"

namespace {

// Builds a 900 x 700 host with n children numbered 100 + i, each added to the arrangement in
// order, so pane index i is always wnds[i].
struct Children {
    explicit Children(int n)
    {
        parent.CreateEx(0, nullptr, L"host", WS_POPUP, 0, 0, 900, 700, nullptr, 0);
        // The host is shown because IsWindowVisible is false for a child whose parent is hidden;
        // without this, every Visible check would fail.
        parent.ShowWindow(SW_SHOW);
        wnds.resize(n);
        for (int i = 0; i < n; ++i) {
            wnds[i] = std::make_unique<CWnd>();
            wnds[i]->Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &parent, 100 + i);
            arrange.AddWindow(wnds[i].get());
        }
    }
    // The window rectangle is converted from screen to host client coordinates, so results compare
    // directly with the area passed to Arrange.
    RECT RectOf(int i) const
    {
        RECT rc{};
        wnds[i]->GetWindowRect(&rc);
        parent.ScreenToClient(&rc);
        return rc;
    }
    bool Visible(int i) const { return wnds[i]->IsWindowVisible() != FALSE; }
    int VisibleCount() const
    {
        int n = 0;
        for (size_t i = 0; i < wnds.size(); ++i)
            n += Visible(static_cast<int>(i)) ? 1 : 0;
        return n;
    }
    // Members are destroyed in reverse order, so the arrangement and the children go before the
    // host window.
    CWnd parent;
    std::vector<std::unique_ptr<CWnd>> wnds;
    CArrangeWindow arrange;
};

// RECT has no equality operator, so all four edges are compared by hand.
bool Eq(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

TEST(ArrangeLayouts, EveryMergedMapCoversRectangularBlocksOfEachIndex)
{
    // modes and counts are parallel arrays: counts[m] is the pane count GetLayoutInfo must return
    // for modes[m].
    const int modes[] = {10, 20, 30, 31, 40, 41, 42, 50, 51, 52, 53, 54, 55, 56, 57, 71, 80};
    const int counts[] = {1, 4, 9, 6, 16, 8, 10, 25, 10, 17, 17, 13, 14, 19, 22, 32, 64};
    for (size_t m = 0; m < std::size(modes); ++m) {
        ArrangeLayoutInfo info;
        const int n = CArrangeWindow::GetLayoutInfo(modes[m], &info);
        EXPECT_EQ(n, counts[m]) << modes[m];
        EXPECT_EQ(info.nCols, info.nRows);
        if (info.pMap == nullptr) {
            EXPECT_EQ(info.nCols * info.nRows, n) << modes[m];
            continue;
        }
        const int side = info.nCols;
        for (int k = 0; k < n; ++k) {
            // The bounds start out inverted (left and top at side, right and bottom at -1), so the
            // first matching cell sets them. Pane k forms a solid block when its cell count equals
            // its bounding-box area; in mode 53, pane 6 covers 3 x 3 cells with 9 hits.
            int l = side, t = side, r = -1, b = -1, cells = 0;
            for (int i = 0; i < side * side; ++i) {
                if (info.pMap[i] != k) continue;
                l = std::min(l, i % side), r = std::max(r, i % side);
                t = std::min(t, i / side), b = std::max(b, i / side);
                ++cells;
            }
            ASSERT_GT(cells, 0) << "mode " << modes[m] << " window " << k;
            EXPECT_EQ(cells, (r - l + 1) * (b - t + 1)) << "mode " << modes[m] << " window " << k << " not a block";
        }
        for (int i = 0; i < side * side; ++i)
            EXPECT_LT(info.pMap[i], n) << modes[m];
    }
}

TEST(ArrangeLayouts, ModeForCountTable)
{
    // Counts map to modes by range: up to 1 gives 10, 2 to 4 give 20, 5 to 9 give 30, 10 to 16
    // give 40, 17 to 25 give 50, 26 to 32 give 71, 33 to 64 give 80, and above 64 falls back to
    // 10.
    const std::pair<int, int> cases[] = {{1, 10},  {0, 10},  {-3, 10}, {2, 20},  {4, 20},  {5, 30},
                                         {9, 30},  {10, 40}, {16, 40}, {17, 50}, {25, 50}, {26, 71},
                                         {32, 71}, {33, 80}, {64, 80}, {65, 10}};
    for (auto [count, mode] : cases)
        EXPECT_EQ(CArrangeWindow::ModeForCount(count), mode) << count;
}

TEST(ArrangeLayouts, FourPanesOverAnAreaAndRepeats)
{
    Children c(4);
    const RECT area{0, 0, 402, 302};
    c.arrange.Arrange(&area, 20, SW_SHOW, TRUE);
    // Each 402 x 302 cell is 201 x 151 and every pane is inset one pixel: pane 1 runs from 201 + 1
    // = 202 to 402 - 1 = 401.
    const RECT expect[4] = {{1, 1, 200, 150}, {202, 1, 401, 150}, {1, 152, 200, 301}, {202, 152, 401, 301}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(Eq(c.RectOf(i), expect[i])) << i;
        EXPECT_TRUE(c.Visible(i));
    }
    // The same mode and area again does nothing, even when a window was moved meanwhile.
    c.wnds[0]->MoveWindow(0, 0, 5, 5);
    c.arrange.Arrange(&area, 20, SW_SHOW, TRUE);
    EXPECT_EQ(c.RectOf(0).right, 5);
    // With the override it always runs.
    c.arrange.Arrange(&area, 20, SW_SHOW, TRUE, TRUE, 2, 2);
    EXPECT_TRUE(Eq(c.RectOf(0), expect[0]));
}

TEST(ArrangeLayouts, Mode53CentreBlockAndOverrideGrid)
{
    Children c(17);
    const RECT area{0, 0, 500, 500};
    c.arrange.Arrange(&area, 53, SW_SHOW, TRUE);
    // In mode 53 the 500-pixel area is a 5 x 5 grid of 100-pixel cells; pane 6 spans cells 1 to 3,
    // i.e. 100 to 400 inset to 101 to 399.
    EXPECT_TRUE(Eq(c.RectOf(6), RECT{101, 101, 399, 399}));  // 3 x 3 cells from (1,1) to (3,3)
    EXPECT_TRUE(Eq(c.RectOf(0), RECT{1, 1, 99, 99}));
    EXPECT_TRUE(Eq(c.RectOf(16), RECT{401, 401, 499, 499}));
    EXPECT_EQ(c.arrange.GetRects().size(), 17u);

    Children d(16);
    const RECT area2{0, 0, 400, 200};
    d.arrange.Arrange(&area2, 40, SW_SHOW, TRUE, TRUE, 4, 2);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(d.Visible(i), i < 8) << i;
    // Four columns and two rows over 400 x 200 make 100-pixel cells; pane 5 sits at column 1, row
    // 1.
    EXPECT_TRUE(Eq(d.RectOf(5), RECT{101, 101, 199, 199}));
}

TEST(ArrangeLayouts, NarrowAreaCountsCellWidthAsOne)
{
    Children c(9);
    const RECT area{10, 10, 12, 100};
    // A 2-pixel width split into three columns gives a cell width of 0, which is counted as 1.
    c.arrange.Arrange(&area, 30, SW_SHOW, TRUE);
    ASSERT_EQ(c.arrange.GetRects().size(), 9u);
    EXPECT_EQ(c.arrange.GetRects()[1].left, 12);  // 10 + 1 * 1 + 1
}

TEST(ArrangeLayouts, ToggleSingleTwiceRestoresTheLayout)
{
    Children c(4);
    const RECT area{0, 0, 402, 302};
    c.arrange.Arrange(&area, 20, SW_SHOW, TRUE);
    // The toggled pane fills the whole area inset by one pixel and the window count drops to 1;
    // toggling again brings back the 2 x 2 grid with pane 2 in its lower-left cell.
    c.arrange.ToggleSingle(2);
    EXPECT_EQ(c.VisibleCount(), 1);
    EXPECT_TRUE(c.Visible(2));
    EXPECT_TRUE(Eq(c.RectOf(2), RECT{1, 1, 401, 301}));
    EXPECT_EQ(c.arrange.GetWindowCount(), 1);
    c.arrange.ToggleSingle(2);
    EXPECT_EQ(c.VisibleCount(), 4);
    EXPECT_TRUE(Eq(c.RectOf(2), RECT{1, 152, 200, 301}));
    EXPECT_EQ(c.arrange.GetWindowCount(), 4);
}

TEST(ArrangeLayouts, RelayoutInSingleModeKeepsTheSingleWindow)
{
    // One pane shown alone by the pane-count command (the multi-window flag still set): a resize must
    // keep that pane, not show pane 0.
    Children c(4);
    const RECT area{0, 0, 402, 302};
    c.arrange.Arrange(&area, 20, SW_SHOW, TRUE);
    // ShowSingle leaves the multi-window flag set, whereas ToggleSingle clears it, so the resize
    // below must still keep pane 3 alone.
    c.arrange.ShowSingle(&area, 3);
    ASSERT_TRUE(c.arrange.IsMultiWindow());
    const RECT bigger{0, 0, 602, 402};
    c.arrange.Relayout(&bigger, SW_SHOW);
    EXPECT_EQ(c.VisibleCount(), 1);
    EXPECT_TRUE(c.Visible(3));
    EXPECT_TRUE(Eq(c.RectOf(3), RECT{1, 1, 601, 401}));
    EXPECT_TRUE(Eq(c.arrange.GetArea(), bigger));
}

TEST(ArrangeLayouts, GridAfterToggleSingleLetsADoubleClickShowOnePaneAgain)
{
    // Double click (alone), then the four-pane command: the flag must be set again so the next double
    // click shows the pane alone instead of doing nothing.
    Children c(4);
    const RECT area{0, 0, 402, 302};
    c.arrange.Arrange(&area, 20, SW_SHOW, TRUE);
    c.arrange.ToggleSingle(1);
    ASSERT_FALSE(c.arrange.IsMultiWindow());
    c.arrange.Arrange(&area, 20, SW_SHOW, TRUE);
    EXPECT_TRUE(c.arrange.IsMultiWindow());
    EXPECT_EQ(c.VisibleCount(), 4);
    c.arrange.ToggleSingle(1);
    EXPECT_EQ(c.VisibleCount(), 1);
    EXPECT_TRUE(c.Visible(1));
}

TEST(ArrangeLayouts, GuardsAndUniqueAdd)
{
    CArrangeWindow empty;
    const RECT area{0, 0, 100, 100};
    // With no windows, the TRUE call only records mode 20; the FALSE call computes the nine
    // mode-30 rectangles anyway; and the zero-height area is ignored, leaving the mode at 30.
    empty.Arrange(&area, 20, SW_SHOW, TRUE);  // no windows: nothing happens
    EXPECT_EQ(empty.GetCurrentMode(), 20);
    EXPECT_TRUE(empty.GetRects().empty());
    empty.Arrange(&area, 30, SW_SHOW, FALSE);  // computing only works without windows
    EXPECT_EQ(empty.GetRects().size(), 9u);
    empty.ToggleSingle(0);
    EXPECT_TRUE(empty.IsMultiWindow());
    const RECT flat{0, 0, 100, 0};
    empty.Arrange(&flat, 20, SW_SHOW, FALSE);
    EXPECT_EQ(empty.GetCurrentMode(), 30);

    Children c(2);
    // With TRUE a window already present is not added again; with FALSE it is added a second time.
    c.arrange.AddWindow(c.wnds[0].get(), TRUE);
    EXPECT_EQ(c.arrange.GetWindows().size(), 2u);
    c.arrange.AddWindow(c.wnds[0].get(), FALSE);
    EXPECT_EQ(c.arrange.GetWindows().size(), 3u);
}

// Drawing and layout functions.

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "DrawFuncs.h"
#include "UikitTestUtil.h"

namespace {

// A window that answers the combo-box messages the helpers send, as a combo box does.
class CFakeCombo : public CWnd {
public:
    // Text and item data, in list order; inserted items start with data 0.
    std::vector<std::pair<CString, DWORD_PTR>> m_items;
    // -1 means no selection; only CB_SETCURSEL changes it.
    int m_nCurSel = -1;

protected:
    // A negative index or one past the end appends; for example, with 2 items, w=0 inserts at 0
    // and w=(WPARAM)-1 inserts at 2. Returns the index used.
    LRESULT OnInsert(WPARAM w, LPARAM l)
    {
        const int at =
            static_cast<int>(w) < 0 || w > m_items.size() ? static_cast<int>(m_items.size()) : static_cast<int>(w);
        m_items.insert(m_items.begin() + at, {CString(reinterpret_cast<LPCTSTR>(l)), 0});
        return at;
    }
    LRESULT OnSetData(WPARAM w, LPARAM l)
    {
        // WPARAM is unsigned, so -1 passed as the index also fails this check and yields CB_ERR.
        if (w >= m_items.size()) return CB_ERR;
        m_items[w].second = static_cast<DWORD_PTR>(l);
        return 0;
    }
    LRESULT OnGetData(WPARAM w, LPARAM)
    {
        return w < m_items.size() ? static_cast<LRESULT>(m_items[w].second) : CB_ERR;
    }
    LRESULT OnCount(WPARAM, LPARAM) { return static_cast<LRESULT>(m_items.size()); }
    // Stores any value without a range check, so -1 clears the selection.
    LRESULT OnSetCurSel(WPARAM w, LPARAM)
    {
        m_nCurSel = static_cast<int>(w);
        return m_nCurSel;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CFakeCombo, CWnd)
    ON_MESSAGE(CB_INSERTSTRING, &CFakeCombo::OnInsert)
    ON_MESSAGE(CB_SETITEMDATA, &CFakeCombo::OnSetData)
    ON_MESSAGE(CB_GETITEMDATA, &CFakeCombo::OnGetData)
    ON_MESSAGE(CB_GETCOUNT, &CFakeCombo::OnCount)
    ON_MESSAGE(CB_SETCURSEL, &CFakeCombo::OnSetCurSel)
END_MESSAGE_MAP()

CRect ChildRect(CWnd* child)
{
    CRect r;
    child->GetWindowRect(&r);
    child->GetParent()->ScreenToClient(&r);
    return r;
}

}  // namespace

// Offsets traced from the case names: two of 75 with a gap of 30 make 180, (300-180)/2 = 60; three
// of 60 with gaps of 15 make 210, giving 45; four of 50 with gaps of 5 make 215, (300-215)/2 = 42
// after truncation.
TEST(UikitDraw, ArrangeBottomRowPositions)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"row", WS_POPUP, 0, 0, 300, 200, nullptr, 0));
    CRect client;
    parent.GetClientRect(&client);
    ASSERT_EQ(client.Width(), 300);
    struct Case {
        const char* name;
        std::vector<int> widths;
        std::vector<int> expectX;  // empty: not moved
    };
    // For "exactly filling", 135+135+30 = 300 leaves offset 0, and those children stay where they
    // were, just as when the row is wider than the parent.
    const std::vector<Case> cases = {
        {"two of 75, gap 30", {75, 75}, {60, 165}}, {"three of 60, gap 15", {60, 60, 60}, {45, 120, 195}},
        {"one of 100, gap 5", {100}, {100}},        {"four of 50, gap 5", {50, 50, 50, 50}, {42, 97, 152, 207}},
        {"wider than the parent", {150, 150}, {}},  {"exactly filling leaves offset 0", {135, 135}, {}},
    };
    for (const Case& k : cases) {
        std::vector<std::unique_ptr<CWnd>> wnds;
        std::vector<CWnd*> ptrs;
        for (size_t i = 0; i < k.widths.size(); ++i) {
            auto w = std::make_unique<CWnd>();
            // Each child starts at (3,4) and is 20 high, so an unmoved child keeps
            // CRect(3,4,3+width,24).
            ASSERT_TRUE(w->Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(3, 4, 3 + k.widths[i], 4 + 20), &parent,
                                  static_cast<UINT>(100 + i)));
            ptrs.push_back(w.get());
            wnds.push_back(std::move(w));
        }
        // The last argument is the bottom margin: moved children end at 200-12 = 188.
        ArrangeBottomRow(ptrs.data(), static_cast<int>(ptrs.size()), &parent, 12);
        for (size_t i = 0; i < ptrs.size(); ++i) {
            const CRect r = ChildRect(ptrs[i]);
            if (k.expectX.empty()) {
                EXPECT_EQ(r, CRect(3, 4, 3 + k.widths[i], 24)) << k.name;
            } else {
                EXPECT_EQ(r.left, k.expectX[i]) << k.name << " #" << i;
                EXPECT_EQ(r.bottom, 200 - 12) << k.name;
                EXPECT_EQ(r.Width(), k.widths[i]) << k.name;
                EXPECT_EQ(r.Height(), 20) << k.name;
            }
        }
    }
    parent.DestroyWindow();
}

TEST(UikitDraw, ArrangeBottomButtonsPlacesFramedControls)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"row", WS_POPUP, 0, 0, 300, 100, nullptr, 0));
    CEdit a;
    CEdit b;
    ASSERT_TRUE(a.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 75, 24), &parent, 1));
    ASSERT_TRUE(b.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 75, 24), &parent, 2));
    CWnd* row[] = {&a, &b};
    // Two 75-wide controls in 300 land at x 60 and 165 like the two-button row case; the bottom of
    // 88 is 100-12 and the height of 24 is kept.
    ArrangeBottomButtons(&parent, 2, row[0], row[1]);
    EXPECT_EQ(ChildRect(&a), CRect(60, 64, 135, 88));
    EXPECT_EQ(ChildRect(&b), CRect(165, 64, 240, 88));
    parent.DestroyWindow();
}

TEST(UikitDraw, MoveWndToKeepsSize)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"p", WS_POPUP, 50, 50, 200, 100, nullptr, 0));
    CWnd child;
    ASSERT_TRUE(child.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(5, 6, 45, 36), &parent, 7));
    // The 40x30 size is kept and only the top-left moves.
    MoveWndTo(100, 20, &child);
    EXPECT_EQ(ChildRect(&child), CRect(100, 20, 140, 50));
    MoveWndTo(0, 0, nullptr);  // no window: nothing happens
    parent.DestroyWindow();
}

TEST(UikitDraw, LinesFillsAndGradients)
{
    // An unpainted canvas reads white, which the end-point and outside checks rely on.
    Canvas c(20, 20);
    DrawLine(c.dc, POINT{2, 5}, POINT{10, 5}, RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(c.dc, 2, 5), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(c.dc, 9, 5), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(c.dc, 10, 5), RGB(255, 255, 255));  // the end point is left out

    // Right and bottom are exclusive: columns 0 to 3 and rows 10 to 11 are filled, and column 4 is
    // not.
    FillRectColor(c.dc, RECT{0, 10, 4, 12}, RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(c.dc, 3, 11), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(c.dc, 4, 11), RGB(255, 255, 255));

    GradientFillRect(nullptr, RECT{0, 0, 5, 5}, 0, 0);  // no DC: nothing
    GradientFillRect(c.dc, RECT{5, 5, 5, 9}, 0, 0);     // empty: nothing
    EXPECT_EQ(GetPixel(c.dc, 5, 6), RGB(255, 255, 255));
    // Vertical gradient from black at the top to green 200 at the bottom; halfway down, at row 10,
    // green is near 100, hence the 80 to 120 window. Red stays 0 throughout.
    GradientFillRect(c.dc, RECT{12, 0, 20, 20}, RGB(0, 0, 0), RGB(0, 200, 0));
    const int g0 = GetGValue(GetPixel(c.dc, 15, 0));
    const int g10 = GetGValue(GetPixel(c.dc, 15, 10));
    const int g19 = GetGValue(GetPixel(c.dc, 15, 19));
    EXPECT_LT(g0, 15);
    EXPECT_GT(g10, 80);
    EXPECT_LT(g10, 120);
    EXPECT_GT(g19, 185);
    EXPECT_EQ(GetRValue(GetPixel(c.dc, 15, 10)), 0);
}

TEST(UikitDraw, RoundRegionCutsTheCorners)
{
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"r", WS_POPUP | WS_VISIBLE, 0, 0, 100, 60, nullptr, 0));
    // The corner (0,0) is cut while edge midpoints such as (50,0) and (99,30) stay inside.
    SetRoundRegion(&wnd);
    const QRegion mask = wnd.GetWidget()->mask();
    ASSERT_FALSE(mask.isEmpty());
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_TRUE(mask.contains(QPoint(50, 30)));
    EXPECT_TRUE(mask.contains(QPoint(50, 0)));
    EXPECT_TRUE(mask.contains(QPoint(99, 30)));
    wnd.DestroyWindow();
}

TEST(UikitDraw, ComboHelpers)
{
    CFakeCombo combo;
    ASSERT_TRUE(combo.CreateEx(0, nullptr, L"", WS_POPUP, 0, 0, 10, 10, nullptr, 0));
    EXPECT_EQ(ComboFindData(&combo, 5, TRUE), -1);  // empty: -1 and nothing selected
    EXPECT_EQ(combo.m_nCurSel, -1);
    EXPECT_EQ(ComboAddItem(&combo, L"a", 10), 0);
    EXPECT_EQ(ComboAddItem(&combo, L"b", 20), 1);
    // Inserting at 0 shifts "a" to index 1 and "b" to index 2, which the data lookups below rely
    // on.
    EXPECT_EQ(ComboInsertItem(&combo, 0, L"first", 30), 0);
    ASSERT_EQ(combo.m_items.size(), 3u);
    EXPECT_EQ(combo.m_items[0].first, L"first");
    EXPECT_EQ(combo.m_items[0].second, 30u);
    EXPECT_EQ(combo.m_items[2].second, 20u);
    // FALSE only finds the index; TRUE also selects it, and a miss leaves the earlier selection in
    // place.
    EXPECT_EQ(ComboFindData(&combo, 10, FALSE), 1);
    EXPECT_EQ(combo.m_nCurSel, -1);
    EXPECT_EQ(ComboFindData(&combo, 20, TRUE), 2);
    EXPECT_EQ(combo.m_nCurSel, 2);
    EXPECT_EQ(ComboFindData(&combo, 99, TRUE), -1);
    EXPECT_EQ(combo.m_nCurSel, 2);
    combo.DestroyWindow();
}

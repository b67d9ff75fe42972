// The report list and the tree scroll their rows alike: by whole rows with the wheel and to show an
// item, clamped at both ends and after a resize, with hit tests following the first shown row.

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QWheelEvent>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <win/ui/CommCtrl.h>

#include "Support.h"

namespace {

constexpr int kRows = 100;

// One control seen through what both kinds answer, rows counted from 0 in display order.
struct Rows {
    std::function<QWidget*()> widget;
    std::function<int()> top;
    std::function<void(int)> ensureVisible;
    std::function<CRect(int)> rowRect;
    std::function<int(QPoint)> hitRow;
};

class CListRows {
public:
    explicit CListRows(CWnd* parent)
    {
        EXPECT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), parent, 301));
        list.InsertColumn(0, L"Name", LVCFMT_LEFT, 200);
        for (int i = 0; i < kRows; ++i) {
            list.InsertItem(i, (L"row " + std::to_wstring(i)).c_str());
        }
    }
    Rows View()
    {
        return Rows{[this] { return list.GetWidget(); }, [this] { return list.GetTopIndex(); },
                    [this](int i) { list.EnsureVisible(i, FALSE); },
                    [this](int i) {
                        CRect rc;
                        list.GetItemRect(i, &rc, LVIR_BOUNDS);
                        return rc;
                    },
                    [this](QPoint p) { return list.HitTest(CPoint(p.x(), p.y())); }};
    }
    CListCtrl list;
};

class CTreeRows {
public:
    explicit CTreeRows(CWnd* parent)
    {
        EXPECT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), parent, 302));
        for (int i = 0; i < kRows; ++i) {
            items.push_back(tree.InsertItem((L"row " + std::to_wstring(i)).c_str()));
        }
    }
    int IndexOf(HTREEITEM h) const
    {
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i] == h) return static_cast<int>(i);
        }
        return -1;
    }
    Rows View()
    {
        return Rows{[this] { return tree.GetWidget(); }, [this] { return IndexOf(tree.GetFirstVisibleItem()); },
                    [this](int i) { tree.EnsureVisible(items[static_cast<size_t>(i)]); },
                    [this](int i) {
                        CRect rc;
                        tree.GetItemRect(items[static_cast<size_t>(i)], &rc, FALSE);
                        return rc;
                    },
                    [this](QPoint p) { return IndexOf(tree.HitTest(CPoint(p.x(), p.y()))); }};
    }
    CTreeCtrl tree;
    std::vector<HTREEITEM> items;
};

void Wheel(QWidget* w, int notches)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(at, w->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

bool ScrollBarShown(QWidget* w)
{
    auto* bar = w->findChild<QScrollBar*>();
    return bar != nullptr && bar->isVisible();
}

void CheckScrolling(const Rows& rows)
{
    QWidget* w = rows.widget();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(rows.top(), 0);
    EXPECT_TRUE(ScrollBarShown(w));

    // Showing a row below scrolls the least: it becomes the last whole row.
    rows.ensureVisible(60);
    const int topFor60 = rows.top();
    EXPECT_GT(topFor60, 0);
    EXPECT_LE(rows.rowRect(60).bottom, w->height());
    EXPECT_GT(rows.rowRect(61).bottom, w->height());
    // The first shown row is where the hit test finds it.
    const CRect first = rows.rowRect(topFor60);
    EXPECT_EQ(rows.hitRow(QPoint(first.left + 5, first.CenterPoint().y)), topFor60);

    // Three rows a notch, clamped at both ends.
    Wheel(w, -1);
    EXPECT_EQ(rows.top(), topFor60 + 3);
    Wheel(w, 1);
    EXPECT_EQ(rows.top(), topFor60);
    Wheel(w, -100);
    const int lastTop = rows.top();
    EXPECT_LE(rows.rowRect(kRows - 1).bottom, w->height());
    Wheel(w, -1);
    EXPECT_EQ(rows.top(), lastTop);
    Wheel(w, 100);
    EXPECT_EQ(rows.top(), 0);

    // Showing a row above makes it the first.
    rows.ensureVisible(70);
    rows.ensureVisible(5);
    EXPECT_EQ(rows.top(), 5);

    // Tall enough for every row: back to the start, without a scroll bar.
    w->resize(w->width(), 5000);
    EXPECT_EQ(rows.top(), 0);
    EXPECT_FALSE(ScrollBarShown(w));
}

TEST(Winui2ScrolledRows, ListAndTreeScrollAlike)
{
    CNotifySink sink;
    ASSERT_TRUE(sink.CreateSink(320, 220));
    CListRows list(&sink);
    CTreeRows tree(&sink);
    const std::vector<std::pair<const char*, Rows>> cases = {{"list", list.View()}, {"tree", tree.View()}};
    for (const auto& [name, rows] : cases) {
        SCOPED_TRACE(name);
        CheckScrolling(rows);
    }
}

}  // namespace

// Check-box tree: propagation down and up, one notification per change, mouse and keyboard, the
// kept highlight of the selected item.

#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "DGTreeCtrl.h"
#include "UikitTestUtil.h"

namespace {

// Message number handed to the tree through m_nCheckMsg; the host maps it to OnTreeCheck.
constexpr UINT WM_TEST_TREE_CHECK = WM_USER + 4163;

class CTreeHost : public CWnd {
public:
    // Every check notification in arrival order: the item handle and its new state image.
    std::vector<std::pair<HTREEITEM, LPARAM>> m_reports;

protected:
    // wParam carries the changed item and lParam its new state image, as the checks on first and
    // second show. The tests read the list straight after each call with no message loop run in
    // between, so the tree delivers the message before returning.
    LRESULT OnTreeCheck(WPARAM wParam, LPARAM lParam)
    {
        m_reports.emplace_back(reinterpret_cast<HTREEITEM>(wParam), lParam);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTreeHost, CWnd)
    ON_MESSAGE(WM_TEST_TREE_CHECK, &CTreeHost::OnTreeCheck)
END_MESSAGE_MAP()

// A
//   A1
//     A1a
//     A1b   (no box)
//       A1bx
//   A2
// B         (no box)
//   B1
//   B2
class UikitTree : public ::testing::Test {
protected:
    // State image indices used throughout: 0 no box, 1 unticked, 2 mixed, 3 ticked, matching the
    // four 13-pixel frames of check_state.bmp, with white as the mask colour.
    void SetUp() override
    {
        ASSERT_TRUE(host.CreateEx(0, nullptr, L"tree host", WS_POPUP | WS_VISIBLE, 50, 50, 260, 240, nullptr, 0));
        ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT,
                                CRect(5, 5, 255, 235), &host, 1211));
        ASSERT_TRUE(images.Create(W(ProgramDir() + QStringLiteral("Theme/tree/check_state.bmp")).c_str(), 13, 0,
                                  RGB(255, 255, 255)));
        // Used as the state image list, so INDEXTOSTATEIMAGEMASK(n) picks frame n.
        tree.SetImageList(&images, TVSIL_STATE);
        // Without this the tree has no message to send and m_reports stays empty.
        tree.m_nCheckMsg = WM_TEST_TREE_CHECK;
        // Inserts an item under parent with the given state image and keeps its handle by name for
        // the tests.
        auto add = [&](const wchar_t* name, HTREEITEM parent, UINT image) {
            HTREEITEM h = tree.InsertItem(name, parent);
            tree.SetItemState(h, INDEXTOSTATEIMAGEMASK(image), TVIS_STATEIMAGEMASK);
            item[name] = h;
            return h;
        };
        HTREEITEM a = add(L"A", TVI_ROOT, 1);
        HTREEITEM a1 = add(L"A1", a, 1);
        add(L"A1a", a1, 1);
        HTREEITEM a1b = add(L"A1b", a1, 0);
        add(L"A1bx", a1b, 1);
        add(L"A2", a, 1);
        HTREEITEM b = add(L"B", TVI_ROOT, 0);
        add(L"B1", b, 1);
        add(L"B2", b, 1);
        // Every item is expanded, so each row is visible, has an item rectangle and can be
        // hit-tested or seen in a grab.
        for (auto& [name, h] : item) {
            tree.Expand(h, TVE_EXPAND);
        }
    }
    void TearDown() override { host.DestroyWindow(); }

    // Snapshot of every item's state image by name; the map orders by name, not by tree position.
    std::map<std::wstring, UINT> States()
    {
        std::map<std::wstring, UINT> out;
        for (auto& [name, h] : item)
            out[name] = tree.GetStateImage(h);
        return out;
    }
    void Set(const wchar_t* name, UINT image)
    {
        // Changes one item through the tree's own check path, so propagation and the single
        // notification happen as they do in use.
        tree.SetCheckState(item[name], INDEXTOSTATEIMAGEMASK(image), TVIS_STATEIMAGEMASK, TRUE);
    }
    // A point on the item's check box, found by hit-testing along its row.
    QPoint StateIconOf(const wchar_t* name)
    {
        CRect row;
        // FALSE asks for the whole row, so the scan starts left of the lines, the button and the
        // check box.
        tree.GetItemRect(item[name], &row, FALSE);
        const int y = row.CenterPoint().y;
        for (int x = row.left; x < row.right; ++x) {
            UINT flags = 0;
            if (tree.HitTest(CPoint(x, y), &flags) == item[name] && (flags & TVHT_ONITEMSTATEICON) != 0) {
                // Three pixels past the first hit puts the point inside the icon rather than on
                // its edge.
                return QPoint(x + 3, y);
            }
        }
        ADD_FAILURE() << "no check box found";
        // The failure is already recorded; a null point lets the test go on.
        return QPoint();
    }

    CTreeHost host;
    CDGTreeCtrl tree;
    CImageList images;
    std::map<std::wstring, HTREEITEM> item;
};

}  // namespace

TEST_F(UikitTree, CheckingAParentChecksDescendantsWithBoxes)
{
    // Cleared so only the messages of this change are counted.
    host.m_reports.clear();
    Set(L"A", 3);
    const auto s = States();
    EXPECT_EQ(s.at(L"A1"), 3u);
    EXPECT_EQ(s.at(L"A1a"), 3u);
    EXPECT_EQ(s.at(L"A1b"), 0u);   // no box: left as it is
    EXPECT_EQ(s.at(L"A1bx"), 3u);  // below an item without a box
    EXPECT_EQ(s.at(L"A2"), 3u);
    // B's subtree is untouched by a change under A.
    EXPECT_EQ(s.at(L"B1"), 1u);
    ASSERT_EQ(host.m_reports.size(), 1u);  // one message, for the item itself
    EXPECT_EQ(host.m_reports[0].first, item[L"A"]);
    EXPECT_EQ(host.m_reports[0].second, 3);
}

TEST_F(UikitTree, AncestorsFollowTheirChildren)
{
    struct Step {
        const wchar_t* name;
        UINT image;
        std::map<std::wstring, UINT> expect;
    };
    // The steps run in order on one tree, so each starts from the states the step before left.
    const std::vector<Step> steps = {
        // A1a ticked: its only boxed sibling-less level ticks A1; A2 differs, so A is mixed.
        {L"A1a", 3, {{L"A1", 3}, {L"A", 2}, {L"A2", 1}}},
        // The last ticked child unticked: the parents follow to unticked.
        {L"A1a", 1, {{L"A1", 1}, {L"A", 1}}},
        {L"A", 3, {{L"A1", 3}, {L"A1a", 3}, {L"A1bx", 3}, {L"A2", 3}}},
        // One of several ticked children unticked: every ancestor with a box becomes mixed.
        {L"A1bx", 1, {{L"A1b", 0}, {L"A1", 2}, {L"A", 2}, {L"A1a", 3}}},
        // Under a parent without a box nothing above changes.
        {L"B1", 3, {{L"B", 0}, {L"B2", 1}}},
    };
    for (const Step& k : steps) {
        host.m_reports.clear();
        Set(k.name, k.image);
        const auto s = States();
        for (const auto& [name, image] : k.expect) {
            EXPECT_EQ(s.at(name), image) << QString::fromWCharArray(k.name).toStdString() << " -> "
                                         << QString::fromStdWString(name).toStdString();
        }
        // However many items change, each step yields exactly one message, carrying the image of
        // the item set.
        ASSERT_EQ(host.m_reports.size(), 1u);
        EXPECT_EQ(host.m_reports[0].second, static_cast<LPARAM>(k.image));
    }
}

TEST_F(UikitTree, ClickOnMixedBoxChecksSubtreeAndLabelOnlySelects)
{
    // Ticking A1a makes A mixed (2), the starting point for the click.
    Set(L"A1a", 3);
    ASSERT_EQ(tree.GetStateImage(item[L"A"]), 2u);
    host.m_reports.clear();
    QWidget* w = tree.GetWidget();
    // The click lands on A's check box as found by hit-testing; a mixed box goes to ticked, not to
    // unticked.
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, StateIconOf(L"A"));
    auto s = States();
    EXPECT_EQ(s.at(L"A"), 3u);
    EXPECT_EQ(s.at(L"A1"), 3u);
    EXPECT_EQ(s.at(L"A1bx"), 3u);
    EXPECT_EQ(s.at(L"A2"), 3u);
    EXPECT_EQ(host.m_reports.size(), 1u);  // the tree's own click handling does not toggle again

    // Again: ticked becomes unticked.
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, StateIconOf(L"A"));
    // A2 shows that the whole subtree followed back to unticked.
    EXPECT_EQ(tree.GetStateImage(item[L"A2"]), 1u);

    // The label: selection only.
    host.m_reports.clear();
    CRect label;
    tree.GetItemRect(item[L"A2"], &label, TRUE);
    // TRUE gives only the label's rectangle; a click there selects without changing the box or
    // sending a message.
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(label.CenterPoint().x, label.CenterPoint().y));
    EXPECT_EQ(tree.GetSelectedItem(), item[L"A2"]);
    EXPECT_EQ(tree.GetStateImage(item[L"A2"]), 1u);
    EXPECT_TRUE(host.m_reports.empty());
}

TEST_F(UikitTree, SpaceTogglesOnlyItemsWithBoxes)
{
    QWidget* w = tree.GetWidget();
    // A1b has no box, so Space must leave it and its boxed child alone and send nothing.
    tree.SelectItem(item[L"A1b"]);
    host.m_reports.clear();
    QTest::keyClick(w, Qt::Key_Space);
    EXPECT_EQ(tree.GetStateImage(item[L"A1b"]), 0u);
    EXPECT_EQ(tree.GetStateImage(item[L"A1bx"]), 1u);
    EXPECT_TRUE(host.m_reports.empty());

    tree.SelectItem(item[L"A1"]);
    QTest::keyClick(w, Qt::Key_Space);
    EXPECT_EQ(tree.GetStateImage(item[L"A1"]), 3u);
    EXPECT_EQ(tree.GetStateImage(item[L"A1a"]), 3u);
    QTest::keyClick(w, Qt::Key_Space);
    EXPECT_EQ(tree.GetStateImage(item[L"A1"]), 1u);
    // One message for each Space press on A1.
    EXPECT_EQ(host.m_reports.size(), 2u);
    EXPECT_EQ(tree.GetSelectedItem(), item[L"A1"]);  // Space moved nothing
}

TEST_F(UikitTree, RightClickSelectsTheItemUnderTheCursor)
{
    QWidget* w = tree.GetWidget();
    CRect label;
    tree.GetItemRect(item[L"B2"], &label, TRUE);
    QTest::mouseClick(w, Qt::RightButton, Qt::NoModifier, QPoint(label.CenterPoint().x, label.CenterPoint().y));
    EXPECT_EQ(tree.GetSelectedItem(), item[L"B2"]);
    // The right click changes the selection but not the check state.
    EXPECT_EQ(tree.GetStateImage(item[L"B2"]), 1u);
}

TEST_F(UikitTree, SelectedItemKeepsItsHighlightWithoutFocus)
{
    tree.SelectItem(item[L"A2"]);
    // Focus moves to the host, so the tree draws its selection as an unfocused control.
    host.SetFocus();
    const QImage img = tree.GetWidget()->grab().toImage();
    CRect label;
    tree.GetItemRect(item[L"A2"], &label, TRUE);
    // The label's inner corners must carry the highlight colour even without focus.
    EXPECT_EQ(img.pixelColor(label.left + 1, label.top + 1), QColor(49, 106, 197));
    EXPECT_EQ(img.pixelColor(label.right - 1, label.bottom - 1), QColor(49, 106, 197));
    // White text on it.
    int white = 0;
    for (int x = label.left; x < label.right; ++x)
        for (int y = label.top; y < label.bottom; ++y)
            if (img.pixelColor(x, y).lightness() > 200) ++white;
    EXPECT_GT(white, 3);
    // Another item keeps the control's own look.
    CRect other;
    tree.GetItemRect(item[L"A1"], &other, TRUE);
    // An unselected item's label does not carry the highlight colour.
    EXPECT_NE(img.pixelColor(other.left + 1, other.top + 1), QColor(49, 106, 197));
}

// Combo boxes, report lists, trees and image lists: item data, check boxes and their notifications,
// the click veto, state images, hit testing and custom draw.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <win/ui/CommCtrl.h>

#include "Support.h"

// Maps a notification code to the byte size of the structure that comes with it. Codes not listed
// get the size of a bare NMHDR, so a reader copying that many bytes sees only the header fields.
size_t NoteSize(UINT code)
{
    switch (code) {
    case LVN_ITEMCHANGED:
        return sizeof(NMLISTVIEW);
    case NM_CLICK:
    case NM_DBLCLK:
    case NM_RCLICK:
        return sizeof(NMHDR);  // trees send a bare header; lists are read as NMITEMACTIVATE below
    // Custom draw is sized as the tree's NMTVCUSTOMDRAW, the type the custom draw test casts these
    // notifications to.
    case NM_CUSTOMDRAW:
        return sizeof(NMTVCUSTOMDRAW);
    case TVN_KEYDOWN:
        return sizeof(NMTVKEYDOWN);
    case TVN_SELCHANGED:
        return sizeof(NMTREEVIEW);
    default:
        return sizeof(NMHDR);
    }
}

namespace {

// ---------------------------------------------------------------------------------------------
// Combo boxes

TEST(Winui2Combo, ItemDataFollowsItemsAndBadIndexesFail)
{
    // The sink is the parent window. It records WM_COMMAND notifications in m_commands, which must
    // still be empty at the end because every selection change here is made in code.
    CNotifySink sink;
    ASSERT_TRUE(sink.CreateSink());
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(10, 10, 200, 30), &sink, 50));
    EXPECT_EQ(combo.GetCount(), 0);
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);

    // Worked order: alpha goes to 0 and gamma to 1, then beta is inserted at 1, giving alpha,
    // beta, gamma. Index 7 lies past the three items, so that insert fails.
    EXPECT_EQ(combo.AddString(L"alpha"), 0);
    EXPECT_EQ(combo.AddString(L"gamma"), 1);
    EXPECT_EQ(combo.InsertString(1, L"beta"), 1);
    EXPECT_EQ(combo.InsertString(7, L"far"), CB_ERR);
    // An added item does not become the selection by itself.
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);

    // Data follows the indexes: alpha gets 100, beta 200 and gamma an all-ones 32-bit value. Index
    // 3 is one past the last item, so it is refused.
    EXPECT_EQ(combo.SetItemData(0, 100), CB_OKAY);
    EXPECT_EQ(combo.SetItemData(1, 200), CB_OKAY);
    EXPECT_EQ(combo.SetItemData(2, 0xFFFFFFFFu), CB_OKAY);
    EXPECT_EQ(combo.SetItemData(3, 5), CB_ERR);
    EXPECT_EQ(combo.GetItemData(0), 100u);
    EXPECT_EQ(combo.GetItemData(1), 200u);
    EXPECT_EQ(combo.GetItemData(2), 0xFFFFFFFFu);
    // The cast to int makes the error check compare against -1, whatever the width of the returned
    // data type.
    EXPECT_EQ(static_cast<int>(combo.GetItemData(9)), CB_ERR);

    // Data stays with its item when an item is inserted before it.
    EXPECT_EQ(combo.InsertString(0, L"zero"), 0);
    // After "zero" goes in at 0 the items are zero, alpha, beta, gamma, so alpha's 100 is now at
    // index 1 and beta at index 2.
    EXPECT_EQ(combo.GetItemData(1), 100u);
    CString text;
    combo.GetLBText(2, text);
    EXPECT_STREQ(text.GetString(), L"beta");
    EXPECT_EQ(combo.GetLBTextLen(2), 4);
    EXPECT_EQ(combo.GetLBTextLen(8), CB_ERR);
    // A start of -1 searches from the top. The exact search ignores case, so "GAMMA" finds gamma
    // at 3. FindString matches a prefix, so "al" finds alpha at 1.
    EXPECT_EQ(combo.FindStringExact(-1, L"GAMMA"), 3);
    EXPECT_EQ(combo.FindString(-1, L"al"), 1);
    EXPECT_EQ(combo.FindStringExact(-1, L"delta"), CB_ERR);

    // SetCurSel answers the new index. Passing -1 clears the selection and answers CB_ERR.
    EXPECT_EQ(combo.SetCurSel(2), 2);
    EXPECT_EQ(combo.GetCurSel(), 2);
    EXPECT_EQ(combo.SetCurSel(-1), CB_ERR);
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);

    // ResetContent drops the items, the selection and their data together, so even index 0 reads
    // back as CB_ERR.
    combo.ResetContent();
    EXPECT_EQ(combo.GetCount(), 0);
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
    EXPECT_EQ(static_cast<int>(combo.GetItemData(0)), CB_ERR);
    // Setting the selection in code never reports CBN_SELCHANGE.
    EXPECT_TRUE(sink.m_commands.empty());
}

TEST(Winui2Combo, SortedListPlacesItemsByText)
{
    CNotifySink sink;
    ASSERT_TRUE(sink.CreateSink());
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT, CRect(0, 0, 100, 20), &sink, 53));
    struct Step {
        const wchar_t* text;
        int expectedIndex;
    };
    // Worked order: delta goes to 0, then alpha to 0 ahead of it. Charlie lands at 1, between
    // alpha and delta, because the comparison ignores case. Echo lands at 3. Bravo lands at 1,
    // giving alpha, bravo, Charlie, delta, echo, so index 2 holds Charlie.
    const Step steps[] = {{L"delta", 0}, {L"alpha", 0}, {L"Charlie", 1}, {L"echo", 3}, {L"bravo", 1}};
    for (const Step& st : steps) {
        // The index asked for does not matter in a sorted list.
        EXPECT_EQ(combo.InsertString(0, st.text), st.expectedIndex) << QString::fromWCharArray(st.text).toStdString();
    }
    CString text;
    combo.GetLBText(2, text);
    EXPECT_STREQ(text.GetString(), L"Charlie");
}

TEST(Winui2Combo, UserChoiceReportsSelChangeAndEditableKeepsText)
{
    CNotifySink sink;
    ASSERT_TRUE(sink.CreateSink());
    CComboBox list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(10, 10, 200, 30), &sink, 51));
    list.AddString(L"one");
    list.AddString(L"two");
    // The selection set in code here adds no notification. The Down key that follows is a user
    // choice, moving 0 to 1 and recording exactly one (CBN_SELCHANGE, id 51) pair.
    list.SetCurSel(0);
    QTest::keyClick(list.GetWidget(), Qt::Key_Down);
    EXPECT_EQ(list.GetCurSel(), 1);
    ASSERT_EQ(sink.m_commands.size(), 1u);
    EXPECT_EQ(sink.m_commands[0], std::make_pair(CBN_SELCHANGE, 51u));

    CComboBox edit;
    // CBS_DROPDOWN has an edit field. Its text need not match any item, and setting it selects
    // nothing.
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, CRect(10, 40, 200, 60), &sink, 52));
    edit.AddString(L"first");
    edit.SetWindowText(L"typed text");
    CString text;
    edit.GetWindowText(text);
    EXPECT_STREQ(text.GetString(), L"typed text");
    EXPECT_EQ(edit.GetCurSel(), CB_ERR);
}

// ---------------------------------------------------------------------------------------------
// Report lists

class Winui2List : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The 420 x 300 sink holds the 400 x 250 list.
        ASSERT_TRUE(sink.CreateSink(420, 300));
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                                CRect(0, 0, 400, 250), &sink, 100));
        // Check boxes give every item a state image, and the tests read index 1 as unchecked and 2
        // as checked.
        list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        list.InsertColumn(0, L"Name", LVCFMT_LEFT, 150);
        list.InsertColumn(1, L"Size", LVCFMT_CENTER, 100);
        // Rows are "item 0" to "item 2", with sizes 0, 10 and 20 and item data 1000 + i.
        for (int i = 0; i < 3; ++i) {
            const std::wstring name = L"item " + std::to_wstring(i);
            list.InsertItem(i, name.c_str());
            list.SetItemText(i, 1, std::to_wstring(i * 10).c_str());
            list.SetItemData(i, static_cast<DWORD_PTR>(1000 + i));
        }
        // Setup itself produces notifications. Clearing them lets each test count only its own.
        sink.m_notes.clear();
    }

    // The tests click at the centre of the item's icon rectangle to hit its check box.
    QPoint CheckBoxOf(int item)
    {
        CRect rc;
        list.GetItemRect(item, &rc, LVIR_ICON);
        return QPoint(rc.CenterPoint().x, rc.CenterPoint().y);
    }
    // Twenty pixels into the label, at mid-height, is on the text and away from the box.
    QPoint LabelOf(int item)
    {
        CRect rc;
        list.GetItemRect(item, &rc, LVIR_LABEL);
        return QPoint(rc.left + 20, rc.CenterPoint().y);
    }

    CNotifySink sink;
    CListCtrl list;
};

TEST_F(Winui2List, ClickOnCheckBoxTogglesAndReportsOldAndNewState)
{
    EXPECT_FALSE(list.GetCheck(1));
    ClickAt(list.GetWidget(), CheckBoxOf(1));
    EXPECT_TRUE(list.GetCheck(1));
    auto changes = sink.NotesOf<NMLISTVIEW>(LVN_ITEMCHANGED);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].iItem, 1);
    EXPECT_EQ(changes[0].uChanged, LVIF_STATE);
    // The click moves the state image from 1 (unchecked) to 2 (checked). lParam carries item 1's
    // data, 1001.
    EXPECT_EQ(changes[0].uOldState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(1));
    EXPECT_EQ(changes[0].uNewState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(2));
    EXPECT_EQ(changes[0].lParam, 1001);
    // A click on the check box does not change the selection.
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);
    EXPECT_EQ(sink.CountOf(NM_CLICK), 1u);

    // A second click reverses the change, 2 back to 1, and adds a second LVN_ITEMCHANGED entry.
    ClickAt(list.GetWidget(), CheckBoxOf(1));
    EXPECT_FALSE(list.GetCheck(1));
    changes = sink.NotesOf<NMLISTVIEW>(LVN_ITEMCHANGED);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].uOldState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(2));
    EXPECT_EQ(changes[1].uNewState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(1));
}

TEST_F(Winui2List, NonZeroClickAnswerVetoesTheCheckChange)
{
    // A nonzero answer to NM_CLICK is taken as a veto. The box stays clear and no LVN_ITEMCHANGED
    // follows, although the click itself is still reported once.
    sink.m_answer = [](NMHDR* hdr) -> LRESULT { return hdr->code == NM_CLICK ? 1 : 0; };
    ClickAt(list.GetWidget(), CheckBoxOf(2));
    EXPECT_FALSE(list.GetCheck(2));
    EXPECT_EQ(sink.CountOf(NM_CLICK), 1u);
    EXPECT_EQ(sink.CountOf(LVN_ITEMCHANGED), 0u);
    // Checking in code still reports the change.
    EXPECT_TRUE(list.SetCheck(2, TRUE));
    EXPECT_TRUE(list.GetCheck(2));
    EXPECT_EQ(sink.CountOf(LVN_ITEMCHANGED), 1u);
}

TEST_F(Winui2List, SingleSelectionFollowsClicksAndGetNextItemFindsIt)
{
    ClickAt(list.GetWidget(), LabelOf(0));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0);
    ClickAt(list.GetWidget(), LabelOf(2));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
    // The search starts after item 2, which is the last item, so -1 also shows that nothing else
    // is selected.
    EXPECT_EQ(list.GetNextItem(2, LVNI_SELECTED), -1);
    EXPECT_EQ(list.GetSelectedCount(), 1);
    // Selecting in code keeps one selected item in a single-selection list.
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_EQ(list.GetSelectedCount(), 1);
    // The check boxes were not touched by selecting.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(list.GetCheck(i));

    // Right click reports NM_RCLICK with the item; double click NM_DBLCLK.
    sink.m_notes.clear();
    ClickAt(list.GetWidget(), LabelOf(0), Qt::RightButton);
    ASSERT_EQ(sink.CountOf(NM_RCLICK), 1u);
    // The double click on item 1's label also makes item 1 the selection.
    QTest::mouseDClick(list.GetWidget(), Qt::LeftButton, Qt::NoModifier, LabelOf(1));
    EXPECT_EQ(sink.CountOf(NM_DBLCLK), 1u);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
}

TEST_F(Winui2List, ItemsSubItemsAndColumns)
{
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_STREQ(list.GetItemText(2, 0).GetString(), L"item 2");
    EXPECT_STREQ(list.GetItemText(2, 1).GetString(), L"20");
    // Sub-item 5 lies beyond the two columns and reads back as empty text.
    EXPECT_STREQ(list.GetItemText(2, 5).GetString(), L"");
    EXPECT_EQ(list.GetItemData(2), 1002u);
    // An item inserted in the middle moves the others down with their data.
    EXPECT_EQ(list.InsertItem(1, L"new"), 1);
    // Worked: inserting at 1 gives item 0, new, item 1, item 2, so index 2 is now "item 1" with
    // 1001. Deleting index 0 then leaves "new" first.
    EXPECT_EQ(list.GetItemData(2), 1001u);
    EXPECT_TRUE(list.DeleteItem(0));
    EXPECT_STREQ(list.GetItemText(0, 0).GetString(), L"new");
    EXPECT_FALSE(list.DeleteItem(9));
    // A zero-width column keeps its texts but takes no room and gets no clicks.
    EXPECT_TRUE(list.SetColumnWidth(0, 0));
    EXPECT_EQ(list.GetColumnWidth(0), 0);
    UINT flags = 0;
    CRect rc;
    list.GetItemRect(0, &rc, LVIR_BOUNDS);
    // With column 0 zero wide, column 1 spans x 0 to 100. Point 50 on row 0 therefore falls in
    // column 1 and still hits item 0.
    EXPECT_EQ(list.HitTest(CPoint(50, rc.CenterPoint().y), &flags), 0);
    EXPECT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(list.GetItemCount(), 0);
    // After DeleteAllItems even an LVNI_ALL search from -1 finds nothing.
    EXPECT_EQ(list.GetNextItem(-1, LVNI_ALL), -1);
}

TEST_F(Winui2List, ColoursPaintTheRowsAndTheEmptyArea)
{
    // The text background colour fills the rows, and the background colour fills the area with no
    // rows.
    ASSERT_TRUE(list.SetBkColor(RGB(200, 0, 0)));
    ASSERT_TRUE(list.SetTextBkColor(RGB(0, 160, 0)));
    EXPECT_EQ(list.GetBkColor(), RGB(200, 0, 0));
    EXPECT_EQ(list.GetTextBkColor(), RGB(0, 160, 0));
    const QImage shot = list.GetWidget()->grab().toImage();
    CRect row;
    list.GetItemRect(1, &row, LVIR_BOUNDS);
    // Right part of an unselected row (past its short texts) and the area below the last row.
    EXPECT_EQ(shot.pixelColor(row.right - 30, row.CenterPoint().y), QColor(0, 160, 0));
    CRect last;
    list.GetItemRect(2, &last, LVIR_BOUNDS);
    EXPECT_EQ(shot.pixelColor(200, last.bottom + 30), QColor(200, 0, 0));
}

// As the system's list does, a text too long for its column (a header or a cell) ends in an
// ellipsis rather than in a cut letter: the last inked column holds the ellipsis' dot only.
TEST(Winui2ListText, TextsTooLongForTheirColumnEndInAnEllipsis)
{
    CNotifySink sink;
    ASSERT_TRUE(sink.CreateSink());
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), &sink, 7));
    // Letters of one full-height stem each: wherever such a text is cut, its last inked column is
    // a whole stem.
    const std::wstring text(60, L'I');
    const wchar_t* kLong = text.c_str();
    // Column 0 is 40 wide and column 1 is 100, so column 1 spans x 40 to 140. Both its header and
    // its cell hold the sixty-letter text.
    list.InsertColumn(0, L"A", LVCFMT_LEFT, 40);
    list.InsertColumn(1, kLong, LVCFMT_LEFT, 100);
    list.InsertItem(0, L"1");
    list.SetItemText(0, 1, kLong);
    ASSERT_TRUE(list.GetWidget()->isVisible());
    const QImage shot = list.GetWidget()->grab().toImage();
    CRect row;
    list.GetItemRect(0, &row, LVIR_BOUNDS);
    // The height of the ink in the last inked column of the column's text area, between top and bottom.
    auto lastInk = [&](int top, int bottom) {
        // The scan starts at 135 and walks left, counting pixels darker than half lightness in
        // each pixel column. The first column that has any ink returns its count.
        for (int x = 40 + 100 - 5; x >= 40; --x) {  // inside the 4-pixel margins
            int ink = 0;
            for (int y = top; y < bottom; ++y)
                ink += shot.pixelColor(x, y).lightness() < 128 ? 1 : 0;
            if (ink > 0) return ink;
        }
        return 0;
    };
    // The header occupies the rows above the first item's top, and the cell lies within the item
    // row.
    const int header = lastInk(0, row.top - 1);
    const int cell = lastInk(row.top, row.bottom - 1);
    EXPECT_GT(header, 0);
    EXPECT_GT(cell, 0);
    // A cut 'I' leaves a full-height stem in the last inked column. The bound of 3 admits only the
    // small dot that ends an ellipsis.
    EXPECT_LE(header, 3) << "the header's text ends in a cut letter";
    EXPECT_LE(cell, 3) << "the cell's text ends in a cut letter";
}

TEST(Winui2ListCallback, TextCallbacksAndOwnerDataAskTheParentAgainOnRedraw)
{
    CNotifySink sink;
    ASSERT_TRUE(sink.CreateSink());
    int asked = 0;
    // The list reads pszText after the answer returns, so the buffer is static to outlive the
    // lambda. Each request overwrites it with "row R col S".
    static wchar_t answer[64];
    sink.m_answer = [&](NMHDR* hdr) -> LRESULT {
        if (hdr->code == LVN_GETDISPINFO) {
            auto* di = reinterpret_cast<NMLVDISPINFO*>(hdr);
            ++asked;
            swprintf(answer, 64, L"row %d col %d", di->item.iItem, di->item.iSubItem);
            di->item.pszText = answer;
        }
        return 0;
    };
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), &sink, 7));
    list.InsertColumn(0, L"A", LVCFMT_LEFT, 120);
    list.InsertColumn(1, L"B", LVCFMT_RIGHT, 120);
    // LPSTR_TEXTCALLBACK makes column 0 ask the parent through LVN_GETDISPINFO. Column 1 keeps the
    // stored "fixed", which needs no asking.
    list.InsertItem(0, LPSTR_TEXTCALLBACK);
    list.SetItemText(0, 1, L"fixed");
    EXPECT_STREQ(list.GetItemText(0, 0).GetString(), L"row 0 col 0");
    EXPECT_STREQ(list.GetItemText(0, 1).GetString(), L"fixed");

    ASSERT_TRUE(list.GetWidget()->isVisible());
    // Painting asks for the text; once painted the list stays quiet until an item is redrawn.
    ASSERT_TRUE(PumpUntil([&] { return asked > 1; }));
    // Pending paint events are drained first so that afterPaint does not count an ask from the
    // first paint.
    QCoreApplication::processEvents();
    const int afterPaint = asked;
    list.RedrawItems(0, 0);
    EXPECT_TRUE(PumpUntil([&] { return asked > afterPaint; }));

    CListCtrl owner;
    // With LVS_OWNERDATA the list stores no items. InsertItem is refused, the count is set
    // directly, and any row's text, up to 99999, comes from the parent. Selection is still kept by
    // index.
    ASSERT_TRUE(owner.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, CRect(0, 0, 300, 200), &sink, 8));
    owner.InsertColumn(0, L"A", LVCFMT_LEFT, 120);
    EXPECT_EQ(owner.InsertItem(0, L"refused"), -1);
    EXPECT_TRUE(owner.SetItemCount(100000));
    EXPECT_EQ(owner.GetItemCount(), 100000);
    EXPECT_STREQ(owner.GetItemText(99999, 0).GetString(), L"row 99999 col 0");
    owner.SetItemState(500, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(owner.GetNextItem(-1, LVNI_SELECTED), 500);
}

// ---------------------------------------------------------------------------------------------
// Image lists and trees

// Four 16 x 16 pictures side by side; magenta is the mask colour.
QString WriteStrip(const QTemporaryDir& dir)
{
    // A 64 x 16 strip splits into four 16 x 16 pictures. Picture 0 stays all magenta, so it is
    // fully masked.
    QImage strip(64, 16, QImage::Format_RGB32);
    strip.fill(QColor(255, 0, 255));
    for (int i = 1; i < 4; ++i) {
        for (int y = 3; y < 13; ++y) {
            // Pictures 1 to 3 get a 10 x 10 square at 3 to 12, in blue 80 * i. Picture 2 is
            // therefore (0, 0, 160).
            for (int x = 3; x < 13; ++x)
                strip.setPixelColor(i * 16 + x, y, QColor(0, 0, 80 * i));
        }
    }
    const QString path = dir.filePath("state.bmp");
    strip.save(path, "BMP");
    return path;
}

TEST(Winui2ImageList, BitmapStripWithMaskColour)
{
    QTemporaryDir dir;
    const std::wstring path = WriteStrip(dir).toStdWString();
    CImageList images;
    // A width of 16 splits the 64-pixel strip into four images, with magenta as the mask.
    ASSERT_TRUE(images.Create(path.c_str(), 16, 0, RGB(255, 0, 255)));
    EXPECT_EQ(images.GetImageCount(), 4);
    SIZE size{};
    ASSERT_TRUE(images.GetImageSize(&size));
    EXPECT_EQ(size.cx, 16);
    EXPECT_EQ(size.cy, 16);

    // Drawn over white, the mask colour leaves white and the picture shows.
    CBitmap target;
    CDC screen;
    CDC mem;
    // An off-screen memory DC gets a 16 x 16 bitmap to draw into and read back pixel by pixel.
    ASSERT_TRUE(mem.CreateCompatibleDC(nullptr));
    ASSERT_TRUE(target.CreateCompatibleBitmap(&mem, 16, 16));
    CBitmap* old = mem.SelectObject(&target);
    CRect all(0, 0, 16, 16);
    mem.FillSolidRect(&all, RGB(255, 255, 255));
    // In picture 2, corner (0, 0) is magenta and leaves the white fill, while (8, 8) is inside the
    // square and shows (0, 0, 160).
    EXPECT_TRUE(images.Draw(&mem, 2, CPoint(0, 0), ILD_TRANSPARENT));
    EXPECT_EQ(mem.GetPixel(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(mem.GetPixel(8, 8), RGB(0, 0, 160));
    // Valid indexes run from 0 to 3, so drawing index 4 fails.
    EXPECT_FALSE(images.Draw(&mem, 4, CPoint(0, 0), ILD_NORMAL));
    // Puts the DC's original bitmap back after drawing.
    mem.SelectObject(old);

    CImageList missing;
    EXPECT_FALSE(missing.Create(L"/nonexistent/strip.bmp", 16, 0, RGB(255, 0, 255)));
}

class Winui2Tree : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sink.CreateSink(300, 300));
        path = WriteStrip(dir).toStdWString();
        ASSERT_TRUE(states.Create(path.c_str(), 16, 0, RGB(255, 0, 255)));
    }
    // Make builds Root with children Alpha, Beta and "No box". Root and Alpha get state image 1,
    // Beta gets 3, and "No box" gets none. Root is expanded so its children are visible for clicks
    // and hit tests.
    void Make(DWORD extra)
    {
        ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT | extra, CRect(0, 0, 280, 280),
                                &sink, 200));
        tree.SetImageList(&states, TVSIL_STATE);
        root = tree.InsertItem(L"Root");
        a = tree.InsertItem(L"Alpha", root);
        b = tree.InsertItem(L"Beta", root);
        plain = tree.InsertItem(L"No box", root);
        tree.SetItemState(root, INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK);
        tree.SetItemState(a, INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK);
        tree.SetItemState(b, INDEXTOSTATEIMAGEMASK(3), TVIS_STATEIMAGEMASK);
        tree.SetItemData(a, 11);
        tree.Expand(root, TVE_EXPAND);
        // Clears the notifications that building the tree produced.
        sink.m_notes.clear();
    }
    QPoint StateIconOf(HTREEITEM h)
    {
        CRect rc;
        EXPECT_TRUE(tree.GetItemRect(h, &rc, TRUE));
        // With TRUE the rectangle covers only the text. Eight pixels left of it is the middle of a
        // 16-pixel state image.
        return QPoint(rc.left - 8, rc.CenterPoint().y);
    }
    QPoint LabelOf(HTREEITEM h)
    {
        CRect rc;
        EXPECT_TRUE(tree.GetItemRect(h, &rc, TRUE));
        return QPoint(rc.CenterPoint().x, rc.CenterPoint().y);
    }
    // The state image index sits in bits 12 and up, since INDEXTOSTATEIMAGEMASK shifts by 12.
    // Beta's state therefore gives 3, and "No box" gives 0.
    UINT Image(HTREEITEM h) { return tree.GetItemState(h, TVIS_STATEIMAGEMASK) >> 12; }

    QTemporaryDir dir;
    std::wstring path;
    CImageList states;
    CNotifySink sink;
    CTreeCtrl tree;
    HTREEITEM root = nullptr, a = nullptr, b = nullptr, plain = nullptr;
};

TEST_F(Winui2Tree, WalksDataAndSelection)
{
    Make(0);
    EXPECT_EQ(tree.GetRootItem(), root);
    EXPECT_EQ(tree.GetChildItem(root), a);
    EXPECT_EQ(tree.GetNextSiblingItem(a), b);
    EXPECT_EQ(tree.GetPrevSiblingItem(b), a);
    EXPECT_EQ(tree.GetNextSiblingItem(plain), nullptr);
    EXPECT_EQ(tree.GetParentItem(a), root);
    EXPECT_EQ(tree.GetParentItem(root), nullptr);
    EXPECT_EQ(tree.GetChildItem(a), nullptr);
    EXPECT_TRUE(tree.ItemHasChildren(root));
    EXPECT_FALSE(tree.ItemHasChildren(a));
    EXPECT_EQ(tree.GetItemData(a), 11u);
    EXPECT_STREQ(tree.GetItemText(b).GetString(), L"Beta");
    EXPECT_EQ(tree.GetCount(), 4u);
    EXPECT_EQ(Image(b), 3u);
    EXPECT_EQ(Image(plain), 0u);
    EXPECT_NE(tree.GetItemState(root, TVIS_EXPANDED), 0u);

    EXPECT_EQ(tree.GetSelectedItem(), nullptr);
    // Selecting with TVGN_CARET through the message still reports exactly one TVN_SELCHANGED.
    EXPECT_TRUE(tree.SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(b)));
    EXPECT_EQ(tree.GetSelectedItem(), b);
    EXPECT_NE(tree.GetItemState(b, TVIS_SELECTED), 0u);
    EXPECT_EQ(sink.CountOf(TVN_SELCHANGED), 1u);

    // Deleting the selected item clears the selection; stale handles are refused.
    EXPECT_TRUE(tree.DeleteItem(b));
    EXPECT_EQ(tree.GetSelectedItem(), nullptr);
    EXPECT_EQ(tree.GetNextSiblingItem(a), plain);
    EXPECT_FALSE(tree.SetItemText(b, L"gone"));
    EXPECT_STREQ(tree.GetItemText(b).GetString(), L"");
}

TEST_F(Winui2Tree, HitTestFindsTheStateIconOnlyOnItemsThatHaveOne)
{
    Make(0);
    UINT flags = 0;
    EXPECT_EQ(tree.HitTest(CPoint(StateIconOf(a).x(), StateIconOf(a).y()), &flags), a);
    EXPECT_EQ(flags, TVHT_ONITEMSTATEICON);
    EXPECT_EQ(tree.HitTest(CPoint(LabelOf(a).x(), LabelOf(a).y()), &flags), a);
    EXPECT_EQ(flags, TVHT_ONITEMLABEL);
    // The item without a state image has its label where the others have the box.
    CRect rcPlain;
    tree.GetItemRect(plain, &rcPlain, TRUE);
    CRect rcA;
    tree.GetItemRect(a, &rcA, TRUE);
    EXPECT_LT(rcPlain.left, rcA.left);
    TVHITTESTINFO info{};
    // A point at Alpha's state-icon x, on the row of "No box", lands on "No box" but not on any
    // state icon.
    info.pt = CPoint(StateIconOf(a).x(), rcPlain.CenterPoint().y);
    tree.HitTest(&info);
    EXPECT_EQ(info.hItem, plain);
    EXPECT_NE(info.flags, TVHT_ONITEMSTATEICON);
    // (10, 270) lies below the four visible rows, so the hit test finds no item and reports
    // TVHT_NOWHERE.
    EXPECT_EQ(tree.HitTest(CPoint(10, 270), &flags), nullptr);
    EXPECT_EQ(flags, TVHT_NOWHERE);
}

TEST_F(Winui2Tree, CheckBoxClickTogglesUnlessTheClickIsVetoed)
{
    Make(TVS_CHECKBOXES);
    // Alpha is reset to 1 (unchecked) before the first click.
    tree.SetItemState(a, INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK);
    ClickAt(tree.GetWidget(), StateIconOf(a));
    // The click on the box moves Alpha from 1 to 2, reported by one NM_CLICK.
    EXPECT_EQ(Image(a), 2u);
    EXPECT_EQ(sink.CountOf(NM_CLICK), 1u);
    // A click on the label selects without touching the box.
    ClickAt(tree.GetWidget(), LabelOf(a));
    EXPECT_EQ(tree.GetSelectedItem(), a);
    EXPECT_EQ(Image(a), 2u);

    // From here a nonzero NM_CLICK answer vetoes the toggle, so Alpha stays at 2.
    sink.m_answer = [](NMHDR* hdr) -> LRESULT { return hdr->code == NM_CLICK ? 1 : 0; };
    ClickAt(tree.GetWidget(), StateIconOf(a));
    EXPECT_EQ(Image(a), 2u);

    ClickAt(tree.GetWidget(), LabelOf(b), Qt::RightButton);
    EXPECT_EQ(sink.CountOf(NM_RCLICK), 1u);

    // Alpha is selected, so Down moves the selection to Beta. It reports exactly one TVN_KEYDOWN
    // carrying VK_DOWN.
    QTest::keyClick(tree.GetWidget(), Qt::Key_Down);
    const auto keys = sink.NotesOf<NMTVKEYDOWN>(TVN_KEYDOWN);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].wVKey, VK_DOWN);
    EXPECT_EQ(tree.GetSelectedItem(), b);
}

TEST_F(Winui2Tree, CustomDrawStagesAndPostPaintOfTheSelectedItem)
{
    Make(0);
    tree.SelectItem(a);
    std::vector<std::pair<DWORD, HTREEITEM>> stages;
    UINT selectedState = 0;
    // Prepaint asks for per-item notices. Each item's prepaint asks for a post-paint only when the
    // item is selected. The post-paint fills that item's text rectangle with one solid colour over
    // what the tree drew.
    sink.m_answer = [&](NMHDR* hdr) -> LRESULT {
        if (hdr->code != NM_CUSTOMDRAW) return 0;
        auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(hdr);
        auto item = reinterpret_cast<HTREEITEM>(cd->nmcd.dwItemSpec);
        stages.emplace_back(cd->nmcd.dwDrawStage, item);
        switch (cd->nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT:
            if (cd->nmcd.uItemState & CDIS_SELECTED) {
                selectedState = cd->nmcd.uItemState;
                return CDRF_NOTIFYPOSTPAINT;
            }
            return CDRF_DODEFAULT;
        case CDDS_ITEMPOSTPAINT: {
            CRect rc;
            tree.GetItemRect(item, &rc, TRUE);
            HBRUSH brush = CreateSolidBrush(RGB(49, 106, 197));
            FillRect(cd->nmcd.hdc, &rc, brush);
            // The brush is deleted once the fill is done.
            DeleteObject(brush);
            return CDRF_DODEFAULT;
        }
        default:
            return CDRF_DODEFAULT;
        }
    };
    // The tree does not have the focus: the selected item still gets its post-paint.
    const QImage shot = tree.GetWidget()->grab().toImage();
    ASSERT_FALSE(stages.empty());
    EXPECT_EQ(stages.front().first, CDDS_PREPAINT);
    int itemPre = 0;
    std::vector<HTREEITEM> post;
    for (const auto& [stage, item] : stages) {
        if (stage == CDDS_ITEMPREPAINT) ++itemPre;
        if (stage == CDDS_ITEMPOSTPAINT) post.push_back(item);
    }
    // The expanded tree shows four items, so there are four item prepaints but only one
    // post-paint, for the selected Alpha.
    EXPECT_EQ(itemPre, 4);
    ASSERT_EQ(post.size(), 1u);
    EXPECT_EQ(post[0], a);
    EXPECT_NE(selectedState & CDIS_SELECTED, 0u);
    const QPoint in = LabelOf(a);
    // Alpha's label pixel carries the post-paint fill, and Beta's unselected label does not.
    EXPECT_EQ(shot.pixelColor(in.x(), in.y()), QColor(49, 106, 197));
    const QPoint other = LabelOf(b);
    EXPECT_NE(shot.pixelColor(other.x(), other.y()), QColor(49, 106, 197));
}

}  // namespace

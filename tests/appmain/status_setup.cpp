// The status-field tree: every tick reaches [STATUS] SHIELD at once and the parent hears of it.
#include "DlgStautsWndSetup.h"
#include "WindowMessages.h"
#include "config_fixture.h"

namespace {

class CParentProbe : public CWnd {
public:
    // Counts WM_STATUSSETUP_CHANGED messages, one per stored change.
    int m_nChanged = 0;

protected:
    afx_msg LRESULT OnChanged(WPARAM, LPARAM)
    {
        ++m_nChanged;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CParentProbe, CWnd)
    ON_MESSAGE(WM_STATUSSETUP_CHANGED, &CParentProbe::OnChanged)
END_MESSAGE_MAP()

class StatusSetupTest : public ConfigFixture {
protected:
    // A point on the row's check box, found by hit-testing along the row.
    QPoint StateIconOf(CDlgStautsWndSetup& dlg, HTREEITEM item)
    {
        CRect row;
        // FALSE asks for the full row width, so the scan can reach the state icon left of the
        // label.
        dlg.m_tree.GetItemRect(item, &row, FALSE);
        const int y = row.CenterPoint().y;
        for (int x = row.left; x < row.right; ++x) {
            UINT flags = 0;
            // Scans left to right and stops at the first pixel reported as this item's state icon.
            // Adding 3 moves the click off the icon's edge into it.
            if (dlg.m_tree.HitTest(CPoint(x, y), &flags) == item && (flags & TVHT_ONITEMSTATEICON) != 0) {
                return QPoint(x + 3, y);
            }
        }
        // A non-fatal failure. The origin returned then clicks somewhere harmless.
        ADD_FAILURE() << "no check box";
        return QPoint();
    }
    void Tick(CDlgStautsWndSetup& dlg, int id)
    {
        HTREEITEM item = dlg.FindItem(id);
        ASSERT_NE(nullptr, item) << id;
        MouseAt(dlg.m_tree.GetWidget(), StateIconOf(dlg, item));
    }
    // State images as this test reads them: 0 no box, 1 unticked (hidden), 2 mixed, 3 ticked
    // (shown).
    UINT Image(CDlgStautsWndSetup& dlg, int id) { return dlg.m_tree.GetStateImage(dlg.FindItem(id)); }
};

TEST_F(StatusSetupTest, EveryTickIsStoredAtOnceAndAnnounced)
{
    // SHIELD lists the hidden field ids separated by semicolons. AUTOCHK=0 keeps the association
    // offer away.
    SeedIni({{L"SYSTEM", L"AUTOCHK", L"0"}, {L"STATUS", L"SHIELD", L"3001"}});
    Load();
    UseLanguage("english");
    // A copy of the ini taken before the dialog, to show that building the tree writes nothing.
    const std::string before = ReadWhole(ini);
    CParentProbe parent;
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), L"main", WS_POPUP, 0, 0, 200, 200, nullptr, 0));
    CDlgStautsWndSetup dlg(&parent);
    ASSERT_TRUE(dlg.Create(CDlgStautsWndSetup::IDD, &parent));
    dlg.ShowWindow(SW_SHOW);
    // Building the tree changes and announces nothing.
    EXPECT_EQ(before, ReadWhole(ini));
    EXPECT_EQ(0, parent.m_nChanged);
    // 3001 hidden: its group mixed; 2002 has no box.
    EXPECT_EQ(1u, Image(dlg, 3001));
    EXPECT_EQ(3u, Image(dlg, 3002));
    EXPECT_EQ(2u, Image(dlg, 1001));
    EXPECT_EQ(3u, Image(dlg, 1000));
    EXPECT_EQ(0u, Image(dlg, 2002));
    Shot(&dlg, "status_setup_en.png");

    int announced = 0;
    Tick(dlg, 2003);
    // The ticked field is stored at once, with ids in ascending order: 2003 joins 3001 as
    // "2003;3001".
    EXPECT_EQ(L"2003;3001", Key(L"STATUS", L"SHIELD"));
    EXPECT_EQ(++announced, parent.m_nChanged);
    Tick(dlg, 1000);  // mixed -> ticked: every field of the group shown again
    EXPECT_EQ(L"3001", Key(L"STATUS", L"SHIELD"));
    EXPECT_EQ(++announced, parent.m_nChanged);
    Tick(dlg, 1000);  // ticked -> unticked: 2001, 2003-2005 hidden, never 2002
    // Unticking group 1000 hides each child that has a box (2001, 2003, 2004, 2005). 2002 has none
    // and stays shown. 3001 from the other group is kept.
    EXPECT_EQ(L"2001;2003;2004;2005;3001", Key(L"STATUS", L"SHIELD"));
    EXPECT_EQ(0u, Image(dlg, 2002));
    EXPECT_EQ(++announced, parent.m_nChanged);
    Tick(dlg, 3001);
    EXPECT_EQ(L"2001;2003;2004;2005", Key(L"STATUS", L"SHIELD"));
    // With 3001 shown again, every field of group 1001 is shown, so the group becomes ticked (3).
    EXPECT_EQ(3u, Image(dlg, 1001));
    EXPECT_EQ(++announced, parent.m_nChanged);
    Tick(dlg, 4002);
    EXPECT_EQ(L"2001;2003;2004;2005;4002", Key(L"STATUS", L"SHIELD"));
    // Hiding 4002 alone leaves group 1002 mixed (2).
    EXPECT_EQ(2u, Image(dlg, 1002));
    EXPECT_EQ(++announced, parent.m_nChanged);
    EXPECT_FALSE(CSetting::GetInstance()->IsShield(2002));
    // OK only hides the dialog, since every tick was already stored.
    ClickItem(&dlg, IDOK);
    EXPECT_FALSE(dlg.IsWindowVisible());
    dlg.DestroyWindow();
    parent.DestroyWindow();
}

TEST_F(StatusSetupTest, ChineseScreen)
{
    // Two hidden fields give the Chinese screenshot unticked boxes and mixed groups.
    SeedIni({{L"SYSTEM", L"AUTOCHK", L"0"}, {L"STATUS", L"SHIELD", L"3001;4005"}});
    Load();
    UseLanguage("chinese");
    CDlgStautsWndSetup dlg;
    ASSERT_TRUE(dlg.Create(CDlgStautsWndSetup::IDD, nullptr));
    dlg.ShowWindow(SW_SHOW);
    Shot(&dlg, "status_setup_zh.png");
    dlg.DestroyWindow();
}

}  // namespace

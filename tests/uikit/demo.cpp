// A sample popup in the shipped Default theme (title bar with caption and close button, a label, a
// check-box tree, OK and Cancel) rendered offscreen to a PNG; the test checks layout facts at known
// points.

#include <QImage>

#include <gtest/gtest.h>

#include <cstdio>

#include "DGTreeCtrl.h"
#include "DialogBase.h"
#include "DrawFuncs.h"
#include "PathManager.h"
#include "Shots.h"
#include "UikitTestUtil.h"

namespace {

// The same id is registered as the template in RegisterDemo, passed to the CDlgPopupBase
// constructor and given to Create in the test, so all three uses must agree or Create finds no
// template.
constexpr UINT IDD_UIKIT_DEMO = 9310;
constexpr int IDC_DEMO_HINT = 1311;
constexpr int IDC_DEMO_TREE = 1312;
// OnInitDialog puts this id in the tree's m_nCheckMsg, and the message map routes it to
// OnTreeCheck, which is how the test counts check reports.
constexpr UINT WM_DEMO_TREE_CHECK = WM_USER + 4163;

class CDemoPopup : public CDlgPopupBase {
public:
    CDemoPopup() : CDlgPopupBase(IDD_UIKIT_DEMO, nullptr) {}
    CCxTextButton m_btnOK;
    CCxTextButton m_btnCancel;
    CDGTreeCtrl m_tree;
    CImageList m_states;
    // Incremented only by OnTreeCheck; the test expects 8 after OnInitDialog, one per leaf (3
    // under Position, 2 under Motion, 3 under Sensors).
    int m_nReports = 0;

    BOOL OnInitDialog() override
    {
        // The base initialisation runs first, before anything below touches m_btnOK, m_btnCancel
        // or m_tree, which DoDataExchange binds to their template controls.
        CDlgPopupBase::OnInitDialog();
        SetTitle(L"Status window fields");
        m_btnOK.SetImages(nullptr, nullptr);
        m_btnCancel.SetImages(nullptr, nullptr);
        // Moves both buttons from their template places into a centred bottom row; the test checks
        // equal left and right margins and a bottom edge 12 pixels above the client's bottom.
        ArrangeBottomButtons(this, 2, &m_btnOK, &m_btnCancel);
        // The strip is cut into 13-pixel-wide images with white as the mask colour; state indices
        // 1 and 3 are used below, and the test also reads index 2.
        m_states.Create(GetStyleDir() + L"../tree/check_state.bmp", 13, 0, RGB(255, 255, 255));
        m_tree.SetImageList(&m_states, TVSIL_STATE);
        m_tree.SetBkColor(RGB(255, 255, 255));
        // Set before any item is inserted, so the leaf check calls below already send the message
        // and reach OnTreeCheck.
        m_tree.m_nCheckMsg = WM_DEMO_TREE_CHECK;
        struct Row {
            const wchar_t* group;
            std::vector<std::pair<const wchar_t*, bool>> fields;
        };
        const std::vector<Row> rows = {
            {L"Position", {{L"Latitude", true}, {L"Longitude", true}, {L"Altitude", false}}},
            {L"Motion", {{L"Speed", true}, {L"Heading", true}}},
            {L"Sensors", {{L"G-sensor X", true}, {L"G-sensor Y", true}, {L"G-sensor Z", true}}},
        };
        for (const Row& r : rows) {
            HTREEITEM group = m_tree.InsertItem(r.group);
            // Each group starts at state image 1; the test later finds Position at 2 (Altitude
            // unticked) and Motion at 3 (all ticked), so the group's final state follows its
            // leaves.
            m_tree.SetItemState(group, INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK);
            for (const auto& [name, shown] : r.fields) {
                HTREEITEM leaf = m_tree.InsertItem(name, group);
                // Index 3 for a shown field and 1 for a hidden one; with the 8 leaves here this
                // produces the 8 reports the test expects.
                m_tree.SetCheckState(leaf, INDEXTOSTATEIMAGEMASK(shown ? 3 : 1), TVIS_STATEIMAGEMASK, TRUE);
            }
            m_tree.Expand(group, TVE_EXPAND);
        }
        return TRUE;
    }

protected:
    // IDC_DEMO_HINT is not bound and stays a plain static control.
    void DoDataExchange(CDataExchange* pDX) override
    {
        CDlgPopupBase::DoDataExchange(pDX);
        DDX_Control(pDX, IDOK, m_btnOK);
        DDX_Control(pDX, IDCANCEL, m_btnCancel);
        DDX_Control(pDX, IDC_DEMO_TREE, m_tree);
    }
    LRESULT OnTreeCheck(WPARAM, LPARAM)
    {
        ++m_nReports;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CDemoPopup, CDlgPopupBase)
    ON_MESSAGE(WM_DEMO_TREE_CHECK, &CDemoPopup::OnTreeCheck)
END_MESSAGE_MAP()

void RegisterDemo()
{
    DLGTEMPLATEDEF t;
    t.nID = IDD_UIKIT_DEMO;
    t.dwStyle = WS_POPUP | DS_SETFONT;
    t.x = 30;
    t.y = 30;
    t.cx = 200;
    t.cy = 190;
    // Left empty here; the visible caption comes from SetTitle in OnInitDialog.
    t.lpszCaption = L"";
    t.controls = {
        {L"STATIC", IDC_DEMO_HINT, L"Fields shown in the status window:", 8, 24, 184, 10, SS_LEFT},
        {L"SysTreeView32", IDC_DEMO_TREE, L"", 8, 36, 184, 120,
         WS_TABSTOP | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS},
        {L"BUTTON", IDOK, L"OK", 40, 166, 50, 16, WS_TABSTOP | BS_DEFPUSHBUTTON},
        {L"BUTTON", IDCANCEL, L"Cancel", 110, 166, 50, 16, WS_TABSTOP},
    };
    // Must run before Create(IDD_UIKIT_DEMO), which looks the template up by this id.
    RegisterDialogTemplate(t);
}

// Returns the window rectangle in its parent's client coordinates; QRect's right() and bottom()
// are inclusive, so they are one less than the CRect edges.
QRect RectOf(CWnd* w)
{
    CRect r;
    w->GetWindowRect(&r);
    w->GetParent()->ScreenToClient(&r);
    return QRect(r.left, r.top, r.Width(), r.Height());
}

}  // namespace

TEST(UikitDemo, RenderedSamplePopup)
{
    RegisterDemo();
    CPathManager* theme = GetPathManager();
    ASSERT_NE(theme, nullptr);
    CDemoPopup dlg;
    ASSERT_TRUE(dlg.Create(IDD_UIKIT_DEMO, nullptr));
    dlg.ShowWindow(SW_SHOW);
    const QImage img = dlg.GetWidget()->grab().toImage();
    const std::string path = WriteShot(img, "uikit-sample-popup.png");
    ASSERT_FALSE(path.empty());
    std::printf("sample popup rendered to %s\n", path.c_str());

    CRect client;
    dlg.GetClientRect(&client);
    // The grabbed image matches the client area pixel for pixel, so client coordinates can be used
    // directly as image coordinates below.
    ASSERT_EQ(img.size(), QSize(client.Width(), client.Height()));
    // One-pixel frame, title gradient from its top colour to its bottom colour, background below.
    EXPECT_EQ(img.pixelColor(0, client.Height() / 2), ToQ(theme->m_dwRGBDlgPopupBase));
    EXPECT_EQ(img.pixelColor(client.Width() - 1, 5), ToQ(theme->m_dwRGBDlgPopupBase));
    // Row 1 is just under the top frame line and row 30 is the bar's last row (bar at y 1 to 30);
    // the tolerance of 8 allows for gradient steps.
    EXPECT_TRUE(Near(img.pixelColor(5, 1), ToQ(theme->m_dwRGBWndPopoTitle[0]), 8));
    EXPECT_TRUE(Near(img.pixelColor(5, 30), ToQ(theme->m_dwRGBWndPopoTitle[1]), 8));
    EXPECT_EQ(img.pixelColor(5, client.Height() - 5), ToQ(theme->m_dwRGBDlgPopupBaseBK));
    // Caption text in the title colour somewhere in the bar's left part.
    int caption = 0;
    // Scans x 10 to 139 and y 5 to 25; more than 20 pixels near the title text colour counts as
    // drawn caption text.
    for (int x = 10; x < 140; ++x)
        for (int y = 5; y < 26; ++y)
            if (Near(img.pixelColor(x, y), ToQ(theme->GetTitleTextColor()), 40)) ++caption;
    EXPECT_GT(caption, 20);
    // Close button at the right of the bar, seamless with the gradient at its edge.
    const QRect close = RectOf(&dlg.GetTitleBar()->m_btnClose).translated(1, 1);
    // Frame pixel, 5-pixel gap, then minus one for QRect's inclusive right; with a client width of
    // 300 this gives 293.
    EXPECT_EQ(close.right(), client.Width() - 1 - 5 - 1);
    // Compares the button's left edge with a bar pixel 2 to its left; within 10 means no visible
    // seam.
    EXPECT_TRUE(
        Near(img.pixelColor(close.left(), close.top() + 1), img.pixelColor(close.left() - 2, close.top() + 1), 10));
    // OK and Cancel with the default skin at the bottom, centred.
    const QRect ok = RectOf(&dlg.m_btnOK);
    const QRect cancel = RectOf(&dlg.m_btnCancel);
    EXPECT_EQ(ok.size(), QSize(80, 26));
    // Left margin equals right margin: with cancel.right() at W-1-m, ok.left() must be m.
    EXPECT_EQ(ok.left() - 0, client.Width() - 1 - cancel.right());
    // ok.bottom() is inclusive, so the buttons end 12 pixels above the client's bottom edge.
    EXPECT_EQ(ok.bottom(), client.Height() - 13);
    const QColor okFace = img.pixelColor(ok.left() + 6, ok.top() + 4);
    EXPECT_GT(okFace.lightness(), 200);
    // The tree with its boxes: every group ticked after its leaves, Position mixed.
    const QRect tree = RectOf(&dlg.m_tree);
    EXPECT_GT(tree.height(), 150);
    // The first inserted group, Position, is the root item; Motion is its next sibling.
    HTREEITEM position = dlg.m_tree.GetRootItem();
    HTREEITEM motion = dlg.m_tree.GetNextSiblingItem(position);
    EXPECT_EQ(dlg.m_tree.GetStateImage(position), 2u);
    EXPECT_EQ(dlg.m_tree.GetStateImage(motion), 3u);
    EXPECT_EQ(dlg.m_nReports, 8);
    dlg.DestroyWindow();
}

// Button tooltips: one tool per button child with the text it had, other tools on request.

#include <gtest/gtest.h>

#include "CxButton.h"
#include "TipSmart.h"
#include "UikitTestUtil.h"

namespace {

class TipHost {
public:
    // Creates a visible top-level popup with no parent to hold the controls; the destructor
    // destroys it.
    TipHost() { dlg.CreateEx(0, nullptr, L"tips", WS_POPUP | WS_VISIBLE, 20, 20, 300, 200, nullptr, 0); }
    ~TipHost() { dlg.DestroyWindow(); }
    // Copying is removed, so two objects never destroy the same window.
    TipHost(const TipHost&) = delete;
    TipHost& operator=(const TipHost&) = delete;
    CWnd dlg;
};

}  // namespace

TEST(UikitTips, AttachRegistersExactlyTheButtonsWithTheirTexts)
{
    TipHost host;
    CButton push;
    CButton check;
    CButton empty;
    CCxButton skinned;
    CStatic label;
    CEdit edit;
    CWnd plain;
    // Four buttons of different kinds (plain, check box, empty text, skinned) should get tools;
    // the static, the edit and the plain window should not.
    ASSERT_TRUE(push.Create(L"Search", WS_CHILD | WS_VISIBLE, CRect(0, 0, 60, 20), &host.dlg, 1));
    ASSERT_TRUE(
        check.Create(L"Alarm only", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, CRect(0, 30, 90, 50), &host.dlg, 2));
    ASSERT_TRUE(empty.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 60, 60, 80), &host.dlg, 3));
    ASSERT_TRUE(skinned.Create(L"Reset", WS_CHILD | WS_VISIBLE, CRect(0, 90, 60, 110), &host.dlg, 4));
    ASSERT_TRUE(label.Create(L"From:", WS_CHILD | WS_VISIBLE, CRect(100, 0, 160, 20), &host.dlg, 5));
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(100, 30, 160, 50), &host.dlg, 6));
    ASSERT_TRUE(plain.Create(nullptr, L"pane", WS_CHILD | WS_VISIBLE, CRect(100, 60, 160, 80), &host.dlg, 7));

    CTipSmart tips;
    // AttachDialog creates the tooltip window and scans the dialog's children once; the tool texts
    // are taken at this moment.
    tips.AttachDialog(&host.dlg);
    CPPToolTip& tt = tips.GetToolTip();
    EXPECT_NE(tt.GetSafeHwnd(), nullptr);
    EXPECT_EQ(tt.GetDirection(), 0);
    EXPECT_EQ(tt.GetBehaviour(), 1);
    // Four tools: exactly the four buttons, the one with empty text included.
    EXPECT_EQ(tt.GetToolCount(), 4);
    struct Case {
        CWnd* wnd;
        bool has;
        const wchar_t* text;
    };
    for (const Case& k : {Case{&push, true, L"Search"}, Case{&check, true, L"Alarm only"}, Case{&empty, true, L""},
                          Case{&skinned, true, L"Reset"}, Case{&label, false, L""}, Case{&edit, false, L""},
                          Case{&plain, false, L""}}) {
        EXPECT_EQ(tt.HasTool(k.wnd) != FALSE, k.has) << k.wnd->GetDlgCtrlID();
        if (k.has) {
            EXPECT_EQ(tt.GetToolText(k.wnd), k.text) << k.wnd->GetDlgCtrlID();
        }
    }
    // A later text change keeps the old tip.
    push.SetWindowText(L"Stop");
    EXPECT_EQ(tt.GetToolText(&push), L"Search");

    // Other windows on request: a given text, or the window's current text.
    tips.AddTool(&label, L"Start of the range");
    // A null text takes the window's text at the time of the call, empty for this edit; the later
    // "later" does not reach the tip.
    tips.AddTool(&edit, nullptr);
    edit.SetWindowText(L"later");
    EXPECT_EQ(tt.GetToolText(&label), L"Start of the range");
    EXPECT_TRUE(tt.HasTool(&edit));
    EXPECT_EQ(tt.GetToolText(&edit), L"");
    tips.AddTool(nullptr, nullptr);  // no window, no text: nothing
    // The four buttons plus label and edit make six, so the call with no window added nothing.
    EXPECT_EQ(tt.GetToolCount(), 6);
}

TEST(UikitTips, DialogWithoutButtonsGetsTooltipAndNoTools)
{
    TipHost host;
    CStatic label;
    ASSERT_TRUE(label.Create(L"Only text", WS_CHILD | WS_VISIBLE, CRect(0, 0, 80, 20), &host.dlg, 1));
    CTipSmart tips;
    tips.AttachDialog(&host.dlg);
    EXPECT_NE(tips.GetToolTip().GetSafeHwnd(), nullptr);
    // No child is a button, so no tools, yet the tooltip window exists.
    EXPECT_EQ(tips.GetToolTip().GetToolCount(), 0);
    EXPECT_EQ(tips.GetDialog(), &host.dlg);
}

// The application object's input chain, message boxes, cursors, colour reflection and window
// placement.

#include <QApplication>
#include <QCursor>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <win/afxwin.h>

#include "TestUtil.h"

namespace {

// Names of the PreTranslateMessage handlers that saw a WM_KEYDOWN, in the order they ran; each
// test step clears it and then compares the whole sequence.
std::vector<std::string> g_trace;

// Application object that logs "app" for every key-down it pre-translates. When m_bEatEscape is
// set it returns TRUE for Escape, which ends the chain, so no window's PreTranslateMessage runs
// and the target's OnKeyDown is never called.
class CTraceApp : public CWinApp {
public:
    bool m_bEatEscape = false;
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (pMsg->message == WM_KEYDOWN) {
            g_trace.push_back("app");
            if (m_bEatEscape && pMsg->wParam == VK_ESCAPE) return TRUE;
        }
        return CWinApp::PreTranslateMessage(pMsg);
    }
};

// Window that logs m_name for each key-down it pre-translates and eats the key when it equals
// m_eatKey. The default of 0 matches no key the tests press. Otherwise it returns FALSE, so the
// key goes on up the parent chain.
class CTraceWnd : public CWnd {
public:
    std::string m_name;
    UINT m_eatKey = 0;
    // Keys that reached OnKeyDown, meaning keys that no pre-translate step ate.
    std::vector<UINT> m_keys;
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (pMsg->message == WM_KEYDOWN) {
            g_trace.push_back(m_name);
            if (pMsg->wParam == m_eatKey) return TRUE;
        }
        return FALSE;
    }

protected:
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
    {
        m_keys.push_back(nChar);
        CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTraceWnd, CWnd)
    ON_WM_KEYDOWN()
END_MESSAGE_MAP()

} // namespace

TEST(WinUiApp, PreTranslateRunsAppThenWindowChain)
{
    CTraceApp app;
    CTraceWnd top;
    top.m_name = "top";
    ASSERT_TRUE(top.CreateEx(0, nullptr, L"top", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0));
    // Making top the main window is what AfxGetMainWnd reports.
    app.m_pMainWnd = &top;
    EXPECT_EQ(AfxGetApp(), &app);
    EXPECT_EQ(AfxGetMainWnd(), &top);
    CTraceWnd child;
    child.m_name = "child";
    ASSERT_TRUE(child.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &top, 1));
    top.SetForegroundWindow();
    child.SetFocus();
    // Focus changes go through the event loop, so the test pumps until the child really holds
    // focus before it sends keys.
    ASSERT_TRUE(PumpUntil([&] { return ::GetFocus() == child.m_hWnd; }));

    g_trace.clear();
    QTest::keyClick(child.GetWidget(), Qt::Key_A);
    // The application object is asked first, then the focused target, then each parent in turn up
    // to the top-level window.
    EXPECT_EQ(g_trace, (std::vector<std::string>{"app", "child", "top"}));
    EXPECT_EQ(child.m_keys, std::vector<UINT>{'A'});

    // A window up the chain eats the key: the target never sees it.
    top.m_eatKey = 'B';
    g_trace.clear();
    QTest::keyClick(child.GetWidget(), Qt::Key_B);
    // The child passes 'B' on and top eats it, so all three still appear in the trace. m_keys
    // keeps its single 'A'.
    EXPECT_EQ(g_trace, (std::vector<std::string>{"app", "child", "top"}));
    EXPECT_EQ(child.m_keys.size(), 1u);
    // The application object eats before any window is asked.
    app.m_bEatEscape = true;
    g_trace.clear();
    QTest::keyClick(child.GetWidget(), Qt::Key_Escape);
    // The trace stops at "app": no window is asked once the application object eats the key.
    EXPECT_EQ(g_trace, std::vector<std::string>{"app"});
    EXPECT_EQ(child.m_keys.size(), 1u);
    // Locals are destroyed in reverse order, so top goes before app. Clearing the pointer keeps
    // app from holding a destroyed window.
    app.m_pMainWnd = nullptr;
}

TEST(WinUiApp, MessageBoxGoesThroughTheReplaceableHandler)
{
    std::vector<std::wstring> seen;
    UINT seenType = 0;
    // MB_TYPEMASK strips the icon bits, so MB_OKCANCEL | MB_ICONQUESTION still counts as OK/Cancel
    // and is answered IDCANCEL. Every other type is answered IDOK.
    AfxMessageBoxHandler previous = AfxSetMessageBoxHandler([&](HWND, LPCTSTR text, LPCTSTR, UINT type) {
        seen.emplace_back(text);
        seenType = type;
        return (type & MB_TYPEMASK) == MB_OKCANCEL ? IDCANCEL : IDOK;
    });
    EXPECT_EQ(AfxMessageBox(L"first", MB_OK), IDOK);
    CWnd w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, L"", WS_POPUP, 0, 0, 10, 10, nullptr, 0));
    // CWnd::MessageBox reaches the same handler as AfxMessageBox and passes the full type, icon
    // bits included.
    EXPECT_EQ(w.MessageBox(L"second", L"caption", MB_OKCANCEL | MB_ICONQUESTION), IDCANCEL);
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"first", L"second"}));
    EXPECT_EQ(seenType, static_cast<UINT>(MB_OKCANCEL | MB_ICONQUESTION));
    // The previous handler is restored before seen and seenType, which the lambda captures by
    // reference, go out of scope.
    AfxSetMessageBoxHandler(previous);
}

namespace {

// Answers WM_SETCURSOR with the hand cursor and counts how often it was asked. Returning TRUE
// marks the message as handled.
class CHandWnd : public CWnd {
public:
    int m_nAsked = 0;

protected:
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
    {
        ++m_nAsked;
        ::SetCursor(LoadCursor(nullptr, IDC_HAND));
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CHandWnd, CWnd)
    ON_WM_SETCURSOR()
END_MESSAGE_MAP()

class CColourStatic : public CStatic {
public:
    // The reflected CtlColor returns this brush, so the static fills its background with it.
    CBrush m_brush{RGB(0, 200, 0)};

protected:
    afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor)
    {
        pDC->SetBkMode(TRANSPARENT);
        return m_brush;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CColourStatic, CStatic)
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

} // namespace

TEST(WinUiApp, SetCursorDuringSetCursorMessage)
{
    CWnd top;
    ASSERT_TRUE(top.CreateEx(0, nullptr, L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0));
    CHandWnd hand;
    ASSERT_TRUE(hand.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 60, 60), &top, 1));
    QWidget* w = hand.GetWidget();
    const QPoint global = w->mapToGlobal(QPoint(5, 5));
    QCursor::setPos(global);
    // A button-less move is sent straight to the widget, so WM_SETCURSOR is handled before
    // sendEvent returns and the count is already 1.
    QMouseEvent move(QEvent::MouseMove, QPoint(5, 5), global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
    EXPECT_EQ(hand.m_nAsked, 1);
    EXPECT_EQ(w->cursor().shape(), Qt::PointingHandCursor);
    POINT p{};
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, global.x());
    EXPECT_EQ(p.y, global.y());
    // Confinement is remembered (the windowing system does not let Qt confine the pointer).
    RECT clip{0, 0, 100, 100};
    EXPECT_TRUE(ClipCursor(&clip));
    RECT back{};
    GetClipCursor(&back);
    EXPECT_EQ(CRect(back), CRect(clip));
    EXPECT_TRUE(ClipCursor(nullptr));
    // Capture.
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    // Capture is reported back as the same CWnd object that took it.
    hand.SetCapture();
    EXPECT_EQ(CWnd::GetCapture(), &hand);
    ReleaseCapture();
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST(WinUiApp, ReflectedControlColourPaintsTheStatic)
{
    CWnd top;
    ASSERT_TRUE(top.CreateEx(0, nullptr, L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0));
    CColourStatic label;
    ASSERT_TRUE(label.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 40, 20), &top));
    const QImage img = label.GetWidget()->grab().toImage();
    EXPECT_EQ(img.pixelColor(20, 10), QColor(0, 200, 0));
    EXPECT_TRUE(label.IsKindOf(RUNTIME_CLASS(CStatic)));
    EXPECT_FALSE(label.IsKindOf(RUNTIME_CLASS(CButton)));
}

TEST(WinUiApp, PlacementMaximiseCentreAndZOrder)
{
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, L"owner", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr, 0));
    CWnd popup;
    ASSERT_TRUE(popup.CreateEx(0, nullptr, L"popup", WS_POPUP | WS_VISIBLE, 0, 0, 100, 50, owner.m_hWnd, 0));
    EXPECT_EQ(popup.GetOwner(), &owner);
    // The popup is centred on its owner. The owner spans (100,100) to (500,400), so its centre is
    // (300,250), and a 100x50 popup around that point gives (250,225) to (350,275).
    popup.CenterWindow();
    CRect r;
    popup.GetWindowRect(&r);
    EXPECT_EQ(r, CRect(250, 225, 350, 275));
    // SetWindowPos keeps what its flags say to keep.
    popup.SetWindowPos(nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    popup.GetWindowRect(&r);
    EXPECT_EQ(r, CRect(10, 20, 110, 70));
    // SWP_NOMOVE keeps the corner at (10,20) while the size becomes 60x30, which gives (10,20) to
    // (70,50). wndTopMost maps to Qt's stay-on-top hint.
    popup.SetWindowPos(&CWnd::wndTopMost, 0, 0, 60, 30, SWP_NOMOVE);
    popup.GetWindowRect(&r);
    EXPECT_EQ(r, CRect(10, 20, 70, 50));
    EXPECT_TRUE(popup.GetWidget()->windowFlags() & Qt::WindowStaysOnTopHint);
    // In Qt, changing window flags hides a widget, so this checks the popup is still shown.
    EXPECT_TRUE(popup.IsWindowVisible());

    popup.ShowWindow(SW_MAXIMIZE);
    EXPECT_TRUE(popup.IsZoomed());
    popup.ShowWindow(SW_RESTORE);
    EXPECT_FALSE(popup.IsZoomed());
    popup.ShowWindow(SW_MINIMIZE);
    EXPECT_TRUE(popup.IsIconic());
    popup.ShowWindow(SW_RESTORE);
    EXPECT_FALSE(popup.IsIconic());
    // Destroying the owner takes the owned popup with it.
    const HWND hPopup = popup.m_hWnd;
    owner.DestroyWindow();
    EXPECT_FALSE(::IsWindow(hPopup));
    EXPECT_EQ(popup.m_hWnd, nullptr);
}

// The application object's input chain, message boxes, cursors, colour reflection and window
// placement.

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <win/afxwin.h>

#include "TestUtil.h"

namespace {

// Records, in call order, which PreTranslateMessage saw each key-down. Each check clears it first.
std::vector<std::string> g_trace;

class CTraceApp : public CWinApp {
public:
    bool m_bEatEscape = false;
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (pMsg->message == WM_KEYDOWN) {
            g_trace.push_back("app");
            // Returning TRUE ends the message here, so no window's PreTranslateMessage and no
            // handler runs.
            if (m_bEatEscape && pMsg->wParam == VK_ESCAPE) return TRUE;
        }
        return CWinApp::PreTranslateMessage(pMsg);
    }
};

class CTraceWnd : public CWnd {
public:
    std::string m_name;
    UINT m_eatKey = 0;
    std::vector<UINT> m_keys;
    // Every key-down is traced before the eat test. FALSE lets the framework go on to the parent
    // window, and TRUE stops delivery to the target.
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
        // Only keys that reach the target window are recorded here, so this shows which keys were
        // eaten further up.
        m_keys.push_back(nChar);
        CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTraceWnd, CWnd)
    ON_WM_KEYDOWN()
END_MESSAGE_MAP()

}  // namespace

TEST(WinUiApp, PreTranslateRunsAppThenWindowChain)
{
    CTraceApp app;
    CTraceWnd top;
    top.m_name = "top";
    ASSERT_TRUE(top.CreateEx(0, nullptr, L"top", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0));
    app.m_pMainWnd = &top;
    EXPECT_EQ(AfxGetApp(), &app);
    EXPECT_EQ(AfxGetMainWnd(), &top);
    CTraceWnd child;
    child.m_name = "child";
    ASSERT_TRUE(child.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &top, 1));
    top.SetForegroundWindow();
    child.SetFocus();
    // Keys sent before focus lands on the child would go elsewhere, so the event loop runs until
    // it does.
    ASSERT_TRUE(PumpUntil([&] { return ::GetFocus() == child.m_hWnd; }));

    g_trace.clear();
    QTest::keyClick(child.GetWidget(), Qt::Key_A);
    // The order is the application first, then the target, then its parent.
    EXPECT_EQ(g_trace, (std::vector<std::string>{"app", "child", "top"}));
    EXPECT_EQ(child.m_keys, std::vector<UINT>{'A'});

    // A window up the chain eats the key: the target never sees it.
    top.m_eatKey = 'B';
    g_trace.clear();
    QTest::keyClick(child.GetWidget(), Qt::Key_B);
    // top still appears in the trace because it consumed the key there. The key count stays at one
    // because the child's OnKeyDown never ran for 'B'.
    EXPECT_EQ(g_trace, (std::vector<std::string>{"app", "child", "top"}));
    EXPECT_EQ(child.m_keys.size(), 1u);
    // The application object eats before any window is asked.
    app.m_bEatEscape = true;
    g_trace.clear();
    QTest::keyClick(child.GetWidget(), Qt::Key_Escape);
    EXPECT_EQ(g_trace, std::vector<std::string>{"app"});
    EXPECT_EQ(child.m_keys.size(), 1u);
    // Cleared because the application object is destroyed after top, so it must not keep a pointer
    // to a window that is already gone.
    app.m_pMainWnd = nullptr;
}

TEST(WinUiApp, MessageBoxGoesThroughTheReplaceableHandler)
{
    std::vector<std::wstring> seen;
    UINT seenType = 0;
    // The replacement answers IDCANCEL for OK/Cancel boxes and IDOK for every other type, so the
    // return values below show which handler answered. The previous handler is kept so it can be
    // put back.
    AfxMessageBoxHandler previous = AfxSetMessageBoxHandler([&](HWND, LPCTSTR text, LPCTSTR, UINT type) {
        seen.emplace_back(text);
        seenType = type;
        return (type & MB_TYPEMASK) == MB_OKCANCEL ? IDCANCEL : IDOK;
    });
    EXPECT_EQ(AfxMessageBox(L"first", MB_OK), IDOK);
    CWnd w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, L"", WS_POPUP, 0, 0, 10, 10, nullptr, 0));
    // The window's MessageBox goes through the same handler as AfxMessageBox.
    EXPECT_EQ(w.MessageBox(L"second", L"caption", MB_OKCANCEL | MB_ICONQUESTION), IDCANCEL);
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"first", L"second"}));
    // The handler receives the whole type, including the icon bits, not just the button part.
    EXPECT_EQ(seenType, static_cast<UINT>(MB_OKCANCEL | MB_ICONQUESTION));
    AfxSetMessageBoxHandler(previous);
}

namespace {

class CHandWnd : public CWnd {
public:
    int m_nAsked = 0;

protected:
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
    {
        // The count shows how many WM_SETCURSOR messages one pointer move produced. Returning TRUE
        // keeps the default cursor from replacing the hand.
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
    CBrush m_brush{RGB(0, 200, 0)};

protected:
    // As a reflected WM_CTLCOLOR handler, the static paints its own background with the returned
    // brush. The transparent background mode keeps text from drawing a box over it.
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

}  // namespace

TEST(WinUiApp, SetCursorDuringSetCursorMessage)
{
    CWnd top;
    ASSERT_TRUE(top.CreateEx(0, nullptr, L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0));
    CHandWnd hand;
    ASSERT_TRUE(hand.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 60, 60), &top, 1));
    QWidget* w = hand.GetWidget();
    const QPoint global = w->mapToGlobal(QPoint(5, 5));
    QCursor::setPos(global);
    QMouseEvent move(QEvent::MouseMove, QPoint(5, 5), global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // A single pointer move over the widget should ask the window for a cursor exactly once.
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
    // The sampled point is the centre of the 40 x 20 label, so the green brush filled its
    // background.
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
    popup.CenterWindow();
    CRect r;
    popup.GetWindowRect(&r);
    // The owner spans (100,100) to (500,400), so its centre is (300,250). A 100 x 50 popup centred
    // there runs from (250,225) to (350,275).
    EXPECT_EQ(r, CRect(250, 225, 350, 275));
    // SetWindowPos keeps what its flags say to keep.
    popup.SetWindowPos(nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    popup.GetWindowRect(&r);
    // SWP_NOSIZE keeps the 100 x 50 size, so the popup moves without resizing.
    EXPECT_EQ(r, CRect(10, 20, 110, 70));
    popup.SetWindowPos(&CWnd::wndTopMost, 0, 0, 60, 30, SWP_NOMOVE);
    popup.GetWindowRect(&r);
    // SWP_NOMOVE keeps the (10,20) position, so only the size changes to 60 x 30.
    EXPECT_EQ(r, CRect(10, 20, 70, 50));
    EXPECT_TRUE(popup.GetWidget()->windowFlags() & Qt::WindowStaysOnTopHint);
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
    // The C++ object is detached from its destroyed handle as well.
    EXPECT_EQ(popup.m_hWnd, nullptr);
}

namespace {

class CClickWnd : public CWnd {
public:
    std::vector<UINT> m_msgs;
    // These are the minimum tracking size reported in WM_GETMINMAXINFO. The maximum is fixed at
    // 500 x 400.
    CSize m_minTrack{0, 0};
    std::vector<std::pair<UINT, UINT>> m_notes;

protected:
    afx_msg void OnLButtonDown(UINT, CPoint) { m_msgs.push_back(WM_LBUTTONDOWN); }
    afx_msg void OnLButtonDblClk(UINT, CPoint) { m_msgs.push_back(WM_LBUTTONDBLCLK); }
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* mmi)
    {
        mmi->ptMinTrackSize = POINT{m_minTrack.cx, m_minTrack.cy};
        mmi->ptMaxTrackSize = POINT{500, 400};
    }
    afx_msg void OnNotifyClick(NMHDR* hdr, LRESULT* result)
    {
        m_notes.emplace_back(static_cast<UINT>(hdr->idFrom), hdr->code);
        *result = 5;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CClickWnd, CWnd)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_GETMINMAXINFO()
    ON_NOTIFY(static_cast<UINT>(-2), 77, &CClickWnd::OnNotifyClick)
END_MESSAGE_MAP()

std::vector<UINT> DoubleClick(CClickWnd& w)
{
    // What the window system delivers for a double click: press, release, double click, release.
    QWidget* q = w.GetWidget();
    const QPoint at(5, 5);
    const QPoint global = q->mapToGlobal(at);
    const QEvent::Type types[] = {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease};
    for (QEvent::Type t : types) {
        // Release events report no button still held, while press and double-click report the left
        // button held.
        const Qt::MouseButtons held = t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(t, at, global, Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(q, &e);
    }
    return w.m_msgs;
}

}  // namespace

TEST(WinUiApp, WindowClassesDecideDoubleClicksBackgroundAndCursor)
{
    CWnd top;
    ASSERT_TRUE(top.CreateEx(0, nullptr, L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0));
    CClickWnd withDbl, without;
    ASSERT_TRUE(
        withDbl.Create(AfxRegisterWndClass(CS_DBLCLKS), L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 20, 20), &top, 1));
    ASSERT_TRUE(without.Create(AfxRegisterWndClass(0), L"", WS_CHILD | WS_VISIBLE, CRect(30, 0, 50, 20), &top, 2));
    EXPECT_EQ(DoubleClick(withDbl), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}));
    // Without CS_DBLCLKS, the double-click event arrives as a second plain button-down.
    EXPECT_EQ(DoubleClick(without), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDOWN}));
    // The same values give the same class name.
    EXPECT_EQ(std::wstring(AfxRegisterWndClass(0)), std::wstring(AfxRegisterWndClass(0)));

    // A class background brush is what WM_ERASEBKGND paints.
    CBrush green(RGB(0, 180, 0));
    CWnd painted;
    ASSERT_TRUE(painted.Create(AfxRegisterWndClass(0, LoadCursor(nullptr, IDC_HAND), green), L"", WS_CHILD | WS_VISIBLE,
                               CRect(60, 0, 90, 20), &top, 3));
    EXPECT_EQ(painted.GetWidget()->grab().toImage().pixelColor(10, 10), QColor(0, 180, 0));

    WNDCLASS wc{};
    wc.style = CS_DBLCLKS;
    wc.lpszClassName = L"KorvaneTestClass";
    ASSERT_TRUE(AfxRegisterClass(&wc));
    WNDCLASS back{};
    // The class is found from a lower-case spelling, so class-name lookup ignores case.
    EXPECT_TRUE(GetClassInfo(nullptr, L"korvanetestclass", &back));
    EXPECT_EQ(back.style, static_cast<UINT>(CS_DBLCLKS));
    CWnd named;
    ASSERT_TRUE(named.CreateEx(0, L"KorvaneTestClass", L"Named", WS_POPUP, 0, 0, 10, 10, nullptr, 0));
    EXPECT_EQ(FindWindow(L"KorvaneTestClass", nullptr), named.m_hWnd);
    EXPECT_EQ(FindWindow(nullptr, L"Named"), named.m_hWnd);
    named.DestroyWindow();
    // Once destroyed, the window can no longer be found by its class.
    EXPECT_EQ(FindWindow(L"KorvaneTestClass", nullptr), nullptr);
}

TEST(WinUiApp, MinMaxInfoBoundsTheSizeAndNotifyDispatch)
{
    CClickWnd popup;
    popup.m_minTrack = CSize(120, 80);
    ASSERT_TRUE(popup.CreateEx(0, nullptr, L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0));
    // The 50 x 50 request is raised to the 120 x 80 minimum, and the later 900 x 900 request is
    // cut to the 500 x 400 maximum.
    popup.MoveWindow(0, 0, 50, 50);
    CRect r;
    popup.GetWindowRect(&r);
    EXPECT_EQ(r.Size(), CSize(120, 80));
    popup.MoveWindow(0, 0, 900, 900);
    popup.GetWindowRect(&r);
    EXPECT_EQ(r.Size(), CSize(500, 400));

    NMHDR hdr{nullptr, 77, static_cast<UINT>(-2)};
    EXPECT_EQ(popup.SendMessage(WM_NOTIFY, 77, reinterpret_cast<LPARAM>(&hdr)), 5);
    NMHDR other{nullptr, 78, static_cast<UINT>(-2)};
    // Id 78 has no map entry, so the result is 0 and m_notes stays at the single entry from id 77.
    EXPECT_EQ(popup.SendMessage(WM_NOTIFY, 78, reinterpret_cast<LPARAM>(&other)), 0);
    EXPECT_EQ(popup.m_notes, (std::vector<std::pair<UINT, UINT>>{{77u, static_cast<UINT>(-2)}}));
}

TEST(WinUiApp, SystemCommandsCaptionStyleAndCursorPosition)
{
    CWnd popup;
    ASSERT_TRUE(popup.CreateEx(0, nullptr, L"sys", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100, nullptr, 0));
    QWidget* w = popup.GetWidget();
    // A popup without WS_CAPTION is frameless. Adding the caption removes the hint without hiding
    // the window, and removing it restores the hint.
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    popup.ModifyStyle(0, WS_CAPTION);
    EXPECT_FALSE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(popup.IsWindowVisible());
    popup.ModifyStyle(WS_CAPTION, 0);
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);

    popup.SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
    EXPECT_TRUE(popup.IsZoomed());
    popup.SendMessage(WM_SYSCOMMAND, SC_RESTORE);
    EXPECT_FALSE(popup.IsZoomed());

    // The cursor position follows mouse input and SetCursorPos.
    const QPoint global = w->mapToGlobal(QPoint(7, 9));
    QMouseEvent move(QEvent::MouseMove, QPoint(7, 9), global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
    POINT p{};
    GetCursorPos(&p);
    EXPECT_EQ(CPoint(p), CPoint(global.x(), global.y()));
    SetCursorPos(3, 4);
    GetCursorPos(&p);
    EXPECT_EQ(CPoint(p), CPoint(3, 4));

    const HWND h = popup.m_hWnd;
    popup.SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    // SC_CLOSE destroys the window, so its handle is no longer valid.
    EXPECT_FALSE(::IsWindow(h));
}

TEST(WinUiApp, CursorFilesKeepTheirHotSpot)
{
    // A 16 x 16 cursor file with its hot spot at (5, 7), written byte by byte (32-bit BMP data).
    QByteArray cur;
    // These write values little-endian, low byte first, as the file format stores them.
    auto put16 = [&](int v) { cur.append(static_cast<char>(v & 0xFF)).append(static_cast<char>((v >> 8) & 0xFF)); };
    auto put32 = [&](quint32 v) {
        put16(static_cast<int>(v & 0xFFFF));
        put16(static_cast<int>(v >> 16));
    };
    const int w = 16, h = 16;
    // The colour image uses 4 bytes per pixel, giving 1024 bytes. The 1-bit mask uses one padded
    // 4-byte row per line, giving 64 bytes.
    const quint32 xorBytes = w * h * 4, andBytes = h * 4;
    put16(0);
    put16(2);
    put16(1);  // header: cursor, one image
    cur.append(static_cast<char>(w)).append(static_cast<char>(h)).append('\0').append('\0');
    put16(5);
    put16(7);  // hot spot
    // The image is 40 + 1024 + 64 = 1128 bytes. It starts at byte 22, after the 6-byte header and
    // the 16-byte directory entry.
    put32(40 + xorBytes + andBytes);
    put32(22);  // size, offset
    put32(40);
    put32(w);
    // The height is doubled because the bitmap holds both the colour image and the mask.
    put32(h * 2);
    put16(1);
    put16(32);  // BITMAPINFOHEADER
    put32(0);
    put32(xorBytes + andBytes);
    put32(0);
    put32(0);
    put32(0);
    put32(0);
    for (quint32 i = 0; i < w * h; ++i)
        put32(0xFF000000u | 0x00FF00u);
    for (quint32 i = 0; i < andBytes; ++i)
        cur.append('\0');
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("pointer.cur"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(cur);
    f.close();

    const std::wstring wpath = path.toStdWString();
    HCURSOR h1 = static_cast<HCURSOR>(LoadImage(nullptr, wpath.c_str(), IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(h1, nullptr);
    CWnd top;
    ASSERT_TRUE(top.CreateEx(0, nullptr, L"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, 0));
    const QPoint inside = top.GetWidget()->mapToGlobal(QPoint(50, 50));
    // The pointer is put over top so that the cursor set next applies to top's widget, which the
    // following lines read.
    SetCursorPos(inside.x(), inside.y());
    ::SetCursor(h1);
    const QCursor c = top.GetWidget()->cursor();
    EXPECT_EQ(c.hotSpot(), QPoint(5, 7));
    EXPECT_EQ(c.pixmap().width(), 16);
    // A path that cannot be read yields a null cursor, not a failure elsewhere.
    EXPECT_EQ(LoadCursorFromFile(L"/nonexistent/none.cur"), nullptr);
    EXPECT_TRUE(DestroyCursor(h1));
    // The system's shared cursors are not destroyed.
    EXPECT_FALSE(DestroyCursor(LoadCursor(nullptr, IDC_ARROW)));
}

namespace {

class CDialogProgram : public CWinApp {
public:
    int m_nInits = 0;
    CString m_seenCmdLine;
    BOOL InitInstance() override
    {
        ++m_nInits;
        // The command line is saved so the test can check how arguments were joined into one
        // string.
        m_seenCmdLine = m_strCmdLine;
        // A dialog program runs its main window here and ends by returning FALSE.
        return FALSE;
    }
    // AfxWinMain returns this value. With InitInstance returning FALSE it runs no message loop
    // first.
    int ExitInstance() override { return 7; }
};

class CLoopProgram : public CWinApp {
public:
    BOOL InitInstance() override
    {
        // A zero-delay timer fires only once the loop is running, so PostQuitMessage ends the loop
        // that AfxWinMain has just started.
        QTimer::singleShot(0, [] { PostQuitMessage(0); });
        return TRUE;
    }
    int ExitInstance() override { return 3; }
};

}  // namespace

TEST(WinUiApp, WinMainRunsTheApplicationObject)
{
    char prog[] = "korvane";
    // The space inside this argument is why it must come back quoted in the command line.
    char arg1[] = "/media/disk one";
    char* argv[] = {prog, arg1, nullptr};
    {
        CDialogProgram app;
        EXPECT_EQ(AfxWinMain(2, argv), 7);
        EXPECT_EQ(app.m_nInits, 1);
        // Each argument quoted, so the line splits back into the arguments unchanged.
        EXPECT_STREQ(app.m_seenCmdLine.GetString(), L"\"/media/disk one\"");
    }
    {
        // A program that returns TRUE runs the loop until PostQuitMessage, then ExitInstance.
        CLoopProgram app;
        // With a count of 1, only the program name is passed, so the second argument is not used
        // here.
        EXPECT_EQ(AfxWinMain(1, argv), 3);
    }
    // Once both application objects are out of scope, none is registered.
    EXPECT_EQ(AfxGetApp(), nullptr);
}

TEST(WinUiApp, KeyStateOfMouseButtonsFollowsInput)
{
    CWnd top;
    ASSERT_TRUE(top.CreateEx(0, nullptr, L"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, 0));
    QWidget* w = top.GetWidget();
    QMouseEvent press(QEvent::MouseButtonPress, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    // A negative value means the high bit is set, which marks the button as down.
    EXPECT_LT(GetKeyState(VK_LBUTTON), 0);
    EXPECT_GE(GetKeyState(VK_RBUTTON), 0);
    QMouseEvent release(QEvent::MouseButtonRelease, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
    EXPECT_GE(GetKeyState(VK_LBUTTON), 0);
}

TEST(WinUiApp, CaptureEndsWithItsPressAndItsWindow)
{
    CWnd top;
    ASSERT_TRUE(top.CreateEx(0, nullptr, L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0));
    CWnd child;
    ASSERT_TRUE(child.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 60, 60), &top, 1));
    QWidget* w = child.GetWidget();
    // This sends one mouse event at (5,5) in the child, with the changing button and the set of
    // buttons still held.
    auto send = [w](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    };
    // Each way a capture must end, whatever its holder does: a held capture keeps the pointer from
    // every other window, a modal dialog's too.
    struct Case {
        const char* name;
        std::function<void()> end;
    };
    const std::vector<Case> cases = {
        {"last button up", [&] { send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton); }},
        {"holder hidden", [&] { child.ShowWindow(SW_HIDE); }},
        {"holder's window hidden", [&] { top.ShowWindow(SW_HIDE); }},
        {"holder disabled", [&] { child.EnableWindow(FALSE); }},
    };
    // Each case begins with both windows shown, the child enabled, a left press and a fresh
    // capture, so one case's ending does not carry into the next.
    for (const Case& k : cases) {
        top.ShowWindow(SW_SHOW);
        child.ShowWindow(SW_SHOW);
        child.EnableWindow(TRUE);
        send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        child.SetCapture();
        ASSERT_EQ(CWnd::GetCapture(), &child) << k.name;
        k.end();
        EXPECT_EQ(CWnd::GetCapture(), nullptr) << k.name;
        // The Qt-side mouse grab must be released too, or the pointer would stay held by the
        // child.
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << k.name;
    }
    // One button of two released: the press goes on, so does the capture.
    top.ShowWindow(SW_SHOW);
    child.ShowWindow(SW_SHOW);
    child.EnableWindow(TRUE);
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton | Qt::RightButton);
    child.SetCapture();
    // The left button is still held, so the press goes on and the capture stays with the child.
    send(QEvent::MouseButtonRelease, Qt::RightButton, Qt::LeftButton);
    EXPECT_EQ(CWnd::GetCapture(), &child);
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

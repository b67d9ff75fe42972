// Windows, handles and messages: posting across threads, message maps, timers, creation.

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <win/afxwin.h>

#include "TestUtil.h"

namespace {

// Message ids above WM_USER do not collide with the system messages that the map also handles.
constexpr UINT WM_TEST_POST = WM_USER + 10;
constexpr UINT WM_TEST_SEND = WM_USER + 11;

// Public vectors and counters record what each handler saw. The tests read them directly after
// pumping the UI loop.
class CRecorderWnd : public CWnd {
public:
    std::vector<int> m_posted;
    std::vector<bool> m_onUiThread;
    std::vector<UINT> m_events;
    int m_nSizeCalls = 0;
    CSize m_lastSize;
    int m_nTimerTicks = 0;
    UINT_PTR m_lastTimer = 0;
    int m_nCreateResult = 0;
    int m_nPaints = 0;
    // When set, the timer handler kills its own timer, so each timer fires once.
    bool m_bKillOnTick = false;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs)
    {
        // WM_CREATE is logged before the base handler runs, so it is the first event even if
        // creation is refused.
        m_events.push_back(WM_CREATE);
        if (CWnd::OnCreate(lpcs) == -1) {
            return -1;
        }
        return m_nCreateResult;
    }
    afx_msg void OnDestroy()
    {
        m_events.push_back(WM_DESTROY);
        CWnd::OnDestroy();
    }
    afx_msg void OnSize(UINT nType, int cx, int cy)
    {
        CWnd::OnSize(nType, cx, cy);
        ++m_nSizeCalls;
        m_lastSize = CSize(cx, cy);
    }
    afx_msg void OnTimer(UINT_PTR nIDEvent)
    {
        ++m_nTimerTicks;
        m_lastTimer = nIDEvent;
        if (m_bKillOnTick) {
            KillTimer(nIDEvent);
        }
    }
    afx_msg void OnPaint()
    {
        // Constructing the CPaintDC validates the update region, which stops the same WM_PAINT
        // from being sent again and again.
        CPaintDC dc(this);
        ++m_nPaints;
    }
    afx_msg LRESULT OnTestPost(WPARAM wParam, LPARAM lParam)
    {
        // The handler takes ownership of the heap int passed in lParam and deletes it, so every
        // WM_TEST_POST must carry a newly allocated int or 0.
        m_posted.push_back(static_cast<int>(wParam));
        m_onUiThread.push_back(IsUiThread());
        delete reinterpret_cast<int*>(lParam);
        return 0;
    }
    afx_msg LRESULT OnTestSend(WPARAM wParam, LPARAM)
    {
        m_onUiThread.push_back(IsUiThread());
        // The return value is twice wParam; for example 21 gives 42 and 5 gives 10.
        return static_cast<LRESULT>(wParam * 2);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CRecorderWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_SIZE()
    ON_WM_TIMER()
    ON_WM_PAINT()
    ON_MESSAGE(WM_TEST_POST, &CRecorderWnd::OnTestPost)
    ON_MESSAGE(WM_TEST_SEND, &CRecorderWnd::OnTestSend)
END_MESSAGE_MAP()

struct TopWindow {
    CWnd frame;
    TopWindow()
    {
        // The constructor creates a visible 300 x 200 popup at (10, 10) that acts as the parent
        // for the child windows in each test.
        EXPECT_TRUE(frame.CreateEx(0, nullptr, L"frame", WS_POPUP | WS_VISIBLE, 10, 10, 300, 200, nullptr, 0));
    }
};

}  // namespace

TEST(WinUiMessages, PostFromWorkerArrivesOnUiThreadInOrder)
{
    TopWindow top;
    CRecorderWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &top.frame, 100));
    const HWND h = wnd.GetSafeHwnd();
    constexpr int kCount = 200;
    std::atomic<int> accepted{0};
    std::thread worker([&] {
        for (int i = 0; i < kCount; ++i) {
            // The payload is handed over only when PostMessage succeeds; otherwise the worker
            // deletes it, so no path leaks it and none frees it twice.
            auto* payload = new int(i);
            if (::PostMessage(h, WM_TEST_POST, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(payload))) {
                ++accepted;
            } else {
                delete payload;
            }
        }
    });
    worker.join();
    EXPECT_EQ(accepted.load(), kCount);
    // Posted messages run only when the UI thread pumps, so the test pumps until all 200 have
    // arrived before checking FIFO order and the thread.
    ASSERT_TRUE(PumpUntil([&] { return static_cast<int>(wnd.m_posted.size()) == kCount; }));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(wnd.m_posted[i], i) << "out of order at " << i;
        EXPECT_TRUE(wnd.m_onUiThread[i]);
    }
}

TEST(WinUiMessages, PostToDestroyedWindowFailsSoPosterKeepsPayload)
{
    TopWindow top;
    auto* wnd = new CRecorderWnd;
    ASSERT_TRUE(wnd->Create(nullptr, L"", WS_CHILD, CRect(0, 0, 10, 10), &top.frame, 1));
    const HWND h = wnd->GetSafeHwnd();
    EXPECT_TRUE(::IsWindow(h));
    SafeDeleteWnd(wnd);
    EXPECT_EQ(wnd, nullptr);
    // Owners test their window pointers this way.
    EXPECT_EQ(wnd->GetSafeHwnd(), nullptr);
    EXPECT_FALSE(::IsWindow(h));
    EXPECT_EQ(WidgetFromHwnd(h), nullptr);

    std::atomic<BOOL> result{TRUE};
    // The post is made from a worker so that the cross-thread path also rejects the dead handle;
    // lParam is 0, so there is no payload to leak.
    std::thread worker([&] { result = ::PostMessage(h, WM_TEST_POST, 1, 0); });
    worker.join();
    EXPECT_FALSE(result.load());
    EXPECT_FALSE(::PostMessage(nullptr, WM_TEST_POST, 1, 0));
    // Sending to a dead handle runs no handler and returns 0.
    EXPECT_EQ(::SendMessage(h, WM_TEST_SEND, 1, 0), 0);
}

TEST(WinUiMessages, HandlesAreTableIdsNotPointers)
{
    TopWindow top;
    CRecorderWnd a;
    ASSERT_TRUE(a.Create(nullptr, L"", WS_CHILD, CRect(0, 0, 10, 10), &top.frame, 1));
    // The handle is looked up in a table that links it both to the QWidget and to the CWnd.
    QWidget* widget = WidgetFromHwnd(a.m_hWnd);
    ASSERT_NE(widget, nullptr);
    EXPECT_NE(static_cast<void*>(a.m_hWnd), static_cast<void*>(widget));
    EXPECT_NE(static_cast<void*>(a.m_hWnd), static_cast<void*>(&a));
    EXPECT_EQ(HwndFromWidget(widget), a.m_hWnd);
    EXPECT_EQ(WndFromHwnd(a.m_hWnd), &a);
    const HWND old = a.m_hWnd;
    a.DestroyWindow();
    // The widget itself goes once the queue is pumped.
    QPointer<QWidget> gone(widget);
    PumpUiEvents();
    EXPECT_TRUE(gone.isNull());
    // A new window never gets the handle of a destroyed one.
    CRecorderWnd b;
    ASSERT_TRUE(b.Create(nullptr, L"", WS_CHILD, CRect(0, 0, 10, 10), &top.frame, 1));
    EXPECT_NE(b.m_hWnd, old);
    EXPECT_EQ(WidgetFromHwnd(old), nullptr);
}

TEST(WinUiMessages, SendFromWorkerBlocksAndRunsOnUiThread)
{
    TopWindow top;
    CRecorderWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, L"", WS_CHILD, CRect(0, 0, 10, 10), &top.frame, 1));
    const HWND h = wnd.m_hWnd;
    std::atomic<LRESULT> answer{-1};
    std::atomic<bool> done{false};
    // SendMessage from a worker blocks until the UI thread runs the handler. The main thread must
    // pump, or the worker would never return.
    std::thread worker([&] {
        answer = ::SendMessage(h, WM_TEST_SEND, 21, 0);
        done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(answer.load(), 42);
    ASSERT_EQ(wnd.m_onUiThread.size(), 1u);
    EXPECT_TRUE(wnd.m_onUiThread[0]);
    // On the UI thread a send is a direct call.
    EXPECT_EQ(wnd.SendMessage(WM_TEST_SEND, 5, 0), 10);
}

TEST(WinUiMessages, CreateSendsCreateAndSizeAndMinusOneAborts)
{
    TopWindow top;
    CRecorderWnd ok;
    // CRect(5, 6, 85, 46) is 80 wide and 40 high, which is the size that OnSize must report.
    ASSERT_TRUE(ok.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(5, 6, 85, 46), &top.frame, 7));
    ASSERT_FALSE(ok.m_events.empty());
    EXPECT_EQ(ok.m_events.front(), static_cast<UINT>(WM_CREATE));
    EXPECT_GE(ok.m_nSizeCalls, 1);
    EXPECT_EQ(ok.m_lastSize, CSize(80, 40));
    EXPECT_EQ(ok.GetDlgCtrlID(), 7);

    CRecorderWnd refused;
    refused.m_nCreateResult = -1;
    // OnCreate returned -1, so Create fails, leaves m_hWnd null, and the window is not registered
    // as dialog item 8.
    EXPECT_FALSE(refused.Create(nullptr, L"", WS_CHILD, CRect(0, 0, 10, 10), &top.frame, 8));
    EXPECT_EQ(refused.m_hWnd, nullptr);
    // The refused window was destroyed the usual way.
    ASSERT_EQ(refused.m_events.size(), 2u);
    EXPECT_EQ(refused.m_events[1], static_cast<UINT>(WM_DESTROY));
    EXPECT_EQ(top.frame.GetDlgItem(8), nullptr);
}

TEST(WinUiMessages, MoveWindowSendsSizeAndRectanglesFollow)
{
    TopWindow top;
    CRecorderWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &top.frame, 1));
    wnd.MoveWindow(20, 30, 120, 60);
    EXPECT_EQ(wnd.m_lastSize, CSize(120, 60));
    CRect client;
    wnd.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 120, 60));
    CRect win;
    wnd.GetWindowRect(&win);
    CRect frameRect;
    top.frame.GetWindowRect(&frameRect);
    EXPECT_EQ(win.left - frameRect.left, 20);
    EXPECT_EQ(win.top - frameRect.top, 30);
    EXPECT_EQ(win.Width(), 120);
    // Screen and client mapping are inverse.
    CPoint p(3, 4);
    wnd.ClientToScreen(&p);
    EXPECT_EQ(p, CPoint(win.left + 3, win.top + 4));
    wnd.ScreenToClient(&p);
    EXPECT_EQ(p, CPoint(3, 4));
}

TEST(WinUiMessages, TimerFiresAndStops)
{
    TopWindow top;
    CRecorderWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, L"", WS_CHILD, CRect(0, 0, 10, 10), &top.frame, 1));
    // SetTimer returns the id it was given, and a second KillTimer for the same id fails because
    // that timer no longer exists.
    EXPECT_EQ(wnd.SetTimer(5, 10), 5u);
    ASSERT_TRUE(PumpUntil([&] { return wnd.m_nTimerTicks >= 3; }));
    EXPECT_EQ(wnd.m_lastTimer, 5u);
    EXPECT_TRUE(wnd.KillTimer(5));
    EXPECT_FALSE(wnd.KillTimer(5));
    const int ticks = wnd.m_nTimerTicks;
    // Give a stopped timer several periods to misfire.
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(wnd.m_nTimerTicks, ticks);

    // A timer killed from its own handler fires exactly once.
    wnd.m_bKillOnTick = true;
    wnd.m_nTimerTicks = 0;
    wnd.SetTimer(6, 5);
    ASSERT_TRUE(PumpUntil([&] { return wnd.m_nTimerTicks >= 1; }));
    PumpUntil([] { return false; }, 60);
    EXPECT_EQ(wnd.m_nTimerTicks, 1);
}

TEST(WinUiMessages, ChildOrderParentAndDlgItems)
{
    TopWindow top;
    CWnd a, b, c;
    ASSERT_TRUE(a.Create(nullptr, L"a", WS_CHILD, CRect(0, 0, 5, 5), &top.frame, 11));
    ASSERT_TRUE(b.Create(nullptr, L"b", WS_CHILD, CRect(0, 0, 5, 5), &top.frame, 12));
    ASSERT_TRUE(c.Create(nullptr, L"c", WS_CHILD, CRect(0, 0, 5, 5), &top.frame, 13));
    // Children are linked in the order they were created, so the first child is a and the next
    // links run a, b, c.
    EXPECT_EQ(top.frame.GetWindow(GW_CHILD), &a);
    EXPECT_EQ(a.GetWindow(GW_HWNDNEXT), &b);
    EXPECT_EQ(b.GetWindow(GW_HWNDNEXT), &c);
    EXPECT_EQ(c.GetWindow(GW_HWNDNEXT), nullptr);
    EXPECT_EQ(c.GetWindow(GW_HWNDPREV), &b);
    EXPECT_EQ(top.frame.GetDlgItem(12), &b);
    EXPECT_EQ(b.GetParent(), &top.frame);
    EXPECT_TRUE(top.frame.IsChild(&b));
    CString text;
    c.GetWindowText(text);
    EXPECT_STREQ(text.GetString(), L"c");
    c.SetWindowText(L"changed");
    wchar_t buffer[4];
    // With a buffer of 4 characters, GetWindowText copies 3 characters plus the terminator and
    // returns 3.
    EXPECT_EQ(::GetWindowText(c.m_hWnd, buffer, 4), 3);
    EXPECT_STREQ(buffer, L"cha");
    b.DestroyWindow();
    // Destroying b joins its neighbours, so a now links straight to c.
    EXPECT_EQ(a.GetWindow(GW_HWNDNEXT), &c);
}

TEST(WinUiMessages, ShowEnableAndStateQueries)
{
    TopWindow top;
    CWnd w;
    ASSERT_TRUE(w.Create(nullptr, L"", WS_CHILD, CRect(0, 0, 5, 5), &top.frame, 1));
    EXPECT_FALSE(w.IsWindowVisible());
    // ShowWindow returns the previous visibility, so the first call returns false and the hide
    // call returns true.
    EXPECT_FALSE(w.ShowWindow(SW_SHOW));
    EXPECT_TRUE(w.IsWindowVisible());
    EXPECT_TRUE(w.GetStyle() & WS_VISIBLE);
    EXPECT_TRUE(w.ShowWindow(SW_HIDE));
    EXPECT_FALSE(w.IsWindowVisible());
    EXPECT_TRUE(w.IsWindowEnabled());
    // EnableWindow returns true only when the window was disabled before the call.
    EXPECT_FALSE(w.EnableWindow(FALSE));
    EXPECT_FALSE(w.IsWindowEnabled());
    EXPECT_TRUE(w.EnableWindow(TRUE));
    EXPECT_TRUE(w.IsWindowEnabled());
    EXPECT_TRUE(w.IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_TRUE(w.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(w.IsKindOf(RUNTIME_CLASS(CWinApp)));
}

namespace {

// Records the notification messages a window gets, with their parameters.
class CNoticeWnd : public CWnd {
public:
    struct Notice {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Notice> m_notices;
    // Matches any recorded notice with this message and wParam, wherever it appears in the log.
    bool Has(UINT message, WPARAM wParam) const
    {
        for (const Notice& n : m_notices) {
            if (n.message == message && n.wParam == wParam) return true;
        }
        return false;
    }
    // Searches backward for the latest notice of this message. The returned pointer points into
    // m_notices and becomes invalid once another notice is pushed.
    const Notice* Last(UINT message) const
    {
        for (auto it = m_notices.rbegin(); it != m_notices.rend(); ++it) {
            if (it->message == message) return &*it;
        }
        return nullptr;
    }

protected:
    // Logs six notification messages and always passes every message on to CWnd::WindowProc, so
    // normal handling still runs.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case WM_SHOWWINDOW:
        case WM_ENABLE:
        case WM_MOVE:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ACTIVATE:
            m_notices.push_back(Notice{message, wParam, lParam});
            break;
        default:
            break;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

}  // namespace

TEST(WinUiMessages, StateChangesAreNotified)
{
    CNoticeWnd top;
    ASSERT_TRUE(top.CreateEx(0, nullptr, L"", WS_POPUP, 50, 60, 200, 100, nullptr, 0));
    CNoticeWnd a, b;
    ASSERT_TRUE(a.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 20, 20), &top, 1));
    ASSERT_TRUE(b.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(30, 0, 50, 20), &top, 2));

    top.ShowWindow(SW_SHOW);
    EXPECT_TRUE(top.Has(WM_SHOWWINDOW, TRUE));
    top.SetForegroundWindow();
    // Activation arrives through the message queue, so the test pumps until WM_ACTIVATE with
    // WA_ACTIVE is seen.
    ASSERT_TRUE(PumpUntil([&] { return top.Has(WM_ACTIVATE, WA_ACTIVE); }));

    a.EnableWindow(FALSE);
    EXPECT_TRUE(a.Has(WM_ENABLE, FALSE));
    a.EnableWindow(TRUE);
    EXPECT_TRUE(a.Has(WM_ENABLE, TRUE));
    const size_t before = a.m_notices.size();
    a.EnableWindow(TRUE);  // no change, no message
    EXPECT_EQ(a.m_notices.size(), before);

    a.MoveWindow(7, 9, 20, 20);
    const CNoticeWnd::Notice* move = a.Last(WM_MOVE);
    ASSERT_NE(move, nullptr);
    // WM_MOVE packs the new position into lParam, here x = 7 and y = 9, and the signed macros
    // unpack it.
    EXPECT_EQ(GET_X_LPARAM(move->lParam), 7);
    EXPECT_EQ(GET_Y_LPARAM(move->lParam), 9);

    a.SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return a.Last(WM_SETFOCUS) != nullptr; }));
    b.SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return a.Last(WM_KILLFOCUS) != nullptr; }));
    // The window losing the focus learns which one gets it.
    EXPECT_EQ(reinterpret_cast<HWND>(a.Last(WM_KILLFOCUS)->wParam), b.m_hWnd);
    EXPECT_EQ(CWnd::GetFocus(), &b);

    top.ShowWindow(SW_HIDE);
    EXPECT_TRUE(top.Has(WM_SHOWWINDOW, FALSE));
    EXPECT_FALSE(top.IsWindowVisible());
}

// The window API on handles (messages, geometry, focus, capture, cursor clip, timers) and the
// window classes.

#include "window/WindowCore.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopWidget>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cwchar>
#include <mutex>

#include <win/time.h>
#include <win/ui/Gdi.h>
#include <win/ui/QtBridge.h>
#include <win/ui/Shell.h>

using win::ui::g_capture;
using win::ui::OwnWindowOf;
using win::ui::WindowCore;

namespace win::ui {

// Holds the widget that owns mouse capture. Being a QPointer, it reads as null once that widget is
// destroyed, and GetCapture then reports no capture without needing a ReleaseCapture.
QPointer<QWidget> g_capture;

// Walks up the parent chain to the nearest widget that has a WindowCore, so a Qt-internal child,
// such as a part of a control, maps to the layer window that contains it. Returns nullptr for
// nullptr or when no ancestor has a core.
QWidget* OwnWindowOf(QWidget* w)
{
    while (w != nullptr && WindowCore::FromWidget(w) == nullptr) {
        w = w->parentWidget();
    }
    return w;
}

}  // namespace win::ui

namespace {
// ClipCursor only remembers the rectangle here, and GetClipCursor reports it back. The pointer
// itself is never confined.
RECT g_clipRect{};
bool g_clipped = false;
}  // namespace

BOOL IsWindow(HWND hWnd) { return WidgetFromHwnd(hWnd) != nullptr ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND hWnd)
{
    QWidget* w = WidgetFromHwnd(hWnd);
    return w != nullptr && w->isVisible() ? TRUE : FALSE;
}

// A window disabled for a modal loop (a positive m_nModalDisable count) reports disabled even
// while its Qt widget is still enabled.
BOOL IsWindowEnabled(HWND hWnd)
{
    QWidget* w = WidgetFromHwnd(hWnd);
    if (w == nullptr) {
        return FALSE;
    }
    WindowCore* core = WindowCore::FromWidget(w);
    if (core != nullptr && core->m_nModalDisable > 0) {
        return FALSE;
    }
    return w->testAttribute(Qt::WA_Disabled) ? FALSE : TRUE;
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable)
{
    QWidget* w = WidgetFromHwnd(hWnd);
    if (w == nullptr) {
        return FALSE;
    }
    // Returns the earlier state, TRUE if the window was disabled. When nothing changes no
    // WM_ENABLE is sent: for a disabled window and bEnable FALSE, wasDisabled equals !bEnable, so
    // the call returns TRUE at once.
    const bool wasDisabled = w->testAttribute(Qt::WA_Disabled);
    if (wasDisabled == !bEnable) {
        return wasDisabled ? TRUE : FALSE;
    }
    w->setEnabled(bEnable != FALSE);
    if (CWnd* p = WndFromHwnd(hWnd)) {
        p->SendMessage(WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    }
    return wasDisabled ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow)
{
    QWidget* w = WidgetFromHwnd(hWnd);
    if (w == nullptr) {
        return FALSE;
    }
    // isHidden reads the widget's own shown or hidden state, not whether its ancestors let it be
    // seen.
    const bool wasVisible = !w->isHidden();
    const bool show = nCmdShow != SW_HIDE;
    // WM_SHOWWINDOW goes out only on a real change and before Qt acts. Its handler may destroy the
    // window, so the handle is checked again before the widget is touched.
    if (show != wasVisible) {
        if (CWnd* p = WndFromHwnd(hWnd)) {
            p->SendMessage(WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
            if (!::IsWindow(hWnd)) {
                return wasVisible ? TRUE : FALSE;
            }
        }
    }
    switch (nCmdShow) {
    case SW_HIDE:
        w->hide();
        break;
    case SW_SHOWMAXIMIZED:
        win::ui::ShowMaximizedWindow(w);
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        w->showMinimized();
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
        win::ui::ShowNormalWindow(w);
        break;
    default:
        w->show();
        break;
    }
    // The size is reported after the state change, so size handlers see the maximised, minimised
    // or restored geometry.
    if (WindowCore* core = WindowCore::FromWidget(w)) {
        core->ReportSize();
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL DestroyWindow(HWND hWnd)
{
    // Goes through the CWnd so its own destruction sequence runs. A handle without a CWnd gives
    // FALSE.
    CWnd* p = CWnd::FromHandle(hWnd);
    return p != nullptr ? p->DestroyWindow() : FALSE;
}

LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (hWnd == nullptr) {
        return 0;
    }
    // A window of another process takes only copied bytes (WM_COPYDATA) through its channel.
    if (win::ui::IsRemoteWindowHandle(hWnd)) {
        return message == WM_COPYDATA
                   ? win::ui::SendCopyDataToRemoteWindow(hWnd, reinterpret_cast<const COPYDATASTRUCT*>(lParam))
                   : 0;
    }
    // From another thread the call blocks until the UI thread has run it, so capturing r by
    // reference is sound. A window that is already gone returns 0 without that round trip.
    if (!IsUiThread()) {
        LRESULT r = 0;
        if (WidgetFromHwnd(hWnd) == nullptr) {
            return 0;
        }
        RunOnUiThreadBlocking([&]() { r = SendMessage(hWnd, message, wParam, lParam); });
        return r;
    }
    // On the UI thread the message is handled at once by the window's WindowProc, and its result
    // is returned.
    CWnd* p = CWnd::FromHandle(hWnd);
    return p != nullptr ? p->WindowProc(message, wParam, lParam) : 0;
}

BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A window of another process found by class name: the post goes through its channel.
    if (win::ui::IsRemoteWindowHandle(hWnd)) {
        return win::ui::PostToRemoteWindow(hWnd, message, wParam, lParam);
    }
    // FALSE only for a window gone at posting time. Once queued the result is TRUE, even if the
    // window goes before delivery.
    if (hWnd == nullptr || QCoreApplication::instance() == nullptr || WidgetFromHwnd(hWnd) == nullptr) {
        return FALSE;
    }
    // The captures are copies, because the posting thread returns before the call runs.
    RunOnUiThread([hWnd, message, wParam, lParam]() {
        // Dropped when the window went away in the meantime, as the queue of a destroyed window is.
        if (CWnd* p = WndFromHwnd(hWnd)) {
            p->WindowProc(message, wParam, lParam);
        }
    });
    return TRUE;
}

namespace {
// Frees what travels with a message unless the message reached its window; also when the queued
// call is destroyed without running.
struct OwnedPayload {
    // Frees the message's data; it is called from the destructor only if the message was never
    // delivered.
    std::function<void()> fnDrop;
    bool bDelivered = false;
    ~OwnedPayload()
    {
        if (!bDelivered && fnDrop) fnDrop();
    }
};
}  // namespace

BOOL win::ui::PostMessageOwning(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, std::function<void()> fnDrop)
{
    // The payload is made before the checks, so an early FALSE return also frees the data. Its
    // only copy goes at return, with bDelivered still false, and that runs fnDrop.
    auto payload = std::make_shared<OwnedPayload>();
    payload->fnDrop = std::move(fnDrop);
    if (hWnd == nullptr || win::ui::IsRemoteWindowHandle(hWnd) || QCoreApplication::instance() == nullptr ||
        WidgetFromHwnd(hWnd) == nullptr) {
        return FALSE;
    }
    // The queued call holds the last copy of the payload. If the call is run for a live window,
    // the receiver takes the data; if it is dropped or finds no window, the destructor frees it.
    RunOnUiThread([hWnd, message, wParam, lParam, payload]() {
        if (CWnd* p = WndFromHwnd(hWnd)) {
            // Marked before WindowProc: from here the receiving window owns what the message
            // carries.
            payload->bDelivered = true;
            p->WindowProc(message, wParam, lParam);
        }
    });
    return TRUE;
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect)
{
    QWidget* w = WidgetFromHwnd(hWnd);
    if (w == nullptr || lpRect == nullptr) {
        return FALSE;
    }
    QRect g;
    // Top-level windows report their frame, decoration included; children report their own area in
    // screen coordinates. Right and bottom are exclusive: a widget at (10,20) of size 100x50 gives
    // {10,20,110,70}.
    if (w->isWindow()) {
        g = w->frameGeometry();
    } else {
        g = QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    }
    *lpRect = RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect)
{
    QWidget* w = WidgetFromHwnd(hWnd);
    if (w == nullptr || lpRect == nullptr) {
        return FALSE;
    }
    *lpRect = RECT{0, 0, w->width(), w->height()};
    return TRUE;
}

BOOL MoveWindow(HWND hWnd, int x, int y, int nWidth, int nHeight, BOOL bRepaint)
{
    // A bRepaint of FALSE becomes SWP_NOREDRAW. The z order is never changed.
    return SetWindowPos(hWnd, nullptr, x, y, nWidth, nHeight,
                        SWP_NOZORDER | (bRepaint ? 0u : static_cast<UINT>(SWP_NOREDRAW)));
}

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int x, int y, int cx, int cy, UINT uFlags)
{
    QWidget* w = WidgetFromHwnd(hWnd);
    if (w == nullptr) {
        return FALSE;
    }
    WindowCore* core = WindowCore::FromWidget(w);
    if (!(uFlags & SWP_NOSIZE)) {
        // Negative sizes become zero before anything else sees them.
        cx = std::max(0, cx);
        cy = std::max(0, cy);
        // Only created top-level windows are asked for WM_GETMINMAXINFO. Children and windows
        // still being created take the size as given.
        if (w->isWindow() && core != nullptr && core->m_bCreated) {
            // The window may bound its size (WM_GETMINMAXINFO).
            QScreen* screen = w->screen() != nullptr ? w->screen() : QGuiApplication::primaryScreen();
            // With no screen at all, a 1024x768 area stands in for the available space.
            const QRect avail = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
            const QRect virt = screen != nullptr ? screen->virtualGeometry() : avail;
            MINMAXINFO mmi{};
            mmi.ptMaxSize = POINT{avail.width(), avail.height()};
            mmi.ptMaxPosition = POINT{avail.left(), avail.top()};
            mmi.ptMinTrackSize = POINT{0, 0};
            // Each track limit is at least 32767; a larger virtual desktop raises it.
            mmi.ptMaxTrackSize = POINT{std::max(virt.width(), 32767), std::max(virt.height(), 32767)};
            ::SendMessage(hWnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
            // The handler may have destroyed the window.
            if (!::IsWindow(hWnd)) {
                return FALSE;
            }
            // The upper bound is never below the lower one, which std::clamp needs. With a minimum
            // of 300 and a maximum of 200, cx becomes 300.
            cx = std::clamp<int>(cx, mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
            cy = std::clamp<int>(cy, mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
            // The minimum also goes to the widget, so resizing by the user keeps to it too.
            w->setMinimumSize(mmi.ptMinTrackSize.x, mmi.ptMinTrackSize.y);
        }
        if (w->isWindow()) {
            // The size is of the whole window; the frame (if any) is outside Qt's geometry.
            const QSize extra = w->frameGeometry().size() - w->geometry().size();
            w->resize(std::max(0, cx - extra.width()), std::max(0, cy - extra.height()));
        } else {
            w->resize(cx, cy);
        }
    }
    if (!(uFlags & SWP_NOMOVE)) {
        w->move(x, y);
    }
    if (!(uFlags & SWP_NOZORDER)) {
        // 0, 1, -1 and -2 are Win32's HWND_TOP, HWND_BOTTOM, HWND_TOPMOST and HWND_NOTOPMOST. Any
        // other handle stacks the window under that window, and an unknown one is ignored.
        const auto special = reinterpret_cast<intptr_t>(hWndInsertAfter);
        if (special == 0) {
            w->raise();
        } else if (special == 1) {
            w->lower();
        } else if (special == -1 || special == -2) {
            if (w->isWindow()) {
                const bool visible = !w->isHidden();
                // Changing window flags in Qt hides the window, so a window that was shown is
                // shown again.
                w->setWindowFlag(Qt::WindowStaysOnTopHint, special == -1);
                if (visible) {
                    w->show();
                }
            }
        } else if (QWidget* after = WidgetFromHwnd(hWndInsertAfter)) {
            w->stackUnder(after);
        }
    }
    // The move and the size are reported after any change of place, size or order.
    if (core != nullptr) {
        core->ReportMove();
        core->ReportSize();
    }
    // Showing and hiding come last and go through ShowWindow, so WM_SHOWWINDOW is sent as usual.
    if (uFlags & SWP_SHOWWINDOW) {
        ShowWindow(hWnd, SW_SHOW);
    } else if (uFlags & SWP_HIDEWINDOW) {
        ShowWindow(hWnd, SW_HIDE);
    }
    return TRUE;
}

BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL)
{
    QWidget* w = WidgetFromHwnd(hWnd);
    if (w == nullptr) {
        return FALSE;
    }
    if (lpRect == nullptr) {
        w->update();
    } else {
        // RECT edges become a QRect of width right-left and height bottom-top.
        w->update(QRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top));
    }
    return TRUE;
}

BOOL UpdateWindow(HWND hWnd)
{
    QWidget* w = WidgetFromHwnd(hWnd);
    if (w == nullptr) {
        return FALSE;
    }
    // repaint paints at once. A hidden widget is not painted, but the call still returns TRUE.
    if (w->isVisible()) {
        w->repaint();
    }
    return TRUE;
}

namespace {
// Maps a point in place through one of QWidget's mappings.
BOOL MapPoint(HWND hWnd, LPPOINT lpPoint, QPoint (QWidget::*map)(const QPoint&) const)
{
    QWidget* w = WidgetFromHwnd(hWnd);
    if (w == nullptr || lpPoint == nullptr) {
        return FALSE;
    }
    // Calls whichever QWidget mapping was passed, on the widget of the handle.
    const QPoint p = (w->*map)(QPoint(lpPoint->x, lpPoint->y));
    lpPoint->x = p.x();
    lpPoint->y = p.y();
    return TRUE;
}
}  // namespace

BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint) { return MapPoint(hWnd, lpPoint, &QWidget::mapToGlobal); }
BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint) { return MapPoint(hWnd, lpPoint, &QWidget::mapFromGlobal); }

HWND GetParent(HWND hWnd)
{
    CWnd* p = CWnd::FromHandle(hWnd);
    CWnd* parent = p != nullptr ? p->GetParent() : nullptr;
    return parent != nullptr ? parent->m_hWnd : nullptr;
}

HWND GetDlgItem(HWND hDlg, int nID)
{
    CWnd* p = CWnd::FromHandle(hDlg);
    CWnd* item = p != nullptr ? p->GetDlgItem(nID) : nullptr;
    return item != nullptr ? item->m_hWnd : nullptr;
}

int GetDlgCtrlID(HWND hWnd)
{
    WindowCore* core = WindowCore::FromHwnd(hWnd);
    return core != nullptr ? core->m_nID : 0;
}

HWND GetWindow(HWND hWnd, UINT uCmd)
{
    CWnd* p = CWnd::FromHandle(hWnd);
    CWnd* r = p != nullptr ? p->GetWindow(uCmd) : nullptr;
    return r != nullptr ? r->m_hWnd : nullptr;
}

HWND GetFocus()
{
    // The focus widget may be an inner part of a control, so it is mapped to its layer window.
    // HwndFromWidget gives that window a handle if it has none yet.
    QWidget* w = OwnWindowOf(QApplication::focusWidget());
    return w != nullptr ? HwndFromWidget(w) : nullptr;
}

HWND SetFocus(HWND hWnd)
{
    // The previous focus is returned even when hWnd names no window and focus stays where it was.
    HWND previous = GetFocus();
    QWidget* w = WidgetFromHwnd(hWnd);
    if (w != nullptr) {
        if (w->focusPolicy() == Qt::NoFocus) {
            w->setFocusPolicy(Qt::ClickFocus);
        }
        w->setFocus(Qt::OtherFocusReason);
    }
    return previous;
}

HWND GetCapture() { return g_capture ? HwndFromWidget(g_capture.data()) : nullptr; }

// An unknown handle leaves capture as it was and returns its holder.
HWND SetCapture(HWND hWnd)
{
    HWND previous = GetCapture();
    QWidget* w = WidgetFromHwnd(hWnd);
    if (w == nullptr) {
        return previous;
    }
    // The old holder is released and told with WM_CAPTURECHANGED, whose lParam names the new
    // holder, before the new grab. Capturing the same window again sends nothing.
    if (previous != nullptr && previous != hWnd) {
        if (QWidget* old = WidgetFromHwnd(previous)) {
            old->releaseMouse();
        }
        ::SendMessage(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
    }
    g_capture = w;
    w->grabMouse();
    return previous;
}

void win::ui::ReleaseCaptureWithin(const QWidget* w)
{
    // Ends capture if it is held by w itself or by any widget below it.
    if (g_capture && w != nullptr && (g_capture.data() == w || w->isAncestorOf(g_capture.data()))) {
        ::ReleaseCapture();
    }
}

BOOL ReleaseCapture()
{
    if (!g_capture) {
        return TRUE;
    }
    QWidget* w = g_capture.data();
    // Cleared before releasing and notifying, so GetCapture reports none inside the
    // WM_CAPTURECHANGED handler, and a ReleaseCapture made from there returns at once.
    g_capture.clear();
    w->releaseMouse();
    ::SendMessage(HwndFromWidget(w), WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

BOOL GetCursorPos(LPPOINT lpPoint)
{
    if (lpPoint == nullptr) {
        return FALSE;
    }
    QPoint p = QCursor::pos();
    // Without a real pointer (the offscreen platform) the cursor is where the last mouse event was.
    if (QGuiApplication::platformName() == QLatin1String("offscreen") && win::ui::LastMousePos()) {
        p = *win::ui::LastMousePos();
    }
    lpPoint->x = p.x();
    lpPoint->y = p.y();
    return TRUE;
}

POINT GetMessagePoint()
{
    POINT p{};
    // Prefers where the last mouse event happened over where the cursor is now.
    if (win::ui::LastMousePos()) {
        p = {win::ui::LastMousePos()->x(), win::ui::LastMousePos()->y()};
    } else {
        GetCursorPos(&p);
    }
    return p;
}

DWORD GetMessagePos()
{
    const POINT p = GetMessagePoint();
    // x goes in the low word and y in the high word. Negative values wrap, so x of -1 becomes
    // 0xFFFF, which a signed read of the word turns back into -1.
    return MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

BOOL SetCursorPos(int x, int y)
{
    QCursor::setPos(x, y);
    // Remembered, so that GetCursorPos and GetMessagePos report it where Qt cannot move a pointer.
    win::ui::SetLastMousePos(QPoint(x, y));
    return TRUE;
}

BOOL ClipCursor(const RECT* lpRect)
{
    // Qt cannot confine the pointer on any of its platforms; the rectangle is only remembered.
    g_clipped = lpRect != nullptr;
    g_clipRect = lpRect != nullptr ? *lpRect : RECT{};
    return TRUE;
}

BOOL GetClipCursor(LPRECT lpRect)
{
    if (lpRect == nullptr) {
        return FALSE;
    }
    if (g_clipped) {
        *lpRect = g_clipRect;
    } else {
        // Without a clip the whole virtual desktop is reported, or an empty rectangle when there
        // is no screen.
        QScreen* s = QGuiApplication::primaryScreen();
        QRect g = s != nullptr ? s->virtualGeometry() : QRect();
        *lpRect = RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    }
    return TRUE;
}

HWND WindowFromPoint(POINT pt)
{
    // The widget under the point is mapped to the layer window that contains it.
    QWidget* w = OwnWindowOf(QApplication::widgetAt(pt.x, pt.y));
    return w != nullptr ? HwndFromWidget(w) : nullptr;
}

BOOL SetWindowText(HWND hWnd, LPCTSTR lpString)
{
    if (!IsWindow(hWnd)) {
        return FALSE;
    }
    // The text is set by the window's own WM_SETTEXT handling. The result is TRUE whatever that
    // handler does.
    SendMessage(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString));
    return TRUE;
}

int GetWindowText(HWND hWnd, LPTSTR lpString, int nMaxCount)
{
    if (lpString == nullptr || nMaxCount <= 0) {
        return 0;
    }
    CWnd* p = CWnd::FromHandle(hWnd);
    CString s;
    if (p != nullptr) {
        p->GetWindowText(s);
    }
    // Truncated to the buffer, always terminated.
    int n = std::min(s.GetLength(), nMaxCount - 1);
    std::copy_n(s.GetString(), n, lpString);
    lpString[n] = L'\0';
    return n;
}

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc)
{
    WindowCore* core = WindowCore::FromHwnd(hWnd);
    if (core == nullptr) {
        return 0;
    }
    // Setting a timer with an id already in use replaces the old timer.
    if (auto it = core->m_timers.find(nIDEvent); it != core->m_timers.end()) {
        delete it->second;
        core->m_timers.erase(it);
    }
    // Parented to the window's widget, so the timer goes away with it.
    auto* timer = new QTimer(core->m_pWidget);
    // An interval of 0 becomes 1 millisecond.
    timer->setInterval(static_cast<int>(std::max<UINT>(uElapse, 1)));
    // The window's CWnd is looked up at each tick, so ticks for a window without one do nothing. A
    // callback gets the tick count as its time.
    QObject::connect(timer, &QTimer::timeout, [hWnd, nIDEvent, lpTimerFunc]() {
        if (lpTimerFunc != nullptr) {
            lpTimerFunc(hWnd, WM_TIMER, nIDEvent, GetTickCount());
        } else if (CWnd* p = WndFromHwnd(hWnd)) {
            p->WindowProc(WM_TIMER, nIDEvent, 0);
        }
    });
    core->m_timers[nIDEvent] = timer;
    timer->start();
    return nIDEvent != 0 ? nIDEvent : 1;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent)
{
    WindowCore* core = WindowCore::FromHwnd(hWnd);
    if (core == nullptr) {
        return FALSE;
    }
    auto it = core->m_timers.find(uIDEvent);
    if (it == core->m_timers.end()) {
        return FALSE;
    }
    // Deleted later: KillTimer is often called from the timer's own handler.
    it->second->stop();
    it->second->deleteLater();
    core->m_timers.erase(it);
    return TRUE;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* pEvent)
{
    if (pEvent == nullptr) {
        return FALSE;
    }
    WindowCore* core = WindowCore::FromHwnd(pEvent->hwndTrack);
    if (core == nullptr) {
        return FALSE;
    }
    if (pEvent->dwFlags & TME_LEAVE) {
        // Only TME_LEAVE is acted on: it turns leave tracking on, or off when TME_CANCEL is also
        // set.
        core->m_bTrackLeave = (pEvent->dwFlags & TME_CANCEL) == 0;
    }
    return TRUE;
}

BOOL _TrackMouseEvent(TRACKMOUSEEVENT* pEvent) { return TrackMouseEvent(pEvent); }

// ---- window classes ----
LPCTSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON)
{
    static std::mutex mutex;
    // Each name is a heap string kept for the life of the process, so the pointer returned stays
    // valid for every later caller.
    static std::map<std::wstring, std::unique_ptr<std::wstring>> names;
    wchar_t buffer[96];
    // The name is made from the style, cursor and brush, so equal arguments give the same name and
    // register the class once. The icon plays no part.
    swprintf(buffer, 96, L"Afx:%x:%llx:%llx", nClassStyle,
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hCursor)),
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hbrBackground)));
    std::lock_guard lock(mutex);
    auto& slot = names[buffer];
    if (!slot) {
        slot = std::make_unique<std::wstring>(buffer);
        win::ui::RegisterClassInfo(slot->c_str(), win::ui::WndClassInfo{nClassStyle, hCursor, hbrBackground});
    }
    return slot->c_str();
}

BOOL AfxRegisterClass(WNDCLASS* lpWndClass)
{
    // A class needs a non-empty name.
    if (lpWndClass == nullptr || lpWndClass->lpszClassName == nullptr || lpWndClass->lpszClassName[0] == L'\0') {
        return FALSE;
    }
    win::ui::RegisterClassInfo(lpWndClass->lpszClassName, win::ui::WndClassInfo{lpWndClass->style, lpWndClass->hCursor,
                                                                                lpWndClass->hbrBackground});
    return TRUE;
}

BOOL GetClassInfo(HINSTANCE, LPCTSTR lpClassName, WNDCLASS* lpWndClass)
{
    if (lpWndClass == nullptr || !win::ui::IsClassRegistered(lpClassName)) {
        return FALSE;
    }
    // Only the style, cursor, background and name are filled in; every other field stays zero. The
    // name points to the caller's string.
    const win::ui::WndClassInfo info = win::ui::ClassInfoOf(lpClassName);
    *lpWndClass = WNDCLASS{};
    lpWndClass->style = info.style;
    lpWndClass->hCursor = info.cursor;
    lpWndClass->hbrBackground = info.background;
    lpWndClass->lpszClassName = lpClassName;
    return TRUE;
}

HWND FindWindow(LPCTSTR lpClassName, LPCTSTR lpWindowName)
{
    const QString cls = lpClassName != nullptr ? QString::fromWCharArray(lpClassName) : QString();
    const QString title = lpWindowName != nullptr ? QString::fromWCharArray(lpWindowName) : QString();
    // Only top-level windows of this process are searched, and windows being destroyed are
    // skipped. Class names compare without regard to case, and titles exactly.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        WindowCore* core = WindowCore::FromWidget(w);
        if (core == nullptr || core->m_hWnd == nullptr || core->m_bDestroying) {
            continue;
        }
        if (lpClassName != nullptr &&
            QString::fromStdWString(core->m_className).compare(cls, Qt::CaseInsensitive) != 0) {
            continue;
        }
        if (lpWindowName != nullptr && core->GetText() != title) {
            continue;
        }
        return core->m_hWnd;
    }
    // Not a window of this process: perhaps one published by another process under that class.
    return lpWindowName == nullptr ? win::ui::FindRemoteWindow(lpClassName) : nullptr;
}

int GetClassName(HWND hWnd, LPTSTR lpClassName, int nMaxCount)
{
    WindowCore* core = WindowCore::FromHwnd(hWnd);
    if (core == nullptr || lpClassName == nullptr || nMaxCount <= 0) {
        return 0;
    }
    // Truncated and terminated as in GetWindowText.
    const int n = std::min(static_cast<int>(core->m_className.size()), nMaxCount - 1);
    std::copy_n(core->m_className.data(), n, lpClassName);
    lpClassName[n] = L'\0';
    return n;
}

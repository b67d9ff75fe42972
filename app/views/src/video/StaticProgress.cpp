// The bitmap slider of the control bar: play position and volume.

#include "StaticProgress.h"

#include <algorithm>

#include "CommonFunc.h"
#include "MemDCEx.h"
#include "WindowMessages.h"

// Routes painting, both button events, mouse movement and leave, the drag timer and capture loss
// to the handlers below; erasing is answered without drawing, so the buffered paint in OnPaint is
// the only drawing.
BEGIN_MESSAGE_MAP(CStaticProgress, CStatic)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_TIMER()
    ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

CStaticProgress::CStaticProgress() = default;

// Releases the three bitmaps the control owns.
CStaticProgress::~CStaticProgress()
{
    FreeBitmap(m_hTrack, m_szTrack);
    FreeBitmap(m_hPlayed, m_szPlayed);
    FreeBitmap(m_hThumb, m_szThumb);
}

// Resets both the handle and its cached size after deleting, so a later load or the destructor
// never deletes the same handle twice and OnPaint never stretches from a stale size.
void CStaticProgress::FreeBitmap(HBITMAP& hBmp, SIZE& size)
{
    if (hBmp != nullptr) DeleteObject(hBmp);
    hBmp = nullptr;
    size = {};
}

// An empty range (a == b) falls back to 1..100; otherwise the bounds are ordered, so SetRange(50,
// 10) gives min 10 and max 50. The current position is not moved into the new range.
void CStaticProgress::SetRange(int a, int b)
{
    if (a == b) {
        m_nMin = 1;
        m_nMax = 100;
        return;
    }
    m_nMin = std::min(a, b);
    m_nMax = std::max(a, b);
}

void CStaticProgress::GetRange(int& nMin, int& nMax) const
{
    nMin = m_nMin;
    nMax = m_nMax;
}

// An out-of-range position is refused and changes nothing; an accepted one repaints only once the
// window exists, so this may be called before creation.
BOOL CStaticProgress::SetPos(int nPos)
{
    if (nPos < m_nMin || nPos > m_nMax) return FALSE;
    m_nPos = nPos;
    if (GetSafeHwnd() != nullptr) Invalidate(TRUE);
    return TRUE;
}

void CStaticProgress::SetTrackBitmaps(LPCTSTR lpszTrack, LPCTSTR lpszPlayed)
{
    // Both names are needed; the old pair is freed before loading, and each size is read from its
    // new bitmap to serve as the stretch source in OnPaint.
    if (lpszTrack == nullptr || lpszPlayed == nullptr) return;
    FreeBitmap(m_hTrack, m_szTrack);
    FreeBitmap(m_hPlayed, m_szPlayed);
    m_hTrack = LoadBmpFile(lpszTrack);
    m_hPlayed = LoadBmpFile(lpszPlayed);
    const BITMAP a = GetBitmapInfo(m_hTrack);
    const BITMAP b = GetBitmapInfo(m_hPlayed);
    m_szTrack = {a.bmWidth, a.bmHeight};
    m_szPlayed = {b.bmWidth, b.bmHeight};
}

void CStaticProgress::SetThumbBitmap(LPCTSTR lpszThumb)
{
    if (lpszThumb == nullptr || lpszThumb[0] == 0) return;
    // Unlike the track pair, the thumb keeps its previous bitmap when the name is empty or the
    // load fails.
    HBITMAP hNew = LoadBmpFile(lpszThumb);
    if (hNew == nullptr) return;
    FreeBitmap(m_hThumb, m_szThumb);
    m_hThumb = hNew;
    const BITMAP bm = GetBitmapInfo(hNew);
    m_szThumb = {bm.bmWidth, bm.bmHeight};
}

BOOL CStaticProgress::PreTranslateMessage(MSG* pMsg) { return CStatic::PreTranslateMessage(pMsg); }

// Tells the owner window, with the control id as wParam; bSend picks SendMessage, which returns
// only after the owner handled it, or PostMessage. Without an owner nothing is sent.
void CStaticProgress::Notify(UINT message, LPARAM lParam, bool bSend)
{
    if (m_hNotify == nullptr) return;
    const WPARAM id = static_cast<WPARAM>(GetDlgCtrlID());
    if (bSend) {
        ::SendMessage(m_hNotify, message, id, lParam);
    } else {
        ::PostMessage(m_hNotify, message, id, lParam);
    }
}

void CStaticProgress::ApplyCursor()
{
    // The program's one cursor resource is the pointing hand.
    if (m_nCursorId != 0) ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
}

// Maps x proportionally onto the range: width 200, range 0..1000, x 50 gives 50 / 200 * 1000 =
// 250. An x past the right edge counts as the right edge; one left of the control gives a value
// below min that the clamp lifts to min.
void CStaticProgress::SetPosFromX(int x)
{
    CRect rc;
    GetClientRect(&rc);
    const int w = rc.Width();
    if (w <= 0) return;
    const int xx = std::min(x, static_cast<int>(rc.right)) - rc.left;
    const double v = static_cast<double>(xx) / w * (m_nMax - m_nMin) + m_nMin;
    const int pos = static_cast<int>(std::clamp(v, static_cast<double>(m_nMin), static_cast<double>(m_nMax)));
    SetPos(pos);
}

// The capture comes first so moves and the button-up outside the slider still arrive here;
// m_nLastReported starts at the press position so the timer reports only later changes.
void CStaticProgress::OnLButtonDown(UINT nFlags, CPoint point)
{
    SetCapture();
    SetPosFromX(point.x);
    m_bPressed = TRUE;
    Notify(WM_PROGRESS_PRESS, 0, false);
    m_nLastReported = m_nPos;
    SetTimer(kDragTimer, kDragPeriodMs);
    ApplyCursor();
}

void CStaticProgress::OnMouseMove(UINT nFlags, CPoint point)
{
    ApplyCursor();
    if (m_bPressed) SetPosFromX(point.x);
    Notify(WM_PROGRESS_HOVER, MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)), false);
}

// The drag timer is one-shot: it is killed on each tick and restarted only while pressed, so the
// owner gets at most one synchronous drag message per period and only when the position changed.
void CStaticProgress::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kDragTimer) {
        CStatic::OnTimer(nIDEvent);
        return;
    }
    KillTimer(kDragTimer);
    if (!m_bPressed) return;
    if (m_nPos != m_nLastReported) {
        m_nLastReported = m_nPos;
        Notify(WM_PROGRESS_DRAG, m_nPos, true);
    }
    // The owner may have ended the press while it handled the drag.
    if (m_bPressed && GetSafeHwnd() != nullptr) SetTimer(kDragTimer, kDragPeriodMs);
}

void CStaticProgress::OnLButtonUp(UINT nFlags, CPoint point)
{
    const BOOL bWasPressed = m_bPressed;
    // The press is cleared before the capture is released, so OnCaptureChanged, which the release
    // triggers, finds no press and sends no second release; a button-up without a press also sends
    // none.
    m_bPressed = FALSE;
    if (CWnd::GetCapture() == this) ::ReleaseCapture();
    KillTimer(kDragTimer);
    if (!bWasPressed) return;
    Notify(WM_PROGRESS_RELEASE, m_nPos, false);
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
}

void CStaticProgress::OnCaptureChanged(CWnd* pWnd)
{
    // Losing the capture while pressed (another window took it) ends the press as a release would,
    // so the owner is never left with a paused drag.
    if (m_bPressed && pWnd != this) {
        m_bPressed = FALSE;
        KillTimer(kDragTimer);
        Notify(WM_PROGRESS_RELEASE, m_nPos, false);
    }
}

void CStaticProgress::OnMouseLeave()
{
    // While the press holds the capture the mouse may leave the slider: the drag goes on.
    if (CWnd::GetCapture() != this) m_bPressed = FALSE;
}

// Returning TRUE skips the erase; OnPaint fills the whole client itself, so nothing flickers
// between erase and paint.
BOOL CStaticProgress::OnEraseBkgnd(CDC*) { return TRUE; }

// Centres the thumb on the position's share of the width and keeps it inside the client: width
// 300, thumb 20 wide, position at max gives left 290, limited to 280; at min, left -10 is raised
// to 0. It is centred vertically when shorter than the client, otherwise cut to the client height.
RECT CStaticProgress::GetThumbRect() const
{
    RECT rc{};
    if (m_hThumb == nullptr || GetSafeHwnd() == nullptr) return rc;
    CRect client;
    GetClientRect(&client);
    const double f = m_nMax > m_nMin ? static_cast<double>(m_nPos - m_nMin) / (m_nMax - m_nMin) : 0.0;
    const int cx = static_cast<int>(f * client.Width());
    int left = cx - m_szThumb.cx / 2;
    left = std::min(left, static_cast<int>(client.right) - static_cast<int>(m_szThumb.cx));
    left = std::max(left, 0);
    int top = 0;
    int height = m_szThumb.cy;
    if (m_szThumb.cy < client.Height()) {
        top = (client.Height() - m_szThumb.cy) / 2;
    } else {
        height = client.Height();
    }
    rc = {left, top, left + m_szThumb.cx, top + height};
    return rc;
}

// Builds the picture in a memory DC: white, then the track stretched over the whole client, then
// the left part of the played bitmap matching the position's fraction stretched over the same
// fraction of the width, then the thumb at its own size.
void CStaticProgress::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const int w = client.Width();
    const int h = client.Height();
    if (w <= 0 || h <= 0) return;
    const double fraction = m_nMax > m_nMin ? static_cast<double>(m_nPos - m_nMin) / (m_nMax - m_nMin) : 0.0;

    CMemDCEx mem(&dc, &client);
    FillSolidRect(mem.m_hDC, client, RGB(255, 255, 255));

    // One scratch DC serves all three bitmaps; each selection is undone before the next so the DC
    // can be deleted at the end.
    HDC src = CreateCompatibleDC(mem.m_hDC);
    if (m_hTrack != nullptr) {
        HGDIOBJ old = SelectObject(src, m_hTrack);
        StretchBlt(mem.m_hDC, 0, 0, w, h, src, 0, 0, m_szTrack.cx, m_szTrack.cy, SRCCOPY);
        SelectObject(src, old);
    }
    if (m_hPlayed != nullptr) {
        const int srcW = static_cast<int>(fraction * m_szPlayed.cx);
        const int dstW = static_cast<int>(fraction * w);
        if (srcW > 0 && dstW > 0) {
            HGDIOBJ old = SelectObject(src, m_hPlayed);
            StretchBlt(mem.m_hDC, 0, 0, dstW, h, src, 0, 0, srcW, m_szPlayed.cy, SRCCOPY);
            SelectObject(src, old);
        }
    }
    if (m_hThumb != nullptr) {
        const RECT t = GetThumbRect();
        HGDIOBJ old = SelectObject(src, m_hThumb);
        BitBlt(mem.m_hDC, t.left, t.top, t.right - t.left, t.bottom - t.top, src, 0, 0, SRCCOPY);
        SelectObject(src, old);
    }
    DeleteDC(src);
}

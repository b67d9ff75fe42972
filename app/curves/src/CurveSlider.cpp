/*
 * A custom-drawn slider window: SetRange, SetPos and SetThumbRatio fix the position and the
 * thumb's share of the track, and each change only repaints. OnPaint draws track and thumb through
 * a memory bitmap and keeps the thumb rectangle in m_rcThumb. Mouse input turns a point into a
 * position through PosFromPoint and posts it to the window given to SetNotify: the set message on
 * a click or a wheel step, the track message on each move of a drag. SetNotify must be called
 * before input for anything to be posted.
 */
#include "CurveSlider.h"

#include <algorithm>

#include "CommonFunc.h"

BEGIN_MESSAGE_MAP(CCurveSlider, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_CAPTURECHANGED()
    ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

BOOL CCurveSlider::CreateSlider(CWnd* pParent, UINT nID, BOOL bVisible)
{
    const DWORD style = WS_CHILD | (bVisible ? WS_VISIBLE : 0);
    // Created with an empty rectangle on a class of its own; the parent sizes and places it later
    // with MoveWindow.
    return CreateEx(0, AfxRegisterWndClass(0), L"", style, CRect(0, 0, 0, 0), pParent, nID);
}

int CCurveSlider::SetRange(int min, int max)
{
    // A range whose min is not below max is ignored, and the slider keeps its old range and
    // position.
    if (min < max) {
        m_nMin = 0;
        m_nMax = max;
        // The current position is pulled into the new range so the thumb never sits outside the
        // track.
        m_nPos = std::clamp(m_nPos, m_nMin, m_nMax);
        if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
    }
    return max;
}

void CCurveSlider::SetPos(int pos)
{
    // The check is made on the raw value, so an unchanged position causes no repaint.
    if (pos == m_nPos) return;
    m_nPos = std::clamp(pos, m_nMin, m_nMax);
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

void CCurveSlider::SetThumbRatio(double ratio)
{
    // Ratios above 0.99 become 0.99, and ratios at or below 0.00001 (zero or negative) become
    // 0.01, so the thumb always has a size and never fills the whole track.
    if (ratio > 0.99) ratio = 0.99;
    if (ratio <= 0.00001) ratio = 0.01;
    if (ratio != m_dThumbRatio) {
        m_dThumbRatio = ratio;
        if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
    }
}

void CCurveSlider::SetVertical(BOOL bVertical)
{
    if (bVertical != m_bVertical) {
        m_bVertical = bVertical;
        if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
    }
}

void CCurveSlider::SetNotify(HWND hTarget, UINT nSetMsg, UINT nTrackMsg)
{
    m_hTarget = hTarget;
    m_nSetMsg = nSetMsg;
    m_nTrackMsg = nTrackMsg;
}

void CCurveSlider::Notify(UINT nMsg)
{
    // Posted, not sent, so the target handles the change after the mouse handler returns. WPARAM
    // carries the control id and LPARAM the new position. Without a target, or with a message of
    // 0, nothing is sent.
    if (m_hTarget != nullptr && nMsg != 0) {
        ::PostMessage(m_hTarget, nMsg, static_cast<WPARAM>(GetDlgCtrlID()), static_cast<LPARAM>(m_nPos));
    }
}

int CCurveSlider::ThumbLength(const RECT& rc) const
{
    // Length is the ratio of the track less 2 px, but at least 50 px upright and 20 px across.
    // Example: a 400 px wide track at ratio 0.25 gives 98 px.
    if (m_bVertical) {
        return std::max(static_cast<int>((rc.bottom - rc.top) * m_dThumbRatio - 2), 50);
    }
    return std::max(static_cast<int>((rc.right - rc.left) * m_dThumbRatio - 2), 20);
}

RECT CCurveSlider::ThumbRect(const RECT& rc) const
{
    // Fraction of the range the position has covered; 0 when the range is empty.
    const double ratio = m_nMax > m_nMin ? static_cast<double>(m_nPos - m_nMin) / (m_nMax - m_nMin) : 0.0;
    const int length = ThumbLength(rc);
    RECT t{};
    if (!m_bVertical) {
        // The thumb is centred on the same fraction of the width. Example: width 400 from 0,
        // position 5 of 0..10, length 98 gives centre 200 and a thumb from 151 to 249.
        const int c = static_cast<int>((rc.right - rc.left) * ratio + rc.left);
        t.left = c - length / 2;
        t.right = c + length / 2;
        // A thumb that would run past either end is moved back so it lies wholly inside the track.
        if (t.left < 0) {
            t.left = 0;
            t.right = length;
        } else if (t.right > rc.right) {
            t.left = rc.right - length;
            t.right = rc.right;
        }
        t.top = rc.top;
        t.bottom = rc.bottom;
    } else {
        t.left = 0;
        t.right = rc.right - rc.left;
        // Upright, the top edge moves over the height less the thumb length, so at the maximum the
        // thumb ends on the bottom edge.
        t.top = static_cast<int>((rc.bottom - rc.top - length) * ratio + rc.top);
        if (t.top + length > rc.bottom) t.top = rc.bottom - length;
        t.bottom = t.top + length;
    }
    return t;
}

int CCurveSlider::PosFromPoint(CPoint point) const
{
    CRect rc;
    GetClientRect(&rc);
    const int length = ThumbLength(rc);
    double v;
    if (!m_bVertical) {
        if (rc.Width() <= 0) return 0;
        // A point within half a thumb of the far end gives the maximum, so the thumb can reach its
        // end even though its centre can never get there.
        if (point.x > rc.right || point.x + length / 2 >= rc.right) return m_nMax;
        // Linear map from pixels to the range, truncated and then clamped. Example: width 400,
        // range 0..10, x = 100 gives 2.5, so position 2.
        v = static_cast<double>(point.x - rc.left) / rc.Width() * (m_nMax - m_nMin) + m_nMin;
    } else {
        if (rc.Height() <= 0) return 0;
        if (point.y + length / 2 >= rc.bottom) return m_nMax;
        v = static_cast<double>(point.y - rc.top) / rc.Height() * (m_nMax - m_nMin) + m_nMin;
    }
    return std::clamp(static_cast<int>(v), m_nMin, m_nMax);
}

void CCurveSlider::DrawTrack(HDC hDC, int left, int top, int right, int bottom, BOOL)
{
    if (m_nMax >= m_nMin) {
        FillSolidRect(hDC, RECT{left, top, right, bottom}, 0xF2F2F2);
    }
}

void CCurveSlider::DrawThumb(HDC hDC, const RECT* pRect, BOOL bVertical)
{
    const int corner = bVertical ? 6 : 8;
    FillRoundRect(hDC, pRect->left, pRect->top, pRect->right, pRect->bottom, corner, corner, 0xE9DAC3);
    DrawRoundRectFrame(hDC, pRect->left, pRect->top, pRect->right, pRect->bottom, corner, corner, 0xDACAB0);
}

// OnPaint covers the whole client area, so skipping the erase avoids flicker.
BOOL CCurveSlider::OnEraseBkgnd(CDC*) { return TRUE; }

void CCurveSlider::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty()) return;
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap bmp;
    // Track and thumb are drawn off screen and copied in one blit, so the window never shows a
    // half-drawn state.
    bmp.CreateCompatibleBitmap(&dc, rc.Width(), rc.Height());
    CBitmap* pOld = mem.SelectObject(&bmp);
    DrawTrack(mem.m_hDC, rc.left, rc.top, rc.right, rc.bottom, m_bVertical);
    // The thumb rectangle is worked out again at every paint from the current size and position.
    m_rcThumb = ThumbRect(rc);
    DrawThumb(mem.m_hDC, &m_rcThumb, m_bVertical);
    dc.BitBlt(0, 0, rc.Width(), rc.Height(), &mem, 0, 0, SRCCOPY);
    mem.SelectObject(pOld);
}

void CCurveSlider::OnLButtonDown(UINT, CPoint point)
{
    SetFocus();
    // Capture keeps mouse moves coming while the drag leaves the window; it lasts until the button
    // is released or capture is lost.
    SetCapture();
    m_bDragging = TRUE;
    // A click moves the thumb straight to the point rather than stepping toward it.
    SetPos(PosFromPoint(point));
    Notify(m_nSetMsg);
}

void CCurveSlider::OnMouseMove(UINT, CPoint point)
{
    if (m_bDragging) {
        SetPos(PosFromPoint(point));
        Notify(m_nTrackMsg);
    }
}

void CCurveSlider::OnLButtonUp(UINT, CPoint)
{
    if (GetCapture() == this) ReleaseCapture();
    m_bDragging = FALSE;
}

// If another window takes the capture, the drag ends, and later moves no longer move the thumb.
void CCurveSlider::OnCaptureChanged(CWnd*) { m_bDragging = FALSE; }

BOOL CCurveSlider::OnMouseWheel(UINT, short zDelta, CPoint)
{
    if (zDelta == 0) return FALSE;
    // Wheel up steps one toward the minimum. At either end nothing moves and nothing is posted,
    // but the wheel is still reported as handled.
    const int next = m_nPos + (zDelta > 0 ? -1 : 1);
    if (next >= m_nMin && next <= m_nMax) {
        SetPos(next);
        Notify(m_nSetMsg);
    }
    return TRUE;
}

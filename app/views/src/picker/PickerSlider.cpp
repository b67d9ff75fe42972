// Plain slider of the picker and the curve windows: a track and a thumb whose length shows the
// visible share; reports its position by posted messages.

#include <algorithm>
#include <memory>

#include "CommonFunc.h"
#include "Picker.h"
#include "MemDCEx.h"

BEGIN_MESSAGE_MAP(CWndPickerSlider, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

CWndPickerSlider::~CWndPickerSlider()
{
    if (GetSafeHwnd() != nullptr) DestroyWindow();
}

// A range whose upper end is not above the lower end is ignored, but nMax is returned either way.
int CWndPickerSlider::SetRange(int nMin, int nMax)
{
    // Every caller passes 0 as the lower end.
    if (nMin < nMax) {
        m_nMin = 0;
        m_nMax = nMax;
    }
    return nMax;
}

// std::max keeps the clamp bounds ordered. The early return compares the requested value before
// clamping.
void CWndPickerSlider::SetPos(int nPos)
{
    if (nPos == m_nPos) return;
    m_nPos = std::clamp(nPos, m_nMin, std::max(m_nMin, m_nMax));
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

// The ratio is kept between 0.01 and 0.99, so the thumb never spans the whole track.
void CWndPickerSlider::SetThumbRatio(double ratio)
{
    if (ratio > 0.99) ratio = 0.99;
    if (ratio <= 0.00001) ratio = 0.01;
    if (ratio == m_dThumbRatio) return;
    m_dThumbRatio = ratio;
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

void CWndPickerSlider::SetVertical(BOOL bVertical)
{
    if ((bVertical != FALSE) == (m_bVertical != FALSE)) return;
    m_bVertical = bVertical;
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

void CWndPickerSlider::SetNotify(HWND hTarget, UINT nSetMsg, UINT nTrackMsg)
{
    m_hNotify = hTarget;
    m_nSetMsg = nSetMsg;
    m_nTrackMsg = nTrackMsg;
}

// The minimum length is 50 px when vertical and 20 px when horizontal: a width of 552 at ratio
// 0.617 gives 338.
int CWndPickerSlider::ThumbLength(const CRect& rc) const
{
    if (m_bVertical) return std::max(static_cast<int>(rc.Height() * m_dThumbRatio - 2), 50);
    return std::max(static_cast<int>(rc.Width() * m_dThumbRatio - 2), 20);
}

// A horizontal thumb is centred on the position's point and pushed back inside at either end.
// Width 552 and the top position give a centre at 552 and a thumb at 383..721, moved to 214..552.
// A vertical thumb's top travels over the length left after the thumb.
CRect CWndPickerSlider::GetThumbRect() const
{
    CRect rc;
    if (GetSafeHwnd() != nullptr) GetClientRect(&rc);
    const double ratio = m_nMax != m_nMin ? static_cast<double>(m_nPos - m_nMin) / (m_nMax - m_nMin) : 0.0;
    const int length = ThumbLength(rc);
    if (!m_bVertical) {
        const int c = static_cast<int>((rc.right - rc.left) * ratio + rc.left);
        CRect t(c - length / 2, rc.top, c + length / 2, rc.bottom);
        if (t.left < 0) {
            t.left = 0;
            t.right = length;
        } else if (t.right > rc.right) {
            t.left = rc.right - length;
            t.right = rc.right;
        }
        return t;
    }
    int top = static_cast<int>((rc.bottom - rc.top - length) * ratio + rc.top);
    if (top + length > rc.bottom) top = rc.bottom - length;
    return CRect(0, top, rc.right, top + length);
}

// The inverse of the thumb mapping. A point within half a thumb of the far end maps to m_nMax, so
// the end can be reached although the thumb's centre never gets there. Width 552 and thumb 338: x
// 400 gives max, and x 100 gives 100/552*7, truncated to 1.
int CWndPickerSlider::PosFromPoint(CPoint point) const
{
    CRect rc;
    GetClientRect(&rc);
    const int length = ThumbLength(rc);
    double fraction = 0.0;
    if (!m_bVertical) {
        if (rc.Width() <= 0) return 0;
        if (point.x > rc.right || point.x + length / 2 >= rc.right) return m_nMax;
        fraction = static_cast<double>(point.x - rc.left) / (rc.right - rc.left);
    } else {
        if (rc.Height() <= 0) return 0;
        if (point.y + length / 2 >= rc.bottom) return m_nMax;
        fraction = static_cast<double>(point.y - rc.top) / (rc.bottom - rc.top);
    }
    const int pos = static_cast<int>(fraction * (m_nMax - m_nMin) + m_nMin);
    return std::clamp(pos, m_nMin, std::max(m_nMin, m_nMax));
}

// The base track is a plain fill; the orientation argument is not used.
void CWndPickerSlider::DrawTrack(HDC hDC, int left, int top, int right, int bottom, BOOL)
{
    if (m_nMax < m_nMin) return;
    FillSolidRect(hDC, RECT{left, top, right, bottom}, 0xF2F2F2);
}

void CWndPickerSlider::DrawThumb(HDC hDC, const RECT* pThumb, BOOL bVertical)
{
    const int corner = bVertical ? 6 : 8;
    FillRoundRect(hDC, pThumb->left, pThumb->top, pThumb->right, pThumb->bottom, corner, corner, 0xE9DAC3);
    DrawRoundRectFrame(hDC, pThumb->left, pThumb->top, pThumb->right, pThumb->bottom, corner, corner, 0xDACAB0);
}

BOOL CWndPickerSlider::OnEraseBkgnd(CDC*) { return TRUE; }

void CWndPickerSlider::OnPaint()
{
    CPaintDC paint(this);
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty()) return;
    CMemDCEx dc(&paint, &rc);
    dc.FillSolidRect(&rc, 0xF2F2F2);
    DrawTrack(dc.m_hDC, rc.left, rc.top, rc.right, rc.bottom, m_bVertical);
    const CRect thumb = GetThumbRect();
    DrawThumb(dc.m_hDC, &thumb, m_bVertical);
}

void CWndPickerSlider::ShowSliderCursor()
{
    if (m_nCursorId != 0) {
        if (HCURSOR c = LoadAppCursor(m_nCursorId)) SetCursor(c);
    }
}

// wParam carries the control id so a receiver can tell sliders apart, and lParam carries the
// position.
void CWndPickerSlider::Notify(UINT nMsg)
{
    if (m_hNotify != nullptr && nMsg != 0) ::PostMessage(m_hNotify, nMsg, static_cast<WPARAM>(GetDlgCtrlID()), m_nPos);
}

// A click moves the thumb to the point and posts the set message. Capture keeps the drag going
// outside the window.
void CWndPickerSlider::OnLButtonDown(UINT, CPoint point)
{
    SetFocus();
    SetCapture();
    ShowSliderCursor();
    m_bDragging = TRUE;
    SetPos(PosFromPoint(point));
    Notify(m_nSetMsg);
}

// The cursor is set on every move, while only a drag posts the track message.
void CWndPickerSlider::OnMouseMove(UINT, CPoint point)
{
    ShowSliderCursor();
    if (!m_bDragging) return;
    SetPos(PosFromPoint(point));
    Notify(m_nTrackMsg);
}

void CWndPickerSlider::OnLButtonUp(UINT, CPoint)
{
    if (GetCapture() == this) ReleaseCapture();
    m_bDragging = FALSE;
    if (m_nCursorId != 0) SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

// Each notch moves one unit, and wheeling up lowers the position. A step past either end is
// dropped, but the wheel is still consumed.
BOOL CWndPickerSlider::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    if (zDelta == 0) return CWnd::OnMouseWheel(nFlags, zDelta, pt);
    const int step = zDelta > 0 ? -1 : 1;
    const int pos = m_nPos + step;
    if (pos >= m_nMin && pos <= m_nMax) {
        SetPos(pos);
        Notify(m_nSetMsg);
    }
    return TRUE;
}

// ---- the slider drawn from pictures ----

BEGIN_MESSAGE_MAP(CWndSliderEx, CWndPickerSlider)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CWndSliderEx::CWndSliderEx()
{
    // Six images: 0 to 2 are the track's start, middle and end, and 3 to 5 the thumb's.
    for (CImgBase*& img : m_pImages)
        img = CreateImage(1);
}

// FreeImages nulls each pointer, so running it here after OnDestroy has already run does nothing
// more.
CWndSliderEx::~CWndSliderEx()
{
    if (GetSafeHwnd() != nullptr) DestroyWindow();
    FreeImages();
}

void CWndSliderEx::FreeImages()
{
    for (CImgBase*& img : m_pImages) {
        delete img;
        img = nullptr;
    }
}

// The images go with the window; afterwards DrawTrack and DrawThumb find null pointers and draw
// nothing.
void CWndSliderEx::OnDestroy()
{
    CWndPickerSlider::OnDestroy();
    FreeImages();
}

// A null name leaves that piece's earlier picture in place.
void CWndSliderEx::SetTrackImages(LPCTSTR lpszStart, LPCTSTR lpszMiddle, LPCTSTR lpszEnd)
{
    const LPCTSTR names[3] = {lpszStart, lpszMiddle, lpszEnd};
    for (int i = 0; i < 3; ++i) {
        if (m_pImages[i] != nullptr && names[i] != nullptr) m_pImages[i]->LoadFile(names[i]);
    }
}

void CWndSliderEx::SetThumbImages(LPCTSTR lpszStart, LPCTSTR lpszMiddle, LPCTSTR lpszEnd)
{
    const LPCTSTR names[3] = {lpszStart, lpszMiddle, lpszEnd};
    for (int i = 0; i < 3; ++i) {
        if (m_pImages[3 + i] != nullptr && names[i] != nullptr) m_pImages[3 + i]->LoadFile(names[i]);
    }
}

// Draws 5 px end caps with the middle stretched between them. If any of the three pieces is
// missing or invalid, nothing is drawn and OnPaint's fill shows.
void CWndSliderEx::DrawTrack(HDC hDC, int L, int T, int R, int B, BOOL bVertical)
{
    for (int i = 0; i < 3; ++i) {
        if (m_pImages[i] == nullptr || !m_pImages[i]->IsValid()) return;
    }
    if (!bVertical) {
        m_pImages[0]->DrawToRect(hDC, RECT{L, T, L + 5, B});
        m_pImages[1]->DrawToRect(hDC, RECT{L + 5, T, R - 5, B});
        m_pImages[2]->DrawToRect(hDC, RECT{R - 5, T, R, B});
    } else {
        m_pImages[0]->DrawToRect(hDC, RECT{L, T, R, T + 5});
        m_pImages[1]->DrawToRect(hDC, RECT{L, T + 5, R, B - 5});
        m_pImages[2]->DrawToRect(hDC, RECT{L, B - 5, R, B});
    }
}

void CWndSliderEx::DrawThumb(HDC hDC, const RECT* t, BOOL bVertical)
{
    for (int i = 3; i < 6; ++i) {
        if (m_pImages[i] == nullptr || !m_pImages[i]->IsValid()) return;
    }
    // The vertical thumb has no pictures of its own: nothing shows.
    if (bVertical) return;
    m_pImages[3]->DrawToRect(hDC, RECT{t->left, t->top, t->left + 5, t->bottom});
    m_pImages[4]->DrawToRect(hDC, RECT{t->left + 5, t->top, t->right - 6, t->bottom});
    m_pImages[5]->DrawToRect(hDC, RECT{t->right - 6, t->top, t->right, t->bottom});
}

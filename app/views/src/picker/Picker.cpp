// Picker strip: all cells rendered once into an off-screen strip, a window of it shown in the item
// area, scrolled by arrows, the wheel and the manager's slider.

#include "Picker.h"

#include <algorithm>

#include "CommonFunc.h"
#include "Utils.h"
#include "WindowMessages.h"
#include "MemDCEx.h"

namespace {
constexpr double kRatio = 1.7777777777777777;  // 16:9 pictures
constexpr COLORREF kBack = 0xF2F2F2;
constexpr int kWheelStep = 20;
}  // namespace

// Returns a cursor only for that one id and null for any other, so ShowSliderCursor tests the
// handle before calling SetCursor.
HCURSOR LoadAppCursor(int nId)
{
    // The grip over the sliders; the desktop's hand shape stands for the program's own cursor.
    return nId == 164 ? LoadCursor(nullptr, IDC_HAND) : nullptr;
}

// Double-click messages reach this window only if its window class has CS_DBLCLKS; the manager
// registers its class with that style.
BEGIN_MESSAGE_MAP(CWndPicker, CWnd)
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSEWHEEL()
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CWndPicker::CWndPicker() = default;

// The window is destroyed first so OnDestroy can still kill the scroll timer on a live HWND; the
// strip's GDI objects need no window and are freed afterwards.
CWndPicker::~CWndPicker()
{
    if (GetSafeHwnd() != nullptr) DestroyWindow();
    FreeStrip();
}

// The old bitmap is selected back into the DC before the DC is deleted, so the strip bitmap is no
// longer selected when it is deleted. Every pointer is set to null, so calling this more than once
// does nothing further.
void CWndPicker::FreeStrip()
{
    if (m_pStripDC != nullptr) {
        m_pStripDC->SelectObject(m_pStripOldBmp);
        delete m_pStripDC;
        m_pStripDC = nullptr;
    }
    delete m_pStripBmp;
    m_pStripBmp = nullptr;
    m_pStripOldBmp = nullptr;
}

// Clearing m_bLoaded makes OnPaint skip the strip until LoadItems runs again.
void CWndPicker::ClearItems()
{
    m_items.clear();
    m_bLoaded = FALSE;
}

// Empties both the list and the strip. Offset, selection and hover go back to 0 only when keep <=
// m_nSel. With keep 2 and selection 5 they are reset; with keep 10 and selection 3 they are kept.
void CWndPicker::ResetItems(int keep)
{
    ClearItems();
    FreeStrip();
    // The selection has to lie in the new list.
    if (keep <= m_nSel) {
        m_nOffset = 0;
        m_nSel = 0;
        m_nHover = 0;
    }
}

// The item is copied into the list, but it does not appear until LoadItems renders the strip
// again.
void CWndPicker::AddItem(const _tagPickerItem* pItem)
{
    if (pItem != nullptr) m_items.push_back(*pItem);
}

// An index outside the list gives a default-constructed item, so callers get its empty data
// instead of a failure.
_tagPickerItem CWndPicker::GetItem(int index) const
{
    if (index < 0 || index >= GetCount()) return _tagPickerItem{};
    return m_items[static_cast<size_t>(index)];
}

// A zero message id turns that notification off. Every notification is posted, so the target
// handles it after the current message returns.
void CWndPicker::SetNotify(HWND hTarget, UINT nActivate, UINT nSelect, UINT nScroll)
{
    m_hNotify = hTarget;
    m_nMsgActivate = nActivate;
    m_nMsgSelect = nSelect;
    m_nMsgScroll = nScroll;
}

// Truth values are compared, so any non-zero BOOL counts as TRUE. Only the two arrow rectangles
// are repainted, because Layout reserves their space whether or not the arrows are shown.
void CWndPicker::ShowArrows(BOOL bShow)
{
    if ((bShow != FALSE) == (m_bShowArrows != FALSE)) return;
    m_bShowArrows = bShow;
    if (GetSafeHwnd() != nullptr) {
        InvalidateRect(&m_rcArrowA, FALSE);
        InvalidateRect(&m_rcArrowB, FALSE);
    }
}

// Both paths are needed or nothing changes. The old bitmaps are deleted before the new ones are
// attached. If a file fails to load, its handle stays null, and DrawArrow falls back to the
// painted block only when both handles are null.
void CWndPicker::LoadArrow(CBitmap (&images)[2], LPCTSTR lpszNormal, LPCTSTR lpszPressed)
{
    if (lpszNormal == nullptr || lpszPressed == nullptr) return;
    images[0].DeleteObject();
    images[1].DeleteObject();
    images[0].Attach(LoadBmpFile(lpszNormal));
    images[1].Attach(LoadBmpFile(lpszPressed));
}

void CWndPicker::SetArrowAImages(LPCTSTR lpszNormal, LPCTSTR lpszPressed)
{
    LoadArrow(m_bmpArrowA, lpszNormal, lpszPressed);
}

void CWndPicker::SetArrowBImages(LPCTSTR lpszNormal, LPCTSTR lpszPressed)
{
    LoadArrow(m_bmpArrowB, lpszNormal, lpszPressed);
}

// Each arrow takes 20 px at one end, and the item area starts 24 px from each end. Horizontal
// example: cy 106 gives a picture height of 90, a picture width of 160, a cell of 162 by 106,
// picture (1,0,161,90) and text (1,90,161,106). Vertical example: cx 100 gives a picture height of
// 98/1.777, truncated to 55, and a cell height of 71. m_rcPic and m_rcText are relative to the
// cell's origin.
void CWndPicker::Layout(int cx, int cy)
{
    const int L = 0, T = 0, R = cx, B = cy;
    if (!m_bVertical) {
        m_rcArrowA.SetRect(L, T, L + 20, B);
        m_rcArrowB.SetRect(R - 20, T, R, B);
        m_rcItems.SetRect(L + 24, T, R - 24, B);
        const int h = m_rcItems.Height();
        const int pw = static_cast<int>((h - 16) * kRatio);
        m_nCellW = pw + 2;
        m_nCellH = h;
        m_rcPic.SetRect(1, 0, pw + 1, h - 16);
        m_rcText.SetRect(1, h - 16, pw + 1, h);
    } else {
        m_rcArrowA.SetRect(L, T, R, T + 20);
        m_rcArrowB.SetRect(L, B - 20, R, B);
        m_rcItems.SetRect(L, T + 24, R, B - 24);
        const int w = m_rcItems.Width();
        const int ph = static_cast<int>((w - 2) / kRatio);
        m_nCellW = w;
        m_nCellH = ph + 16;
        m_rcPic.SetRect(1, 0, w - 1, ph);
        m_rcText.SetRect(1, ph, w - 1, ph + 16);
    }
}

// Cell size depends on the window size, so every resize lays out again and re-renders the whole
// strip.
void CWndPicker::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    Layout(cx, cy);
    LoadItems();
}

// Gives the cell's rectangle in strip coordinates. RenderStrip draws the cell frames with it, and
// OnPaint shifts it by the offset for the hover and selection frames.
CRect CWndPicker::CellRectInStrip(int index) const
{
    const int start = index * Step();
    return m_bVertical ? CRect(0, start, m_nCellW, start + m_nCellH) : CRect(start, 0, start + m_nCellW, m_nCellH);
}

// Renders every cell into one bitmap. Cells are separated by 2 px when vertical and 1 px when
// horizontal, and the trailing gap is dropped: five cells 162 wide give 5*163-1 = 814. An empty
// list returns before anything is freed.
void CWndPicker::RenderStrip()
{
    const int n = GetCount();
    if (n == 0) return;
    FreeStrip();
    if (m_bVertical) {
        m_nStripW = m_nCellW;
        m_nStripH = n * (m_nCellH + 2) - 2;
    } else {
        m_nStripW = n * (m_nCellW + 1) - 1;
        m_nStripH = m_nCellH;
    }
    // Before the window has a usable size the length can be zero or negative; then no strip exists
    // and OnPaint draws only the background.
    if (m_nStripW <= 0 || m_nStripH <= 0) return;
    m_pStripDC = new CDC;
    m_pStripDC->CreateCompatibleDC(nullptr);
    m_pStripBmp = new CBitmap;
    m_pStripBmp->CreateCompatibleBitmap(m_pStripDC, m_nStripW, m_nStripH);
    m_pStripOldBmp = m_pStripDC->SelectObject(m_pStripBmp);
    CDC& dc = *m_pStripDC;
    dc.FillSolidRect(0, 0, m_nStripW, m_nStripH, kBack);
    // The font is created for each render. It is deselected before DeleteObject, so a font still
    // selected in the DC is never deleted.
    HFONT font = CreateSysFont(10, FW_NORMAL);
    HGDIOBJ oldFont = dc.SelectObject(font);
    dc.SetTextColor(0x282828);
    dc.SetBkMode(TRANSPARENT);
    for (int i = 0; i < n; ++i) {
        const _tagPickerItem& item = m_items[static_cast<size_t>(i)];
        const int start = i * Step();
        CRect pic, text;
        // The picture and text are shifted 2 px down when horizontal and 1 px right when vertical,
        // which keeps them inside the cell frame drawn below.
        if (!m_bVertical) {
            pic.SetRect(start + m_rcPic.left, m_rcPic.top + 2, start + m_rcPic.right, m_rcPic.bottom + 2);
            text.SetRect(start + m_rcText.left, m_rcText.top + 2, start + m_rcText.right, m_rcText.bottom + 2);
        } else {
            pic.SetRect(m_rcPic.left + 1, start + m_rcPic.top, m_rcPic.right + 1, start + m_rcPic.bottom);
            text.SetRect(m_rcText.left + 1, start + m_rcText.top, m_rcText.right + 1, start + m_rcText.bottom);
        }
        if (!item.strImage.IsEmpty()) {
            // Each item gets its own image object, which unique_ptr frees at the end of the
            // iteration. A failed load leaves the picture area showing the background.
            std::unique_ptr<CImgBase> img(CreateImage(1));
            if (img && img->LoadFile(item.strImage)) img->DrawToRect(dc.m_hDC, pic);
        }
        dc.DrawText(item.strText, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        const CRect cell = CellRectInStrip(i);
        // The frame is drawn after the picture and text, so it lies on top of them.
        DrawRectFrame(dc.m_hDC, cell.left, cell.top, cell.right, cell.bottom, 0x8C8B8B);
    }
    dc.SelectObject(oldFont);
    DeleteObject(font);
}

// The strip is rendered before the offset is clamped. With a strip 814 long and an item area 500
// long, the offset is limited to 0..314.
void CWndPicker::LoadItems()
{
    RenderStrip();
    m_bLoaded = TRUE;
    // A shorter list leaves no offset beyond its end.
    const int maxOffset = std::max(0, GetStripLength() - GetItemLength());
    m_nOffset = std::clamp(m_nOffset, 0, maxOffset);
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

// When the whole strip fits, it returns 0 and leaves the offset alone. Otherwise it returns the
// clamped offset: strip 814, view 500 and a request of 400 give 314.
int CWndPicker::ScrollTo(int pos)
{
    const int lenC = GetItemLength();
    const int strip = GetStripLength();
    if (lenC >= strip) return 0;
    pos = std::clamp(pos, 0, strip - lenC);
    if (pos != m_nOffset) {
        m_nOffset = pos;
        if (GetSafeHwnd() != nullptr) InvalidateRect(&m_rcItems, FALSE);
    }
    return pos;
}

// Scrolls as little as possible to show the whole cell: it aligns the cell's start if the cell
// begins before the view, or its end if it ends after the view. With a step of 163, a cell length
// of 162, a view of 500, offset 0 and index 4: s=652, and 814 > 500, so the target is 314.
void CWndPicker::ScrollToItem(int index)
{
    const int n = GetCount();
    if (n == 0) return;
    index = std::clamp(index, 0, n - 1);
    const int s = index * Step();
    const int lenC = GetItemLength();
    int target = m_nOffset;
    if (s < m_nOffset) {
        target = s;
    } else if (s + CellLength() > m_nOffset + lenC) {
        target = s + CellLength() - lenC;
    }
    ScrollTo(target);
}

// The same index or one outside the list is ignored. The selection is not scrolled into view here;
// SelectAt and the manager do that.
void CWndPicker::SetSelection(int index)
{
    if (index == m_nSel || index < 0 || index >= GetCount()) return;
    m_nSel = index;
    if (GetSafeHwnd() != nullptr) InvalidateRect(&m_rcItems, FALSE);
    if (m_hNotify != nullptr && m_nMsgSelect != 0)
        ::PostMessage(m_hNotify, m_nMsgSelect, static_cast<WPARAM>(index), 0);
}

// Adds the offset to the point's distance into the item area and divides by the cell step, with no
// clamping. Offset 100 and x = 24+70 give 170/163 = 1. Gap pixels count toward the earlier cell,
// and points past the last cell give indexes that SetSelection and frame() reject.
int CWndPicker::HitTest(int x, int y) const
{
    if (m_bVertical) return (m_nOffset + y - m_rcItems.top) / (m_nCellH + 2);
    return (m_nOffset + x - m_rcItems.left) / (m_nCellW + 1);
}

// ScrollToItem clamps its own copy of the index, and SetSelection drops an index outside the list,
// so a click past the end only scrolls.
void CWndPicker::SelectAt(int x, int y)
{
    const int index = HitTest(x, y);
    ScrollToItem(index);
    SetSelection(index);
}

// Gives the number of cells that fit in the view divided by the item count: a view of 500, cells
// of 162 and 5 items give 3.086/5 = 0.617. It returns 1.0 when the list is empty or everything
// fits.
double CWndPicker::GetVisibleRatio() const
{
    const int n = GetCount();
    const int lenC = GetItemLength();
    if (n >= 1 && CellLength() > 0 && lenC < GetStripLength()) {
        return (static_cast<double>(lenC) / CellLength()) / n;
    }
    return 1.0;
}

// first counts the cells scrolled past, plus 1 when the offset falls on a cell boundary and plus 2
// otherwise. last counts the cells ending within the view's end. With k 162, offset 314 and a view
// of 500: first = 1+2 = 3 and last = 814/162 = 5. The manager uses first as the slider position.
void CWndPicker::PostScrollNotify()
{
    if (m_hNotify == nullptr || m_nMsgScroll == 0) return;
    const int k = CellLength();
    if (k <= 0) return;
    const WPARAM first = static_cast<WPARAM>(m_nOffset / k + (m_nOffset % k == 0 ? 1 : 2));
    const LPARAM last = (GetItemLength() + m_nOffset) / k;
    ::PostMessage(m_hNotify, m_nMsgScroll, first, last);
}

// The flag keeps a second press from restarting the 15 ms timer.
void CWndPicker::StartScroll()
{
    if (m_bScrolling) return;
    SetTimer(TIMER_SCROLL, 15);
    m_bScrolling = TRUE;
}

// Does nothing unless a scroll is running, so the final position is reported once per arrow press.
void CWndPicker::StopScroll()
{
    if (!m_bScrolling) return;
    KillTimer(TIMER_SCROLL);
    m_bScrolling = FALSE;
    PostScrollNotify();
}

// Each tick moves one wheel step. Direction 0 stops once the offset reaches the start, and
// direction 1 once it reaches the strip's end. Otherwise the timer runs until the button is
// released.
void CWndPicker::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != TIMER_SCROLL) {
        CWnd::OnTimer(nIDEvent);
        return;
    }
    ScrollBy(m_nScrollDir == 0 ? kWheelStep : -kWheelStep);
    if ((m_nScrollDir == 0 && m_nOffset <= 0) ||
        (m_nScrollDir == 1 && m_nOffset >= GetStripLength() - GetItemLength())) {
        StopScroll();
    }
}

// The timer is killed directly while the HWND still exists, and no scroll notification is posted
// during teardown.
void CWndPicker::OnDestroy()
{
    if (m_bScrolling) {
        KillTimer(TIMER_SCROLL);
        m_bScrolling = FALSE;
    }
    CWnd::OnDestroy();
}

BOOL CWndPicker::OnEraseBkgnd(CDC*) { return TRUE; }

// Bitmaps are used if either one is loaded, chosen by the pressed state. Otherwise it paints a
// dark block with a rounded frame, lighter when pressed.
void CWndPicker::DrawArrow(CDC& dc, const CRect& rc, BOOL bPressed, const CBitmap (&images)[2])
{
    if (images[0].m_hObject != nullptr || images[1].m_hObject != nullptr) {
        DrawBitmap(dc.m_hDC, images[bPressed ? 1 : 0], rc);
        return;
    }
    dc.FillSolidRect(&rc, bPressed ? 0x7C7C7C : 0x494949);
    DrawRoundRectFrame(dc.m_hDC, rc.left, rc.top, rc.right, rc.bottom, 2, 2, bPressed ? 0xA6A6A6 : 0x636363);
}

void CWndPicker::OnPaint()
{
    CPaintDC paint(this);
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty()) return;
    CMemDCEx dc(&paint, &rc);
    dc.FillSolidRect(&rc, kBack);
    if (m_bShowArrows) {
        DrawArrow(dc, m_rcArrowA, m_bPressedA, m_bmpArrowA);
        DrawArrow(dc, m_rcArrowB, m_bPressedB, m_bmpArrowB);
    }
    // Nothing but the background and arrows is drawn until LoadItems has run and a strip exists.
    if (m_bLoaded && m_pStripDC != nullptr) {
        const int lenC = GetItemLength();
        if (m_bVertical) {
            // The copy is limited to the smaller of the view and what remains of the strip past
            // the offset. With strip 814, offset 314 and view 500, 500 pixels are copied.
            dc.BitBlt(m_rcItems.left, m_rcItems.top, std::min(m_rcItems.Width(), m_nStripW),
                      std::min(lenC, m_nStripH - m_nOffset), m_pStripDC, 0, m_nOffset, SRCCOPY);
        } else {
            dc.BitBlt(m_rcItems.left, m_rcItems.top, std::min(lenC, m_nStripW - m_nOffset),
                      std::min(m_rcItems.Height(), m_nStripH), m_pStripDC, m_nOffset, 0, SRCCOPY);
        }
        // Hover and selection frames on the cells in view, clipped to the item area.
        const int saved = dc.SaveDC();
        // Clipping cuts off frames of partly visible cells at the item area's edge, so they do not
        // spill over the arrows.
        dc.IntersectClipRect(&m_rcItems);
        auto frame = [&](int index, COLORREF clr) {
            if (index < 0 || index >= GetCount()) return;
            CRect cell = CellRectInStrip(index);
            const int a = m_bVertical ? cell.top : cell.left;
            const int b = m_bVertical ? cell.bottom : cell.right;
            // Cells lying wholly outside [offset, offset+lenC) are skipped.
            if (b <= m_nOffset || a >= m_nOffset + lenC) return;
            if (m_bVertical) {
                cell.OffsetRect(m_rcItems.left, m_rcItems.top - m_nOffset);
            } else {
                cell.OffsetRect(m_rcItems.left - m_nOffset, m_rcItems.top);
            }
            DrawRectFrame(dc.m_hDC, cell.left, cell.top, cell.right, cell.bottom, clr);
        };
        // The hover frame is drawn first and the selection frame (0x0000FF is red in COLORREF)
        // after it, so the selection shows when both are on the same cell.
        frame(m_nHover, 0x282828);
        frame(m_nSel, 0x0000FF);
        dc.RestoreDC(saved);
    }
}

// Capture makes the button-up arrive even outside the window. While the arrows are shown, only the
// arrows react to this button; the item area selects only when they are hidden. Arrow A sets
// direction 1 and arrow B sets direction 0.
void CWndPicker::OnLButtonDown(UINT, CPoint point)
{
    SetFocus();
    SetCapture();
    if (m_bShowArrows) {
        if (m_rcArrowA.PtInRect(point)) {
            m_bPressedA = TRUE;
            m_nScrollDir = 1;
            InvalidateRect(&m_rcArrowA, FALSE);
            StartScroll();
        } else if (m_rcArrowB.PtInRect(point)) {
            m_bPressedB = TRUE;
            m_nScrollDir = 0;
            InvalidateRect(&m_rcArrowB, FALSE);
            StartScroll();
        }
    } else if (m_rcItems.PtInRect(point)) {
        SelectAt(point.x, point.y);
    }
}

// Every button-up releases and unpresses both arrows; StopScroll does nothing if no scroll is
// running.
void CWndPicker::OnLButtonUp(UINT, CPoint)
{
    if (GetCapture() == this) ReleaseCapture();
    if (m_bPressedA || m_bPressedB) {
        m_bPressedA = m_bPressedB = FALSE;
        InvalidateRect(&m_rcArrowA, FALSE);
        InvalidateRect(&m_rcArrowB, FALSE);
    }
    StopScroll();
}

// Activates the current selection, not the cell under the pointer; with the arrows hidden, the
// preceding button-down has already selected that cell.
void CWndPicker::OnLButtonDblClk(UINT, CPoint point)
{
    if (!m_rcItems.PtInRect(point)) return;
    if (m_hNotify != nullptr && m_nMsgActivate != 0)
        ::PostMessage(m_hNotify, m_nMsgActivate, static_cast<WPARAM>(m_nSel), 0);
}

// The group menu message is posted only when the clicked cell actually became the selection, which
// rules out clicks past the last item.
void CWndPicker::OnRButtonDown(UINT, CPoint point)
{
    if (!m_rcItems.PtInRect(point)) return;
    SelectAt(point.x, point.y);
    if (HitTest(point.x, point.y) == m_nSel) {
        if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_GROUP_MENU, static_cast<WPARAM>(m_nSel), 0);
    }
}

// Leaving an arrow only unpresses it visually; its scroll timer keeps running until the button is
// released. Hover changes only inside the item area, so leaving it keeps the last hovered cell.
void CWndPicker::OnMouseMove(UINT, CPoint point)
{
    if (m_bPressedA && !m_rcArrowA.PtInRect(point)) {
        m_bPressedA = FALSE;
        InvalidateRect(&m_rcArrowA, FALSE);
    }
    if (m_bPressedB && !m_rcArrowB.PtInRect(point)) {
        m_bPressedB = FALSE;
        InvalidateRect(&m_rcArrowB, FALSE);
    }
    if (m_rcItems.PtInRect(point)) {
        const int hover = HitTest(point.x, point.y);
        if (hover != m_nHover) {
            m_nHover = hover;
            InvalidateRect(&m_rcItems, FALSE);
        }
    }
}

// Each notch moves two steps, 40 px, and reports the new position once. TRUE is returned, so the
// wheel message is not passed on.
BOOL CWndPicker::OnMouseWheel(UINT, short zDelta, CPoint)
{
    if (zDelta == 0) return TRUE;
    const int d = zDelta > 0 ? -kWheelStep : kWheelStep;
    ScrollBy(d);
    ScrollBy(d);
    PostScrollNotify();
    return TRUE;
}

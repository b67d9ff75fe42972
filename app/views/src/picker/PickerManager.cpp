// Picker and slider side by side: the slider scrolls the picker, the picker's scrolling moves the
// slider, a double-clicked cell goes to the owner.

#include <algorithm>

#include "CommonFunc.h"
#include "Picker.h"
#include "Setting.h"
#include "WindowMessages.h"

// Clicking and dragging the slider both go to OnSliderMove, so both scroll the picker the same
// way.
BEGIN_MESSAGE_MAP(CWndPickerManager, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_MESSAGE(WM_SLIDER_SET, &CWndPickerManager::OnSliderMove)
    ON_MESSAGE(WM_SLIDER_TRACK, &CWndPickerManager::OnSliderMove)
    ON_MESSAGE(WM_PICKER_SCROLL, &CWndPickerManager::OnPickerScroll)
    ON_MESSAGE(WM_PICKER_SELECT, &CWndPickerManager::OnPickerSelect)
    ON_MESSAGE(WM_PICKER_ACTIVATE, &CWndPickerManager::OnPickerActivate)
END_MESSAGE_MAP()

CWndPickerManager::~CWndPickerManager()
{
    if (GetSafeHwnd() != nullptr) DestroyWindow();
}

// The class has CS_DBLCLKS so the picker gets double clicks. Orientation is set on each child
// before it is created. If either child fails to create, the window's creation fails too. The
// range is computed last because SliderLength needs the slider's HWND.
int CWndPickerManager::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1) return -1;
    LPCTSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW), nullptr);
    m_picker.SetVertical(m_bVertical);
    if (!m_picker.Create(cls, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, IDC_PICKER)) return -1;
    m_picker.ShowArrows(FALSE);
    m_picker.SetNotify(m_hWnd, WM_PICKER_ACTIVATE, WM_PICKER_SELECT, WM_PICKER_SCROLL);
    const CString dir = CSetting::GetInstance()->GetThemePath() + L"picker/";
    m_picker.SetArrowAImages(dir + L"arrow_up.bmp", dir + L"arrow_up_sel.bmp");
    m_picker.SetArrowBImages(dir + L"arrow_down.bmp", dir + L"arrow_down_sel.bmp");
    m_slider.SetVertical(m_bVertical);
    if (!m_slider.Create(cls, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, IDC_SLIDER)) return -1;
    m_slider.ShowWindow(m_bShowSlider ? SW_SHOW : SW_HIDE);
    m_slider.SetNotify(m_hWnd, WM_SLIDER_SET, WM_SLIDER_TRACK);
    UpdateSliderRange();
    return 0;
}

// Returns 0 until the slider window exists.
int CWndPickerManager::SliderLength() const
{
    if (m_slider.GetSafeHwnd() == nullptr) return 0;
    CRect rc;
    m_slider.GetClientRect(&rc);
    return m_bVertical ? rc.Height() : rc.Width();
}

// The picker gets the client area minus the slider band and a 2 px gap, and the slider is centred
// along it, inset by half of the picker's total item-area margin. Horizontal example: a 600x130
// client with s 10 gives a 600x118 picker; item area 24..576 gives m=24, so the slider sits at x
// 24, 552 wide, at y 120, 8 high.
void CWndPickerManager::Layout()
{
    if (m_picker.GetSafeHwnd() == nullptr || m_slider.GetSafeHwnd() == nullptr) return;
    CRect rc;
    GetClientRect(&rc);
    const int L = rc.left, T = rc.top, R = rc.right, B = rc.bottom;
    const int s = m_bShowSlider ? 10 : 0;
    const int cellLength = m_bVertical ? m_picker.GetCellHeight() : m_picker.GetCellWidth();
    const int sliderLengthBefore = SliderLength();
    if (m_bVertical) {
        m_picker.MoveWindow(L, T, R - 2 - s - L, B - T);
        CRect c = m_picker.GetItemRect();
        c.OffsetRect(L, T);
        const int m = (c.top + B - c.bottom - T) / 2;
        m_slider.MoveWindow(R - s, T + m, s - 2, B - T - 2 * m);
    } else {
        m_picker.MoveWindow(L, T, R - L, B - 2 - s - T);
        CRect c = m_picker.GetItemRect();
        c.OffsetRect(L, T);
        const int m = (R + c.left - c.right - L) / 2;
        m_slider.MoveWindow(L + m, B - s, R - L - 2 * m, s - 2);
    }
    m_nVisibleCount = sliderLengthBefore / (cellLength + 1);
    m_slider.SetThumbRatio(m_picker.GetVisibleRatio());
}

void CWndPickerManager::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    Layout();
}

// Visible cells are slider length / (cell + 1): 552/163 = 3. With 10 items the range is 0..7. The
// maximum is at least 1, and an empty list leaves the range unchanged.
void CWndPickerManager::UpdateSliderRange()
{
    const int n = m_picker.GetCount();
    if (n <= 0) return;
    const int cellLength = m_bVertical ? m_picker.GetCellHeight() : m_picker.GetCellWidth();
    m_nVisibleCount = SliderLength() / (cellLength + 1);
    m_slider.SetRange(0, std::max(n - m_nVisibleCount, 1));
}

// A neutral range and a half-length thumb stay until LoadItems computes the real ones.
void CWndPickerManager::ResetItems(int count)
{
    m_slider.SetRange(0, 100);
    m_slider.SetThumbRatio(0.5);
    m_picker.ResetItems(count);
}

// The 0.9999 bound treats a ratio just below 1 from floating division as everything fitting, which
// hides the slider.
void CWndPickerManager::LoadItems()
{
    UpdateSliderRange();
    m_picker.LoadItems();
    const double r = m_picker.GetVisibleRatio();
    if (r < 0.9999) {
        m_slider.SetThumbRatio(r);
        ShowSlider(TRUE);
    } else {
        ShowSlider(FALSE);
    }
}

// The window is shown or hidden on every call, but the layout changes only when the visibility
// changes, because the slider band's width depends on it.
void CWndPickerManager::ShowSlider(BOOL bShow)
{
    const BOOL changed = (bShow != FALSE) != (m_bShowSlider != FALSE);
    m_bShowSlider = bShow;
    if (m_slider.GetSafeHwnd() != nullptr) m_slider.ShowWindow(bShow ? SW_SHOW : SW_HIDE);
    if (changed) Layout();
}

// The item index doubles as the slider position; SetPos clamps it to the range.
void CWndPickerManager::SelectItem(int index)
{
    m_picker.SetSelection(index);
    m_picker.ScrollToItem(index);
    m_slider.SetPos(index);
}

void CWndPickerManager::SetVertical(BOOL bVertical)
{
    if ((bVertical != FALSE) == (m_bVertical != FALSE)) return;
    m_bVertical = bVertical;
    m_picker.SetVertical(bVertical);
    m_slider.SetVertical(bVertical);
    Layout();
}

void CWndPickerManager::SetNotify(HWND hTarget, UINT nMessage)
{
    m_hNotify = hTarget;
    m_nNotifyMsg = nMessage;
}

// Turns a slider position into the item to bring into view. A non-zero position adds the visible
// count, so that item appears at the far end. Positions above 97% of the count jump to n, which
// ScrollToItem clamps to the last item. With n 10 and 3 visible, 4 gives 7, and 7 gives 10, which
// becomes 9.
LRESULT CWndPickerManager::OnSliderMove(WPARAM, LPARAM lParam)
{
    const int n = m_picker.GetCount();
    if (n <= 0) return 0;
    int p = static_cast<int>(lParam);
    if (p > 0) p += m_nVisibleCount;
    if (static_cast<double>(p) / n > 0.97) p = n;
    m_picker.ScrollToItem(p);
    return 0;
}

// The picker's first-visible value from PostScrollNotify becomes the slider position.
LRESULT CWndPickerManager::OnPickerScroll(WPARAM wParam, LPARAM)
{
    m_slider.SetPos(static_cast<int>(wParam));
    return 0;
}

LRESULT CWndPickerManager::OnPickerSelect(WPARAM wParam, LPARAM)
{
    if (m_onSelect) m_onSelect(static_cast<int>(wParam));
    return 0;
}

// Forwards the item's two data fields rather than its index.
LRESULT CWndPickerManager::OnPickerActivate(WPARAM wParam, LPARAM)
{
    if (m_hNotify == nullptr) return 0;
    const _tagPickerItem item = m_picker.GetItem(static_cast<int>(wParam));
    ::PostMessage(m_hNotify, m_nNotifyMsg, static_cast<WPARAM>(item.nData), item.nData2);
    return 0;
}

BOOL CWndPickerManager::OnEraseBkgnd(CDC*) { return TRUE; }

void CWndPickerManager::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, 0xF2F2F2);
}

// Curve window base: layout, double-buffered paint, cursor, wheel zoom and the two sliders.
#include "WndCurveBase.h"

#include <algorithm>
#include <ctime>

#include "CommonFunc.h"
#include "DrawCurve.h"
#include "DrawFuncs.h"
#include "MemDCEx.h"
#include "Setting.h"
#include "WindowMessages.h"

BEGIN_MESSAGE_MAP(CWndCurveBase, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEWHEEL()
    ON_WM_TIMER()
    ON_WM_CAPTURECHANGED()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_SLIDER_SET, &CWndCurveBase::OnSliderSet)
    ON_MESSAGE(WM_SLIDER_TRACK, &CWndCurveBase::OnSliderTrack)
END_MESSAGE_MAP()

CWndCurveBase::CWndCurveBase() = default;

CWndCurveBase::~CWndCurveBase()
{
    // Frees the thumb image created in OnCreate.
    delete m_pThumbImage;
    m_pThumbImage = nullptr;
}

BOOL CWndCurveBase::CreateCurve(CWnd* pParent, UINT nID, BOOL bVisible)
{
    const DWORD style = WS_CHILD | WS_CLIPCHILDREN | (bVisible ? WS_VISIBLE : 0);
    // CS_DBLCLKS is required for OnLButtonDblClk to receive double-clicks.
    return CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), L"", style, CRect(0, 0, 0, 0), pParent, nID);
}

int CWndCurveBase::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1) {
        return -1;
    }
    // Both sliders notify this window; OnSliderSet separates them by comparing wParam with
    // kTimeSliderId. Time slider positions are seconds of the day. The line slider starts hidden.
    LPCTSTR cls = AfxRegisterWndClass(0);
    m_sliderTime.Create(cls, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, kTimeSliderId);
    m_sliderTime.SetNotify(m_hWnd, WM_SLIDER_SET, WM_SLIDER_TRACK);
    m_sliderTime.SetThumbRatio(1.0);
    m_sliderTime.SetVertical(FALSE);
    m_sliderTime.SetRange(0, 86400);
    m_sliderLine.Create(cls, L"", WS_CHILD, CRect(0, 0, 0, 0), this, kLineSliderId);
    m_sliderLine.SetNotify(m_hWnd, WM_SLIDER_SET, WM_SLIDER_TRACK);
    m_sliderLine.SetThumbRatio(1.0);
    m_sliderLine.SetVertical(TRUE);
    m_sliderLine.SetRange(0, 4);
    const CString theme = CSetting::GetInstance()->GetThemePath();
    m_pThumbImage = CreateImage(1);
    if (m_pThumbImage != nullptr) {
        m_pThumbImage->LoadFile(theme + L"curve/time_scale_thumb.png");
    }
    m_sliderTime.SetTrackImages(theme + L"slider/slider_bk_left.jpg", theme + L"slider/slider_bk_mid.jpg",
                                theme + L"slider/slider_bk_right.jpg");
    m_sliderTime.SetThumbImages(theme + L"slider/slider_thumb_left.png", theme + L"slider/slider_thumb_mid.png",
                                theme + L"slider/slider_thumb_right.png");
    Layout();
    return 0;
}

// Splits the client area into bands: the label band (text height h), an 8 px gap, a 20 px scale, 4
// px, then the data down to the plot bottom. Example: h = 14 gives label 4..18, scale 26..46 and
// data from 50.
void CWndCurveBase::Layout()
{
    if (GetSafeHwnd() == nullptr) {
        return;
    }
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty()) {
        return;
    }
    int h = 0;
    {
        HDC dc = CreateCompatibleDC(nullptr);
        const CString sample = L"ABC中文";
        GetTextExtentBySize(dc, 12, sample.GetString(), sample.GetLength(), &h);
        DeleteDC(dc);
    }
    h = std::max(h, 14);
    // The sliders take 12 px each only while shown. A 40 px column on the right is kept clear of
    // the chart.
    const int br = m_bTimeSlider ? 12 : 0;
    const int rr = m_bLineSlider ? 12 : 0;
    const int L = rc.left, T = rc.top, R = rc.right, B = rc.bottom;
    m_rcChart.SetRect(L, T, R - 40 - rr, B - br);
    m_rcPlot.SetRect(L + m_nLeftMargin, T + 4, R - 40 - rr, B - 10 - br);
    // The scale's hour texts rise 8 pixels above it: the time label keeps a band of its own above them.
    const int g = 8;
    m_rcLabel.SetRect(m_rcPlot.left, T + 4, m_rcPlot.right, T + 4 + h);
    m_rcScale.SetRect(m_rcPlot.left, T + 4 + h + g, m_rcPlot.right, T + 24 + h + g);
    m_rcData.SetRect(m_rcPlot.left, T + 28 + h + g, m_rcPlot.right, m_rcPlot.bottom);
    const int c = (m_rcPlot.left + m_rcPlot.right) / 2;
    m_rcZoom.SetRect(c - 30, m_rcData.top + 10, c + 30, m_rcData.bottom - 10);
    m_rcSliderRow.SetRect(L, B - br, R, B);
    m_rcCorner.SetRect(R - 40 - rr, T, R, T + 24 + h + g);
    if (m_bTimeSlider && m_sliderTime.GetSafeHwnd() != nullptr) {
        m_sliderTime.MoveWindow(L + 1, B - br, std::max(R - L - 2, 0), std::max(br - 2, 0));
    }
    if (m_bLineSlider && m_sliderLine.GetSafeHwnd() != nullptr) {
        m_sliderLine.MoveWindow(R - 36 - rr, m_rcScale.bottom, std::max(rr - 4, 0),
                                std::max(m_rcPlot.bottom - m_rcScale.bottom, 0));
    }
    // Recomputes the thumb and label rectangles from the new scale and plot heights.
    SetCursorX(m_nCursorX);
    Invalidate(FALSE);
}

void CWndCurveBase::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    Layout();
}

// Erasing is skipped because OnPaint fills the whole client area.
BOOL CWndCurveBase::OnEraseBkgnd(CDC*) { return TRUE; }

void CWndCurveBase::DrawBackground(HDC hDC, const RECT* pClient)
{
    // White over the top 40 %, then a gradient down to the bottom.
    const int split = pClient->top + static_cast<int>(0.4 * (pClient->bottom - pClient->top));
    FillSolidRect(hDC, RECT{pClient->left, pClient->top, pClient->right, split}, 0xFFFFFF);
    GradientFillRect(hDC, RECT{pClient->left, split, pClient->right, pClient->bottom}, 0xFFFFFF, 0xE8E8E8);
}

void CWndCurveBase::DrawData(HDC hDC, const RECT* pData, double, double)
{
    if (pData->right > pData->left && pData->bottom > pData->top) {
        DrawRoundRectFrame(hDC, pData->left, pData->top, pData->right, pData->bottom, 7, 7, 0x000000);
    }
}

void CWndCurveBase::OnTimeRangeChanged(double, double) {}
void CWndCurveBase::OnTimeSelected(double) {}
void CWndCurveBase::OnLineScroll(int) {}

CString CWndCurveBase::GetTimeLabel(double, const POINT*) { return m_scale.GetAnchorText(); }

void CWndCurveBase::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty()) {
        return;
    }
    CMemDCEx mem(&dc, &rc);
    HDC h = mem.GetSafeHdc();
    DrawBackground(h, &rc);
    if (m_rcData.Height() > 0 && m_rcData.Width() > 0) {
        FillSolidRect(h, RECT{m_rcData.left, m_rcData.top, m_rcData.left + 1, m_rcData.bottom}, 0x7F7F7F);
        FillSolidRect(h, RECT{m_rcData.right - 1, m_rcData.top, m_rcData.right, m_rcData.bottom}, 0x7F7F7F);
    }
    // The scale is drawn before the data, and records its rectangle for the pixel-to-time mapping
    // used by mouse handling.
    m_scale.Draw(h, &m_rcScale);
    DrawData(h, &m_rcData, m_scale.GetStart(), m_scale.GetEnd());
    if (m_rcPlot.left <= m_nCursorX && m_nCursorX <= m_rcPlot.right && m_pThumbImage != nullptr &&
        m_pThumbImage->IsValid() && !m_rcThumb.IsRectEmpty()) {
        m_pThumbImage->DrawToRect(h, m_rcThumb);
    }
    if (!m_strCursor.IsEmpty()) {
        // Shifts the label back inside the client area: a cursor at x = 30 puts the left edge at
        // -50, which moves by 51 to 1.
        if (m_rcLabel.left < rc.left) {
            m_rcLabel.OffsetRect(rc.left + 1 - m_rcLabel.left, 0);
        } else if (m_rcLabel.right > rc.right) {
            m_rcLabel.OffsetRect(rc.right - 1 - m_rcLabel.right, 0);
        }
        HGDIOBJ oldFont = SelectObject(h, KeptSysFont(m_fontLabel, 12, FW_NORMAL));
        const int oldMode = SetBkMode(h, TRANSPARENT);
        RECT box = m_rcLabel;
        DrawText(h, m_strCursor.GetString(), m_strCursor.GetLength(), &box, DT_SINGLELINE | DT_BOTTOM | DT_CENTER);
        SetBkMode(h, oldMode);
        SelectObject(h, oldFont);
    }
    // The level name shows only while the zoom timer runs.
    if (m_bZoomShown && !m_rcZoom.IsRectEmpty()) {
        FillRoundRect(h, m_rcZoom.left, m_rcZoom.top, m_rcZoom.right, m_rcZoom.bottom, 8, 8, 0xFAFAFA);
        DrawRoundRectFrame(h, m_rcZoom.left, m_rcZoom.top, m_rcZoom.right, m_rcZoom.bottom, 8, 8, 0xCACACA);
        HGDIOBJ oldFont = SelectObject(h, KeptSysFont(m_fontLabel, 12, FW_NORMAL));
        const int oldMode = SetBkMode(h, TRANSPARENT);
        const COLORREF oldText = SetTextColor(h, 0x000000);
        const CString name = m_scale.GetLevelName();
        RECT box = m_rcZoom;
        DrawText(h, name.GetString(), name.GetLength(), &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        SetTextColor(h, oldText);
        SetBkMode(h, oldMode);
        SelectObject(h, oldFont);
    }
}

// ---- public operations ----

void CWndCurveBase::SetVisibleRange(double from, double to)
{
    // Order matters: the scale first, then the cursor pixel from its anchor, the slider, the
    // subclass notice and the repaint.
    m_scale.SetRange(from, to);
    SyncCursor();
    UpdateTimeSlider();
    NotifyRangeChanged();
    InvalidateChart();
}

void CWndCurveBase::RefreshCursorLabel()
{
    // No point is passed here, unlike during mouse tracking.
    m_strCursor = GetTimeLabel(m_scale.GetAnchor(), nullptr);
    if (GetSafeHwnd() != nullptr) {
        InvalidateRect(m_rcLabel, FALSE);
    }
}

void CWndCurveBase::ShowLineSlider(BOOL bShow)
{
    // Normalises any non-zero value so it can be compared with the stored flag.
    bShow = bShow ? TRUE : FALSE;
    if (bShow == m_bLineSlider) {
        return;
    }
    m_bLineSlider = bShow;
    if (m_sliderLine.GetSafeHwnd() != nullptr) {
        m_sliderLine.ShowWindow(bShow ? SW_SHOW : SW_HIDE);
    }
    // Layout reserves or frees the slider column.
    Layout();
    InvalidateChart();
}

void CWndCurveBase::SetLeftMargin(int margin)
{
    if (margin == m_nLeftMargin) {
        return;
    }
    m_nLeftMargin = margin;
    if (GetSafeHwnd() != nullptr) {
        Layout();
        Invalidate(FALSE);
    }
}

void CWndCurveBase::InvalidateData()
{
    if (GetSafeHwnd() != nullptr) {
        CRect r = m_rcData;
        // Also repaints the 10 px band below the data rectangle.
        r.bottom += 10;
        InvalidateRect(r, FALSE);
    }
}

void CWndCurveBase::InvalidateChart()
{
    if (GetSafeHwnd() == nullptr) {
        return;
    }
    InvalidateRect(m_rcChart, FALSE);
    InvalidateRect(m_rcCorner, FALSE);
    // Also covers a 50 px strip left of the chart, across the corner band's height.
    CRect strip(m_rcChart.left - 50, m_rcCorner.top, m_rcChart.left, m_rcCorner.bottom);
    InvalidateRect(strip, FALSE);
}

// ---- internal steps ----

void CWndCurveBase::SetCursorX(int x)
{
    // The old and new thumb and label areas are both invalidated so the old position gets erased.
    // The thumb is 14 px wide and the label 160 px.
    if (GetSafeHwnd() != nullptr) {
        InvalidateRect(m_rcThumb, FALSE);
        InvalidateRect(m_rcLabel, FALSE);
    }
    m_nCursorX = x;
    m_rcThumb.SetRect(x - 7, m_rcScale.top, x + 7, m_rcPlot.bottom);
    m_rcLabel.left = x - 80;
    m_rcLabel.right = x + 80;
    if (GetSafeHwnd() != nullptr) {
        InvalidateRect(m_rcThumb, FALSE);
        InvalidateRect(m_rcLabel, FALSE);
    }
}

void CWndCurveBase::MoveCursorTo(CPoint point)
{
    // Clicks outside the plot leave both the cursor and the anchor unchanged.
    if (m_rcPlot.PtInRect(point)) {
        SetCursorX(point.x);
        m_scale.SetAnchorFromPoint(&point);
    }
}

void CWndCurveBase::SyncCursor()
{
    const int x = m_scale.AnchorToX();
    // Moves only when the pixel actually changes.
    if (x != m_nCursorX) {
        SetCursorX(x);
    }
}

void CWndCurveBase::UpdateTimeSlider()
{
    m_sliderTime.SetThumbRatio(m_scale.GetSpanRatio());
    // Slider position is the window end in seconds; the thumb ratio is span divided by day.
    m_sliderTime.SetPos(static_cast<int>(m_scale.GetEnd()));
}

void CWndCurveBase::NotifyRangeChanged() { OnTimeRangeChanged(m_scale.GetStart(), m_scale.GetEnd()); }

void CWndCurveBase::ShowZoomBox()
{
    // Restarts the 500 ms timer at each wheel step, so the box stays up while the wheel turns.
    KillTimer(kZoomTimer);
    m_bZoomShown = TRUE;
    SetTimer(kZoomTimer, 500);
}

void CWndCurveBase::HideZoomBox()
{
    if (GetSafeHwnd() != nullptr) {
        KillTimer(kZoomTimer);
    }
    m_bZoomShown = FALSE;
    if (GetSafeHwnd() != nullptr) {
        InvalidateRect(m_rcZoom, FALSE);
    }
}

// ---- mouse, wheel, timer ----

void CWndCurveBase::OnLButtonDown(UINT, CPoint point)
{
    // Capture keeps mouse moves arriving outside the window until the button is released.
    SetCapture();
    m_bTracking = TRUE;
    SetFocus();
    MoveCursorTo(point);
    m_strCursor = GetTimeLabel(m_scale.GetAnchor(), &point);
    InvalidateRect(m_rcLabel, FALSE);
}

void CWndCurveBase::OnMouseMove(UINT, CPoint point)
{
    if (m_bTracking) {
        MoveCursorTo(point);
        m_strCursor = GetTimeLabel(m_scale.GetAnchor(), &point);
        InvalidateRect(m_rcLabel, FALSE);
    }
}

void CWndCurveBase::OnLButtonUp(UINT, CPoint)
{
    if (GetCapture() == this) {
        ReleaseCapture();
    }
    m_bTracking = FALSE;
}

// Another window took the mouse (a popup, a drag elsewhere): no button-up will come.
void CWndCurveBase::OnCaptureChanged(CWnd*) { m_bTracking = FALSE; }

void CWndCurveBase::OnLButtonDblClk(UINT, CPoint point)
{
    // Reports the anchor that the preceding button-down already moved.
    if (m_rcData.PtInRect(point)) {
        OnTimeSelected(m_scale.GetAnchor());
    }
}

BOOL CWndCurveBase::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    // While the shown line slider has focus, the wheel gets default handling. Otherwise a positive
    // delta zooms in, and zero or negative zooms out.
    if (m_bLineSlider && GetFocus() == &m_sliderLine) {
        return CWnd::OnMouseWheel(nFlags, zDelta, pt);
    }
    if (zDelta > 0) {
        m_scale.ZoomIn();
    } else {
        m_scale.ZoomOut();
    }
    SyncCursor();
    ShowZoomBox();
    UpdateTimeSlider();
    NotifyRangeChanged();
    InvalidateChart();
    return TRUE;
}

void CWndCurveBase::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kZoomTimer) {
        HideZoomBox();
        return;
    }
    CWnd::OnTimer(nIDEvent);
}

void CWndCurveBase::OnDestroy()
{
    CWnd::OnDestroy();
    // Stops the zoom timer and clears the flag.
    HideZoomBox();
}

void CWndCurveBase::OnTimeSlider(LPARAM pos)
{
    int end = static_cast<int>(pos);
    // Positions at 99 % of the day or more (85536 and above) snap to 86400, so the window can
    // reach the day's end.
    if (pos / 86400.0 >= 0.99) {
        end = 86400;
    }
    m_scale.ScrollEndTo(end);
    SyncCursor();
    NotifyRangeChanged();
    InvalidateChart();
}

LRESULT CWndCurveBase::OnSliderSet(WPARAM wParam, LPARAM lParam)
{
    if (wParam == kTimeSliderId) {
        OnTimeSlider(lParam);
    } else {
        // Any id other than the time slider's is treated as the line slider. Tracking moves only
        // the time slider, so rows move on set alone.
        OnLineScroll(static_cast<int>(lParam));
    }
    return 0;
}

LRESULT CWndCurveBase::OnSliderTrack(WPARAM wParam, LPARAM lParam)
{
    if (wParam == kTimeSliderId) {
        OnTimeSlider(lParam);
    }
    return 0;
}

// ---- the file start of the fed curves ----

CWndCurveBase::FileStart CWndCurveBase::TodayStart()
{
    // Current local date and time; nSecOfDay and llStartUs keep their defaults.
    FileStart start;
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    start.st.wYear = static_cast<WORD>(tm.tm_year + 1900);
    start.st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    start.st.wDay = static_cast<WORD>(tm.tm_mday);
    start.st.wHour = static_cast<WORD>(tm.tm_hour);
    start.st.wMinute = static_cast<WORD>(tm.tm_min);
    start.st.wSecond = static_cast<WORD>(tm.tm_sec);
    return start;
}

void CWndCurveBase::KeepFileInfo(const _tagRecFileInfo* pInfo, FileStart* pStart)
{
    if (pInfo == nullptr || pStart == nullptr) {
        return;
    }
    pStart->st = pInfo->stStart;
    pStart->nSecOfDay = pInfo->stStart.wHour * 3600 + pInfo->stStart.wMinute * 60 + pInfo->stStart.wSecond;
    pStart->llStartUs = pInfo->llStartTime;
    // With seek enabled, the view jumps to the file's span. Example: 10:00:00 for 5400000 ms gives
    // 36000..41400, which SetRange widens to the 3H level: 36000..46800.
    if (CSetting::GetInstance()->GetSeekGraphs() != 0) {
        const double from = pStart->nSecOfDay;
        const double to = std::min(from + std::max(pInfo->nDuration, 0) / 1000, 86400.0);
        SetVisibleRange(from, to);
    }
    RefreshCursorLabel();
}

void CWndCurveBase::ForgetFileInfo(FileStart* pStart)
{
    *pStart = TodayStart();
    // The view of a window just made: the whole day at the widest level, no cursor on it.
    m_scale.SetRange(0, 86400);
    // Anchor and cursor go to zero, with the slider thumb full and at zero.
    m_scale.SetAnchor(0);
    SetCursorX(0);
    m_sliderTime.SetThumbRatio(1.0);
    m_sliderTime.SetPos(0);
    NotifyRangeChanged();
    InvalidateChart();
    RefreshCursorLabel();
}

BOOL CWndCurveBase::FrameSecond(const FileStart& start, uint64_t timeUs, int64_t* pSecond)
{
    // Times before the file start are rejected. Example: start second 3600, 2.5 s after start
    // gives 3602. Files running past midnight give seconds beyond 86400.
    const int64_t diff = static_cast<int64_t>(timeUs) - start.llStartUs;
    if (diff < 0) {
        return FALSE;
    }
    *pSecond = diff / 1000000 + start.nSecOfDay;
    return TRUE;
}

CString CWndCurveBase::FormatDayTime(const SYSTEMTIME& st, int64_t seconds)
{
    // Only the date is kept, so seconds count from midnight.
    SYSTEMTIME day{};
    day.wYear = st.wYear;
    day.wMonth = st.wMonth;
    day.wDay = st.wDay;
    return FormatDateTime(SystemTimeAddSeconds(day, seconds));
}

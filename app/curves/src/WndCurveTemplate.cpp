/*
 * Draws either one of eight value curves or an event chart over a window of seconds within a day,
 * chosen by the current curve id. The constructor sets up every CDrawCurve from kFrames, and
 * OnCreate loads the image used for event markers. SetEvents, SetCurveId, SetFileInfo and
 * ClearRecording only store state and ask for a repaint while the window exists. DrawData passes
 * the visible window to all curves, then hands off to DrawEventChart or draws the selected curve
 * with a centred note on top. The event chart marks only the events dated on the file's start day
 * and rebuilds m_markers on each paint.
 */
#include "WndCurveTemplate.h"

#include <algorithm>

#include "CommonFunc.h"
#include "Language.h"
#include "Setting.h"

namespace {

// Grid line k is labelled labelStart + k * labelStep, so the second frame reads -10, -4, 2 … 44
// over its ten lines.
struct CurveFrame {
    int yMin, yMax, grid, labelStart, labelStep;
};
// Ranges, grid divisions and grid labels of the eight value curves, in the order of kCurveIds.
constexpr CurveFrame kFrames[CWndCurveTemplate::kCurveCount] = {
    {0, 9, 8, 1, 1},         {-10, 50, 10, -10, 6}, {0, 400, 5, 0, 80},    {0, 10, 5, 0, 2},
    {0, 10000, 10, 0, 1000}, {0, 80, 8, 0, 10},     {0, 5000, 5, 0, 1000}, {0, 10000, 5, 0, 2000},
};
// Consecutive event markers are staggered about the middle so that neighbours stay apart.
constexpr int kStagger[6] = {0, -1, 1, -2, 2, -3};

}  // namespace

BEGIN_MESSAGE_MAP(CWndCurveTemplate, CWndCurveBase)
    ON_WM_CREATE()
END_MESSAGE_MAP()

CWndCurveTemplate::CWndCurveTemplate()
{
    // Until SetFileInfo runs, the chart is framed on today's start.
    m_fileStart = TodayStart().st;
    for (int i = 0; i < kCurveCount; ++i) {
        const CurveFrame& f = kFrames[i];
        // The x axis counts seconds of the day. DrawData later narrows it to the visible window.
        m_curves[i].SetXRange(0, 86400);
        m_curves[i].SetYRange(f.yMin, f.yMax);
        m_curves[i].SetGridCount(f.grid);
        // Only as many labels as grid divisions are set, so the first frame gets eight labels, 1
        // to 8.
        for (int k = 0; k < f.grid; ++k) {
            CString label;
            label.Format(L"%d", f.labelStart + k * f.labelStep);
            m_curves[i].SetYLabel(k, label);
        }
    }
}

CWndCurveTemplate::~CWndCurveTemplate()
{
    delete m_pEventImage;
    m_pEventImage = nullptr;
}

int CWndCurveTemplate::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWndCurveBase::OnCreate(lpCreateStruct) == -1) {
        return -1;
    }
    // CreateImage or the load may fail. DrawEventChart tests both null and IsValid, so a failure
    // only hides the markers.
    m_pEventImage = CreateImage(1);
    if (m_pEventImage != nullptr) {
        m_pEventImage->LoadFile(CSetting::GetInstance()->GetThemePath() + L"curve/round_point.png");
    }
    return 0;
}

// Gives the slot in m_curves and kFrames that kCurveIds holds for an id, or -1 when the id names
// no value curve, in which case DrawData draws nothing.
int CWndCurveTemplate::CurveIndex(int id)
{
    for (int i = 0; i < kCurveCount; ++i) {
        if (kCurveIds[i] == id) return i;
    }
    return -1;
}

void CWndCurveTemplate::SetEvents(const std::vector<_tagRecEvent>& events)
{
    m_events = events;
    // The check on the window handle lets setters run before the window is created.
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

void CWndCurveTemplate::SetCurveId(int id)
{
    m_nCurveId = id;
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

void CWndCurveTemplate::SetFileInfo(const _tagRecFileInfo* pInfo)
{
    if (pInfo == nullptr) {
        return;
    }
    m_fileStart = pInfo->stStart;
    // Seconds since midnight: a start of 01:02:03 gives 3723.
    m_nFileStartSec = pInfo->stStart.wHour * 3600 + pInfo->stStart.wMinute * 60 + pInfo->stStart.wSecond;
    // The chart marks the events of the day that plays.
    m_nEventYear = pInfo->stStart.wYear;
    m_nEventMonth = pInfo->stStart.wMonth;
    m_nEventDay = pInfo->stStart.wDay;
    if (GetSafeHwnd() != nullptr) InvalidateData();
}

void CWndCurveTemplate::ClearRecording()
{
    m_fileStart = TodayStart().st;
    m_nFileStartSec = 0;
    // A zero year switches the event markers off, because DrawEventChart requires m_nEventYear to
    // be non-zero.
    m_nEventYear = m_nEventMonth = m_nEventDay = 0;
    if (GetSafeHwnd() != nullptr) InvalidateData();
}

void CWndCurveTemplate::DrawData(HDC hDC, const RECT* pData, double start, double end)
{
    const RECT rc = *pData;
    // Every curve gets the window, even when nothing is drawn, so a later change of curve id shows
    // the same span.
    for (CDrawCurve& c : m_curves) {
        c.SetXRange(start, end);
    }
    // An empty data rectangle or an empty time window leaves the area blank.
    if (rc.right <= rc.left || rc.bottom <= rc.top || start >= end) {
        return;
    }
    if (m_nCurveId == kEventChart) {
        DrawEventChart(hDC, rc, start, end);
        return;
    }
    const int index = CurveIndex(m_nCurveId);
    if (index >= 0) {
        m_curves[index].Draw(hDC, rc.left, rc.top, rc.right, rc.bottom, static_cast<int>(start), static_cast<int>(end));
        // The note from language string 12050 is drawn centred over every value curve, after the
        // curve itself.
        DrawNoData(hDC, rc);
    }
}

void CWndCurveTemplate::DrawNoData(HDC hDC, const RECT& rc)
{
    const CString note = LangString(12050);
    // Font, background mode and colour are saved here and put back in reverse order below.
    HGDIOBJ oldFont = SelectObject(hDC, KeptSysFont(m_fontNote, 14, FW_NORMAL));
    const int oldMode = SetBkMode(hDC, TRANSPARENT);
    const COLORREF oldText = SetTextColor(hDC, 0x606060);
    RECT box = rc;
    DrawText(hDC, note.GetString(), note.GetLength(), &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    SetTextColor(hDC, oldText);
    SetBkMode(hDC, oldMode);
    SelectObject(hDC, oldFont);
}

void CWndCurveTemplate::DrawEventChart(HDC hDC, const RECT& rc, double start, double end)
{
    HPEN pen = CreatePen(PS_SOLID, 1, 0xAEAEAE);
    HGDIOBJ oldFont = SelectObject(hDC, KeptSysFont(m_fontAxis, 12, FW_BOLD));
    HGDIOBJ oldPen = SelectObject(hDC, pen);
    const int oldMode = SetBkMode(hDC, TRANSPARENT);
    int g = 0;
    // g is then used as the height of each label box, which is centred on its grid line.
    GetStringExtent(hDC, CString(L"ABC中文"), &g);
    for (int k = 0; k <= 8; ++k) {
        // Nine lines, k 0 to 8, one ninth of the height apart. With a height of 180 they sit at
        // bottom, bottom-20 … bottom-160, leaving the top ninth free.
        const int y = rc.bottom - k * (rc.bottom - rc.top) / 9;
        CString label;
        label.Format(L"%d", k);
        RECT box{rc.left - 40, y + g / 2 - g, rc.left - 2, y + g / 2};
        DrawText(hDC, label.GetString(), label.GetLength(), &box, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
        MoveToEx(hDC, rc.left, y, nullptr);
        LineTo(hDC, rc.right, y);
    }
    SetBkMode(hDC, oldMode);
    // Holds the bottom-left corner of each drawn marker and is rebuilt on every paint.
    m_markers.clear();
    if (m_pEventImage != nullptr && m_pEventImage->IsValid() && m_nEventYear != 0) {
        const int saved = SaveDC(hDC);
        IntersectClipRect(hDC, rc.left, rc.top, rc.right, rc.bottom);
        // A marker is 22 px tall, and kStagger moves it between -3 and +2 steps. A height of 222
        // gives a step of 10, so marker bottoms fall between mid-30 and mid+20.
        const int step = (rc.bottom - rc.top - 22) / 20;
        int n = 0;
        for (const _tagRecEvent& ev : m_events) {
            if (ev.stTime.wYear != m_nEventYear || ev.stTime.wMonth != m_nEventMonth || ev.stTime.wDay != m_nEventDay) {
                continue;
            }
            const int s = ev.stTime.wHour * 3600 + ev.stTime.wMinute * 60 + ev.stTime.wSecond;
            if (s < start || s > end) {
                continue;
            }
            const int x = ValueToX(rc, s, start, end);
            // n counts only the markers actually drawn, so the stagger cycles over the visible
            // events alone.
            const int bottom = (rc.top + rc.bottom) / 2 + kStagger[n % 6] * step;
            m_pEventImage->DrawToRect(hDC, RECT{x, bottom - 22, x + 22, bottom});
            m_markers.push_back(POINT{x, bottom});
            ++n;
        }
        RestoreDC(hDC, saved);
    }
    SelectObject(hDC, oldPen);
    SelectObject(hDC, oldFont);
    DeleteObject(pen);
}

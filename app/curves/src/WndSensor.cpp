/*
 * Plots three acceleration axes, X, Y and Z, each in its own colour, against the seconds of one
 * day, with G labels, a dotted grid and a small legend in the left margin. AddSample files thinned
 * points under the day offset of their time in m_days and keeps the newest point per axis in m_cur
 * for a marker. DrawData draws only the day at offset 0, clipped to the data rectangle. m_date
 * labels the time axis, and SetDate clears the samples when the calendar day changes.
 */
#include "WndSensor.h"

#include <algorithm>
#include <cstdlib>

#include "CommonFunc.h"
#include "DrawCurve.h"
#include "DrawFuncs.h"

namespace {
constexpr COLORREF kAxisColour[3] = {0xE61414, 0x201AEB, 0x327C1C};
constexpr const wchar_t* kAxisName[3] = {L"X", L"Y", L"Z"};
constexpr int kLegendGap = 4;  // between the legend and the value labels
}  // namespace

BEGIN_MESSAGE_MAP(CWndSensor, CWndCurveBase)
    ON_WM_CREATE()
END_MESSAGE_MAP()

CWndSensor::CWndSensor() : m_start(TodayStart())
{
    m_font.Attach(CreateSysFont(12, FW_BOLD));
    m_date = m_start.st;
    // m_date keeps only the date, and the time fields are zeroed.
    m_date.wHour = m_date.wMinute = m_date.wSecond = m_date.wMilliseconds = 0;
}

CWndSensor::~CWndSensor() = default;

int CWndSensor::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWndCurveBase::OnCreate(lpCreateStruct) == -1) {
        return -1;
    }
    // The margin is measured once, when the window is created.
    SetLeftMargin(MeasureMargin());
    return 0;
}

int CWndSensor::LabelWidth(HDC hDC)
{
    HGDIOBJ old = SelectObject(hDC, m_font.m_hObject);
    int w = 0;
    for (const wchar_t* text : {L"+2G", L"-2G"}) {
        w = std::max(w, GetTextExtent(hDC, text, static_cast<int>(wcslen(text))));
    }
    SelectObject(hDC, old);
    // The width is never less than 40 px, even when both labels are narrower.
    return std::max(40, w + 6);
}

int CWndSensor::LegendWidth(HDC hDC)
{
    HGDIOBJ old = SelectObject(hDC, m_font.m_hObject);
    int w = 0;
    for (const wchar_t* text : kAxisName) {
        w = std::max(w, GetTextExtent(hDC, text, 1));
    }
    SelectObject(hDC, old);
    return w + 8;
}

int CWndSensor::MeasureMargin()
{
    HDC dc = CreateCompatibleDC(nullptr);
    // The 20 px before the legend matches the legend's left edge at x 20 in DrawData. The whole
    // margin is at least 50.
    const int margin = 20 + LegendWidth(dc) + kLegendGap + LabelWidth(dc);
    DeleteDC(dc);
    return std::max(margin, 50);
}

// Drops a point whose second is not later than the last one. When the new value is within 1 of
// both of the last two points, it moves the last point to the new second instead of adding it, so
// a flat run keeps only its ends. Example: values 100 and 101, then 100 at second 5, moves the
// last point to second 5.
void CWndSensor::AppendThinned(std::vector<SensorPoint>* pAxis, SensorPoint pt)
{
    std::vector<SensorPoint>& a = *pAxis;
    if (!a.empty() && a.back().second >= pt.second) {
        return;
    }
    if (a.size() >= 2 && std::abs(pt.value - a[a.size() - 1].value) < 2 &&
        std::abs(pt.value - a[a.size() - 2].value) < 2) {
        a.back().second = pt.second;
        return;
    }
    a.push_back(pt);
}

void CWndSensor::AddSample(uint64_t time, int x, int y, int z)
{
    int64_t t = 0;
    if (!FrameSecond(m_start, time, &t)) {
        return;  // before the file start
    }
    // t = 90000 gives a day offset of 86400 and s = 3600.
    const int64_t dayOffset = t / 86400 * 86400;
    const int32_t s = static_cast<int32_t>(t - dayOffset);
    const int values[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
        m_cur[i] = SensorPoint{s, values[i]};
    }
    auto it = std::find_if(m_days.begin(), m_days.end(), [&](const SensorDay& d) { return d.dayOffset == dayOffset; });
    if (it != m_days.end()) {
        for (int i = 0; i < 3; ++i) {
            AppendThinned(&it->axis[i], SensorPoint{s, values[i]});
        }
    } else {
        SensorDay day;
        day.dayOffset = static_cast<int32_t>(dayOffset);
        for (int i = 0; i < 3; ++i) {
            day.axis[i].push_back(SensorPoint{s, values[i]});
            // The first point of a new day has no earlier point to join, so its marker waits for
            // the next sample.
            m_cur[i].second = -1;  // no marker until the next sample
        }
        m_days.push_back(std::move(day));
    }
    InvalidateData();
}

void CWndSensor::ClearSamples()
{
    m_days.clear();
    InvalidateData();
}

void CWndSensor::SetDate(const SYSTEMTIME* pDate)
{
    if (pDate == nullptr) {
        return;
    }
    // Only year, month and day are compared, so a new time on the same day keeps the samples.
    if (pDate->wYear != m_date.wYear || pDate->wMonth != m_date.wMonth || pDate->wDay != m_date.wDay) {
        ClearSamples();
    }
    m_date = SYSTEMTIME{};
    m_date.wYear = pDate->wYear;
    m_date.wMonth = pDate->wMonth;
    m_date.wDay = pDate->wDay;
    RefreshCursorLabel();
}

void CWndSensor::SetFileInfo(const _tagRecFileInfo* pInfo)
{
    if (pInfo != nullptr) {
        m_date = pInfo->stStart;
    }
    KeepFileInfo(pInfo, &m_start);
}

void CWndSensor::ClearRecording()
{
    ClearSamples();
    for (SensorPoint& latest : m_cur)
        latest = SensorPoint{-1, 0};
    ForgetFileInfo(&m_start);
    // The samples are already cleared here, so SetDate only resets m_date to the start day and
    // refreshes the label.
    SetDate(&m_start.st);
}

void CWndSensor::DrawBackground(HDC hDC, const RECT* pClient) { FillRectColor(hDC, *pClient, 0xFEFEFE); }

CString CWndSensor::GetTimeLabel(double t, const POINT*) { return FormatDayTime(m_date, static_cast<int64_t>(t)); }

void CWndSensor::DrawData(HDC hDC, const RECT* pData, double start, double end)
{
    const RECT rc = *pData;
    if (rc.right <= rc.left || rc.bottom <= rc.top || end <= start) {
        return;
    }
    HPEN dotPen = CreatePen(PS_DOT, 1, 0xAEAEAE);
    HGDIOBJ oldPen = SelectObject(hDC, dotPen);
    HGDIOBJ oldFont = SelectObject(hDC, m_font.m_hObject);
    const COLORREF oldText = SetTextColor(hDC, 0x000000);
    // The height is split into quarters for the five value labels and the middle half used by the
    // legend.
    const int q = (rc.bottom - rc.top) / 4;
    const int mid = (rc.top + rc.bottom) / 2;
    const int labelW = LabelWidth(hDC);
    // The legend only where it fits between x 20 and the value labels.
    const RECT legend{20, mid - q, rc.left - labelW - kLegendGap, mid + q};
    if (legend.right - legend.left >= LegendWidth(hDC) && legend.bottom > legend.top) {
        FillSolidRect(hDC, legend, 0xFFFFFF);
        const int oldMode = SetBkMode(hDC, TRANSPARENT);
        // X sits at the top of the legend box, Y in the middle and Z at the bottom.
        const UINT vAlign[3] = {DT_TOP, DT_VCENTER, DT_BOTTOM};
        for (int i = 0; i < 3; ++i) {
            SetTextColor(hDC, kAxisColour[i]);
            RECT box = legend;
            DrawText(hDC, kAxisName[i], 1, &box, DT_SINGLELINE | DT_CENTER | vAlign[i]);
        }
        SetBkMode(hDC, oldMode);
        SetTextColor(hDC, 0x000000);
    }
    const int oldMode = SetBkMode(hDC, TRANSPARENT);
    for (int k = 0; k <= 4; ++k) {
        // Labels run from m_nMaxG down to m_nMinG with integer division: a range of +2 to -2 gives
        // +2, +1, 0, -1, -2.
        const int value = m_nMaxG - k * (m_nMaxG - m_nMinG) / 4;
        CString label;
        label.Format(value > 0 ? L"+%dG" : L"%dG", value);
        const int y = rc.top + k * q;
        int th = 0;
        GetTextExtent(hDC, label.GetString(), label.GetLength(), &th);
        RECT box{rc.left - labelW - 2, y - th / 2, rc.left - 2, y - th / 2 + th};
        DrawText(hDC, label.GetString(), label.GetLength(), &box, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
        // No grid line is drawn at k = 4, the bottom edge.
        if (k < 4) {
            MoveToEx(hDC, rc.left - 2, y, nullptr);
            LineTo(hDC, rc.right, y);
        }
    }
    SetBkMode(hDC, oldMode);
    SetTextColor(hDC, oldText);
    SelectObject(hDC, oldFont);
    {
        const int saved = SaveDC(hDC);
        IntersectClipRect(hDC, rc.left, rc.top, rc.right, rc.bottom);
        for (const SensorDay& day : m_days) {
            if (day.dayOffset != 0) {
                continue;  // samples after midnight are kept, the axis shows the start's day
            }
            for (int i = 0; i < 3; ++i) {
                DrawAxis(hDC, rc, day.axis[i], kAxisColour[i], m_cur[i], start, end);
            }
        }
        RestoreDC(hDC, saved);
    }
    SelectObject(hDC, oldPen);
    DeleteObject(dotPen);
}

void CWndSensor::DrawAxis(HDC hDC, const RECT& rc, const std::vector<SensorPoint>& pts, COLORREF colour,
                          const SensorPoint& latest, double start, double end)
{
    const int left = rc.left, top = rc.top, right = rc.right, bottom = rc.bottom;
    auto yOf = [&](int v) {
        // Value 0 sits at mid-height. ±2048 reaches the top and bottom edges, and larger values
        // fall outside and are clipped.
        return static_cast<int>((top + bottom) / 2 - static_cast<double>(bottom - top) * v / 4096);
    };
    auto xOf = [&](double s) { return static_cast<int>((s - start) * (right - left) / (end - start) + left); };
    HPEN pen = CreatePen(PS_SOLID, 2, colour);
    HGDIOBJ oldPen = SelectObject(hDC, pen);
    // The latest-value marker is drawn only when it lies in the window and at least 10 px left of
    // the right edge.
    if (latest.second >= 0 && start <= latest.second && latest.second <= end && xOf(latest.second) + 10 < right) {
        DrawCurveMarker(hDC, xOf(latest.second), yOf(latest.value));
    }
    bool beyond = false;
    bool drawn = false;
    int lastX = 0;
    // Walks from the newest point back. Points after the window only set beyond. The newest
    // visible point is joined by a flat line from the right edge when points lay beyond. The walk
    // stops at the first point before the window, joining it to the left edge, or drawing a
    // full-width line at its value when no point fell inside.
    for (size_t n = pts.size(); n-- > 0;) {
        const SensorPoint& p = pts[n];
        if (p.second > end) {
            beyond = true;
            continue;
        }
        const int y = yOf(p.value);
        if (p.second >= start) {
            const int x = xOf(p.second);
            if (!drawn) {
                if (beyond) {
                    MoveToEx(hDC, right, y, nullptr);
                    LineTo(hDC, x, y);
                }
                MoveToEx(hDC, x, y, nullptr);
                drawn = true;
            } else {
                LineTo(hDC, x, y);
            }
            lastX = x;
            continue;
        }
        if (beyond && !drawn) {
            MoveToEx(hDC, right, y, nullptr);
            LineTo(hDC, left, y);
        } else if (drawn && lastX > left) {
            LineTo(hDC, left, y);
        }
        break;
    }
    SelectObject(hDC, oldPen);
    DeleteObject(pen);
}

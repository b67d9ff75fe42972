/*
 * Plots speed against seconds from the file start on one CDrawCurve with five grid lines. The y
 * range starts at 0..150 and grows in steps of 50 when a faster speed arrives, but never shrinks
 * until ClearCurve resets it. The unit label comes from the settings, and DrawData and
 * OnTimeRangeChanged pass the visible window straight to the curve.
 */
#include "WndSpeedCurve.h"

#include "Setting.h"

CWndSpeedCurve::CWndSpeedCurve() : m_start(TodayStart())
{
    m_curve.SetGridCount(5);
    SetYRangeWithLabels(0, 150);
    m_curve.SetXRange(0, 86400);
    SetSpeedUnit(0);
}

void CWndSpeedCurve::SetYRangeWithLabels(int min, int max)
{
    m_curve.SetYRange(min, max);
    if (max > min) {
        for (int i = 0; i < 5; ++i) {
            CString label;
            // Labels use integer steps of the range over five: 0..150 gives 0, 30, 60, 90, 120.
            label.Format(L"%d", i * ((max - min) / 5));
            m_curve.SetYLabel(i, label);
        }
    }
}

void CWndSpeedCurve::AddSpeed(uint64_t time, unsigned speed)
{
    int64_t x = 0;
    if (!FrameSecond(m_start, time, &x)) {
        return;  // before the file start: it would land earlier in the day than the recording
    }
    if (speed > 150) {
        // The top is always at least the speed: 151 and 200 give 200, 201 gives 250, and 251 gives
        // 300.
        const int top = static_cast<int>((speed - 101) / 50 * 50 + 150);
        // The range only grows: points already drawn stay inside the data area.
        if (top > m_curve.GetYMax()) {
            SetYRangeWithLabels(0, top);
            InvalidateChart();
        }
    }
    m_curve.AddPoint(CurvePoint{static_cast<int32_t>(x), static_cast<int32_t>(speed)});
    InvalidateData();
}

void CWndSpeedCurve::ClearCurve()
{
    m_curve.Clear();
    SetYRangeWithLabels(0, 150);
    InvalidateChart();
}

void CWndSpeedCurve::SetFileInfo(const _tagRecFileInfo* pInfo) { KeepFileInfo(pInfo, &m_start); }

void CWndSpeedCurve::ClearRecording()
{
    ClearCurve();
    ForgetFileInfo(&m_start);
}

void CWndSpeedCurve::TruncateAfter(int second)
{
    m_curve.TruncateAfter(second);
    InvalidateData();
}

void CWndSpeedCurve::SetSpeedUnit(int)
{
    // The argument is ignored, and the unit is read from the settings. Values 2 and 3 select mp/h
    // and kn, and any other value selects km/h.
    switch (CSetting::GetInstance()->GetSpeedUnit()) {
    case 2:
        m_curve.SetUnitLabel(L"mp/h");
        break;
    case 3:
        m_curve.SetUnitLabel(L"kn");
        break;
    default:
        m_curve.SetUnitLabel(L"km/h");
        break;
    }
    if (GetSafeHwnd() != nullptr) {
        const RECT r = m_curve.GetUnitRect();
        // Only the unit label's rectangle is repainted.
        InvalidateRect(&r, FALSE);
    }
}

void CWndSpeedCurve::DrawData(HDC hDC, const RECT* pData, double start, double end)
{
    m_curve.Draw(hDC, pData->left, pData->top, pData->right, pData->bottom, static_cast<int>(start),
                 static_cast<int>(end));
}

void CWndSpeedCurve::OnTimeRangeChanged(double start, double end)
{
    m_curve.SetXRange(start, end);
    InvalidateData();
}

CString CWndSpeedCurve::GetTimeLabel(double t, const POINT*)
{
    return FormatDayTime(m_start.st, static_cast<int64_t>(t));
}

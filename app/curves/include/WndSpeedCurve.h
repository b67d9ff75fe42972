// The speed of the playing recording over the time of day: one point per GPS fix, five grid lines,
// speed labels and the unit of the settings.
#pragma once

#include <cstdint>

#include "DrawCurve.h"
#include "WndCurveBase.h"

class CWndSpeedCurve : public CWndCurveBase {
public:
    CWndSpeedCurve();
    ~CWndSpeedCurve() override = default;

    // time: the frame time in microseconds; speed in whole km/h.
    void AddSpeed(uint64_t time, unsigned speed);
    void ClearCurve();
    void SetFileInfo(const _tagRecFileInfo* pInfo);
    // No recording: no points, the whole of today shown, as at start.
    void ClearRecording();
    void TruncateAfter(int second);
    // The label follows the unit the settings resolve to (the raw key may be 0, "by language"),
    // so label and drawn values always agree; the code only asks for the refresh.
    void SetSpeedUnit(int code);

    CDrawCurve& GetCurve() { return m_curve; }

protected:
    void DrawData(HDC hDC, const RECT* pData, double start, double end) override;
    void OnTimeRangeChanged(double start, double end) override;
    CString GetTimeLabel(double t, const POINT* pt) override;

private:
    void SetYRangeWithLabels(int min, int max);

    CDrawCurve m_curve;
    FileStart m_start;
};

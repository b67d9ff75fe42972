// The three G-sensor axes of the playing recording on a fixed -2 G .. +2 G scale, with a legend and
// a marker on the latest sample of each axis. Samples are stored per day and thinned on the way in.
#pragma once

#include <cstdint>
#include <vector>

#include "WndCurveBase.h"

class CWndSensor : public CWndCurveBase {
public:
    struct SensorPoint {
        int32_t second;  // within its day
        int32_t value;   // G x 1024
    };
    struct SensorDay {
        int32_t dayOffset;  // 0 for the day of the file start, 86400 for the next, ...
        std::vector<SensorPoint> axis[3];
    };

    CWndSensor();
    ~CWndSensor() override;

    // Values in 1/1024 G; time: the frame time in microseconds.
    void AddSample(uint64_t time, int x, int y, int z);
    void ClearSamples();
    void SetDate(const SYSTEMTIME* pDate);
    void SetFileInfo(const _tagRecFileInfo* pInfo);
    // No recording: no samples or markers, the whole of today shown, as at start.
    void ClearRecording();

    const std::vector<SensorDay>& GetDays() const { return m_days; }
    SensorPoint GetLatest(int axis) const { return m_cur[axis]; }
    // Thinning rule for one axis array (exposed for tests and the export of the same data).
    static void AppendThinned(std::vector<SensorPoint>* pAxis, SensorPoint pt);
    // The margin the labels and the legend need in this window's font.
    int MeasureMargin();

protected:
    void DrawBackground(HDC hDC, const RECT* pClient) override;
    void DrawData(HDC hDC, const RECT* pData, double start, double end) override;
    CString GetTimeLabel(double t, const POINT* pt) override;
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    DECLARE_MESSAGE_MAP()

private:
    void DrawAxis(HDC hDC, const RECT& rc, const std::vector<SensorPoint>& pts, COLORREF colour,
                  const SensorPoint& latest, double start, double end);
    int LabelWidth(HDC hDC);
    int LegendWidth(HDC hDC);

    int m_nMinG = -2;
    int m_nMaxG = 2;
    CFont m_font;
    std::vector<SensorDay> m_days;
    SensorPoint m_cur[3] = {{-1, 0}, {-1, 0}, {-1, 0}};
    SYSTEMTIME m_date{};
    FileStart m_start;
};

// Drawing primitives of the curve rows: coloured time spans, a value polyline with its grid, and a
// two-level step line. The x axis of all three is a second of the day; the owner passes the visible
// window on every draw and all three draw with GDI on the owner's memory DC.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "ThreadBase.h"
#include "win/afxwin.h"

struct ColorCell {
    int32_t from;  // second of the day
    int32_t to;    // may exceed 86400 for a span that runs past midnight
    COLORREF colour;
};

struct CurvePoint {
    int32_t x;  // second of the day
    int32_t y;  // value (km/h for speeds)
};

struct PulseSample {
    uint8_t state;  // 0 or 1
    int32_t time;   // second of the day
};

// The marker on the last drawn point: 8 x 8, corners 6 x 6, outlined with the selected pen.
void DrawCurveMarker(HDC hDC, int x, int y);

// A row of recording spans. A worker thread may add cells while the UI thread paints.
class CDrawColorCell {
public:
    CDrawColorCell() = default;
    virtual ~CDrawColorCell() = default;
    CDrawColorCell(const CDrawColorCell&) = delete;
    CDrawColorCell& operator=(const CDrawColorCell&) = delete;

    void SetRange(double min, double max);
    BOOL IsEmpty();
    void AddCell(const ColorCell& cell);
    void Clear();
    void SetLabel(const wchar_t* label);
    // The label's font height in pixels (14 unless a low strip asks for less).
    void SetLabelHeight(int pixels);
    int GetLabelHeight() const { return m_nLabelHeight; }
    CString GetLabel() const { return m_strLabel; }
    std::vector<ColorCell> GetCells();
    // visFrom / visTo -1: the range bounds.
    void Draw(HDC hDC, int left, int top, int right, int bottom, int visFrom, int visTo);

private:
    CMutexLock m_lock;
    std::vector<ColorCell> m_cells;
    CString m_strLabel;
    CFont m_font;
    int m_nLabelHeight = 14;
    double m_dMin = 0;
    double m_dMax = 100;
};

// A time/value polyline with horizontal grid lines, their labels and a unit label. Values are
// stored as km/h and shown in the speed unit of the settings.
class CDrawCurve {
public:
    CDrawCurve() = default;
    virtual ~CDrawCurve() = default;
    CDrawCurve(const CDrawCurve&) = delete;
    CDrawCurve& operator=(const CDrawCurve&) = delete;

    void SetXRange(double min, double max);
    void SetYRange(double min, double max);
    void SetGridCount(int n) { m_nGridCount = n; }
    void SetYLabel(int index, const wchar_t* label);
    void SetUnitLabel(const wchar_t* label);
    RECT GetUnitRect() const { return m_rcUnit; }
    // Both keep the points ordered by x (an equal x goes after the ones stored).
    void AddPoint(const CurvePoint& pt);
    void InsertPoint(int x, int y);
    void TruncateAfter(int t);
    void Clear();
    // from -1: the x range's minimum.
    void Draw(HDC hDC, int left, int top, int right, int bottom, int from, int to);
    // Draws every point, one LineTo each (the reference the column reduction of Draw must match).
    void DrawEachPoint(HDC hDC, int left, int top, int right, int bottom, int from, int to);

    double GetYMin() const { return m_dYMin; }
    double GetYMax() const { return m_dYMax; }
    int GetGridCount() const { return m_nGridCount; }
    CString GetYLabel(int index) const;
    CString GetUnitLabel() const { return m_strUnit; }
    std::vector<CurvePoint> GetPoints();
    size_t GetPointCount();
    // Bytes the stored points take (capacity included).
    size_t GetMemoryBytes();

private:
    void DrawFrame(HDC hDC, int left, int top, int right, int bottom, double* pStep);
    void DrawLine(HDC hDC, int left, int top, int right, int bottom, int from, int to, bool bReduce);
    void DrawImpl(HDC hDC, int left, int top, int right, int bottom, int from, int to, bool bReduce);
    // The first point after x / at or after x; the points are kept ordered by x.
    std::vector<CurvePoint>::iterator UpperBound(int x);
    std::vector<CurvePoint>::iterator LowerBound(int x);

    CMutexLock m_lock;
    std::vector<CurvePoint> m_points;  // ordered by x
    std::map<int, CString> m_mapYLabel;
    double m_dXMin = 0;
    double m_dXMax = 86400;
    double m_dYMin = 0;
    double m_dYMax = 100;
    int m_nGridCount = 5;
    CString m_strUnit;
    RECT m_rcUnit{};
    CFont m_font;
};

// A two-level step line of on/off samples with a name; UI thread only.
class CDrawPulse {
public:
    CDrawPulse() = default;
    virtual ~CDrawPulse() = default;

    void SetRange(unsigned min, unsigned max);
    void AddSample(const PulseSample& sample) { m_samples.push_back(sample); }
    void TruncateAfter(unsigned t);
    void Clear() { m_samples.clear(); }
    void SetName(const wchar_t* name);
    // Narrow names come from recordings: at most nBytes are read (no terminator needed), UTF-8 or
    // else GB18030.
    void SetNameA(const char* name, size_t nBytes = 260);
    CString GetName() const { return m_strName; }
    const std::vector<PulseSample>& GetSamples() const { return m_samples; }
    unsigned GetMin() const { return m_nMin; }
    unsigned GetMax() const { return m_nMax; }
    // from / to -1: the range bounds.
    void Draw(HDC hDC, int left, int top, int right, int bottom, int from, int to);
    // Pixels the name takes in the font it is drawn with (0 without a name).
    int NameWidth(HDC hDC);

private:
    std::vector<PulseSample> m_samples;
    unsigned m_nMin = 0;
    unsigned m_nMax = 100;
    CString m_strName;
    CFont m_font;
};

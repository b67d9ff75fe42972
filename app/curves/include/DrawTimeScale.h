// The horizontal time axis of the curve windows: the visible window of one day (seconds 0..86400)
// at one of eight zoom levels, an anchor (the time under the cursor line), the mapping between x and
// seconds, and the ticks and "HH:MM" labels of the axis.
#pragma once

#include "win/afxwin.h"

class CDrawTimeScale {
public:
    struct Level {
        int span;   // seconds
        int major;  // major divisions across the span
        int minor;  // minor divisions per major one
        wchar_t name[64];
    };
    static constexpr int kLevelCount = 8;

    CDrawTimeScale();
    virtual ~CDrawTimeScale() = default;

    void ZoomIn();
    void ZoomOut();
    void SetRange(double from, double to);
    void Scroll(int delta);
    void ScrollEndTo(int t);
    double XToTime(int x) const;
    int AnchorToX() const;
    void SetAnchorFromPoint(const POINT* pt);
    void SetAnchor(int t) { m_anchor = t; }
    int GetAnchor() const { return m_anchor; }
    double GetStart() const { return m_start; }
    double GetEnd() const { return m_end; }
    double GetSpanRatio() const;
    int GetLevel() const { return m_level; }
    CString GetLevelName() const;
    const Level& GetLevelInfo(int level) const { return m_levels[level]; }
    RECT GetScaleRect() const { return m_scaleRect; }
    static CString FormatHourMinute(double t);
    static CString FormatClock(unsigned seconds);
    CString GetAnchorText() const { return FormatClock(static_cast<unsigned>(m_anchor < 0 ? 0 : m_anchor)); }
    void Draw(HDC hDC, const RECT* pRect);

private:
    void ApplyLevel();

    int m_level = 7;
    Level m_levels[kLevelCount];
    int m_anchor = 0;
    double m_start = 0;
    double m_end = 86400;
    RECT m_scaleRect{};
    CFont m_font;
};

// Time axis of the curve windows. After every operation 0 <= start < end <= 86400 holds and the
// window is as wide as the span of the current level.
#include "DrawTimeScale.h"

#include <cmath>
#include <cwchar>

#include "CommonFunc.h"
#include "DrawCurve.h"

namespace {
// Seconds in a day, used as the upper bound of every window and as the right clamp edge.
constexpr double kDay = 86400;
// Scroll treats a start below this as zero, and ignores moves no larger than it.
constexpr double kEpsilon = 0.000001;
}  // namespace

// Each level holds its span in seconds, its major tick count, the minor divisions per major step
// and the name shown in the zoom box. Index 0 is the narrowest level and index 7 is the whole day.
// The major step is span / major: for 3H that is 10800 / 9 = 1200 s, a label every 20 minutes; for
// 24H it is 7200 s, every two hours.
CDrawTimeScale::CDrawTimeScale()
    : m_levels{{300, 5, 6, L"5M"},    {600, 10, 6, L"10M"}, {1800, 10, 6, L"30M"},  {3600, 10, 6, L"1H"},
               {10800, 9, 10, L"3H"}, {21600, 6, 6, L"6H"}, {43200, 12, 6, L"12H"}, {86400, 12, 2, L"24H"}}
{
}

// Moves to the next narrower level; at level 0 neither the level nor the window changes.
void CDrawTimeScale::ZoomIn()
{
    if (m_level > 0) {
        --m_level;
        ApplyLevel();
    }
}

// Moves to the next wider level; at the widest level nothing changes.
void CDrawTimeScale::ZoomOut()
{
    if (m_level < kLevelCount - 1) {
        ++m_level;
        ApplyLevel();
    }
}

// Resizes the window to the span of the current level. It centres on the anchor if the anchor lies
// in the old window, otherwise on the old midpoint. Example: span 600 with anchor 1000 gives
// 700..1300; anchor 200 (below the half of 300) gives 0..600.
void CDrawTimeScale::ApplyLevel()
{
    const int span = m_levels[m_level].span;
    const int half = span / 2;
    double start;
    double end;
    if (m_start <= m_anchor && m_anchor <= m_end) {
        if (m_anchor < half) {
            start = 0;
            end = span;
        } else {
            start = m_anchor - half;
            end = m_anchor + half;
        }
    } else {
        const double mid = (m_start + m_end) / 2;
        start = mid - half;
        end = mid + half;
    }
    // Both clamps keep the width equal to span, because no span exceeds kDay. Example: span 3600
    // around mid 85000 reaches 86800 and is moved to 82800..86400.
    if (end > kDay) {
        start = kDay - span;
        end = kDay;
    } else if (start < 0) {
        start = 0;
        end = span;
    }
    m_start = start;
    m_end = end;
}

void CDrawTimeScale::SetRange(double from, double to)
{
    // Rejects negative starts, ends past the day, and empty or reversed ranges. Because the test
    // is negated, NaN inputs are rejected too.
    if (!(from >= 0 && to <= kDay && from < to)) {
        return;
    }
    const double d = to - from;
    // Picks the narrowest level whose span is at least d; d = 4000 exceeds 3600 and so gets level
    // 4 (10800). The window starts at from with that span, so it can reach past to.
    int level = 0;
    if (d > 43200)
        level = 7;
    else if (d > 21600)
        level = 6;
    else if (d > 10800)
        level = 5;
    else if (d > 3600)
        level = 4;
    else if (d > 1800)
        level = 3;
    else if (d > 600)
        level = 2;
    else if (d > 300)
        level = 1;
    m_level = level;
    const int span = m_levels[level].span;
    m_start = from;
    m_end = from + span;
    // Example: from 85000 with span 10800 would end at 95800, so the window becomes 75600..86400.
    if (m_end > kDay) {
        m_start = kDay - span;
        m_end = kDay;
    }
}

// Shifts both ends by delta seconds and keeps the width, clamping at either day edge. Example: a
// window of 1000..1600 with delta -1200 would start at -200, so it becomes 0..600.
void CDrawTimeScale::Scroll(int delta)
{
    const double width = m_end - m_start;
    double start = m_start + delta;
    double end = m_end + delta;
    if (start < kEpsilon) {
        start = 0;
        end = width;
    } else if (end > kDay) {
        start = kDay - width;
        end = kDay;
    }
    // Stores the result only on a real move, so a scroll pinned against an edge leaves the window
    // as it is.
    if (std::fabs(start - m_start) > kEpsilon || std::fabs(end - m_end) > kEpsilon) {
        m_start = start;
        m_end = end;
    }
}

// Converts the target end into a truncated delta; the end lands on t unless Scroll clamps it.
void CDrawTimeScale::ScrollEndTo(int t) { Scroll(static_cast<int>(t - m_end)); }

// Maps a pixel linearly onto the rectangle last recorded by Draw, returning 0 before any Draw.
// Example: a rect of 100..700 with a window of 0..3600 maps x = 400 to 1800.
double CDrawTimeScale::XToTime(int x) const
{
    const int w = m_scaleRect.right - m_scaleRect.left;
    if (w <= 0 || m_scaleRect.bottom <= m_scaleRect.top) {
        return 0;
    }
    return m_start + (m_end - m_start) / w * (x - m_scaleRect.left);
}

// Inverse of XToTime; an anchor outside the window gives an x outside the rectangle. Example:
// anchor 1800 in the case above gives 100 + 0.5 * 600 = 400.
int CDrawTimeScale::AnchorToX() const
{
    const int w = m_scaleRect.right - m_scaleRect.left;
    if (m_start > m_end || w <= 0 || m_scaleRect.bottom <= m_scaleRect.top || m_end <= m_start) {
        return 0;
    }
    return static_cast<int>(m_scaleRect.left + (m_anchor - m_start) / (m_end - m_start) * w);
}

void CDrawTimeScale::SetAnchorFromPoint(const POINT* pt)
{
    if (pt != nullptr) {
        // The anchor keeps whole seconds, truncated.
        m_anchor = static_cast<int>(XToTime(pt->x));
    }
}

// Fraction of the day the level covers, e.g. 3600 / 86400 ≈ 0.042 for 1H.
double CDrawTimeScale::GetSpanRatio() const { return m_levels[m_level].span / kDay; }

CString CDrawTimeScale::GetLevelName() const { return CString(m_levels[m_level].name); }

// Rounds to the nearest second, then drops the seconds; negative input shows 00:00. Example:
// 3659.6 becomes 3660, shown as 01:01.
CString CDrawTimeScale::FormatHourMinute(double t)
{
    const double r = t + 0.5;
    const unsigned s = r <= 0 ? 0u : static_cast<unsigned>(r);
    CString text;
    text.Format(L"%02d:%02d", s / 3600, s % 3600 / 60);
    return text;
}

// Hours are not wrapped at 24: 90061 gives 25:01:01.
CString CDrawTimeScale::FormatClock(unsigned seconds)
{
    CString text;
    text.Format(L"%02d:%02d:%02d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
    return text;
}

void CDrawTimeScale::Draw(HDC hDC, const RECT* pRect)
{
    if (hDC == nullptr || pRect == nullptr) {
        return;
    }
    HPEN pen = CreatePen(PS_SOLID, 1, 0x7B7B7B);

    HGDIOBJ oldPen = SelectObject(hDC, pen);
    HGDIOBJ oldFont = SelectObject(hDC, KeptSysFont(m_font, 14, FW_NORMAL));
    RECT r = *pRect;
    r.right -= 1;
    // The rectangle is recorded for XToTime and AnchorToX only when it and the window are
    // non-empty.
    if (r.right > r.left && r.bottom > r.top && m_end > m_start) {
        m_scaleRect = r;
        const Level& lv = m_levels[m_level];
        const int interval = lv.span / lv.major;
        const double width = r.right - r.left;
        MoveToEx(hDC, r.left, r.bottom, nullptr);
        LineTo(hDC, r.right, r.bottom);

        // The first major tick is the smallest multiple of the major step at or after start; start
        // 1000 with step 1200 gives 1200.
        int t0 = static_cast<int>(m_start);
        while (t0 % interval != 0 && t0 < m_end) {
            ++t0;
        }
        // Since step × major equals the window width in seconds, major ticks are width / major
        // pixels apart. Example: 600 px at 3H gives M ≈ 66.7 and m ≈ 6.7.
        const double x0 = r.left + (t0 - m_start) / (m_end - m_start) * width;
        const double M = width / lv.major;
        const double m = M / lv.minor;
        RECT firstBox{};
        RECT lastBox{};
        CString lastText;
        bool haveLabel = false;
        for (int k = 0; k <= lv.major; ++k) {
            const double xf = x0 + k * M;
            if (xf > r.right) {
                break;
            }
            const int x = static_cast<int>(xf);
            MoveToEx(hDC, x, r.bottom, nullptr);
            LineTo(hDC, x, r.bottom - 10);
            const CString text = FormatHourMinute(t0 + static_cast<double>(k) * interval);
            // The label box runs from the tick to the next tick and rises 8 px above the
            // rectangle.
            RECT box{x + 1, pRect->top - 8, static_cast<int>(xf + M), r.bottom - 10};
            DrawText(hDC, text.GetString(), text.GetLength(), &box, DT_SINGLELINE | DT_BOTTOM | DT_LEFT);
            if (!haveLabel) {
                firstBox = box;
                haveLabel = true;
            }
            lastBox = box;
            lastText = text;
            bool beyond = false;
            // Minor ticks fill the gap after each major tick except the last; one falling past the
            // edge ends all drawing.
            if (k < lv.major) {
                for (int j = 1; j < lv.minor; ++j) {
                    const double mx = xf + j * m;
                    if (mx > r.right) {
                        beyond = true;
                        break;
                    }
                    MoveToEx(hDC, static_cast<int>(mx), r.bottom, nullptr);
                    LineTo(hDC, static_cast<int>(mx), r.bottom - 5);
                }
            }
            if (beyond) {
                break;
            }
        }
        // Minor ticks before the first major tick, walking left until the left edge.
        for (int j = 1; j < lv.minor; ++j) {
            const double mx = x0 - j * m;
            if (mx < r.left) {
                break;
            }
            MoveToEx(hDC, static_cast<int>(mx), r.bottom, nullptr);
            LineTo(hDC, static_cast<int>(mx), r.bottom - 5);
        }
        // When the first major tick is not at the left edge, it marks the edge and, given more
        // than 3 px of room, shows the start time right-aligned, ending at the edge.
        if (haveLabel && firstBox.left > r.left) {
            MoveToEx(hDC, r.left, r.bottom, nullptr);
            LineTo(hDC, r.left, r.bottom - 10);
            if (firstBox.left - r.left > 3) {
                const CString text = FormatHourMinute(m_start);
                RECT box{r.left - 40, firstBox.top, r.left, firstBox.bottom};
                DrawText(hDC, text.GetString(), text.GetLength(), &box, DT_SINGLELINE | DT_BOTTOM | DT_RIGHT);
            }
        }
        // The end tick and label appear only when at least 10 px remain after the last label's
        // text. The label is taken from m_end + 59.
        if (haveLabel && r.right - lastBox.left - GetStringExtent(hDC, lastText) >= 10) {
            MoveToEx(hDC, r.right, r.bottom, nullptr);
            LineTo(hDC, r.right, r.bottom - 10);
            const CString text = FormatHourMinute(m_end + 59);
            RECT box{r.right - 10, lastBox.top, r.right + 50, lastBox.bottom};
            DrawText(hDC, text.GetString(), text.GetLength(), &box, DT_SINGLELINE | DT_BOTTOM);
        }
    }
    // The old pen is restored before the created pen is deleted.
    SelectObject(hDC, oldFont);
    SelectObject(hDC, oldPen);
    DeleteObject(pen);
}

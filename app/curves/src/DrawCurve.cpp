// Curve rows: spans, a value polyline and a step line, drawn into the rectangle the owner gives.
// Lines and markers stay inside that rectangle; labels go into the margin left of it.
#include "DrawCurve.h"

#include <algorithm>
#include <string>

#include "CommonFunc.h"
#include "GpsText.h"
#include "win/text.h"

namespace {

constexpr COLORREF kMarkerFill = 0xFA8C64;
constexpr COLORREF kGridColour = 0xAEAEAE;
constexpr COLORREF kCurveColour = 0x0000FF;
constexpr COLORREF kPulseColour = 0xFF5705;

// Restricts drawing to the rectangle until it goes out of scope.
class ClipTo {
public:
    // The DC state, including its clip region, is saved before clipping so that the destructor
    // restores it exactly, whichever way the block is left.
    ClipTo(HDC hDC, int left, int top, int right, int bottom) : m_hDC(hDC), m_nSaved(SaveDC(hDC))
    {
        IntersectClipRect(hDC, left, top, right, bottom);
    }
    ~ClipTo() { RestoreDC(m_hDC, m_nSaved); }
    ClipTo(const ClipTo&) = delete;
    ClipTo& operator=(const ClipTo&) = delete;

private:
    HDC m_hDC;
    int m_nSaved;
};

}  // namespace

namespace {

void DrawLabel(HDC hDC, const CString& text, RECT box, UINT format)
{
    // An empty text draws nothing, so rows and grid lines without a label simply leave their
    // margin blank.
    if (!text.IsEmpty()) {
        DrawText(hDC, text.GetString(), text.GetLength(), &box, format);
    }
}

}  // namespace

// An 8 x 8 rounded square centred on the point, used to mark the newest drawn value.
void DrawCurveMarker(HDC hDC, int x, int y) { FillRoundRect(hDC, x - 4, y - 4, x + 4, y + 4, 6, 6, kMarkerFill); }

// ---- CDrawColorCell ----

void CDrawColorCell::SetRange(double min, double max)
{
    // A range that is empty or inverted is ignored and the old range stays in force.
    if (max > min) {
        m_dMin = min;
        m_dMax = max;
    }
}

BOOL CDrawColorCell::IsEmpty()
{
    CAutoLock lock(&m_lock);
    return m_cells.empty() ? TRUE : FALSE;
}

void CDrawColorCell::AddCell(const ColorCell& cell)
{
    CAutoLock lock(&m_lock);
    // Keeps the cells sorted by start. A cell with the same start as existing ones goes after
    // them, so cells arrive in the order they were added. Draw relies on this order to stop early.
    auto at = std::upper_bound(m_cells.begin(), m_cells.end(), cell.from,
                               [](int32_t from, const ColorCell& c) { return from < c.from; });
    m_cells.insert(at, cell);
}

void CDrawColorCell::Clear()
{
    CAutoLock lock(&m_lock);
    m_cells.clear();
}

void CDrawColorCell::SetLabel(const wchar_t* label)
{
    if (label != nullptr) {
        m_strLabel = label;
    }
}

void CDrawColorCell::SetLabelHeight(int pixels)
{
    if (pixels == m_nLabelHeight || pixels <= 0) return;
    m_nLabelHeight = pixels;
    // Dropping the font makes the next Draw obtain one at the new height.
    m_font.DeleteObject();  // made anew at the next draw
}

std::vector<ColorCell> CDrawColorCell::GetCells()
{
    CAutoLock lock(&m_lock);
    return m_cells;
}

void CDrawColorCell::Draw(HDC hDC, int left, int top, int right, int bottom, int visFrom, int visTo)
{
    if (hDC == nullptr || right <= left || bottom <= top) {
        return;
    }
    if (!m_strLabel.IsEmpty()) {
        HGDIOBJ oldFont = SelectObject(hDC, KeptSysFont(m_font, m_nLabelHeight, FW_BOLD));
        const int oldMode = SetBkMode(hDC, TRANSPARENT);
        // The label sits in a 100 px box right-aligned against the row's left edge, 3 px taller
        // than the row above and below.
        DrawLabel(hDC, m_strLabel, RECT{left - 102, top - 3, left - 2, bottom + 3},
                  DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
        SetBkMode(hDC, oldMode);
        SelectObject(hDC, oldFont);
    }
    CAutoLock lock(&m_lock);
    // The label is drawn even when there are no cells, so an empty row still shows its name.
    if (m_cells.empty() || m_dMin >= m_dMax) {
        return;
    }
    // Range units per pixel. Example: a day of 0..86400 across 864 px gives 100 s per pixel.
    const double scale = (m_dMax - m_dMin) / (right - left);
    // A visible bound of -1 means the edge of the whole range.
    const int from = visFrom == -1 ? static_cast<int>(m_dMin) : visFrom;
    const int to = visTo == -1 ? static_cast<int>(m_dMax) : visTo;
    for (const ColorCell& cell : m_cells) {
        if (cell.to < from) {
            continue;
        }
        // Sorted by start, so once a cell begins after the window, no later cell can be visible.
        if (cell.from > to) {
            break;
        }
        int a = cell.from;
        int b = cell.to;
        if (a < from) {
            a = from;
        }
        if (b > to) {
            b = to;
        }
        const int x1 = std::max(left, static_cast<int>(left + (a - m_dMin) / scale));
        // Example, at 100 s per pixel: cell 3600..3650 maps to x1 = left + 36 and x2 = left + 36,
        // and the widening below makes it 1 px wide.
        int x2 = std::min(right, static_cast<int>(left + (b - m_dMin) / scale));
        // A recording shorter than a pixel's time (a short alarm clip on the whole day) still shows.
        if (x2 <= x1 && x1 < right) x2 = x1 + 1;
        if (x2 > x1) {
            FillSolidRect(hDC, RECT{x1, top, x2, bottom}, cell.colour);
        }
    }
}

// ---- CDrawCurve ----

void CDrawCurve::SetXRange(double min, double max)
{
    if (min < max) {
        m_dXMin = min;
        m_dXMax = max;
    }
}

void CDrawCurve::SetYRange(double min, double max)
{
    if (min < max) {
        m_dYMin = min;
        m_dYMax = max;
    }
}

void CDrawCurve::SetYLabel(int index, const wchar_t* label)
{
    if (label != nullptr) {
        m_mapYLabel[index] = label;
    }
}

CString CDrawCurve::GetYLabel(int index) const
{
    auto it = m_mapYLabel.find(index);
    return it == m_mapYLabel.end() ? CString() : it->second;
}

void CDrawCurve::SetUnitLabel(const wchar_t* label)
{
    if (label != nullptr) {
        m_strUnit = label;
    }
}

void CDrawCurve::AddPoint(const CurvePoint& pt)
{
    CAutoLock lock(&m_lock);
    // Frames come in time order; one from before the last (a seek back that kept the points) goes
    // to its place, so a draw can find its visible range by binary search.
    if (m_points.empty() || m_points.back().x <= pt.x) {
        m_points.push_back(pt);
        return;
    }
    m_points.insert(UpperBound(pt.x), pt);
}

void CDrawCurve::InsertPoint(int x, int y)
{
    CAutoLock lock(&m_lock);
    // Placed after any points with the same x, so the vector stays sorted whatever order inserts
    // come in.
    m_points.insert(UpperBound(x), CurvePoint{x, y});
}

std::vector<CurvePoint>::iterator CDrawCurve::UpperBound(int x)
{
    return std::upper_bound(m_points.begin(), m_points.end(), x, [](int v, const CurvePoint& p) { return v < p.x; });
}

std::vector<CurvePoint>::iterator CDrawCurve::LowerBound(int x)
{
    return std::lower_bound(m_points.begin(), m_points.end(), x, [](const CurvePoint& p, int v) { return p.x < v; });
}

void CDrawCurve::TruncateAfter(int t)
{
    CAutoLock lock(&m_lock);
    // Keeps every point with x up to and including t and drops the rest.
    m_points.erase(UpperBound(t), m_points.end());
}

void CDrawCurve::Clear()
{
    CAutoLock lock(&m_lock);
    m_points.clear();
}

std::vector<CurvePoint> CDrawCurve::GetPoints()
{
    CAutoLock lock(&m_lock);
    return m_points;
}

size_t CDrawCurve::GetPointCount()
{
    CAutoLock lock(&m_lock);
    return m_points.size();
}

size_t CDrawCurve::GetMemoryBytes()
{
    CAutoLock lock(&m_lock);
    // Counts the reserved capacity, not the number of points, so the value does not drop after
    // Clear or TruncateAfter.
    return m_points.capacity() * sizeof(CurvePoint);
}

void CDrawCurve::DrawFrame(HDC hDC, int left, int top, int right, int bottom, double* pStep)
{
    // Pixels between grid lines. Example: 100 px high with 5 grid lines gives 20; lines at bottom,
    // bottom - 20, ... bottom - 80, each labelled by index i.
    const double step = static_cast<double>(bottom - top) / m_nGridCount;
    *pStep = step;
    MoveToEx(hDC, left, bottom, nullptr);
    LineTo(hDC, left, top);
    const COLORREF oldText = SetTextColor(hDC, RGB(0, 0, 0));
    const int oldMode = SetBkMode(hDC, TRANSPARENT);
    for (int i = 0; i < m_nGridCount; ++i) {
        const int y = static_cast<int>(bottom - i * step);
        MoveToEx(hDC, left, y, nullptr);
        LineTo(hDC, right, y);
        // Label i sits in a 40 px box left of the axis, in the step-high band above its line, with
        // its bottom on the line.
        DrawLabel(hDC, GetYLabel(i), RECT{left - 42, y - static_cast<int>(step), left - 2, y},
                  DT_SINGLELINE | DT_BOTTOM | DT_RIGHT);
    }
    if (!m_strUnit.IsEmpty()) {
        // Above the top grid line, where no value label is: the top value ("120") ends on the line
        // below it, and in a low curve that line is less than two text lines down.
        SIZE text{};
        GetTextExtentPoint32(hDC, m_strUnit.GetString(), m_strUnit.GetLength(), &text);
        // The unit's box is kept in m_rcUnit as drawn at this paint.
        m_rcUnit = RECT{left - 42, top - 1 - text.cy, left - 2, top - 1};
        RECT box = m_rcUnit;
        DrawText(hDC, m_strUnit.GetString(), m_strUnit.GetLength(), &box, DT_SINGLELINE | DT_BOTTOM | DT_RIGHT);
    }
    SetBkMode(hDC, oldMode);
    SetTextColor(hDC, oldText);
}

void CDrawCurve::DrawLine(HDC hDC, int left, int top, int right, int bottom, int from, int to, bool bReduce)
{
    // Units per pixel on each axis; DrawImpl has already made sure both pixel spans are positive.
    const double xScale = (m_dXMax - m_dXMin) / (right - left);
    const double yScale = (m_dYMax - m_dYMin) / (bottom - top);
    // The conversion is a factor: read the settings once per draw, not once per point.
    const double factor = static_cast<double>(ConvertSpeedFromKmh(1.0L));
    CAutoLock lock(&m_lock);
    if (from == -1) {
        from = static_cast<int>(m_dXMin);
    }
    std::vector<POINT> each;
    struct Column {
        POINT first, lo, hi, last;
        size_t count;
    };
    std::vector<Column> columns;
    if (bReduce) {
        columns.reserve(static_cast<size_t>(right - left) + 2);
    }
    // Only the points of the visible window are walked.
    const auto first = LowerBound(from);
    // A window whose end comes before its start walks no points, and neither the line nor the
    // marker is drawn.
    const auto last = to < from ? first : UpperBound(to);
    for (auto it = first; it != last; ++it) {
        const CurvePoint& pt = *it;
        // Value to pixel. Example: X 0..86400 over 864 px, Y 0..120 over 120 px, factor 1: a point
        // at x = 43200 with value 60 lands at (left + 432, bottom - 60).
        const POINT p{static_cast<int>((pt.x - m_dXMin) / xScale + left),
                      static_cast<int>(bottom - (pt.y * factor - m_dYMin) / yScale)};
        if (!bReduce) {
            each.push_back(p);
            continue;
        }
        // Points sharing a pixel column are merged into one column. lo keeps the largest y, the
        // lowest on screen, and hi keeps the smallest. first and last keep the ends for joining to
        // the neighbouring columns.
        if (!columns.empty() && columns.back().first.x == p.x) {
            Column& c = columns.back();
            if (p.y > c.lo.y) c.lo = p;
            if (p.y < c.hi.y) c.hi = p;
            c.last = p;
            ++c.count;
        } else {
            columns.push_back(Column{p, p, p, p, 1});
        }
    }
    HPEN curvePen = CreatePen(PS_SOLID, 2, kCurveColour);
    HGDIOBJ oldPen = SelectObject(hDC, curvePen);
    POINT lastDrawn{};
    bool drawn = false;
    if (bReduce && columns.size() > 1) {
        // The 2-pixel line through a column's points covers the column from its highest to its
        // lowest point: one vertical stroke per column and one stroke to the next column draw the
        // same pixels as a stroke per point, and a day of points stays cheap to draw.
        for (size_t i = 0; i < columns.size(); ++i) {
            const Column& c = columns[i];
            if (i > 0) {
                // Joins the previous column's last point to this column's first, as a stroke per
                // point would.
                MoveToEx(hDC, columns[i - 1].last.x, columns[i - 1].last.y, nullptr);
                LineTo(hDC, c.first.x, c.first.y);
            }
            if (c.hi.y != c.lo.y) {
                MoveToEx(hDC, c.hi.x, c.hi.y, nullptr);
                LineTo(hDC, c.lo.x, c.lo.y);
            }
        }
        lastDrawn = columns.back().last;
        drawn = true;
    } else {
        // Merging would leave one column and only its vertical stroke, so the points are drawn one
        // by one instead.
        if (bReduce && columns.size() == 1) {
            // A single column: its points as they come (a lone point is only a marker).
            for (auto it = first; it != last; ++it) {
                each.push_back(POINT{static_cast<int>((it->x - m_dXMin) / xScale + left),
                                     static_cast<int>(bottom - (it->y * factor - m_dYMin) / yScale)});
            }
        }
        if (!each.empty()) {
            MoveToEx(hDC, each[0].x, each[0].y, nullptr);
            for (size_t i = 1; i < each.size(); ++i) {
                LineTo(hDC, each[i].x, each[i].y);
            }
            lastDrawn = each.back();
            drawn = true;
        }
    }
    // The curve pen is deselected before it is deleted, and the marker is drawn with the DC's own
    // pen.
    SelectObject(hDC, oldPen);
    DeleteObject(curvePen);
    if (drawn) {
        DrawCurveMarker(hDC, lastDrawn.x, lastDrawn.y);
    }
}

void CDrawCurve::DrawImpl(HDC hDC, int left, int top, int right, int bottom, int from, int to, bool bReduce)
{
    // Nothing is drawn, not even the frame, for an empty rectangle, no grid lines or an empty X
    // range; a bad Y range is never stored because SetYRange ignores it.
    if (hDC == nullptr || right <= left || bottom <= top || m_nGridCount < 1 || m_dXMin >= m_dXMax) {
        return;
    }
    HPEN gridPen = CreatePen(PS_SOLID, 1, kGridColour);
    HGDIOBJ oldPen = SelectObject(hDC, gridPen);
    // The font selected here is the one DrawFrame measures and draws the labels and unit with.
    HGDIOBJ oldFont = SelectObject(hDC, KeptSysFont(m_font, 14, FW_BOLD));
    double step = 0;
    DrawFrame(hDC, left, top, right, bottom, &step);
    {
        // Only the line and its marker are clipped; the frame's labels lie in the left margin and
        // must stay outside the clip.
        ClipTo clip(hDC, left, top, right, bottom);
        DrawLine(hDC, left, top, right, bottom, from, to, bReduce);
    }
    SelectObject(hDC, oldFont);
    SelectObject(hDC, oldPen);
    DeleteObject(gridPen);
}

void CDrawCurve::Draw(HDC hDC, int left, int top, int right, int bottom, int from, int to)
{
    DrawImpl(hDC, left, top, right, bottom, from, to, true);
}

void CDrawCurve::DrawEachPoint(HDC hDC, int left, int top, int right, int bottom, int from, int to)
{
    DrawImpl(hDC, left, top, right, bottom, from, to, false);
}

// ---- CDrawPulse ----

void CDrawPulse::SetRange(unsigned min, unsigned max)
{
    if (min < max) {
        m_nMin = min;
        m_nMax = max;
    }
}

void CDrawPulse::TruncateAfter(unsigned t)
{
    // Samples with a negative time are always kept, and any other sample later than t is removed.
    m_samples.erase(
        std::remove_if(m_samples.begin(), m_samples.end(),
                       [t](const PulseSample& s) { return s.time >= 0 && static_cast<unsigned>(s.time) > t; }),
        m_samples.end());
}

void CDrawPulse::SetName(const wchar_t* name)
{
    if (name != nullptr) {
        m_strName = name;
    }
}

void CDrawPulse::SetNameA(const char* name, size_t nBytes)
{
    if (name != nullptr) {
        // At most 260 bytes of the name are decoded, whatever nBytes says.
        m_strName = CString(winbase::DecodeRecordingText(name, std::min<size_t>(nBytes, 260)).c_str());
    }
}

int CDrawPulse::NameWidth(HDC hDC)
{
    if (hDC == nullptr || m_strName.IsEmpty()) {
        return 0;
    }
    HGDIOBJ oldFont = SelectObject(hDC, KeptSysFont(m_font, 14, FW_BOLD));
    const int w = GetTextExtent(hDC, m_strName.GetString(), m_strName.GetLength());
    SelectObject(hDC, oldFont);
    return w;
}

void CDrawPulse::Draw(HDC hDC, int left, int top, int right, int bottom, int from, int to)
{
    if (hDC == nullptr || m_nMin >= m_nMax || left >= right || top >= bottom) {
        return;
    }
    HPEN dotPen = CreatePen(PS_DOT, 1, kGridColour);
    HGDIOBJ oldPen = SelectObject(hDC, dotPen);
    HGDIOBJ oldFont = SelectObject(hDC, KeptSysFont(m_font, 14, FW_BOLD));
    // The dotted line through the middle is the base the on and off levels are drawn around.
    const int y0 = (top + bottom) / 2;
    MoveToEx(hDC, left, y0, nullptr);
    LineTo(hDC, right, y0);
    if (!m_strName.IsEmpty()) {
        const int oldMode = SetBkMode(hDC, TRANSPARENT);
        // A long name runs on to the left: the window widens its margin for it (NameWidth).
        DrawLabel(hDC, m_strName, RECT{left - 46, top, left - 2, bottom},
                  DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOCLIP);
        SetBkMode(hDC, oldMode);
    }
    // A bound of -1 means the edge of the range given to SetRange.
    const double lo = from == -1 ? static_cast<double>(m_nMin) : from;
    const double hi = to == -1 ? static_cast<double>(m_nMax) : to;
    // Samples are assumed to be in time order: the walk skips those before the window and stops at
    // the first one after it.
    if (!m_samples.empty() && hi > lo) {
        ClipTo clip(hDC, left, top, right, bottom);
        // Levels sit a third of the row height above (on) or below (off) the middle line.
        const int a = static_cast<int>((bottom - top) * 0.33);
        const double scale = (hi - lo) / (right - left);
        HPEN pen = CreatePen(PS_SOLID, 1, kPulseColour);
        SelectObject(hDC, pen);
        bool drawn = false;
        int px = 0;
        int prevState = 0;
        int y = y0;
        for (const PulseSample& s : m_samples) {
            if (s.time < lo) {
                continue;
            }
            if (s.time > hi) {
                break;
            }
            y = s.state != 0 ? y0 - a : y0 + a;
            const int x = static_cast<int>((s.time - lo) / scale + left);
            if (!drawn) {
                MoveToEx(hDC, x, y, nullptr);
                drawn = true;
            } else {
                // On a change of state, a vertical stroke at the previous sample's x joins the two
                // levels, and then the line runs across at the new level; so the line keeps the
                // old state until the next sample.
                if (s.state != prevState) {
                    LineTo(hDC, px, y);
                }
                LineTo(hDC, x, y);
            }
            px = x;
            prevState = s.state;
        }
        if (drawn) {
            // The marker goes on the last sample inside the window, at its level.
            DrawCurveMarker(hDC, px, y);
        }
        // The pulse pen is deselected before it is deleted, and the clip is released when the
        // block ends.
        SelectObject(hDC, dotPen);
        DeleteObject(pen);
    }
    SelectObject(hDC, oldFont);
    SelectObject(hDC, oldPen);
    DeleteObject(dotPen);
}

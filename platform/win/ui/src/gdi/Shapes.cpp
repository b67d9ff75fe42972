// Lines, shapes, fills and pixels through the selected pen and brush.

#include "gdi/GdiInternal.h"
#include "window/WindowCore.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

using namespace win::ui;

namespace {

// On-off lengths of the cosmetic dash styles.
std::vector<int> DashPattern(int style)
{
    // Each list alternates on and off run lengths in pixels, starting with an on run. PS_SOLID,
    // PS_INSIDEFRAME and any other style get an empty list, which both callers treat as a solid
    // line.
    switch (style) {
    case PS_DASH:
        return {18, 6};
    case PS_DOT:
        return {3, 3};
    case PS_DASHDOT:
        return {9, 6, 3, 6};
    case PS_DASHDOTDOT:
        return {9, 3, 3, 3, 3, 3};
    default:
        return {};
    }
}

// A one-pixel line from a to b without its end point, as GDI draws it.
void DrawThinLine(QPainter* p, const GdiObj* pen, QPoint a, QPoint b, int& patternPos)
{
    // total is the pattern's period, for example 24 for PS_DASH. It is zero for an empty pattern,
    // which turns dash lookup off below.
    const std::vector<int> pattern = DashPattern(pen->penStyle);
    int total = 0;
    for (int v : pattern)
        total += v;
    // Bresenham stepping with one error term for both axes. dy is kept negative so that err = dx +
    // dy starts balanced.
    int dx = std::abs(b.x() - a.x());
    int dy = -std::abs(b.y() - a.y());
    const int sx = a.x() < b.x() ? 1 : -1;
    const int sy = a.y() < b.y() ? 1 : -1;
    int err = dx + dy;
    int x = a.x();
    int y = a.y();
    QPolygon points;
    // The loop stops on reaching b, so the end pixel is never drawn. When a equals b, nothing is
    // drawn.
    while (x != b.x() || y != b.y()) {
        bool on = true;
        if (total > 0) {
            // patternPos is shared across calls so a dash continues over joined segments. For
            // PS_DASH {18, 6} at position 20: 20 is not below 18, so pos becomes 2, which is below
            // 6 at odd index 1, so the pixel is off.
            int pos = patternPos % total;
            for (size_t i = 0; i < pattern.size(); ++i) {
                if (pos < pattern[i]) {
                    on = (i % 2) == 0;
                    break;
                }
                pos -= pattern[i];
            }
            ++patternPos;
        }
        if (on) {
            points << QPoint(x, y);
        }
        // e2 >= dy steps along x and e2 <= dx steps along y. On diagonal pixels both happen in the
        // same iteration.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    // Width 0 makes a cosmetic one-pixel pen. The collected points are drawn with a single call.
    p->setPen(QPen(ToQColor(pen->color), 0));
    p->drawPoints(points);
}

// An invisible pen draws nothing and leaves patternPos unchanged. Wider pens are drawn solid with
// round caps and joins by Qt, so their style and patternPos are ignored.
void DrawLineWithPen(Dc* dc, QPainter* p, QPoint a, QPoint b, int& patternPos)
{
    if (!PenVisible(dc->pen)) {
        return;
    }
    if (dc->pen->penWidth <= 1) {
        DrawThinLine(p, dc->pen, a, b, patternPos);
        return;
    }
    QPen pen(ToQColor(dc->pen->color), dc->pen->penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p->setPen(pen);
    p->drawLine(a, b);
}

// Builds the pen for outlined shapes. A width of 1 or less becomes Qt's cosmetic width 0, and only
// such thin pens get a dash pattern.
QPen ShapePen(const GdiObj* pen)
{
    if (!PenVisible(pen)) {
        return QPen(Qt::NoPen);
    }
    QPen qp(ToQColor(pen->color), pen->penWidth <= 1 ? 0 : pen->penWidth);
    qp.setJoinStyle(Qt::MiterJoin);
    // PS_INSIDEFRAME is drawn like PS_SOLID, and wide pens always stay solid.
    if (pen->penWidth <= 1 && pen->penStyle != PS_SOLID && pen->penStyle != PS_INSIDEFRAME) {
        QVector<qreal> dashes;
        for (int v : DashPattern(pen->penStyle))
            dashes << v;
        qp.setDashPattern(dashes);
    }
    return qp;
}

QBrush ShapeBrush(const GdiObj* brush)
{
    return BrushVisible(brush) ? QBrush(ToQColor(brush->color)) : QBrush(Qt::NoBrush);
}

// Handle values 1 to 32 are taken as a system colour index plus one. For example, value 6 reads
// GetSysColor(5) and always counts as visible.
QColor BrushColor(HBRUSH hbr, bool* visible)
{
    const auto value = reinterpret_cast<uintptr_t>(hbr);
    // (HBRUSH)(COLOR_xxx + 1) names a system colour.
    if (value != 0 && value <= 32) {
        *visible = true;
        return ToQColor(GetSysColor(static_cast<int>(value) - 1));
    }
    // For a handle that is not a known brush, the colour is an invalid QColor and visibility is
    // left to BrushVisible.
    GdiObj* o = LookupGdi(hbr, GdiKind::Brush);
    *visible = BrushVisible(o);
    return o != nullptr ? ToQColor(o->color) : QColor();
}

}  // namespace

// The dash pattern restarts at 0 on every call. The current position moves to (x, y) even when the
// pen draws nothing, and the omitted end pixel becomes the start of the next LineTo.
BOOL LineTo(HDC hdc, int x, int y)
{
    Dc* dc = LookupDc(hdc);
    QPainter* p = PreparePainter(dc);
    if (p == nullptr) return FALSE;
    int pattern = 0;
    DrawLineWithPen(dc, p, dc->cur, QPoint(x, y), pattern);
    dc->cur = QPoint(x, y);
    return TRUE;
}

// One pattern counter runs through all segments, so dashes carry over the vertices. Each segment
// omits its end point, so interior vertices are drawn once as the start of the next segment, and
// the last point is not drawn. The current position is not changed.
BOOL Polyline(HDC hdc, const POINT* apt, int cpt)
{
    Dc* dc = LookupDc(hdc);
    QPainter* p = PreparePainter(dc);
    if (p == nullptr || apt == nullptr || cpt < 2) return FALSE;
    int pattern = 0;
    for (int i = 1; i < cpt; ++i) {
        DrawLineWithPen(dc, p, QPoint(apt[i - 1].x, apt[i - 1].y), QPoint(apt[i].x, apt[i].y), pattern);
    }
    return TRUE;
}

// The interior is filled first without a pen, using the alternate (odd-even) rule. The outline is
// then drawn on top of the fill's edge, closing back to the first point through (i + 1) % cpt. Two
// points are accepted.
BOOL Polygon(HDC hdc, const POINT* apt, int cpt)
{
    Dc* dc = LookupDc(hdc);
    QPainter* p = PreparePainter(dc);
    if (p == nullptr || apt == nullptr || cpt < 2) return FALSE;
    QPolygon poly;
    for (int i = 0; i < cpt; ++i)
        poly << QPoint(apt[i].x, apt[i].y);
    if (BrushVisible(dc->brush)) {
        p->setPen(Qt::NoPen);
        p->setBrush(ShapeBrush(dc->brush));
        p->drawPolygon(poly, Qt::OddEvenFill);
    }
    int pattern = 0;
    for (int i = 0; i < cpt; ++i) {
        DrawLineWithPen(dc, p, poly[i], poly[(i + 1) % cpt], pattern);
    }
    return TRUE;
}

// Angles are in degrees, counter-clockwise from the positive x axis. y subtracts the sine because
// screen y grows downward. A line goes from the current position to the arc start, then the arc is
// drawn, and the current position ends at the arc's end.
BOOL AngleArc(HDC hdc, int x, int y, DWORD r, FLOAT StartAngle, FLOAT SweepAngle)
{
    Dc* dc = LookupDc(hdc);
    QPainter* p = PreparePainter(dc);
    if (p == nullptr) return FALSE;
    const double pi = 3.14159265358979323846;
    const double a0 = StartAngle * pi / 180.0;
    const double a1 = (StartAngle + SweepAngle) * pi / 180.0;
    const QPoint start(static_cast<int>(std::lround(x + r * std::cos(a0))),
                       static_cast<int>(std::lround(y - r * std::sin(a0))));
    const QPoint end(static_cast<int>(std::lround(x + r * std::cos(a1))),
                     static_cast<int>(std::lround(y - r * std::sin(a1))));
    int pattern = 0;
    DrawLineWithPen(dc, p, dc->cur, start, pattern);
    if (PenVisible(dc->pen) && r > 0) {
        p->setPen(ShapePen(dc->pen));
        p->setBrush(Qt::NoBrush);
        // Qt's drawArc takes sixteenths of a degree, so a start of 90 becomes 1440. With r equal
        // to 0, start and end are both (x, y) and only the line is drawn.
        const int rr = static_cast<int>(r);
        p->drawArc(QRect(x - rr, y - rr, 2 * rr, 2 * rr), static_cast<int>(std::lround(StartAngle * 16)),
                   static_cast<int>(std::lround(SweepAngle * 16)));
    }
    dc->cur = end;
    return TRUE;
}

// Shapes cover [left, right) x [top, bottom): Qt's aliased outline of a w x h rectangle covers
// w + 1 pixels, so the shape rectangle is one pixel smaller.
static QRect ShapeRect(int left, int top, int right, int bottom)
{
    // Edges are ordered first. For example, (10, 10, 20, 15) gives QRect(10, 10, 9, 4), whose
    // outline covers x 10..19 and y 10..14. Equal edges give a width or height of -1.
    const int l = std::min(left, right), r = std::max(left, right);
    const int t = std::min(top, bottom), b = std::max(top, bottom);
    return QRect(l, t, r - l - 1, b - t - 1);
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    Dc* dc = LookupDc(hdc);
    QPainter* p = PreparePainter(dc);
    if (p == nullptr) return FALSE;
    QRect r = ShapeRect(left, top, right, bottom);
    // A rectangle with equal opposite edges draws nothing but still succeeds.
    if (r.width() < 0 || r.height() < 0) return TRUE;
    if (!PenVisible(dc->pen)) {
        // Without a pen the filled area is one pixel smaller each way, as on Windows.
        if (BrushVisible(dc->brush))
            p->fillRect(QRect(r.topLeft(), QSize(r.width(), r.height())), ShapeBrush(dc->brush));
        return TRUE;
    }
    // Qt fills with the brush and strokes with the pen in one drawRect. A no-brush value leaves
    // the interior untouched.
    p->setPen(ShapePen(dc->pen));
    p->setBrush(ShapeBrush(dc->brush));
    p->drawRect(r);
    return TRUE;
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height)
{
    Dc* dc = LookupDc(hdc);
    QPainter* p = PreparePainter(dc);
    if (p == nullptr) return FALSE;
    QRect r = ShapeRect(left, top, right, bottom);
    // Negative corner diameters count as positive through std::abs below.
    if (r.width() < 0 || r.height() < 0) return TRUE;
    p->setPen(ShapePen(dc->pen));
    p->setBrush(ShapeBrush(dc->brush));
    // Width and height are the corner ellipse's diameters.
    p->drawRoundedRect(r, std::abs(width) / 2.0, std::abs(height) / 2.0, Qt::AbsoluteSize);
    return TRUE;
}

// The ellipse is inscribed in the same inclusive rectangle as Rectangle. Unlike Rectangle, there
// is no early return for equal edges.
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom)
{
    Dc* dc = LookupDc(hdc);
    QPainter* p = PreparePainter(dc);
    if (p == nullptr) return FALSE;
    QRect r = ShapeRect(left, top, right, bottom);
    p->setPen(ShapePen(dc->pen));
    p->setBrush(ShapeBrush(dc->brush));
    p->drawEllipse(r);
    return TRUE;
}

// RECT right and bottom are exclusive, so the width is right - left. An empty, inverted or
// invisible case draws nothing and still returns 1. 0 means only that there was no painter or no
// rectangle.
int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr)
{
    Dc* dc = LookupDc(hDC);
    QPainter* p = PreparePainter(dc);
    if (p == nullptr || lprc == nullptr) return 0;
    bool visible = false;
    QColor c = BrushColor(hbr, &visible);
    if (visible && lprc->right > lprc->left && lprc->bottom > lprc->top) {
        p->fillRect(QRect(lprc->left, lprc->top, lprc->right - lprc->left, lprc->bottom - lprc->top), c);
    }
    return 1;
}

// Four one-pixel strips are drawn along the inside edges, and the corners are painted twice. For
// RECT (0, 0, 10, 5): rows y 0 and 4, columns x 0 and 9.
int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr)
{
    Dc* dc = LookupDc(hDC);
    QPainter* p = PreparePainter(dc);
    if (p == nullptr || lprc == nullptr) return 0;
    bool visible = false;
    QColor c = BrushColor(hbr, &visible);
    const int w = lprc->right - lprc->left, h = lprc->bottom - lprc->top;
    if (!visible || w <= 0 || h <= 0) return 1;
    p->fillRect(QRect(lprc->left, lprc->top, w, 1), c);
    p->fillRect(QRect(lprc->left, lprc->bottom - 1, w, 1), c);
    p->fillRect(QRect(lprc->left, lprc->top, 1, h), c);
    p->fillRect(QRect(lprc->right - 1, lprc->top, 1, h), c);
    return 1;
}

// Each rectangle making up the region is filled with the brush colour in turn.
BOOL FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr)
{
    Dc* dc = LookupDc(hdc);
    QPainter* p = PreparePainter(dc);
    GdiObj* rgn = LookupGdi(hrgn, GdiKind::Region);
    if (p == nullptr || rgn == nullptr) return FALSE;
    bool visible = false;
    QColor c = BrushColor(hbr, &visible);
    if (visible) {
        for (const QRect& r : rgn->region)
            p->fillRect(r, c);
    }
    return TRUE;
}

// Returns the requested colour as given, or CLR_INVALID when there is no painter.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    Dc* dc = LookupDc(hdc);
    QPainter* p = PreparePainter(dc);
    if (p == nullptr) return CLR_INVALID;
    p->fillRect(QRect(x, y, 1, 1), ToQColor(color));
    return color;
}

// Any active painter is ended first so the image is read with no painter on it.
COLORREF GetPixel(HDC hdc, int x, int y)
{
    Dc* dc = LookupDc(hdc);
    if (dc == nullptr) return CLR_INVALID;
    QImage* img = TargetImage(dc);
    if (img == nullptr) return CLR_INVALID;
    if (dc->painter && dc->painter->isActive()) {
        dc->painter->end();
    }
    // Logical coordinates map to image pixels through both origins. For example, (5, 5) with
    // windowOrg (2, 0) and viewportOrg (0, 0) reads pixel (3, 5).
    const QPoint pt = QPoint(x, y) + dc->viewportOrg - dc->windowOrg;
    if (!img->rect().contains(pt)) return CLR_INVALID;
    return FromQColor(img->pixelColor(pt));
}

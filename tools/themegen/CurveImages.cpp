// The curve panel's images: curve/time_scale_thumb.png (the cursor line's marker: a head on the time
// scale and a line down through the data area), curve/round_point.png (an event marker),
// curve_btn.jpg and curve_btn_sel.jpg (the page buttons), tree/item_bk_left.bmp, item_bk_mid.bmp,
// item_bk_right.bmp (the selected tree row: rounded ends and a middle that stretches) and
// tree/tree_sel.png, tree/tree_normal.png (an open and a closed group).

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>

#include "ThemeGen.h"

namespace {

using namespace themegen;

// Size of the cursor marker: a 15-pixel head above a line that runs to the bottom.
constexpr int kThumbWidth = 14;
constexpr int kThumbHeight = 96;
// Size of the event marker image.
constexpr int kPointSize = 22;
// Height of a selected tree row and of each of its slices.
constexpr int kRowHeight = 20;

QImage Thumb(const QColor& accent)
{
    // ARGB with a transparent fill, so only the head and line cover the curve.
    QImage img(kThumbWidth, kThumbHeight, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    QPolygonF head;
    head << QPointF(0.5, 0.5) << QPointF(kThumbWidth - 0.5, 0.5) << QPointF(kThumbWidth - 0.5, 9)
         << QPointF(kThumbWidth / 2.0, 15) << QPointF(0.5, 9);
    p.drawPolygon(head);
    // Two pixels wide, centred at x = 7, starting at y = 14 so it overlaps the head's point by one
    // row.
    p.fillRect(QRectF(kThumbWidth / 2.0 - 1, 14, 2, kThumbHeight - 14), accent);
    return img;
}

QImage RoundPoint(const QColor& fill, const QColor& ring)
{
    QImage img(kPointSize, kPointSize, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(ring, 2));
    p.setBrush(fill);
    // Inset by 2 so the 2-pixel ring is not clipped at the image edge.
    p.drawEllipse(QRectF(2, 2, kPointSize - 4, kPointSize - 4));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200));
    // A translucent white spot at the upper left.
    p.drawEllipse(QRectF(7, 6, 5, 4));
    return img;
}

QImage PageButton(const QColor& top, const QColor& bottom, const QColor& border)
{
    return GradientFace(100, 28, QColor(255, 255, 255), top, bottom, border, 4);
}

// One slice of the selected row: the rounded ends are drawn into a whole row and cut out.
QImage RowSlice(const QColor& top, const QColor& bottom, const QColor& border, int x, int width)
{
    // The whole row is drawn first so all three slices come from the same rounded gradient.
    const int full = 60;
    const QImage row = GradientFace(full, kRowHeight, QColor(255, 255, 255), top, bottom, border, 4);
    // Negative x counts from the right edge: -6 gives left 54 and copies columns 54 to 59, the
    // right end; 0 with width 5 is the left end, and 20 is a flat middle piece.
    const int left = x >= 0 ? x : full + x;
    return row.copy(left, 0, width, kRowHeight);
}

QImage GroupIcon(const QColor& colour, bool open)
{
    QImage img(10, 10, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    QPolygonF tri;
    // Open points down, closed points right.
    if (open) {
        tri << QPointF(1, 2.5) << QPointF(9, 2.5) << QPointF(5, 8);
    } else {
        tri << QPointF(2.5, 1) << QPointF(8, 5) << QPointF(2.5, 9);
    }
    p.drawPolygon(tri);
    return img;
}

bool DrawCurveImages(const QString& out, const Colors& colors)
{
    const QColor titleTop = Pick(colors, "m_dwRGBWndPopoTitle[0]", QColor(180, 180, 180));
    // The selection colours below all derive from this accent, so the selected page button and the
    // selected tree row match.
    const QColor accent = Mix(titleTop, QColor(40, 110, 200), 0.6);
    const QColor selTop = Mix(accent, QColor(255, 255, 255), 0.75);
    const QColor selBottom = Mix(accent, QColor(255, 255, 255), 0.5);
    const QColor selBorder = Mix(accent, QColor(255, 255, 255), 0.2);
    // Each save's result is and-ed in, so one failure does not stop the rest.
    bool ok = true;
    ok &= Save(Thumb(QColor(235, 90, 40)), out + QStringLiteral("/curve/time_scale_thumb.png"), "PNG");
    ok &= Save(RoundPoint(QColor(240, 80, 50), QColor(160, 30, 20)), out + QStringLiteral("/curve/round_point.png"),
               "PNG");
    ok &= Save(PageButton(QColor(250, 250, 250), QColor(226, 228, 232), QColor(170, 170, 170)),
               out + QStringLiteral("/curve_btn.jpg"), "JPG");
    ok &= Save(PageButton(selTop, selBottom, selBorder), out + QStringLiteral("/curve_btn_sel.jpg"), "JPG");
    ok &= Save(RowSlice(selTop, selBottom, selBorder, 0, 5), out + QStringLiteral("/tree/item_bk_left.bmp"), "BMP");
    ok &= Save(RowSlice(selTop, selBottom, selBorder, 20, 20), out + QStringLiteral("/tree/item_bk_mid.bmp"), "BMP");
    ok &= Save(RowSlice(selTop, selBottom, selBorder, -6, 6), out + QStringLiteral("/tree/item_bk_right.bmp"), "BMP");
    ok &= Save(GroupIcon(QColor(80, 80, 80), true), out + QStringLiteral("/tree/tree_sel.png"), "PNG");
    ok &= Save(GroupIcon(QColor(80, 80, 80), false), out + QStringLiteral("/tree/tree_normal.png"), "PNG");
    return ok;
}

THEMEGEN_IMAGES("Curve", DrawCurveImages);

}  // namespace

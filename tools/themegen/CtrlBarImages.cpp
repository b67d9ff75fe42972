// The control bar's skin in Theme/play_ctrl_bar/: a 30 x 30 face per button and state (normal, and
// "_sel" for hover and press) with a plain glyph, the sound button's 15 x 14 faces (on and muted),
// the bar's background strips, the separator and the bitmaps of the position and volume sliders.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>

#include <functional>

#include "ThemeGen.h"

namespace {

using namespace themegen;

// Size of every button face and the separator's height.
constexpr int kFace = 30;
// Height of the three background strips.
constexpr int kBarHeight = 70;

using Glyph = std::function<void(QPainter&, const QColor&)>;

// Returns an opaque RGB32 image with the background filled. A non-null ring adds a rounded plate
// with a darker outline, as on the highlighted faces. The glyph then draws with no pen and an ink
// brush, so plain shapes come out filled.
QImage Face(int w, int h, const QColor& back, const QColor* ring, const QColor& ink, const Glyph& glyph)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(back);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (ring != nullptr) {
        p.setPen(QPen(ring->darker(125), 1));
        p.setBrush(*ring);
        // The half-pixel offset puts the one-pixel outline on pixel centres, keeping it crisp and
        // inside the image.
        p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 4, 4);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    glyph(p, ink);
    return img;
}

// An isosceles triangle filling the box and pointing right or left: (10, 7, 13, 16, right) gives
// (10, 7), (23, 15) and (10, 23).
void Triangle(QPainter& p, double x, double y, double w, double h, bool right)
{
    QPolygonF t;
    if (right) {
        t << QPointF(x, y) << QPointF(x + w, y + h / 2) << QPointF(x, y + h);
    } else {
        t << QPointF(x + w, y) << QPointF(x, y + h / 2) << QPointF(x + w, y + h);
    }
    p.drawPolygon(t);
}

// Switches to round-capped outlines; a glyph that fills something afterwards must set a brush and
// clear the pen again.
void Stroke(QPainter& p, const QColor& ink, double width)
{
    p.setPen(QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

// n by n cells inside a 16-pixel square at (7, 7) with 1.5-pixel gaps: n = 3 gives cells of (16 -
// 3) / 3, about 4.33 pixels; n = 1 gives one 16-pixel cell.
void Grid(QPainter& p, const QColor& ink, int n)
{
    const double x0 = 7, size = 16, gap = 1.5;
    const double cell = (size - gap * (n - 1)) / n;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            p.drawRect(QRectF(x0 + c * (cell + gap), x0 + r * (cell + gap), cell, cell));
}

// A lens ring at (13, 13) with radius 6 and a diagonal handle; the minus bar is always drawn and
// the plus adds the vertical one.
void Magnifier(QPainter& p, const QColor& ink, bool plus)
{
    Stroke(p, ink, 2.0);
    p.drawEllipse(QPointF(13, 13), 6, 6);
    p.drawLine(QPointF(17.5, 17.5), QPointF(23, 23));
    p.drawLine(QPointF(10, 13), QPointF(16, 13));
    if (plus) p.drawLine(QPointF(13, 10), QPointF(13, 16));
}

// File names of the plain and highlighted faces and the glyph drawn on both.
struct Button {
    const char* normal;
    const char* active;
    Glyph glyph;
};

// The speaker body is filled with the brush Face set; the waves or the red cross use an outline.
// Arc angles are in sixteenths of a degree, so each wave spans 120 degrees around the
// right-pointing axis.
void Speaker(QPainter& p, const QColor& ink, bool muted)
{
    QPolygonF s;
    s << QPointF(1.5, 5) << QPointF(4.5, 5) << QPointF(8, 1.5) << QPointF(8, 12.5) << QPointF(4.5, 9)
      << QPointF(1.5, 9);
    p.drawPolygon(s);
    Stroke(p, muted ? QColor(200, 40, 40) : ink, 1.3);
    if (muted) {
        p.drawLine(QPointF(10, 4.5), QPointF(14, 9.5));
        p.drawLine(QPointF(14, 4.5), QPointF(10, 9.5));
    } else {
        p.drawArc(QRectF(6, 3.5, 6, 7), -60 * 16, 120 * 16);
        p.drawArc(QRectF(5.5, 1.5, 9, 11), -60 * 16, 120 * 16);
    }
}

// Fills each row with the Mix of top and bottom for y / (h - 1), which runs from 0 on the first
// row to 1 on the last. roundSide below zero darkens the left column, above zero the right column,
// and zero leaves both edges plain.
QImage Strip(int w, int h, const QColor& top, const QColor& bottom, int roundSide)
{
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        const QColor c = Mix(top, bottom, static_cast<double>(y) / (h - 1));
        for (int x = 0; x < w; ++x)
            img.setPixelColor(x, y, c);
    }
    if (roundSide != 0) {
        // A darker edge on the outer side.
        const int x = roundSide < 0 ? 0 : w - 1;
        for (int y = 0; y < h; ++y)
            img.setPixelColor(x, y, Mix(top, bottom, 0.5).darker(130));
    }
    return img;
}

// A flat bar with a one-pixel edge line on its top and bottom rows.
QImage Bar(int w, int h, const QColor& c, const QColor& edge)
{
    QImage img(w, h, QImage::Format_RGB888);
    img.fill(c);
    QPainter p(&img);
    p.setPen(edge);
    p.drawLine(0, 0, w - 1, 0);
    p.drawLine(0, h - 1, w - 1, h - 1);
    return img;
}

// An antialiased oval inset by half a pixel so its outline is not clipped.
QImage Thumb(int w, int h, const QColor& back, const QColor& fill)
{
    QImage img(w, h, QImage::Format_RGB888);
    img.fill(back);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(fill.darker(140), 1));
    p.setBrush(fill);
    p.drawEllipse(QRectF(0.5, 0.5, w - 1, h - 1));
    return img;
}

// Writes every control bar image under out/play_ctrl_bar/. Each save's result is and-ed into ok,
// so one failure does not stop the others from being written.
bool DrawCtrlBarImages(const QString& out, const Colors& colors)
{
    const QColor accent = Pick(colors, "m_dwRGBWndPopoTitle[0]", QColor(74, 118, 178));
    const QColor back(236, 240, 246);
    const QColor ink(52, 62, 80);
    const QColor hover = Mix(accent, QColor(255, 255, 255), 0.25);
    const QColor hoverInk(255, 255, 255);
    const QString dir = out + QStringLiteral("/play_ctrl_bar/");

    // Every glyph is drawn twice: on the plain face in ink, and on the accent plate in white.
    // Glyphs that take the ink parameter therefore follow the face's colour, while the
    // brush-filled ones use what Face set.
    const Button buttons[] = {
        {"play.jpg", "play_sel.jpg", [](QPainter& p, const QColor&) { Triangle(p, 10, 7, 13, 16, true); }},
        {"pause.jpg", "pause_sel.jpg",
         [](QPainter& p, const QColor&) {
             p.drawRect(QRectF(9, 7, 4.5, 16));
             p.drawRect(QRectF(16.5, 7, 4.5, 16));
         }},
        {"stop.jpg", "stop_sel.jpg", [](QPainter& p, const QColor&) { p.drawRect(QRectF(8.5, 8.5, 13, 13)); }},
        {"slow.jpg", "slow_sel.jpg",
         [](QPainter& p, const QColor&) {
             Triangle(p, 5, 9, 10, 12, false);
             Triangle(p, 14, 9, 10, 12, false);
         }},
        {"fast.jpg", "fast_sel.jpg",
         [](QPainter& p, const QColor&) {
             Triangle(p, 6, 9, 10, 12, true);
             Triangle(p, 15, 9, 10, 12, true);
         }},
        {"prior_section.jpg", "prior_section_sel.jpg",
         [](QPainter& p, const QColor&) {
             p.drawRect(QRectF(6, 9, 2.5, 12));
             Triangle(p, 9, 9, 8, 12, false);
             Triangle(p, 16, 9, 8, 12, false);
         }},
        {"next_section.jpg", "next_section_sel.jpg",
         [](QPainter& p, const QColor&) {
             Triangle(p, 6, 9, 8, 12, true);
             Triangle(p, 13, 9, 8, 12, true);
             p.drawRect(QRectF(21.5, 9, 2.5, 12));
         }},
        {"capture.jpg", "capture_sel.jpg",
         [](QPainter& p, const QColor& ink) {
             p.drawRoundedRect(QRectF(5, 10, 20, 13), 2, 2);
             p.drawRect(QRectF(11, 7, 8, 4));
             // The lens is filled white, then the brush is set back to the face's ink for the
             // pupil.
             p.setBrush(QColor(255, 255, 255));
             p.drawEllipse(QPointF(15, 16.5), 4, 4);
             p.setBrush(ink);
             p.drawEllipse(QPointF(15, 16.5), 2, 2);
         }},
        {"avi.jpg", "avi_sel.jpg",
         [](QPainter& p, const QColor&) {
             p.drawRect(QRectF(6, 8, 18, 14));
             p.setBrush(QColor(255, 255, 255));
             for (int i = 0; i < 4; ++i) {
                 p.drawRect(QRectF(7.5 + i * 4.3, 9, 2, 2));
                 p.drawRect(QRectF(7.5 + i * 4.3, 19, 2, 2));
             }
             p.drawRect(QRectF(10, 12.5, 10, 5));
         }},
        {"gps.jpg", "gps_sel.jpg",
         [](QPainter& p, const QColor&) {
             // A teardrop whose point sits at (15, 25), with a white hole at its head.
             QPainterPath pin;
             pin.moveTo(15, 25);
             pin.cubicTo(8, 17, 8, 13, 8, 12);
             pin.arcTo(QRectF(8, 5, 14, 14), 180, -180);
             pin.cubicTo(22, 13, 22, 17, 15, 25);
             p.drawPath(pin);
             p.setBrush(QColor(255, 255, 255));
             p.drawEllipse(QPointF(15, 12), 2.8, 2.8);
         }},
        {"report.JPG", "report_sel.jpg",
         [](QPainter& p, const QColor& ink) {
             // An outlined page with four text lines, drawn after switching from fill to stroke.
             Stroke(p, ink, 1.4);
             p.drawRect(QRectF(8.5, 5.5, 13, 19));
             for (int i = 0; i < 4; ++i)
                 p.drawLine(QPointF(11, 10 + i * 3.5), QPointF(19, 10 + i * 3.5));
         }},
        {"wnd_1.jpg", "wnd_1_sel.jpg", [](QPainter& p, const QColor& ink) { Grid(p, ink, 1); }},
        {"wnd_4.jpg", "wnd_4_sel.jpg", [](QPainter& p, const QColor& ink) { Grid(p, ink, 2); }},
        {"wnd_9.jpg", "wnd_9_sel.jpg", [](QPainter& p, const QColor& ink) { Grid(p, ink, 3); }},
        {"fullscreen.jpg", "fullscreen_sel.jpg",
         [](QPainter& p, const QColor& ink) {
             Stroke(p, ink, 2.0);
             // Four L-shaped brackets at the corners of the square from 7 to 23, each arm 5 pixels
             // long.
             const double a = 7, b = 23, l = 5;
             p.drawPolyline(QPolygonF() << QPointF(a, a + l) << QPointF(a, a) << QPointF(a + l, a));
             p.drawPolyline(QPolygonF() << QPointF(b - l, a) << QPointF(b, a) << QPointF(b, a + l));
             p.drawPolyline(QPolygonF() << QPointF(a, b - l) << QPointF(a, b) << QPointF(a + l, b));
             p.drawPolyline(QPolygonF() << QPointF(b - l, b) << QPointF(b, b) << QPointF(b, b - l));
         }},
        {"magnify.jpg", "magnify_sel.jpg", [](QPainter& p, const QColor& ink) { Magnifier(p, ink, true); }},
        {"shrink.jpg", "shrink_sel.jpg", [](QPainter& p, const QColor& ink) { Magnifier(p, ink, false); }},
        {"avitime.jpg", "avitime_sel.jpg",
         [](QPainter& p, const QColor& ink) {
             Stroke(p, ink, 2.0);
             p.drawPolyline(QPolygonF() << QPointF(10, 7) << QPointF(7, 7) << QPointF(7, 23) << QPointF(10, 23));
             p.drawPolyline(QPolygonF() << QPointF(20, 7) << QPointF(23, 7) << QPointF(23, 23) << QPointF(20, 23));
             // The pen left by Stroke is cleared so the two dots are filled without an outline.
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(0, 170, 0));
             p.drawEllipse(QPointF(12.5, 15), 2, 2);
             p.setBrush(QColor(210, 30, 30));
             p.drawEllipse(QPointF(17.5, 15), 2, 2);
         }},
        {"next_frame.jpg", "next_frame_sel.jpg",
         [](QPainter& p, const QColor&) {
             Triangle(p, 9, 8, 10, 14, true);
             p.drawRect(QRectF(20, 8, 2.5, 14));
         }},
        {"prior_frame.jpg", "prior_frame_sel.jpg",
         [](QPainter& p, const QColor&) {
             p.drawRect(QRectF(7.5, 8, 2.5, 14));
             Triangle(p, 11, 8, 10, 14, false);
         }},
        {"start_record.jpg", "start_record_sel.jpg",
         [](QPainter& p, const QColor&) {
             // Red regardless of the face's ink, so the record buttons stay red when highlighted.
             p.setBrush(QColor(210, 30, 30));
             p.drawEllipse(QPointF(15, 15), 7, 7);
         }},
        {"stop_record.jpg", "stop_record_sel.jpg",
         [](QPainter& p, const QColor&) {
             p.setBrush(QColor(210, 30, 30));
             p.drawRect(QRectF(9, 9, 12, 12));
         }},
    };

    bool ok = true;
    for (const Button& b : buttons) {
        ok &= Save(Face(kFace, kFace, back, nullptr, ink, b.glyph), dir + QString::fromLatin1(b.normal), "JPG");
        ok &= Save(Face(kFace, kFace, back, &hover, hoverInk, b.glyph), dir + QString::fromLatin1(b.active), "JPG");
    }
    // The sound faces are 15 by 14 and have no highlighted variant.
    ok &= Save(Face(15, 14, back, nullptr, ink, [](QPainter& p, const QColor& c) { Speaker(p, c, false); }),
               dir + QStringLiteral("sound.jpg"), "JPG");
    ok &= Save(Face(15, 14, back, nullptr, ink, [](QPainter& p, const QColor& c) { Speaker(p, c, true); }),
               dir + QStringLiteral("sound_x.jpg"), "JPG");

    const QColor stripTop(250, 251, 253), stripBottom(222, 228, 237);
    // Left and right pieces are 5 pixels wide with a darker outer edge; the middle piece is 8
    // pixels with no edge.
    ok &= Save(Strip(5, kBarHeight, stripTop, stripBottom, -1), dir + QStringLiteral("ctrl_bk_left.bmp"), "BMP");
    ok &= Save(Strip(8, kBarHeight, stripTop, stripBottom, 0), dir + QStringLiteral("ctrl_bk_mid.bmp"), "BMP");
    ok &= Save(Strip(5, kBarHeight, stripTop, stripBottom, 1), dir + QStringLiteral("ctrl_bk_right.bmp"), "BMP");
    // A 3-pixel-wide column pair, dark then white, with 3 pixels of background left above and
    // below.
    QImage sep(3, kFace, QImage::Format_RGB32);
    sep.fill(back);
    for (int y = 3; y < kFace - 3; ++y) {
        sep.setPixelColor(1, y, QColor(160, 170, 185));
        sep.setPixelColor(2, y, QColor(255, 255, 255));
    }
    ok &= Save(sep, dir + QStringLiteral("ctrl_separator.jpg"), "JPG");

    const QColor track(200, 206, 216), trackEdge(170, 178, 190);
    // Each slider gets a plain track, a filled bar and a thumb sized to the bar's height.
    ok &= Save(Bar(100, 7, track, trackEdge), dir + QStringLiteral("progress.bmp"), "BMP");
    ok &= Save(Bar(100, 7, accent, accent.darker(130)), dir + QStringLiteral("progress_sel.bmp"), "BMP");
    ok &= Save(Thumb(9, 7, back, QColor(255, 255, 255)), dir + QStringLiteral("progress_thumb.bmp"), "BMP");
    ok &= Save(Bar(61, 9, track, trackEdge), dir + QStringLiteral("slider_sound.bmp"), "BMP");
    ok &=
        Save(Bar(61, 9, QColor(60, 160, 90), QColor(40, 120, 65)), dir + QStringLiteral("slider_sound_sel.bmp"), "BMP");
    ok &= Save(Thumb(7, 9, back, QColor(255, 255, 255)), dir + QStringLiteral("slider_sound_thumb.bmp"), "BMP");
    return ok;
}

THEMEGEN_IMAGES("play_ctrl_bar", DrawCtrlBarImages);

}  // namespace

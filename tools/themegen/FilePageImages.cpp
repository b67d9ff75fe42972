// The File page, the picker and the title bar: Theme/panel_file/ (disk, query, page and segment
// buttons), Theme/picker/ (arrows, the show/hide button), Theme/slider/ (the curve slider's track
// and thumb pieces), the title bar's top_* buttons and tabs, the empty thumbnail pictures and
// Theme/logo/logo.png.

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>

#include <functional>

#include "ThemeGen.h"

namespace {

using namespace themegen;

using Paint = std::function<void(QPainter&)>;

// Fills the whole image with `back` before anything is drawn, so every pixel has a defined colour.
// In the default RGB32 format the image is opaque, and anti-aliased edges drawn later blend into
// `back`.
QImage Canvas(int w, int h, const QColor& back, QImage::Format format = QImage::Format_RGB32)
{
    QImage img(w, h, format);
    img.fill(back);
    return img;
}

// A filled triangle 12 pixels wide and 7 tall, centred in the image. For 120 x 20 the centre is
// (60, 10), so an up arrow has its base at y = 13 and its apex at y = 6, and a down arrow is the
// mirror image.
QImage Arrow(int w, int h, bool up, const QColor& back, const QColor& ink)
{
    QImage img = Canvas(w, h, back);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    const double cx = w / 2.0, cy = h / 2.0;
    QPolygonF tri;
    if (up) {
        tri << QPointF(cx - 6, cy + 3) << QPointF(cx + 6, cy + 3) << QPointF(cx, cy - 4);
    } else {
        tri << QPointF(cx - 6, cy - 3) << QPointF(cx + 6, cy - 3) << QPointF(cx, cy + 4);
    }
    p.drawPolygon(tri);
    return img;
}

// The small grey triangle of the picker's show/hide button.
QImage SideArrow(bool left, const QColor& back, const QColor& ink)
{
    // A fixed 9 x 8 canvas; the triangle spans x 2 to 7 and y 0.5 to 7.5, and its apex points the
    // way named by `left`.
    QImage img = Canvas(9, 8, back);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    QPolygonF tri;
    if (left) {
        tri << QPointF(7, 0.5) << QPointF(7, 7.5) << QPointF(2, 4);
    } else {
        tri << QPointF(2, 0.5) << QPointF(2, 7.5) << QPointF(7, 4);
    }
    p.drawPolygon(tri);
    return img;
}

// A title-bar glyph button, 14 x 14, on the bar's gradient.
QImage TitleGlyph(const QColor& ink, const QColor* face, const Paint& glyph)
{
    // Row y takes t = (5 + y) / 60 along a 230 to 183 grey ramp, so row 0 is 230 + (183 - 230) * 5
    // / 60 + 0.5, truncated to 226. `Tab` uses the same ramp with an offset of 16 instead of 5.
    QImage img(14, 14, QImage::Format_RGB32);
    for (int y = 0; y < 14; ++y) {
        const double t = (5.0 + y) / 60.0;
        const QColor c = Mix(QColor(230, 230, 230), QColor(183, 183, 183), t);
        for (int x = 0; x < 14; ++x)
            img.setPixelColor(x, y, c);
    }
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The face covers the whole 14 x 14 square; only its rounded corners, radius 2, leave the
    // gradient showing.
    if (face != nullptr) {
        p.setPen(Qt::NoPen);
        p.setBrush(*face);
        p.drawRoundedRect(QRectF(0, 0, 14, 14), 2, 2);
    }
    // The pen is set after the face and the brush is cleared, so the `glyph` callback draws bare
    // 1.5-pixel strokes in `ink` using coordinates inside the 14 x 14 square.
    p.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    glyph(p);
    return img;
}

// A tab of the title bar, 131 x 44: open at the bottom, an icon on the left, the text drawn by
// the program from x = 46.
QImage Tab(bool selected, bool video)
{
    // Row 0 here is 16/60 of the way along the ramp: 230 - 47 * 16 / 60 + 0.5 gives 217.
    QImage img(131, 44, QImage::Format_RGB32);
    for (int y = 0; y < 44; ++y) {
        const QColor c = Mix(QColor(230, 230, 230), QColor(183, 183, 183), (16.0 + y) / 60.0);
        for (int x = 0; x < 131; ++x)
            img.setPixelColor(x, y, c);
    }
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The outline runs from the bottom-left, up, across the top with quadratic corners, and down
    // to y = 44 without closing. The brush fills the implied closed shape, but the pen strokes no
    // bottom edge. The half-pixel x values put the 1-pixel border exactly on columns 0 and 130.
    if (selected) {
        QPainterPath tab;
        tab.moveTo(0.5, 44);
        tab.lineTo(0.5, 6);
        tab.quadTo(0.5, 0.5, 6, 0.5);
        tab.lineTo(125, 0.5);
        tab.quadTo(130.5, 0.5, 130.5, 6);
        tab.lineTo(130.5, 44);
        QLinearGradient g(0, 0, 0, 44);
        g.setColorAt(0, QColor(250, 250, 250));
        g.setColorAt(1, QColor(230, 230, 230));
        p.setBrush(g);
        p.setPen(QPen(QColor(127, 127, 127), 1));
        p.drawPath(tab);
    }
    const QColor ink = selected ? QColor(22, 111, 167) : QColor(110, 110, 110);
    p.setPen(QPen(ink, 1.6));
    p.setBrush(Qt::NoBrush);
    // The rounded screen is stroked with no brush; the brush is switched to `ink` only afterwards,
    // so just the play triangle is filled.
    if (video) {
        p.drawRoundedRect(QRectF(12, 13, 20, 16), 2, 2);
        p.setBrush(ink);
        QPolygonF play;
        play << QPointF(19, 17) << QPointF(19, 25) << QPointF(26, 21);
        p.drawPolygon(play);
    } else {
        // The folder is a closed outline drawn with `NoBrush`, so only its 1.6-pixel stroke shows.
        QPainterPath folder;
        folder.moveTo(11, 29);
        folder.lineTo(11, 14);
        folder.lineTo(18, 14);
        folder.lineTo(20, 17);
        folder.lineTo(33, 17);
        folder.lineTo(33, 29);
        folder.closeSubpath();
        p.drawPath(folder);
    }
    return img;
}

// The camera body is 28% of the width, with a height of 0.7 times that, centred. For 176 x 99: cw
// = 49.28, ch = 34.5, the body starts at (63.36, 32.25), and the lens circle has radius about
// 9.66.
QImage EmptyPicture(int w, int h, bool dark)
{
    QImage img = Canvas(w, h, dark ? QColor(40, 40, 44) : QColor(236, 236, 236));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor ink = dark ? QColor(90, 90, 96) : QColor(190, 190, 190);
    p.setPen(QPen(ink, 2));
    p.setBrush(Qt::NoBrush);
    const double cw = w * 0.28, ch = cw * 0.7;
    const QRectF body(w / 2.0 - cw / 2, h / 2.0 - ch / 2, cw, ch);
    p.drawRoundedRect(body, 3, 3);
    p.drawEllipse(body.center(), ch * 0.28, ch * 0.28);
    return img;
}

// ARGB32 filled with transparent, and saved as PNG, so everything outside the rounded square and
// the text keeps alpha 0. The text uses the painter's default font at 20 pixels bold, left-aligned
// from x = 48.
QImage Logo()
{
    QImage img(120, 48, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(22, 111, 167));
    p.drawRoundedRect(QRectF(2, 4, 40, 40), 8, 8);
    p.setBrush(QColor(255, 255, 255));
    QPolygonF play;
    play << QPointF(16, 14) << QPointF(16, 34) << QPointF(32, 24);
    p.drawPolygon(play);
    QFont f = p.font();
    f.setPixelSize(20);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(22, 111, 167));
    p.drawText(QRectF(48, 4, 72, 40), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("KVR"));
    return img;
}

// Ignores the style's colours; every colour here is fixed. Each result is ANDed into `ok`, so a
// failed file does not stop the rest, and the set reports false if any one failed.
bool DrawFilePageImages(const QString& out, const Colors&)
{
    const QColor white(255, 255, 255);
    const QColor accent(22, 111, 167);
    const QColor accentLight(64, 150, 210);
    bool ok = true;

    // Panel buttons: the disk, folder, alarm-type and page buttons share the normal face.
    const QString pf = out + QStringLiteral("/panel_file/");
    ok &= Save(GradientFace(40, 22, white, QColor(252, 252, 252), QColor(226, 228, 231), QColor(170, 170, 170)),
               pf + "btn_normal.jpg", "JPG");
    // `darker(120)` divides the accent's brightness by 1.2 to make the border.
    ok &= Save(GradientFace(40, 22, white, accentLight, accent, accent.darker(120)), pf + "btn_sel.jpg", "JPG");
    ok &= Save(GradientFace(90, 22, white, accentLight, accent, accent.darker(120)), pf + "btn_sel_large.jpg", "JPG");
    ok &= Save(GradientFace(26, 22, white, QColor(255, 236, 236), QColor(250, 205, 205), QColor(210, 120, 120)),
               pf + "btn_sel_small.jpg", "JPG");
    // The query buttons are the only faces in this file with a corner radius of 5; the panel faces
    // above use GradientFace's default of 3.
    ok &= Save(GradientFace(80, 38, white, QColor(250, 250, 250), QColor(220, 223, 228), QColor(150, 150, 150), 5),
               pf + "btn_query.jpg", "JPG");
    ok &= Save(GradientFace(80, 38, white, QColor(255, 244, 240), QColor(246, 214, 204), QColor(210, 80, 60), 5),
               pf + "btn_query_sel.jpg", "JPG");
    // Segment toggles: black is transparent for them, so the faces avoid it.
    ok &= Save(GradientFace(40, 22, white, QColor(246, 249, 252), QColor(214, 228, 242), QColor(120, 160, 200)),
               pf + "btn_hover.bmp", "BMP");
    ok &= Save(GradientFace(40, 22, white, QColor(252, 252, 252), QColor(232, 233, 235), QColor(180, 180, 180)),
               pf + "btn_normal.bmp", "BMP");
    ok &= Save(GradientFace(40, 22, white, QColor(255, 214, 170), QColor(255, 168, 88), QColor(214, 120, 40)),
               pf + "btn_sel.bmp", "BMP");

    // Picker arrows and the show/hide button.
    const QString pk = out + QStringLiteral("/picker/");
    const QColor pickerBack(0xF2, 0xF2, 0xF2);
    // The normal arrows are light grey ink on dark grey; the selected ones are white on a lighter
    // grey. All are 120 x 20 BMPs.
    ok &= Save(Arrow(120, 20, true, QColor(73, 73, 73), QColor(230, 230, 230)), pk + "arrow_up.bmp", "BMP");
    ok &= Save(Arrow(120, 20, true, QColor(124, 124, 124), white), pk + "arrow_up_sel.bmp", "BMP");
    ok &= Save(Arrow(120, 20, false, QColor(73, 73, 73), QColor(230, 230, 230)), pk + "arrow_down.bmp", "BMP");
    ok &= Save(Arrow(120, 20, false, QColor(124, 124, 124), white), pk + "arrow_down_sel.bmp", "BMP");
    // The left-pointing pair sits on `pickerBack` (0xF2 grey) and the right-pointing pair on 230
    // grey, so each pair matches a different background.
    ok &= Save(SideArrow(true, pickerBack, QColor(127, 127, 127)), pk + "btn_show_picker_left.jpg", "JPG");
    ok &= Save(SideArrow(true, pickerBack, accent), pk + "btn_show_picker_left_sel.jpg", "JPG");
    ok &= Save(SideArrow(false, QColor(230, 230, 230), QColor(127, 127, 127)), pk + "btn_show_picker_right.jpg", "JPG");
    ok &= Save(SideArrow(false, QColor(230, 230, 230), accent), pk + "btn_show_picker_right_sel.jpg", "JPG");

    // The curve windows' slider: track and thumb in left, middle and right pieces.
    const QString sl = out + QStringLiteral("/slider/");
    // Every track piece is 10 high, square-cornered (radius 0), on 242 grey. The end pieces are 5
    // wide and the middle piece 20.
    auto track = [&](int w) {
        return GradientFace(w, 10, QColor(242, 242, 242), QColor(214, 214, 214), QColor(232, 232, 232),
                            QColor(190, 190, 190), 0);
    };
    ok &= Save(track(5), sl + "slider_bk_left.jpg", "JPG");
    ok &= Save(track(20), sl + "slider_bk_mid.jpg", "JPG");
    ok &= Save(track(5), sl + "slider_bk_right.jpg", "JPG");
    // The thumb is one flat 6 x 10 colour with no drawing, and the same image is written for all
    // three pieces.
    QImage thumb(6, 10, QImage::Format_ARGB32);
    thumb.fill(QColor(0xC3, 0xDA, 0xE9));
    ok &= Save(thumb, sl + "slider_thumb_left.png", "PNG");
    ok &= Save(thumb, sl + "slider_thumb_mid.png", "PNG");
    ok &= Save(thumb, sl + "slider_thumb_right.png", "PNG");

    // Title bar: tabs, the window buttons and the menu button.
    const QString th = out + QStringLiteral("/");
    // `Tab(selected, video)`: the unselected tabs have no outline and show only a grey icon on the
    // gradient.
    ok &= Save(Tab(false, false), th + "top_btn_file.jpg", "JPG");
    ok &= Save(Tab(true, false), th + "top_btn_file_sel.jpg", "JPG");
    ok &= Save(Tab(false, true), th + "top_btn_video.jpg", "JPG");
    ok &= Save(Tab(true, true), th + "top_btn_video_sel.jpg", "JPG");
    const QColor ink(70, 70, 70);
    const QColor hover(205, 215, 228);
    const QColor closeHover(214, 64, 58);
    // The glyphs stroke on half-pixel coordinates so the 1.5 pen set by `TitleGlyph` lands evenly
    // across pixel rows.
    const Paint minGlyph = [](QPainter& p) { p.drawLine(QPointF(3.5, 10), QPointF(10.5, 10)); };
    const Paint maxGlyph = [](QPainter& p) { p.drawRect(QRectF(3.5, 3.5, 7, 7)); };
    // The restore glyph is a front square plus a polyline that draws only the visible top and
    // right edges of a second square behind it.
    const Paint restoreGlyph = [](QPainter& p) {
        p.drawRect(QRectF(3, 5.5, 5.5, 5.5));
        p.drawPolyline(
            QPolygonF({QPointF(5.5, 5), QPointF(5.5, 3), QPointF(11, 3), QPointF(11, 8.5), QPointF(9, 8.5)}));
    };
    const Paint exitGlyph = [](QPainter& p) {
        p.drawLine(QPointF(3.5, 3.5), QPointF(10.5, 10.5));
        p.drawLine(QPointF(10.5, 3.5), QPointF(3.5, 10.5));
    };
    const Paint menuGlyph = [](QPainter& p) {
        for (double y : {4.0, 7.0, 10.0})
            p.drawLine(QPointF(3.5, y), QPointF(10.5, y));
    };
    // Each glyph is written plain and over the `hover` face; only the exit button switches to
    // white ink on a red face.
    ok &= Save(TitleGlyph(ink, nullptr, minGlyph), th + "top_tag_btn_min.jpg", "JPG");
    ok &= Save(TitleGlyph(ink, &hover, minGlyph), th + "top_tag_btn_min_over.jpg", "JPG");
    // The names say where a click takes the window: "normal" restores it, "max" maximises it.
    ok &= Save(TitleGlyph(ink, nullptr, restoreGlyph), th + "top_tag_btn_reposition_normal.jpg", "JPG");
    ok &= Save(TitleGlyph(ink, &hover, restoreGlyph), th + "top_tag_btn_reposition_normal_over.jpg", "JPG");
    ok &= Save(TitleGlyph(ink, nullptr, maxGlyph), th + "top_tag_btn_reposition_max.jpg", "JPG");
    ok &= Save(TitleGlyph(ink, &hover, maxGlyph), th + "top_tag_btn_reposition_max_over.jpg", "JPG");
    ok &= Save(TitleGlyph(ink, nullptr, exitGlyph), th + "top_tag_btn_exit.jpg", "JPG");
    ok &= Save(TitleGlyph(white, &closeHover, exitGlyph), th + "top_tag_btn_exit_over.jpg", "JPG");
    ok &= Save(TitleGlyph(ink, nullptr, menuGlyph), th + "top_btn_config.jpg", "JPG");
    ok &= Save(TitleGlyph(ink, &hover, menuGlyph), th + "top_btn_config_sel.jpg", "JPG");

    // Empty thumbnails: the tiles' picture and the picker's placeholder cells.
    ok &= Save(EmptyPicture(176, 99, true), th + "video_bk_small.bmp", "BMP");
    ok &= Save(EmptyPicture(176, 99, false), th + "video_bk_small_ex.jpg", "JPG");
    ok &= Save(Logo(), out + QStringLiteral("/logo/logo.png"), "PNG");
    return ok;
}

// The registration object's constructor runs during static initialisation and appends this set to
// the list that main walks. Across files, that order is unspecified in C++.
THEMEGEN_IMAGES("FilePage", DrawFilePageImages);

}  // namespace

// Images of the main window: Default/video_bk.jpg, the background of a video pane with nothing to
// show (a dark blue-grey gradient with a faint camera outline), and icon_128.png, the program's icon.

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "ThemeGen.h"

namespace {

using namespace themegen;

QImage VideoBackground()
{
    QImage img(704, 576, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, img.height());
    g.setColorAt(0, QColor(46, 52, 60));
    g.setColorAt(1, QColor(20, 23, 28));
    p.fillRect(img.rect(), g);
    p.setRenderHint(QPainter::Antialiasing, true);
    // A camera outline in the middle, drawn faintly so it never looks like a picture.
    const QPointF c(img.width() / 2.0, img.height() / 2.0);
    p.setPen(QPen(QColor(80, 88, 98), 6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(c.x() - 90, c.y() - 55, 130, 110), 14, 14);
    QPainterPath lens;
    lens.moveTo(c.x() + 40, c.y() - 20);
    lens.lineTo(c.x() + 95, c.y() - 50);
    lens.lineTo(c.x() + 95, c.y() + 50);
    lens.lineTo(c.x() + 40, c.y() + 20);
    lens.closeSubpath();
    p.drawPath(lens);
    return img;
}

}  // namespace

// Drawn on a 128-pixel grid, scaled to the size asked for.
QImage themegen::ProgramIcon(int size)
{
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(size / 128.0, size / 128.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 90, 160));
    p.drawRoundedRect(QRectF(4, 4, 120, 120), 22, 22);
    p.setBrush(Qt::white);
    QPainterPath play;
    play.moveTo(48, 34);
    play.lineTo(96, 64);
    play.lineTo(48, 94);
    play.closeSubpath();
    p.drawPath(play);
    return img;
}

namespace {

bool DrawMainImages(const QString& out, const Colors& colors)
{
    (void)colors;
    bool ok = Save(VideoBackground(), out + QStringLiteral("/Default/video_bk.jpg"), "JPG");
    ok &= Save(ProgramIcon(128), out + QStringLiteral("/icon_128.png"), "PNG");
    return ok;
}

}  // namespace

THEMEGEN_IMAGES("Main", DrawMainImages);

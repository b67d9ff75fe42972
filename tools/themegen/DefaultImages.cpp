// The Default style's popup images. Writes Default/dlg_btn_exit.jpg and dlg_btn_exit_over.jpg (the popup close button,
// over the title bar's own gradient), Default/btn_bk.jpg, btn_bk_over.jpg and btn_bk_unenable.jpg (the push-button
// faces, on the popup background) and tree/check_state.bmp (the check-box tree's state images: 13 x
// 13 each, blank, unticked, mixed, ticked; white is the transparent colour).

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include "ThemeGen.h"

namespace {

using namespace themegen;

constexpr int kTitleHeight = 30;  // the popup title bar
constexpr int kCloseTop = 4;      // the close button's place in the bar
constexpr int kCloseSize = 22;
constexpr int kButtonWidth = 80;  // the push buttons
constexpr int kButtonHeight = 26;
constexpr int kStateSize = 13;

// Reads the [COLOR] section: "key=r,g,b".
// The slice of the title bar's vertical gradient behind the close button, so the JPEG sits seamlessly
// on the bar.
void FillTitleSlice(QImage& img, const QColor& top, const QColor& bottom)
{
    for (int y = 0; y < img.height(); ++y) {
        const double t = static_cast<double>(kCloseTop + y) / kTitleHeight;
        const QColor c = Mix(top, bottom, t);
        for (int x = 0; x < img.width(); ++x) {
            img.setPixelColor(x, y, c);
        }
    }
}

QImage CloseButton(const QColor& top, const QColor& bottom, const QColor& glyph, const QColor* face)
{
    QImage img(kCloseSize, kCloseSize, QImage::Format_RGB32);
    FillTitleSlice(img, top, bottom);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (face != nullptr) {
        p.setPen(Qt::NoPen);
        p.setBrush(*face);
        p.drawRoundedRect(QRectF(1, 1, kCloseSize - 2, kCloseSize - 2), 3, 3);
    }
    QPen pen(glyph, 1.8, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    const double a = 7.0;
    const double b = kCloseSize - 7.0;
    p.drawLine(QPointF(a, a), QPointF(b, b));
    p.drawLine(QPointF(b, a), QPointF(a, b));
    return img;
}

QImage PushButton(const QColor& back, const QColor& faceTop, const QColor& faceBottom, const QColor& border)
{
    return GradientFace(kButtonWidth, kButtonHeight, back, faceTop, faceBottom, border, 3);
}

QImage StateStrip(const QColor& frame, const QColor& accent)
{
    const QColor transparent(255, 255, 255);
    const QColor paper(254, 254, 254);  // not the transparent colour
    QImage img(kStateSize * 4, kStateSize, QImage::Format_RGB32);
    img.fill(transparent);
    QPainter p(&img);
    for (int i = 1; i <= 3; ++i) {
        const int x0 = i * kStateSize;
        const QRect box(x0 + 1, 1, 11, 11);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(box, i == 3 ? accent : paper);
        p.setPen(i == 1 ? frame : accent);
        p.drawRect(box.adjusted(0, 0, -1, -1));
        if (i == 2) {
            p.fillRect(QRect(x0 + 4, 4, 5, 5), accent);
        } else if (i == 3) {
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(paper, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath tick;
            tick.moveTo(x0 + 3.5, 6.5);
            tick.lineTo(x0 + 5.5, 8.5);
            tick.lineTo(x0 + 9.5, 4.0);
            p.drawPath(tick);
        }
    }
    p.end();
    // Edge pixels of anti-aliased strokes that came out as the transparent colour stay visible.
    return img.convertToFormat(QImage::Format_RGB888);
}

bool DrawDefaultImages(const QString& out, const Colors& colors)
{
    const QColor titleTop = Pick(colors, "m_dwRGBWndPopoTitle[0]", QColor(180, 180, 180));
    const QColor titleBottom = Pick(colors, "m_dwRGBWndPopoTitle[1]", QColor(255, 255, 255));
    const QColor titleText = Pick(colors, "m_dwRGBWndPopoTitle[2]", QColor(60, 60, 60));
    const QColor frame = Pick(colors, "m_dwRGBDlgPopupBase", QColor(127, 127, 127));
    const QColor back = Pick(colors, "m_dwRGBDlgPopupBaseBK", QColor(255, 255, 255));
    const QColor accent = Mix(titleTop, titleBottom, 0.5);
    const QColor closeOver(214, 64, 58);

    const QString dir = out + QStringLiteral("/Default/");
    bool ok = true;
    ok &= Save(CloseButton(titleTop, titleBottom, titleText, nullptr), dir + QStringLiteral("dlg_btn_exit.jpg"), "JPG");
    ok &= Save(CloseButton(titleTop, titleBottom, QColor(255, 255, 255), &closeOver),
               dir + QStringLiteral("dlg_btn_exit_over.jpg"), "JPG");
    ok &= Save(PushButton(back, QColor(252, 253, 254), QColor(232, 236, 242), Mix(frame, back, 0.55)),
               dir + QStringLiteral("btn_bk.jpg"), "JPG");
    ok &= Save(PushButton(back, Mix(accent, QColor(255, 255, 255), 0.12), accent, Mix(accent, QColor(0, 0, 0), 0.15)),
               dir + QStringLiteral("btn_bk_over.jpg"), "JPG");
    ok &= Save(PushButton(back, QColor(242, 243, 245), QColor(236, 237, 240), QColor(208, 211, 216)),
               dir + QStringLiteral("btn_bk_unenable.jpg"), "JPG");
    ok &= Save(StateStrip(Mix(frame, back, 0.3), accent), out + QStringLiteral("/tree/check_state.bmp"), "BMP");
    return ok;
}

THEMEGEN_IMAGES("Default", DrawDefaultImages);

}  // namespace

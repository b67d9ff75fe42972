// themegen: draws the skin images of the Default style.
//
//   themegen <Theme folder> <color_config.ini of the Default style> [<stamp file>]
//
// Every image set registered with THEMEGEN_IMAGES is drawn; the stamp file is written last, so the
// build knows when all images are there.

#include "ThemeGen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace themegen {

// Returns an empty map if the file cannot be opened; main treats an empty result as an error. Any
// line starting with '[' switches sections, and only "[COLOR]", in any case, turns collection on.
Colors ReadColors(const QString& path)
{
    Colors colors;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return colors;
    }
    QTextStream in(&f);
    bool inColor = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inColor = line.compare(QStringLiteral("[COLOR]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // Skips lines outside [COLOR], lines with no '=' or with '=' first (an empty key), and ';'
        // comments.
        if (!inColor || eq <= 0 || line.startsWith(QLatin1Char(';'))) {
            continue;
        }
        // Up to three comma-separated parts are read; missing or non-numeric parts give 0, and
        // each value is truncated and masked to 8 bits. Example: "k=300,12.7" gives (44, 12, 0). A
        // repeated key is overwritten by its last line.
        const QStringList parts = line.mid(eq + 1).split(QLatin1Char(','));
        int c[3] = {0, 0, 0};
        for (int i = 0; i < 3 && i < parts.size(); ++i) {
            c[i] = static_cast<int>(parts[i].trimmed().toDouble()) & 0xFF;
        }
        colors.insert(line.left(eq).trimmed(), QColor(c[0], c[1], c[2]));
    }
    return colors;
}

QColor Pick(const Colors& colors, const char* key, QColor fallback)
{
    return colors.value(QString::fromLatin1(key), fallback);
}

// Linear blend per channel, rounded by adding 0.5 before truncating: t = 0 gives `a` and t = 1
// gives `b`. Example: Mix((180,180,180), (255,255,255), 0.5) gives 180 + 37.5 + 0.5, which
// truncates to 218. The alpha of the inputs is not carried over.
QColor Mix(const QColor& a, const QColor& b, double t)
{
    return QColor(static_cast<int>(a.red() + (b.red() - a.red()) * t + 0.5),
                  static_cast<int>(a.green() + (b.green() - a.green()) * t + 0.5),
                  static_cast<int>(a.blue() + (b.blue() - a.blue()) * t + 0.5));
}

QImage GradientFace(int w, int h, const QColor& back, const QColor& top, const QColor& bottom, const QColor& border,
                    double radius)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(back);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(border, 1));
    p.setBrush(g);
    // The rectangle is inset half a pixel so the 1-pixel pen covers the outermost pixels exactly;
    // `back` shows only outside the rounded corners.
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), radius, radius);
    return img;
}

bool Save(const QImage& img, const QString& path, const char* format)
{
    // The result of mkpath is ignored; a missing folder shows up as the save failing. The quality
    // of 97 is passed whatever the format.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!img.save(path, format, 97)) {
        std::fprintf(stderr, "themegen: cannot write %s\n", path.toUtf8().constData());
        return false;
    }
    return true;
}

namespace {
// A function-local static is built on first use, so it exists whenever a `Registration`
// constructor in another file runs, whatever the static initialisation order.
std::vector<std::pair<const char*, ImageSet>>& Sets()
{
    static std::vector<std::pair<const char*, ImageSet>> sets;
    return sets;
}
}  // namespace

Registration::Registration(const char* name, ImageSet draw) { Sets().emplace_back(name, draw); }

const std::vector<std::pair<const char*, ImageSet>>& ImageSets() { return Sets(); }

}  // namespace themegen

int main(int argc, char** argv)
{
    // The icon mode is checked first and needs exactly four arguments. A size outside 16 to 1024,
    // including a non-numeric one that atoi turns into 0, exits with 2.
    if (argc == 4 && std::strcmp(argv[1], "--icon") == 0) {
        // The desktop entry's icon at one size: themegen --icon <size> <file.png>
        QGuiApplication app(argc, argv);
        const int size = std::atoi(argv[2]);
        if (size < 16 || size > 1024) return 2;
        return themegen::Save(themegen::ProgramIcon(size), QString::fromLocal8Bit(argv[3]), "PNG") ? 0 : 1;
    }
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: themegen <Theme folder> <color_config.ini> [<stamp file>]\n"
                             "       themegen --icon <size> <file.png>\n");
        return 2;
    }
    // Text and animated images need the fonts and image writers of a GUI application.
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    const themegen::Colors colors = themegen::ReadColors(QString::fromLocal8Bit(argv[2]));
    // Stops before drawing anything when the file is unreadable or has no [COLOR] entries.
    if (colors.isEmpty()) {
        std::fprintf(stderr, "themegen: no [COLOR] values in %s\n", argv[2]);
        return 1;
    }
    bool ok = true;
    // Every registered set runs even after one fails, in registration order, and each set's
    // failure is reported by name.
    for (const auto& [name, draw] : themegen::ImageSets()) {
        if (!draw(out, colors)) {
            std::fprintf(stderr, "themegen: image set %s failed\n", name);
            ok = false;
        }
    }
    // The stamp is written only when all sets succeeded; it is left empty, and failing to create
    // it also makes the exit status 1.
    if (ok && argc == 4) {
        QFile stamp(QString::fromLocal8Bit(argv[3]));
        ok = stamp.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    return ok ? 0 : 1;
}

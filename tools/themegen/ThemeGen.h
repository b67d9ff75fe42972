// themegen's shared pieces: the style's colours, colour helpers, saving, and the list of image sets.
// Each image set lives in its own file and registers itself with THEMEGEN_IMAGES.
#pragma once

#include <QColor>
#include <QImage>
#include <QMap>
#include <QString>

#include <vector>

namespace themegen {

using Colors = QMap<QString, QColor>;

// Reads the [COLOR] section: "key=r,g,b".
Colors ReadColors(const QString& path);
QColor Pick(const Colors& colors, const char* key, QColor fallback);
QColor Mix(const QColor& a, const QColor& b, double t);
// A rounded face with a top-to-bottom gradient and a 1-pixel border, on a background colour (RGB32):
// the buttons and selected rows of every set.
QImage GradientFace(int w, int h, const QColor& back, const QColor& top, const QColor& bottom, const QColor& border,
                    double radius = 3.0);
// Saves into the Theme folder (parent folders made); JPEG at quality 97. Reports a failure on stderr.
bool Save(const QImage& img, const QString& path, const char* format);

// The program's icon, size x size pixels (icon_128.png, and the desktop's icon sizes).
QImage ProgramIcon(int size);

// One image set: draws its files below the Theme folder `themeDir` and returns whether all were written.
using ImageSet = bool (*)(const QString& themeDir, const Colors& colors);

struct Registration {
    Registration(const char* name, ImageSet draw);
};
const std::vector<std::pair<const char*, ImageSet>>& ImageSets();

}  // namespace themegen

#define THEMEGEN_CAT2(a, b) a##b
#define THEMEGEN_CAT(a, b) THEMEGEN_CAT2(a, b)
#define THEMEGEN_IMAGES(name, fn) static const ::themegen::Registration THEMEGEN_CAT(themegen_reg_, __LINE__)(name, fn)

#pragma once
// Screenshots of windows a person would rather look at than read: written as PNG files into
// $KORVANE_SHOTS (default /tmp/korvane-shots). Returns the path written, or an empty string.

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdlib>
#include <string>

inline QString ShotsFolder()
{
    const char* env = std::getenv("KORVANE_SHOTS");
    return QString::fromUtf8(env && *env ? env : "/tmp/korvane-shots");
}

inline std::string WriteShot(const QImage& image, const char* name)
{
    const QString dir = ShotsFolder();
    if (image.isNull() || !QDir().mkpath(dir)) {
        return {};
    }
    const QString path = dir + QLatin1Char('/') + QString::fromUtf8(name);
    return image.save(path, "PNG") ? path.toStdString() : std::string();
}

// Renders the widget and its children as they are now (offscreen platforms included).
inline std::string WriteShot(QWidget* widget, const char* name)
{
    return widget ? WriteShot(widget->grab().toImage(), name) : std::string();
}

#pragma once
// Which generated picture a presented picture is: the generator (recgen) draws the channel and the
// picture number into every frame, so a shown picture is identified by comparing it with the
// generator's own pictures. Shared by every test that checks what the player shows.

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "recgen/Encoder.h"

namespace frameid {

// The generator's picture `index` of channel (1-based) at width x height, as RGB (BT.601, limited
// range, the way decoders show it).
inline QImage ReferencePicture(int width, int height, int channel, int index)
{
    std::vector<uint8_t> y(static_cast<size_t>(width) * height);
    std::vector<uint8_t> u(static_cast<size_t>(width / 2) * (height / 2));
    std::vector<uint8_t> v(u.size());
    recgen::DrawTestPicture(y.data(), width, u.data(), width / 2, v.data(), width / 2, width, height, channel, index,
                            false);
    QImage image(width, height, QImage::Format_RGB32);
    for (int row = 0; row < height; ++row) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int col = 0; col < width; ++col) {
            const double yy = 1.164 * (y[row * width + col] - 16);
            const double uu = u[(row / 2) * (width / 2) + col / 2] - 128.0;
            const double vv = v[(row / 2) * (width / 2) + col / 2] - 128.0;
            auto clip = [](double c) { return std::clamp(static_cast<int>(std::lround(c)), 0, 255); };
            line[col] = qRgb(clip(yy + 1.596 * vv), clip(yy - 0.392 * uu - 0.813 * vv), clip(yy + 2.017 * uu));
        }
    }
    return image;
}

// Mean absolute difference per colour component (0..255); the first picture is scaled to the
// second's size when they differ.
inline double Difference(const QImage& shown, const QImage& reference)
{
    if (shown.isNull() || reference.isNull()) return 255.0;
    QImage a = shown.size() == reference.size()
                   ? shown.convertToFormat(QImage::Format_RGB32)
                   : shown.scaled(reference.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_RGB32);
    const QImage b = reference.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < a.height(); ++row) {
        const QRgb* ra = reinterpret_cast<const QRgb*>(a.constScanLine(row));
        const QRgb* rb = reinterpret_cast<const QRgb*>(b.constScanLine(row));
        for (int col = 0; col < a.width(); ++col) {
            sum += std::abs(qRed(ra[col]) - qRed(rb[col])) + std::abs(qGreen(ra[col]) - qGreen(rb[col])) +
                   std::abs(qBlue(ra[col]) - qBlue(rb[col]));
        }
    }
    return sum / (3.0 * a.width() * a.height());
}

// The picture number in [first, last] that image shows best for channel (1-based), the generator's
// pictures being width x height; -1 for a null image. bestDiff receives the difference of the match.
inline int IdentifyFrame(const QImage& image, int channel, int width, int height, int first, int last,
                         double* bestDiff = nullptr)
{
    static std::mutex lock;
    static std::map<std::tuple<int, int, int, int>, QImage> cache;
    if (image.isNull()) return -1;
    int best = -1;
    double bestValue = 1e9;
    for (int i = first; i <= last; ++i) {
        QImage ref;
        {
            std::lock_guard<std::mutex> guard(lock);
            QImage& slot = cache[{width, height, channel, i}];
            if (slot.isNull()) slot = ReferencePicture(width, height, channel, i);
            ref = slot;
        }
        const double d = Difference(image, ref);
        if (d < bestValue) {
            bestValue = d;
            best = i;
        }
    }
    if (bestDiff != nullptr) *bestDiff = bestValue;
    return best;
}

}  // namespace frameid

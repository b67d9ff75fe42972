#include "PictureWriter.h"

#include <QFile>
#include <QImageWriter>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace vexor {

namespace {
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

bool WriteBmp24(const QImage& source, const std::string& path)
{
    if (source.isNull() || path.empty())
        return false;
    QImage image = source.convertToFormat(QImage::Format_RGB32);
    const uint32_t w = static_cast<uint32_t>(image.width()), h = static_cast<uint32_t>(image.height());
    const uint32_t stride = (w * 3 + 3) & ~3u;
    const uint32_t imageSize = stride * h;
    std::vector<uint8_t> file(54 + static_cast<size_t>(imageSize), 0);
    file[0] = 'B';
    file[1] = 'M';
    Put32(file, 2, 54 + imageSize);
    Put32(file, 10, 54);
    Put32(file, 14, 40);
    Put32(file, 18, w);
    Put32(file, 22, h);  // positive height: rows bottom-up
    Put16(file, 26, 1);
    Put16(file, 28, 24);
    Put32(file, 34, imageSize);
    Put32(file, 38, 2835);  // 72 dpi
    Put32(file, 42, 2835);
    for (uint32_t y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(h - 1 - y)));
        uint8_t* out = file.data() + 54 + static_cast<size_t>(y) * stride;
        for (uint32_t x = 0; x < w; ++x) {
            out[3 * x] = static_cast<uint8_t>(qBlue(row[x]));
            out[3 * x + 1] = static_cast<uint8_t>(qGreen(row[x]));
            out[3 * x + 2] = static_cast<uint8_t>(qRed(row[x]));
        }
    }
    // Written to a temporary name first so that a failed write leaves no half picture behind.
    std::string temp = path + ".part";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

bool WriteJpeg(const QImage& image, const std::string& path, int quality)
{
    if (image.isNull() || path.empty())
        return false;
    QImageWriter writer(QString::fromStdString(path), "jpeg");
    writer.setQuality(quality);
    if (writer.write(image.convertToFormat(QImage::Format_RGB32)))
        return true;
    QFile::remove(QString::fromStdString(path));
    return false;
}

}  // namespace vexor

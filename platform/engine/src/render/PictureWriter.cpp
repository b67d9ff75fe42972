/*
 * Writes a QImage to disk as an uncompressed 24-bit BMP or as a JPEG. Each writer refuses a null
 * image or an empty path, builds the whole file in memory, and hands it to
 * winbase::WriteFileAtomic. Put16 and Put32 store little-endian values at fixed offsets of the BMP
 * header.
 */
#include "PictureWriter.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>

#include <win/files.h>

#include <cstdint>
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
    if (source.isNull() || path.empty()) return false;
    QImage image = source.convertToFormat(QImage::Format_RGB32);
    const uint32_t w = static_cast<uint32_t>(image.width()), h = static_cast<uint32_t>(image.height());
    // Each BMP row is padded to a multiple of 4 bytes; for example, w = 5 gives 15 bytes, rounded
    // to 16.
    const uint32_t stride = (w * 3 + 3) & ~3u;
    const uint32_t imageSize = stride * h;
    // The 54 bytes are a 14-byte file header and a 40-byte info header. Zero-filling leaves
    // compression, palette counts and row padding at 0.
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
        // File row y takes image row h - 1 - y, so the last image row is stored first.
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(h - 1 - y)));
        uint8_t* out = file.data() + 54 + static_cast<size_t>(y) * stride;
        for (uint32_t x = 0; x < w; ++x) {
            // BMP stores each pixel as blue, green, red.
            out[3 * x] = static_cast<uint8_t>(qBlue(row[x]));
            out[3 * x + 1] = static_cast<uint8_t>(qGreen(row[x]));
            out[3 * x + 2] = static_cast<uint8_t>(qRed(row[x]));
        }
    }
    // Written whole or not at all: a failed write leaves no half picture behind.
    return winbase::WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()),
                                    winbase::ModeUnderUmask(0666));
}

bool WriteJpeg(const QImage& image, const std::string& path, int quality)
{
    if (image.isNull() || path.empty()) return false;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    // Encoding happens in memory, so a failed encode returns false before any file is touched.
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32))) return false;
    return winbase::WriteFileAtomic(path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                                    winbase::ModeUnderUmask(0666));
}

}  // namespace vexor

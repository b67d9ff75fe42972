#pragma once
// Captured pictures: standard 24-bit BMP (bottom-up rows, 4-byte aligned) and JPEG.

#include <QImage>

#include <string>

namespace vexor {

bool WriteBmp24(const QImage& image, const std::string& path);
bool WriteJpeg(const QImage& image, const std::string& path, int quality = 92);

}  // namespace vexor

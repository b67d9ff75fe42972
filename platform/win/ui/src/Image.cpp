// Images on QImage and Qt's image readers and writers.

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "gdi/GdiInternal.h"
#include <win/cstring.h>
#include <win/files.h>
#include <win/ui/Image.h>

namespace Gdiplus {

// Holds the decoded pixels. An Image that failed to load has no Impl, and each getter, Save, Draw
// and ToHBitmap checks m_impl first and falls back to 0, ImageTypeUnknown, InvalidParameter or
// nullptr.
struct Image::Impl {
    QImage image;
};

namespace {

// One row per output format. It ties the class id that callers pass to Save to the MIME type and
// description that GetImageEncoders reports, and to the format name handed to QImageWriter.
struct Encoder {
    CLSID clsid;
    const WCHAR* mime;
    const WCHAR* description;
    const char* qtFormat;
};

// Row order matters: SaveBmp24 takes row 0 and SaveJpeg takes row 1 by index, so reordering rows
// or inserting before them changes what those methods write. GetImageEncoders also reports the
// rows in this order.
const Encoder kEncoders[] = {
    {{0x557cf400, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}}, L"image/bmp", L"BMP", "BMP"},
    {{0x557cf401, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}}, L"image/jpeg", L"JPEG", "JPEG"},
    {{0x557cf402, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}}, L"image/gif", L"GIF", "GIF"},
    {{0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}}, L"image/png", L"PNG", "PNG"},
};

// Linear search that compares the whole CLSID byte for byte. It returns a pointer into the static
// table, or nullptr for a null or unknown id, which Save turns into InvalidParameter.
const Encoder* FindEncoder(const CLSID* clsid)
{
    if (clsid == nullptr) return nullptr;
    for (const Encoder& e : kEncoders) {
        if (std::memcmp(&e.clsid, clsid, sizeof(CLSID)) == 0) return &e;
    }
    return nullptr;
}

// The format is detected from the bytes, not from a file suffix, so a misnamed file still loads. A
// failed read gives a null QImage, which both callers report as UnknownImageFormat.
QImage Decode(QIODevice* device)
{
    QImageReader reader(device);
    reader.setDecideFormatFromContent(true);
    QImage img = reader.read();
    return img;
}

}  // namespace

// Nothing needs starting. It only checks the pointers and hands out a fixed token of 1, which
// GdiplusShutdown ignores, so startup and shutdown may be repeated in any order.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, void*)
{
    if (token == nullptr || input == nullptr) return InvalidParameter;
    *token = 1;
    return Ok;
}

void GdiplusShutdown(ULONG_PTR) {}

// Reports one ImageCodecInfo per table row, and the byte size is that count times the struct size.
// With four rows, size is 4 * sizeof(ImageCodecInfo).
Status GetImageEncodersSize(UINT* numEncoders, UINT* size)
{
    if (numEncoders == nullptr || size == nullptr) return InvalidParameter;
    *numEncoders = static_cast<UINT>(std::size(kEncoders));
    *size = static_cast<UINT>(std::size(kEncoders) * sizeof(ImageCodecInfo));
    return Ok;
}

// A buffer smaller than the whole table, by count or by bytes, is refused outright rather than
// partly filled.
Status GetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders)
{
    if (encoders == nullptr || numEncoders < std::size(kEncoders) ||
        size < std::size(kEncoders) * sizeof(ImageCodecInfo)) {
        return InvalidParameter;
    }
    for (size_t i = 0; i < std::size(kEncoders); ++i) {
        encoders[i] = ImageCodecInfo{kEncoders[i].clsid, kEncoders[i].mime, kEncoders[i].description};
    }
    return Ok;
}

// Each failure leaves m_impl empty and records the reason in m_status. A null name gives
// InvalidParameter, any open failure gives FileNotFound, and content that cannot be decoded gives
// UnknownImageFormat.
Image::Image(const WCHAR* filename)
{
    if (filename == nullptr) {
        m_status = InvalidParameter;
        return;
    }
    QFile file(QString::fromWCharArray(filename));
    if (!file.open(QIODevice::ReadOnly)) {
        m_status = FileNotFound;
        return;
    }
    QImage img = Decode(&file);
    if (img.isNull()) {
        m_status = UnknownImageFormat;
        return;
    }
    m_impl = std::make_unique<Impl>();
    m_impl->image = std::move(img);
    m_status = Ok;
}

Image::~Image() = default;

// Always returns an object, so callers must check its status rather than the pointer.
std::unique_ptr<Image> Image::FromFile(const WCHAR* filename) { return std::make_unique<Image>(filename); }

std::unique_ptr<Image> Image::FromMemory(const void* data, size_t size)
{
    auto image = std::make_unique<Image>();
    // The INT32_MAX limit exists because the QByteArray below takes an int length.
    if (data == nullptr || size == 0 || size > static_cast<size_t>(INT32_MAX)) {
        image->m_status = InvalidParameter;
        return image;
    }
    QByteArray bytes(static_cast<const char*>(data), static_cast<int>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImage img = Decode(&buffer);
    if (img.isNull()) {
        image->m_status = UnknownImageFormat;
        return image;
    }
    image->m_impl = std::make_unique<Impl>();
    image->m_impl->image = std::move(img);
    image->m_status = Ok;
    return image;
}

// A handle that is not a live bitmap with pixels gives InvalidParameter.
std::unique_ptr<Image> Image::FromHBitmap(HBITMAP hBitmap)
{
    auto image = std::make_unique<Image>();
    win::ui::GdiObj* o = win::ui::LookupGdi(hBitmap, win::ui::GdiKind::Bitmap);
    if (o == nullptr || o->image.isNull()) {
        image->m_status = InvalidParameter;
        return image;
    }
    if (o->selectedIn != nullptr) {
        // Pending drawing of the DC that holds the bitmap lands in the pixels first.
        if (win::ui::Dc* dc = win::ui::LookupDc(o->selectedIn);
            dc != nullptr && dc->painter && dc->painter->isActive()) {
            dc->painter->end();
        }
    }
    image->m_impl = std::make_unique<Impl>();
    // copy() detaches the pixels, so later drawing into the bitmap does not change this Image.
    image->m_impl->image = o->image.copy();
    image->m_status = Ok;
    return image;
}

UINT Image::GetWidth() const { return m_impl ? static_cast<UINT>(m_impl->image.width()) : 0; }
UINT Image::GetHeight() const { return m_impl ? static_cast<UINT>(m_impl->image.height()) : 0; }
ImageType Image::GetType() const { return m_impl ? ImageTypeBitmap : ImageTypeUnknown; }

// Checks run in order: unknown encoder or null name, then missing image, all giving
// InvalidParameter. quality only affects JPEG and is clamped, so 150 becomes 100. An encoder
// failure or a failed file write gives GenericError.
Status Image::Save(const WCHAR* filename, const CLSID* clsidEncoder, int quality) const
{
    const Encoder* enc = FindEncoder(clsidEncoder);
    if (enc == nullptr || filename == nullptr) return InvalidParameter;
    if (!m_impl) return InvalidParameter;
    // Converting this QImage copy leaves the stored image in its original format.
    QImage out = m_impl->image;
    if (std::strcmp(enc->qtFormat, "BMP") == 0 || std::strcmp(enc->qtFormat, "JPEG") == 0) {
        // 24-bit output: no alpha channel in BMP or JPEG files.
        out = out.convertToFormat(QImage::Format_RGB888);
    }
    // Encoded in memory first, so an existing file is replaced whole or not at all.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, enc->qtFormat);
    if (std::strcmp(enc->qtFormat, "JPEG") == 0) writer.setQuality(std::clamp(quality, 0, 100));
    if (!writer.write(out)) return GenericError;
    return winbase::SaveDocument(winbase::WideToUtf8(filename),
                                 std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())))
               ? Ok
               : GenericError;
}

Status Image::SaveJpeg(const WCHAR* filename, int quality) const
{
    return Save(filename, &kEncoders[1].clsid, quality);
}
// The 100 passed here is ignored, because Save uses quality only for JPEG.
Status Image::SaveBmp24(const WCHAR* filename) const { return Save(filename, &kEncoders[0].clsid, 100); }

// Stretches the whole image into the rectangle with smooth filtering. The hint is switched off
// afterwards so that it does not carry over to later drawing on the same DC. A zero width or
// height succeeds without drawing.
Status Image::Draw(HDC hdc, int x, int y, int width, int height) const
{
    if (!m_impl) return InvalidParameter;
    win::ui::Dc* dc = win::ui::LookupDc(hdc);
    if (dc == nullptr) return InvalidParameter;
    if (width == 0 || height == 0) return Ok;
    QPainter* p = win::ui::PreparePainter(dc);
    if (p == nullptr) return GenericError;
    p->setRenderHint(QPainter::SmoothPixmapTransform, true);
    p->drawImage(QRect(x, y, width, height), m_impl->image);
    p->setRenderHint(QPainter::SmoothPixmapTransform, false);
    return Ok;
}

// Creates a 32-bit bitmap of the same size and replaces its backing image with an RGB32
// conversion. If the new handle does not resolve to a bitmap object, the handle is returned
// without the pixels.
HBITMAP Image::ToHBitmap() const
{
    if (!m_impl) return nullptr;
    HBITMAP h = CreateBitmap(m_impl->image.width(), m_impl->image.height(), 1, 32, nullptr);
    if (win::ui::GdiObj* o = win::ui::LookupGdi(h, win::ui::GdiKind::Bitmap)) {
        o->image = m_impl->image.convertToFormat(QImage::Format_RGB32);
    }
    return h;
}

}  // namespace Gdiplus

#pragma once
// The image library stand-in: JPEG, PNG, BMP and GIF from files or memory, size, scaled drawing
// into a DC, saving as JPEG (with a quality) or as a 24-bit BMP. Names follow the image library the
// program was written for, in namespace Gdiplus.

#include <cstddef>
#include <memory>

#include <win/types.h>
#include <win/ui/Gdi.h>

namespace Gdiplus {

enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    FileNotFound = 10,
    UnknownImageFormat = 13
};
enum ImageType { ImageTypeUnknown = 0, ImageTypeBitmap = 1, ImageTypeMetafile = 2 };
enum WrapMode { WrapModeTile = 0, WrapModeClamp = 4 };

struct GdiplusStartupInput {
    UINT GdiplusVersion = 1;
};
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, void* output);
void GdiplusShutdown(ULONG_PTR token);

// Encoder identity: a class id and the MIME type it writes.
struct CLSID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
struct ImageCodecInfo {
    CLSID Clsid;
    const WCHAR* MimeType;
    const WCHAR* FormatDescription;
};
// The encoders: "image/bmp", "image/jpeg", "image/gif", "image/png".
Status GetImageEncodersSize(UINT* numEncoders, UINT* size);
Status GetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders);

class Image {
public:
    Image() = default;
    // Loads a file; GetLastStatus tells whether it worked.
    explicit Image(const WCHAR* filename);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    static std::unique_ptr<Image> FromFile(const WCHAR* filename);
    // Copies the bytes: the caller's buffer may be freed afterwards.
    static std::unique_ptr<Image> FromMemory(const void* data, size_t size);
    // A copy of a bitmap's pixels (e.g. a picture drawn into a memory DC).
    static std::unique_ptr<Image> FromHBitmap(HBITMAP hBitmap);

    Status GetLastStatus() const { return m_status; }
    UINT GetWidth() const;
    UINT GetHeight() const;
    ImageType GetType() const;
    // Saves with the encoder of clsid; quality (0..100) applies to JPEG.
    Status Save(const WCHAR* filename, const CLSID* clsidEncoder, int quality = 100) const;
    Status SaveJpeg(const WCHAR* filename, int quality) const;
    Status SaveBmp24(const WCHAR* filename) const;
    // Draws the whole image stretched into x, y, width, height of the DC (smooth scaling).
    Status Draw(HDC hdc, int x, int y, int width, int height) const;
    // A 32-bit bitmap of the image (owned by the caller); nullptr without image.
    HBITMAP ToHBitmap() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
    Status m_status = InvalidParameter;
};

}  // namespace Gdiplus

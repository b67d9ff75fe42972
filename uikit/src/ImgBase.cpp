// Images through the image library stand-in.

#include "ImgBase.h"

#include <cwchar>
#include <vector>

#include "LogFile.h"

namespace {
// Token filled by GdiplusStartup. Zero means GDI+ is not running, so ShutdownGdiPlus does nothing
// when startup never ran and nothing on a second call.
ULONG_PTR g_gdiplusToken = 0;
}

CImgGdiPlus::~CImgGdiPlus() = default;

BOOL CImgGdiPlus::LoadFile(LPCTSTR lpszPath)
{
    // The old image is dropped first, so a failed load leaves the object empty and IsValid reports
    // FALSE instead of showing the earlier picture.
    m_pImage.reset();
    if (lpszPath != nullptr) {
        m_pImage = Gdiplus::Image::FromFile(lpszPath);
    }
    // IsValid also rejects a non-Ok status and a zero width or height, so a file that opens but
    // does not decode still fails and is logged. A null path is logged as "(null)".
    if (!IsValid()) {
        WRITE_LOG(L"LoadFile %ls FAIL", lpszPath != nullptr ? lpszPath : L"(null)");
        return FALSE;
    }
    return TRUE;
}

BOOL CImgGdiPlus::LoadMemory(const void* pData, size_t nSize)
{
    // The image library copies the bytes and owns its copy, so the caller's buffer may go at once and
    // nothing is left behind when this image is freed or replaced.
    m_pImage.reset();
    if (pData == nullptr || nSize == 0) {
        return FALSE;
    }
    m_pImage = Gdiplus::Image::FromMemory(pData, nSize);
    return IsValid();
}

UINT CImgGdiPlus::GetWidth() { return m_pImage != nullptr ? m_pImage->GetWidth() : 0; }

UINT CImgGdiPlus::GetHeight() { return m_pImage != nullptr ? m_pImage->GetHeight() : 0; }

int CImgGdiPlus::GetImageType() { return m_pImage != nullptr ? static_cast<int>(m_pImage->GetType()) : 0; }

BOOL CImgGdiPlus::IsValid()
{
    // An image counts only when it exists, its last status is Ok and both sides are nonzero.
    // DrawAt, and DrawToRect through it, and SaveJpeg all check this first.
    return (m_pImage != nullptr && m_pImage->GetLastStatus() == Gdiplus::Ok && m_pImage->GetWidth() != 0 &&
            m_pImage->GetHeight() != 0)
               ? TRUE
               : FALSE;
}

BOOL CImgGdiPlus::DrawToRect(HDC hDC, const RECT& rect)
{
    // An inverted rect gives a negative size, which DrawAt treats as nothing to draw.
    return DrawAt(hDC, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

BOOL CImgGdiPlus::DrawAt(HDC hDC, int x, int y, int nWidth, int nHeight)
{
    if (!IsValid() || hDC == nullptr) {
        return FALSE;
    }
    // -1 asks for the image's own size. For example, DrawAt(hDC, 10, 10, -1, 40) on a 64x32 image
    // draws it 64 wide and 40 high.
    const int w = nWidth == -1 ? static_cast<int>(GetWidth()) : nWidth;
    const int h = nHeight == -1 ? static_cast<int>(GetHeight()) : nHeight;
    // Any other size of zero or below draws nothing but still reports success.
    if (w <= 0 || h <= 0) {
        return TRUE;  // nothing to cover
    }
    m_pImage->Draw(hDC, x, y, w, h);
    return TRUE;
}

// Returns the index of the first encoder whose MIME type matches exactly (case-sensitive), and
// writes its CLSID when pClsid is non-null. Returns -1 when there are no encoders, the MIME text
// is null, the list cannot be read or nothing matches.
int CImgGdiPlus::GetEncoderClsid(LPCWSTR lpszMime, Gdiplus::CLSID* pClsid)
{
    UINT num = 0;
    UINT size = 0;
    Gdiplus::GetImageEncodersSize(&num, &size);
    if (num == 0 || size == 0 || lpszMime == nullptr) {
        return -1;
    }
    // The array is sized in bytes, as reported, because the strings that the codec entries point
    // to are stored in the same block after the entries.
    std::vector<unsigned char> buf(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buf.data());
    if (Gdiplus::GetImageEncoders(num, size, codecs) != Gdiplus::Ok) {
        return -1;
    }
    for (UINT i = 0; i < num; ++i) {
        if (codecs[i].MimeType != nullptr && std::wcscmp(codecs[i].MimeType, lpszMime) == 0) {
            if (pClsid != nullptr) {
                *pClsid = codecs[i].Clsid;
            }
            return static_cast<int>(i);
        }
    }
    return -1;
}

BOOL CImgGdiPlus::SaveJpeg(LPCTSTR lpszPath)
{
    if (!IsValid() || lpszPath == nullptr) {
        return FALSE;
    }
    Gdiplus::CLSID clsid{};
    if (GetEncoderClsid(L"image/jpeg", &clsid) < 0) {
        return FALSE;
    }
    return m_pImage->Save(lpszPath, &clsid, 100) == Gdiplus::Ok ? TRUE : FALSE;
}

// Only type 1 yields an image and any other value gives null. The caller owns the object returned.
CImgBase* CreateImage(int nType) { return nType == 1 ? new CImgGdiPlus() : nullptr; }

BOOL StartupGdiPlus()
{
    Gdiplus::GdiplusStartupInput input;
    // GDI+ must be started before any image is loaded and shut down only after the last image is
    // freed.
    return Gdiplus::GdiplusStartup(&g_gdiplusToken, &input, nullptr) == Gdiplus::Ok ? TRUE : FALSE;
}

void ShutdownGdiPlus()
{
    if (g_gdiplusToken != 0) {
        Gdiplus::GdiplusShutdown(g_gdiplusToken);
        g_gdiplusToken = 0;
    }
}

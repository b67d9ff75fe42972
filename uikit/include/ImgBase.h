#pragma once
// Skin images (JPEG, PNG, BMP) behind one small interface: load from a file or memory, size, draw
// scaled, save as JPEG. Windows hold CImgBase pointers made by CreateImage.

#include <memory>

#include <win/afxwin.h>

class CImgBase {
public:
    virtual ~CImgBase() = default;
    // TRUE when the file was loaded as a valid image; a failure is logged.
    virtual BOOL LoadFile(LPCTSTR lpszPath) = 0;
    // Copies the bytes (the caller may free its buffer afterwards); TRUE when they make a valid image.
    virtual BOOL LoadMemory(const void* pData, size_t nSize) = 0;
    virtual UINT GetWidth() = 0;
    virtual UINT GetHeight() = 0;
    // Gdiplus::ImageTypeBitmap for a loaded image, 0 without one.
    virtual int GetImageType() = 0;
    // The whole image stretched into the rectangle.
    virtual BOOL DrawToRect(HDC hDC, const RECT& rect) = 0;
    // The whole image stretched to x, y, width, height; -1 as width or height: the image's own.
    virtual BOOL DrawAt(HDC hDC, int x, int y, int nWidth = -1, int nHeight = -1) = 0;
    // An image is loaded and both its sides are non-zero.
    virtual BOOL IsValid() = 0;
    // JPEG with quality 100; an existing file is replaced.
    virtual BOOL SaveJpeg(LPCTSTR lpszPath) = 0;
    // Index of the encoder with that MIME type (exact match), -1 when none.
    virtual int GetEncoderClsid(LPCWSTR lpszMime, Gdiplus::CLSID* pClsid) = 0;
};

class CImgGdiPlus : public CImgBase {
public:
    CImgGdiPlus() = default;
    ~CImgGdiPlus() override;
    BOOL LoadFile(LPCTSTR lpszPath) override;
    BOOL LoadMemory(const void* pData, size_t nSize) override;
    UINT GetWidth() override;
    UINT GetHeight() override;
    int GetImageType() override;
    BOOL DrawToRect(HDC hDC, const RECT& rect) override;
    BOOL DrawAt(HDC hDC, int x, int y, int nWidth = -1, int nHeight = -1) override;
    BOOL IsValid() override;
    BOOL SaveJpeg(LPCTSTR lpszPath) override;
    int GetEncoderClsid(LPCWSTR lpszMime, Gdiplus::CLSID* pClsid) override;

private:
    std::unique_ptr<Gdiplus::Image> m_pImage;
};

// Type 1: a new CImgGdiPlus (the caller deletes it); any other type: nullptr.
CImgBase* CreateImage(int nType);

// The image library's start and end, once per process around the program's windows.
BOOL StartupGdiPlus();
void ShutdownGdiPlus();

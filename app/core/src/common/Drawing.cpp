// Drawing, bitmap, region and placement functions. Every pen, brush or font made here is selected
// back out and deleted before the function returns.
#include "CommonFunc.h"

#include <cwchar>

#include "win/ui/Wnd.h"

// Starts from the system's icon title font so face and style follow the desktop; the negative
// height asks for a character height of nHeight logical units. The caller deletes the returned
// font.
HFONT CreateSysFont(int nHeight, int nWeight)
{
    LOGFONT lf{};
    SystemParametersInfo(SPI_GETICONTITLELOGFONT, sizeof(LOGFONT), &lf, 0);
    lf.lfHeight = -nHeight;
    lf.lfWeight = nWeight;
    lf.lfCharSet = ANSI_CHARSET;
    return CreateFontIndirect(&lf);
}

HFONT KeptSysFont(CFont& font, int nHeight, int nWeight)
{
    // The font is made on the first call only; later calls return it unchanged whatever size or
    // weight they pass.
    if (font.m_hObject == nullptr) {
        font.Attach(CreateSysFont(nHeight, nWeight));
    }
    return font;
}

void FillSolidRect(HDC hDC, const RECT& rc, COLORREF clr)
{
    if (hDC == nullptr) return;
    COLORREF old = SetBkColor(hDC, clr);
    // An opaque ExtTextOut with no text fills rc with the background colour, which is set to clr
    // for this call and restored afterwards.
    ExtTextOut(hDC, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
    SetBkColor(hDC, old);
}

namespace {
// Draws with a 1-pixel solid pen of the colour and a hollow brush.
template <typename Draw> void WithOutlinePen(HDC hDC, COLORREF clr, Draw draw)
{
    if (hDC == nullptr) return;
    HPEN pen = CreatePen(PS_SOLID, 1, clr);
    HGDIOBJ oldPen = SelectObject(hDC, pen);
    // The stock hollow brush leaves the shape unfilled; stock objects are never deleted, only the
    // pen made here.
    HGDIOBJ oldBrush = SelectObject(hDC, GetStockObject(NULL_BRUSH));
    draw();
    SelectObject(hDC, oldBrush);
    SelectObject(hDC, oldPen);
    DeleteObject(pen);
}
}  // namespace

void DrawRectFrame(HDC hDC, int left, int top, int right, int bottom, COLORREF clr)
{
    WithOutlinePen(hDC, clr, [&] { Rectangle(hDC, left, top, right, bottom); });
}

void FillRoundRect(HDC hDC, int left, int top, int right, int bottom, int cornerW, int cornerH, COLORREF clr)
{
    if (hDC == nullptr) return;
    HBRUSH brush = CreateSolidBrush(clr);
    HGDIOBJ old = SelectObject(hDC, brush);
    // The brush fills the inside, while the outline uses whatever pen the DC already holds.
    RoundRect(hDC, left, top, right, bottom, cornerW, cornerH);
    SelectObject(hDC, old);
    DeleteObject(brush);
}

void DrawRoundRectFrame(HDC hDC, int left, int top, int right, int bottom, int cornerW, int cornerH, COLORREF clr)
{
    WithOutlinePen(hDC, clr, [&] { RoundRect(hDC, left, top, right, bottom, cornerW, cornerH); });
}

void DrawCorners(HDC hDC, int left, int top, int right, int bottom, COLORREF clr, BOOL bTopLeft, BOOL bTopRight,
                 BOOL bBottomLeft, BOOL bBottomRight)
{
    // Each chosen corner gets an L of two 3-pixel strips, one along the horizontal edge and one
    // along the vertical edge, e.g. top-left covers left..left+3 on row top and top..top+3 in
    // column left; right and bottom are exclusive as in a RECT.
    if (bTopLeft) {
        FillSolidRect(hDC, RECT{left, top, left + 3, top + 1}, clr);
        FillSolidRect(hDC, RECT{left, top, left + 1, top + 3}, clr);
    }
    if (bTopRight) {
        FillSolidRect(hDC, RECT{right - 3, top, right, top + 1}, clr);
        FillSolidRect(hDC, RECT{right - 1, top, right, top + 3}, clr);
    }
    if (bBottomLeft) {
        FillSolidRect(hDC, RECT{left, bottom - 1, left + 3, bottom}, clr);
        FillSolidRect(hDC, RECT{left, bottom - 3, left + 1, bottom}, clr);
    }
    if (bBottomRight) {
        FillSolidRect(hDC, RECT{right - 3, bottom - 1, right, bottom}, clr);
        FillSolidRect(hDC, RECT{right - 1, bottom - 3, right, bottom}, clr);
    }
}

void DrawArc(HDC hDC, COLORREF clr, int x, int y, int radius, double startAngle, double sweepAngle)
{
    if (radius < 0) return;
    WithOutlinePen(hDC, clr, [&] {
        // AngleArc takes angles in degrees and the radius as an unsigned DWORD, which is why a
        // negative radius is refused before the cast.
        AngleArc(hDC, x, y, static_cast<DWORD>(radius), static_cast<FLOAT>(startAngle), static_cast<FLOAT>(sweepAngle));
    });
}

void DrawPageBackground(HDC hDC, const RECT& rc)
{
    FillSolidRect(hDC, rc, RGB(230, 230, 230));
    // Two 90-degree arcs of radius 5 starting at 180 and 270 degrees, centred 5 and 6 pixels
    // inside the bottom-left and bottom-right corners, round the page's lower corners.
    DrawArc(hDC, RGB(127, 127, 127), rc.left + 5, rc.bottom - 6, 5, 180, 90);
    DrawArc(hDC, RGB(127, 127, 127), rc.right - 6, rc.bottom - 6, 5, 270, 90);
}

void DrawPanelFrame(HDC hDC, const RECT& rc)
{
    DrawRoundRectFrame(hDC, rc.left, rc.top, rc.right, rc.bottom, 8, 8, RGB(127, 127, 127));
    // The page gray is then painted over the rectangle's outer corner pixels, which lie outside
    // the 8-pixel rounded outline.
    DrawCorners(hDC, rc.left, rc.top, rc.right, rc.bottom, RGB(230, 230, 230), TRUE, TRUE, TRUE, TRUE);
}

HBITMAP LoadBmpFile(const wchar_t* path)
{
    // A null or empty path gives nullptr; otherwise the bitmap is a DIB section at its file size,
    // which the caller deletes with DeleteObject.
    if (path == nullptr || path[0] == 0) return nullptr;
    return static_cast<HBITMAP>(
        LoadImage(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION | LR_DEFAULTSIZE));
}

BITMAP GetBitmapInfo(HBITMAP hBitmap)
{
    BITMAP bm{};
    // A null handle gives an all-zero BITMAP.
    if (hBitmap != nullptr) GetObject(hBitmap, sizeof(BITMAP), &bm);
    return bm;
}

void DrawBitmap(HDC hDC, HBITMAP hBitmap, const RECT& rc)
{
    if (hDC == nullptr || hBitmap == nullptr) return;
    BITMAP bm = GetBitmapInfo(hBitmap);
    HDC mem = CreateCompatibleDC(hDC);
    HGDIOBJ old = SelectObject(mem, hBitmap);
    // The whole bitmap is stretched into rc; HALFTONE is set only for this copy and the old mode
    // restored after it.
    int oldMode = SetStretchBltMode(hDC, HALFTONE);
    StretchBlt(hDC, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, mem, 0, 0, bm.bmWidth, bm.bmHeight,
               SRCCOPY);
    SetStretchBltMode(hDC, oldMode);
    SelectObject(mem, old);
    DeleteDC(mem);
}

void DrawBmpFile(HDC hDC, const wchar_t* path, const RECT& rc)
{
    if (hDC == nullptr) return;
    HBITMAP bmp = LoadBmpFile(path);
    DrawBitmap(hDC, bmp, rc);
    // The loaded bitmap is freed after drawing, so every call loads the file again.
    if (bmp != nullptr) DeleteObject(bmp);
}

void SetRoundRectRgn(HWND hWnd, int left, int top, int right, int bottom, int cornerW, int cornerH)
{
    if (!IsWindow(hWnd)) return;
    HRGN rgn = CreateRoundRectRgn(left, top, right, bottom, cornerW, cornerH);
    // On success the system owns the region and it must not be deleted; it is freed here only when
    // SetWindowRgn fails.
    if (SetWindowRgn(hWnd, rgn, TRUE) == 0) DeleteObject(rgn);  // the window owns it once set
}

void SetWindowRoundRgn(HWND hWnd, int cornerW, int cornerH)
{
    if (hWnd == nullptr || !IsWindow(hWnd)) return;
    RECT rc{};
    GetClientRect(hWnd, &rc);
    // Client coordinates start at 0,0, so the region takes the client area's size and is applied
    // from the window's origin.
    SetRoundRectRgn(hWnd, rc.left, rc.top, rc.right, rc.bottom, cornerW, cornerH);
}

void MoveWindowKeepRatio(HWND hWnd, int left, int top, int right, int bottom, int mode)
{
    if (hWnd == nullptr || !IsWindow(hWnd) || left >= right || top >= bottom) return;
    int width = right - left;
    int height = bottom - top;
    if (mode == 1) {
        MoveWindow(hWnd, left, top, width, height, TRUE);
        return;
    }
    // Mode 1 fills the rectangle; mode 3 keeps a height/width ratio of 0.75, mode 2 one of 0.5625,
    // and any other mode the rectangle's own ratio, which leaves it full size.
    double ratio = mode == 3 ? 0.75 : (mode == 2 ? 0.5625 : static_cast<double>(height) / width);
    int w = width;
    int h = height;
    // The side that is too long is shrunk and the result centred, e.g. 800x600 in mode 2: 0.75 >
    // 0.5625 so h = 450, w = 800, and the window moves 75 pixels down.
    if (static_cast<double>(height) / width > ratio) {
        h = static_cast<int>(width * ratio);
    } else {
        w = static_cast<int>(height / ratio);
    }
    MoveWindow(hWnd, left + (width - w) / 2, top + (height - h) / 2, w, h, TRUE);
}

int ValueToX(const RECT& rc, double value, double minimum, double maximum)
{
    int width = rc.right - rc.left;
    // Gives 0 for an empty range or rectangle; otherwise maps linearly, e.g. rc.left 10, width
    // 200, range 0..100 and value 25 give 10 + 25 / 0.5 = 60, and values outside the range land
    // outside rc.
    if (!(minimum < maximum) || width <= 0 || rc.bottom <= rc.top) return 0;
    return static_cast<int>(rc.left + (value - minimum) / ((maximum - minimum) / width));
}

int GetTextExtent(HDC hDC, const wchar_t* text, int length, int* pHeight)
{
    if (pHeight) *pHeight = 0;
    if (hDC == nullptr || text == nullptr || text[0] == 0) return 0;
    // A negative length means the whole null-terminated string; width and height stay 0 on any
    // failure.
    if (length < 0) length = static_cast<int>(wcslen(text));
    if (length == 0) return 0;
    SIZE sz{};
    if (!GetTextExtentPoint32(hDC, text, length, &sz)) return 0;
    if (pHeight) *pHeight = sz.cy;
    return sz.cx;
}

int GetTextExtentBySize(HDC hDC, int fontHeight, const wchar_t* text, int length, int* pHeight)
{
    if (hDC == nullptr) {
        if (pHeight) *pHeight = 0;
        return 0;
    }
    // A temporary font of the asked height is selected only for the measurement, then deselected
    // and deleted.
    HFONT font = CreateSysFont(fontHeight, FW_NORMAL);
    HGDIOBJ old = SelectObject(hDC, font);
    int width = GetTextExtent(hDC, text, length, pHeight);
    SelectObject(hDC, old);
    DeleteObject(font);
    return width;
}

int GetStringExtent(HDC hDC, const CString& str, int* pHeight)
{
    return GetTextExtent(hDC, str.GetString(), str.GetLength(), pHeight);
}

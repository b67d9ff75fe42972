/*
 * Runs a two-page print job through a drawer the caller supplies, and writes window captures as
 * BMP files. Print shows the printer dialog and then calls BeginPrinting, which measures printer
 * and screen DPI to set the scale and creates the job's font. PrintPage selects that font around
 * each drawer call, and EndPrinting frees it; the destructor calls EndPrinting too. CaptureWindow
 * copies the client area into a compatible bitmap, builds the 54-byte BMP header and bottom-up
 * 24-bit rows by hand, and saves the bytes in one call.
 */
#include "PrintWnd.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <win/cstring.h>
#include <win/files.h>

#include "Language.h"

namespace {

void PutU16(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    // The value is stored little-endian, as BMP headers are, and only the low 16 bits of v are
    // written.
    out[at] = static_cast<uint8_t>(v & 0xFF);
    out[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    // The low half goes at `at` and the high half at `at + 2`.
    PutU16(out, at, v & 0xFFFF);
    PutU16(out, at + 2, v >> 16);
}

}  // namespace

CPrintWnd::~CPrintWnd() { EndPrinting(); }

bool CPrintWnd::CaptureWindow(HWND hWnd, const std::wstring& path)
{
    if (hWnd == nullptr || path.empty()) return false;
    RECT rc{};
    if (!::GetClientRect(hWnd, &rc)) return false;
    // The width is rounded down to a multiple of 4, so each row of w * 3 bytes is already 4-byte
    // aligned and needs no padding. Example: a 1023-pixel client gives 1020.
    const int w = (rc.right - rc.left) / 4 * 4;
    const int h = rc.bottom - rc.top;
    if (w <= 0 || h <= 0) return false;

    // The window DC as a blit source renders the window itself, not the screen under it.
    HDC hWndDC = ::GetDC(hWnd);
    if (hWndDC == nullptr) return false;
    HDC hMem = ::CreateCompatibleDC(hWndDC);
    HBITMAP hBmp = hMem != nullptr ? ::CreateCompatibleBitmap(hWndDC, w, h) : nullptr;
    bool copied = false;
    if (hBmp != nullptr) {
        HGDIOBJ hOld = ::SelectObject(hMem, hBmp);
        copied = ::BitBlt(hMem, 0, 0, w, h, hWndDC, 0, 0, SRCCOPY) != FALSE;
        ::SelectObject(hMem, hOld);
    }
    if (hMem != nullptr) ::DeleteDC(hMem);
    ::ReleaseDC(hWnd, hWndDC);

    BITMAP bm{};
    // Any failed step (no copy, no pixel data, or a bitmap smaller than asked) frees the bitmap
    // and returns false without writing a file.
    if (!copied || ::GetObject(hBmp, sizeof(bm), &bm) != static_cast<int>(sizeof(bm)) || bm.bmBits == nullptr ||
        bm.bmWidth < w || bm.bmHeight < h) {
        if (hBmp != nullptr) ::DeleteObject(hBmp);
        return false;
    }

    const size_t pixelBytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 3;
    // The 54 bytes are a 14-byte file header plus a 40-byte info header; the pixels follow.
    std::vector<uint8_t> file(54 + pixelBytes, 0);
    file[0] = 'B';
    file[1] = 'M';
    // The offsets are 2 for file size, 10 for pixel offset, 14 for info size, 18 for width, 22 for
    // height (positive, so rows run bottom-up), 26 for planes and 28 for bits per pixel. The other
    // header fields stay 0, which means no compression. Example: 100x50 gives 54 + 15000 = 15054
    // bytes.
    PutU32(file, 2, static_cast<uint32_t>(file.size()));
    PutU32(file, 10, 54);
    PutU32(file, 14, 40);
    PutU32(file, 18, static_cast<uint32_t>(w));
    PutU32(file, 22, static_cast<uint32_t>(h));
    PutU16(file, 26, 1);
    PutU16(file, 28, 24);
    // Rows bottom-up; the bitmap's rows are top-down 0x00RRGGBB.
    const auto* bits = static_cast<const uint8_t*>(bm.bmBits);
    size_t at = 54;
    for (int y = h - 1; y >= 0; --y) {
        // Source rows are bmWidthBytes apart. The loop starts at the last row to match the file's
        // bottom-up order.
        const auto* row = reinterpret_cast<const uint32_t*>(bits + static_cast<size_t>(y) * bm.bmWidthBytes);
        for (int x = 0; x < w; ++x) {
            const uint32_t px = row[x];
            // Bytes go out as blue, green, red, which is the 24-bit BMP order; the top byte of
            // each pixel is dropped.
            file[at++] = static_cast<uint8_t>(px & 0xFF);
            file[at++] = static_cast<uint8_t>((px >> 8) & 0xFF);
            file[at++] = static_cast<uint8_t>((px >> 16) & 0xFF);
        }
    }
    ::DeleteObject(hBmp);
    // Saved like the image code saves: whole or not at all, an older file kept until then.
    return winbase::SaveDocument(winbase::WideToUtf8(path),
                                 std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
}

CPrintWnd::PrintResult CPrintWnd::Print()
{
    // Page numbers, selection and print-to-file are hidden. The dialog is owned by this window
    // only once the window exists.
    CPrintDialog dlg(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE | PD_NOSELECTION,
                     GetSafeHwnd() != nullptr ? this : nullptr);
    // Any result other than OK counts as a cancel: nothing is printed and no message is shown.
    if (dlg.DoModal() != IDOK) return PrintResult::Cancelled;
    HDC hPrinter = dlg.GetPrinterDC();
    if (hPrinter == nullptr) {
        AfxMessageBox(LangString(12060), MB_OK);
        return PrintResult::Refused;
    }
    CDC dc;
    // The printer DC is attached only for the job and detached before DeleteDC, so it is deleted
    // exactly once.
    dc.Attach(hPrinter);

    DOCINFO di;
    di.lpszDocName = L"Print";
    bool ok = ::StartDoc(hPrinter, &di) > 0;
    if (ok) {
        BeginPrinting(&dc);
        // The loop stops at the first page the printer refuses. EndPrinting frees the font in
        // every case before EndDoc.
        for (int page = 1; page <= 2 && ok; ++page) {
            if (::StartPage(hPrinter) <= 0) {
                ok = false;
                break;
            }
            PrintPage(&dc, page);
            ok = ::EndPage(hPrinter) > 0;
        }
        EndPrinting();
        ok = ok && ::EndDoc(hPrinter) > 0;
    }
    // AbortDoc runs when StartDoc, a page, or EndDoc failed, dropping a half-spooled document.
    if (!ok) ::AbortDoc(hPrinter);
    dc.Detach();
    ::DeleteDC(hPrinter);
    if (!ok) {
        AfxMessageBox(LangString(12060), MB_OK);
        return PrintResult::Refused;
    }
    return PrintResult::Printed;
}

void CPrintWnd::BeginPrinting(CDC* pDC)
{
    HDC hdc = pDC->GetSafeHdc();
    m_nPrinterDpiX = ::GetDeviceCaps(hdc, LOGPIXELSX);
    m_nPrinterDpiY = ::GetDeviceCaps(hdc, LOGPIXELSY);
    HWND hSelf = GetSafeHwnd();
    HDC hScreen = ::GetDC(hSelf);
    // Without a screen DC, or with a DPI of 0 or less, 96 is assumed, so the scale never divides
    // by zero.
    m_nScreenDpiX = hScreen != nullptr ? ::GetDeviceCaps(hScreen, LOGPIXELSX) : 96;
    m_nScreenDpiY = hScreen != nullptr ? ::GetDeviceCaps(hScreen, LOGPIXELSY) : 96;
    if (hScreen != nullptr) ::ReleaseDC(hSelf, hScreen);
    if (m_nScreenDpiX <= 0) m_nScreenDpiX = 96;
    if (m_nScreenDpiY <= 0) m_nScreenDpiY = 96;
    m_nPageWidth = ::GetDeviceCaps(hdc, HORZRES);
    m_nPageHeight = ::GetDeviceCaps(hdc, VERTRES);
    // Example: a 600 dpi printer and a 96 dpi screen give sx = 6.25.
    m_sx = static_cast<double>(m_nPrinterDpiX) / m_nScreenDpiX;
    m_sy = static_cast<double>(m_nPrinterDpiY) / m_nScreenDpiY;
    // Any font left from an earlier job is freed before the new one is made.
    EndPrinting();
    // A negative height asks for a character height: 9 screen pixels scaled, so -9 * 6.25 = -56.25
    // truncates to -56.
    m_hFont = ::CreateFont(static_cast<int>(std::trunc(-9 * m_sx)), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, L"Times New Roman");
}

void CPrintWnd::PrintPage(CDC* pDC, int nPage)
{
    // The job's font is the page's default text font.
    HGDIOBJ hOld = m_hFont != nullptr ? ::SelectObject(pDC->GetSafeHdc(), m_hFont) : nullptr;
    // The drawer gets the printable area in device units measured by BeginPrinting. With no drawer
    // set, the page stays blank.
    if (m_drawer) m_drawer(nPage, pDC, CRect(0, 0, m_nPageWidth, m_nPageHeight), m_sx, m_sy);
    if (hOld != nullptr) ::SelectObject(pDC->GetSafeHdc(), hOld);
}

void CPrintWnd::EndPrinting()
{
    if (m_hFont != nullptr) {
        ::DeleteObject(m_hFont);
        m_hFont = nullptr;
    }
}

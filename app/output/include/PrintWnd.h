#pragma once
// The hidden print window of the print page: runs the two-page print job and captures a window's
// client area into a 24-bit BMP file.

#include <functional>
#include <string>

#include <win/afxwin.h>

class CPrintWnd : public CWnd {
public:
    // Draws one page of the job; lengths in screen pixels are multiplied by sx, sy on paper.
    using PageDrawer = std::function<void(int nPage, CDC* pDC, const CRect& rcDraw, double sx, double sy)>;

    enum class PrintResult { Printed, Cancelled, Refused };

    CPrintWnd() = default;
    ~CPrintWnd() override;

    // The page that draws (the print page sets itself after creating this window).
    void SetPageDrawer(PageDrawer drawer) { m_drawer = std::move(drawer); }

    // Asks for a printer and prints pages 1 and 2. A refused document or page aborts the job (no
    // half file stays) and is reported to the user; a cancelled dialog does nothing.
    PrintResult Print();

    // Writes the window's client area (rendered off-screen, so covered parts come out whole) as a
    // 24-bit BMP whose width is cut to a multiple of 4. The file appears complete or not at all.
    static bool CaptureWindow(HWND hWnd, const std::wstring& path);

    double ScaleX() const { return m_sx; }
    double ScaleY() const { return m_sy; }

private:
    void BeginPrinting(CDC* pDC);
    void PrintPage(CDC* pDC, int nPage);
    void EndPrinting();

    HFONT m_hFont = nullptr;
    int m_nPageHeight = 0;
    int m_nPageWidth = 0;
    int m_nPrinterDpiX = 0;
    int m_nPrinterDpiY = 0;
    int m_nScreenDpiX = 0;
    int m_nScreenDpiY = 0;
    double m_sx = 1.0;
    double m_sy = 1.0;
    PageDrawer m_drawer;
};

// GDI pixel rules, checked on memory DCs.

#include <QWidget>

#include <gtest/gtest.h>

#include <win/afxwin.h>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A memory DC with a white bitmap of the given size.
struct Canvas {
    CDC dc;
    CBitmap bmp;
    CBitmap* old = nullptr;
    Canvas(int w, int h)
    {
        EXPECT_TRUE(dc.CreateCompatibleDC(nullptr));
        EXPECT_TRUE(bmp.CreateCompatibleBitmap(&dc, w, h));
        old = dc.SelectObject(&bmp);
        dc.FillSolidRect(0, 0, w, h, kWhite);
    }
    ~Canvas() { dc.SelectObject(old); }
    COLORREF At(int x, int y) const { return dc.GetPixel(x, y); }
    // Bounding box of pixels that are not white.
    CRect Ink(int w, int h) const
    {
        CRect box(w, h, -1, -1);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (At(x, y) != kWhite) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
            }
        }
        return box;
    }
};

}  // namespace

TEST(WinUiGdi, FillRectRightAndBottomEdgesAreExclusive)
{
    Canvas c(20, 20);
    CBrush red(kRed);
    CRect r(2, 3, 7, 9);
    c.dc.FillRect(&r, &red);
    EXPECT_EQ(c.Ink(20, 20), r);
    EXPECT_EQ(c.At(6, 8), kRed);
    EXPECT_EQ(c.At(7, 8), kWhite);
    EXPECT_EQ(c.At(6, 9), kWhite);
    // A system-colour brush given as COLOR_x + 1.
    CRect r2(10, 10, 12, 12);
    ::FillRect(c.dc, &r2, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOWTEXT + 1)));
    EXPECT_EQ(c.At(11, 11), GetSysColor(COLOR_WINDOWTEXT));
}

TEST(WinUiGdi, RectangleOutlineStaysInsideAndNullPenShrinks)
{
    Canvas c(30, 30);
    CPen pen(PS_SOLID, 1, kBlack);
    CBrush brush(kBlue);
    CPen* oldPen = c.dc.SelectObject(&pen);
    CBrush* oldBrush = c.dc.SelectObject(&brush);
    c.dc.Rectangle(2, 2, 12, 8);
    EXPECT_EQ(c.Ink(30, 30), CRect(2, 2, 12, 8));
    EXPECT_EQ(c.At(2, 2), kBlack);
    EXPECT_EQ(c.At(11, 7), kBlack);
    EXPECT_EQ(c.At(5, 5), kBlue);
    c.dc.SelectObject(oldPen);
    c.dc.SelectObject(oldBrush);

    Canvas d(30, 30);
    d.dc.SelectStockObject(NULL_PEN);
    CBrush* prev = d.dc.SelectObject(&brush);
    d.dc.Rectangle(2, 2, 12, 8);
    // Without a pen the fill is one pixel short on the right and bottom.
    EXPECT_EQ(d.Ink(30, 30), CRect(2, 2, 11, 7));
    d.dc.SelectObject(prev);
}

TEST(WinUiGdi, LineToLeavesOutItsEndPoint)
{
    struct Case {
        POINT from, to;
    };
    const Case cases[] = {
        {{2, 5}, {12, 5}},  // horizontal
        {{4, 1}, {4, 11}},  // vertical
        {{1, 1}, {9, 9}},   // diagonal
        {{12, 3}, {3, 3}},  // right to left
        {{3, 2}, {14, 6}},  // shallow slope
    };
    for (const Case& k : cases) {
        Canvas c(20, 20);
        c.dc.MoveTo(k.from);
        c.dc.LineTo(k.to);
        EXPECT_EQ(c.At(k.from.x, k.from.y), kBlack) << "start " << k.from.x << "," << k.from.y;
        EXPECT_EQ(c.At(k.to.x, k.to.y), kWhite) << "end " << k.to.x << "," << k.to.y;
        // The pixel before the end is drawn.
        const int sx = (k.to.x > k.from.x) - (k.to.x < k.from.x);
        const int sy = (k.to.y > k.from.y) - (k.to.y < k.from.y);
        if (k.from.x == k.to.x || k.from.y == k.to.y || std::abs(k.to.x - k.from.x) == std::abs(k.to.y - k.from.y)) {
            EXPECT_EQ(c.At(k.to.x - sx, k.to.y - sy), kBlack);
        }
    }
    // Polyline: joints drawn once, the last point left out.
    Canvas p(20, 20);
    POINT pts[] = {{1, 1}, {10, 1}, {10, 10}};
    p.dc.Polyline(pts, 3);
    EXPECT_EQ(p.At(10, 1), kBlack);
    EXPECT_EQ(p.At(10, 9), kBlack);
    EXPECT_EQ(p.At(10, 10), kWhite);
}

TEST(WinUiGdi, DottedPenLeavesGaps)
{
    Canvas c(40, 4);
    CPen dot(PS_DOT, 1, kBlack);
    CPen* old = c.dc.SelectObject(&dot);
    c.dc.MoveTo(0, 1);
    c.dc.LineTo(36, 1);
    c.dc.SelectObject(old);
    int ink = 0;
    for (int x = 0; x < 36; ++x)
        ink += c.At(x, 1) == kBlack ? 1 : 0;
    EXPECT_GT(ink, 6);
    EXPECT_LT(ink, 30);
}

TEST(WinUiGdi, RoundRectTakesEllipseDiameters)
{
    Canvas c(40, 40);
    CBrush brush(kBlue);
    CBrush* old = c.dc.SelectObject(&brush);
    c.dc.RoundRect(0, 0, 30, 30, 20, 20);
    c.dc.SelectObject(old);
    EXPECT_EQ(c.Ink(40, 40), CRect(0, 0, 30, 30));
    // With 20-pixel diameters (radius 10) the corner area is empty; mid-edges are drawn.
    EXPECT_EQ(c.At(1, 1), kWhite);
    EXPECT_EQ(c.At(28, 28), kWhite);
    EXPECT_NE(c.At(15, 0), kWhite);
    EXPECT_NE(c.At(0, 15), kWhite);
    EXPECT_EQ(c.At(15, 15), kBlue);
    // A point that a radius-20 reading would cut off but radius 10 keeps.
    EXPECT_NE(c.At(4, 4), kWhite);
}

TEST(WinUiGdi, DrawTextAlignment)
{
    const int w = 200, h = 60;
    struct Case {
        UINT format;
        bool right, centerX, vcenter, bottom;
    };
    const Case cases[] = {
        {DT_SINGLELINE | DT_LEFT | DT_TOP, false, false, false, false},
        {DT_SINGLELINE | DT_RIGHT, true, false, false, false},
        {DT_SINGLELINE | DT_CENTER | DT_VCENTER, false, true, true, false},
        {DT_SINGLELINE | DT_BOTTOM | DT_RIGHT, true, false, false, true},
    };
    for (const Case& k : cases) {
        Canvas c(w, h);
        c.dc.SetBkMode(TRANSPARENT);
        CRect r(10, 5, 190, 55);
        c.dc.DrawText(L"HH", -1, &r, k.format);
        const CRect ink = c.Ink(w, h);
        ASSERT_LT(ink.left, ink.right) << "nothing drawn for format " << k.format;
        if (k.right) {
            EXPECT_GE(ink.right, 185) << k.format;
        } else if (k.centerX) {
            EXPECT_NEAR((ink.left + ink.right) / 2, 100, 3);
        } else {
            EXPECT_LE(ink.left, 13);
        }
        if (k.vcenter) {
            EXPECT_NEAR((ink.top + ink.bottom) / 2, 30, 4);
        } else if (k.bottom) {
            EXPECT_GE(ink.bottom, 48);
        } else {
            EXPECT_LE(ink.top, 12);
        }
        EXPECT_GE(ink.left, 10);
        EXPECT_LE(ink.right, 190);
    }
}

TEST(WinUiGdi, DrawTextCalcRectWordBreakAndOpaqueBackground)
{
    Canvas c(200, 200);
    CRect one(0, 0, 1000, 0);
    const int lineHeight = c.dc.DrawText(L"word", -1, &one, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_GT(lineHeight, 5);
    EXPECT_EQ(one.Height(), lineHeight);
    EXPECT_EQ(one.Width(), c.dc.GetTextExtent(L"word", 4).cx);
    // Word wrapping in a narrow rectangle gives several lines; nothing is drawn by DT_CALCRECT.
    CRect wrap(0, 0, one.Width() + 2, 0);
    const int height = c.dc.DrawText(L"word word word", -1, &wrap, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(height, 3 * lineHeight);
    EXPECT_EQ(c.Ink(200, 200).right, -1);
    // Prefix characters are not shown unless DT_NOPREFIX.
    CRect pre(0, 0, 1000, 0), nopre(0, 0, 1000, 0);
    c.dc.DrawText(L"&Open", -1, &pre, DT_CALCRECT | DT_SINGLELINE);
    c.dc.DrawText(L"&Open", -1, &nopre, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_LT(pre.Width(), nopre.Width());
    // Ellipsis keeps the text inside the rectangle.
    const int full = c.dc.GetTextExtent(L"a rather long caption text", 26).cx;
    ASSERT_GT(full, 60);
    CRect drawn(0, 150, 60, 170);
    c.dc.SetBkMode(TRANSPARENT);
    c.dc.DrawText(L"a rather long caption text", -1, &drawn, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
    EXPECT_LE(c.Ink(200, 200).right, 60);
    // Opaque mode fills the text cell with the background colour.
    c.dc.SetBkMode(OPAQUE);
    c.dc.SetBkColor(kRed);
    CRect r(0, 100, 200, 200);
    c.dc.DrawText(L"i", -1, &r, DT_SINGLELINE);
    EXPECT_EQ(c.At(0, 100), kRed);
}

// A word too long for its line (a folder path) is broken only in edit-control layout, and there
// after a path separator where one fits, so no folder name is split; a word without one breaks
// between characters.
TEST(WinUiGdi, EditControlWrapBreaksALongPathAfterItsSeparators)
{
    Canvas c(10, 10);
    auto extent = [&](const wchar_t* s) {
        return static_cast<int>(c.dc.GetTextExtent(s, static_cast<int>(wcslen(s))).cx);
    };
    const int lineHeight = c.dc.GetTextExtent(L"x", 1).cy;
    ASSERT_GT(lineHeight, 0);
    struct Case {
        const wchar_t* text;
        const wchar_t* fitting;  // the width is this text's and less than one more character
        UINT format;
        int lines;
        const wchar_t* widest;  // the widest line
    };
    const Case cases[] = {
        {L"/tmp/run/home/Videos/", L"/tmp/run/home/Vi", DT_WORDBREAK | DT_EDITCONTROL, 2, L"/tmp/run/home/"},
        {L"Saved in: /tmp/run/home/Videos/", L"/tmp/run/home/Vi", DT_WORDBREAK | DT_EDITCONTROL, 3, L"/tmp/run/home/"},
        {L"C:\\Users\\run\\Videos\\", L"C:\\Users\\run\\Vi", DT_WORDBREAK | DT_EDITCONTROL, 2, L"C:\\Users\\run\\"},
        {L"abcabcabcabcabcabc", L"abcabcabcabc", DT_WORDBREAK | DT_EDITCONTROL, 2, L"abcabcabcabc"},
        {L"/tmp/run/home/Videos/", L"/tmp/run/home/Vi", DT_WORDBREAK, 1, L"/tmp/run/home/Videos/"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(QString::fromWCharArray(k.text).toStdString());
        CRect rc(0, 0, extent(k.fitting) + 1, 0);
        const int height = c.dc.DrawText(k.text, -1, &rc, DT_CALCRECT | DT_NOPREFIX | k.format);
        EXPECT_EQ(height, k.lines * lineHeight);
        EXPECT_EQ(rc.Width(), extent(k.widest));
    }
}

TEST(WinUiGdi, BitBltRasterOperations)
{
    Canvas src(4, 1);
    src.dc.SetPixel(0, 0, RGB(0xF0, 0x0F, 0x33));
    src.dc.SetPixel(1, 0, RGB(0x00, 0xFF, 0x00));
    struct Case {
        DWORD rop;
        COLORREF dst, expect0;
    };
    const Case cases[] = {
        {SRCCOPY, RGB(0x12, 0x34, 0x56), RGB(0xF0, 0x0F, 0x33)},
        {SRCAND, RGB(0x3C, 0xFF, 0x0F), RGB(0x30, 0x0F, 0x03)},
        {SRCPAINT, RGB(0x0F, 0x00, 0x40), RGB(0xFF, 0x0F, 0x73)},
    };
    for (const Case& k : cases) {
        Canvas dst(4, 1);
        dst.dc.FillSolidRect(0, 0, 4, 1, k.dst);
        ASSERT_TRUE(dst.dc.BitBlt(0, 0, 2, 1, &src.dc, 0, 0, k.rop));
        EXPECT_EQ(dst.At(0, 0), k.expect0) << std::hex << k.rop;
        // Outside the blit the destination is untouched.
        EXPECT_EQ(dst.At(3, 0), k.dst);
    }
}

TEST(WinUiGdi, StretchBltModes)
{
    Canvas src(2, 1);
    src.dc.SetPixel(0, 0, kBlack);
    src.dc.SetPixel(1, 0, kWhite);
    Canvas sharp(8, 1);
    sharp.dc.SetStretchBltMode(COLORONCOLOR);
    sharp.dc.StretchBlt(0, 0, 8, 1, &src.dc, 0, 0, 2, 1, SRCCOPY);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(sharp.At(x, 0), kBlack);
    for (int x = 4; x < 8; ++x)
        EXPECT_EQ(sharp.At(x, 0), kWhite);
    Canvas smooth(8, 1);
    smooth.dc.SetStretchBltMode(HALFTONE);
    smooth.dc.StretchBlt(0, 0, 8, 1, &src.dc, 0, 0, 2, 1, SRCCOPY);
    // Smoothing makes grey steps between the two pixels.
    const int mid = GetRValue(smooth.At(4, 0));
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 255);
}

TEST(WinUiGdi, VerticalGradientRunsTopToBottom)
{
    Canvas c(10, 100);
    TRIVERTEX v[2] = {{0, 0, 0xFF00, 0x0000, 0x0000, 0}, {10, 100, 0x0000, 0x0000, 0xFF00, 0}};
    GRADIENT_RECT g{0, 1};
    ASSERT_TRUE(c.dc.GradientFill(v, 2, &g, 1, GRADIENT_FILL_RECT_V));
    EXPECT_EQ(c.At(5, 0), kRed);
    int lastRed = 256;
    for (int y = 0; y < 100; ++y) {
        const int red = GetRValue(c.At(5, y));
        EXPECT_LE(red, lastRed);
        lastRed = red;
        // Each row is one colour.
        EXPECT_EQ(c.At(0, y), c.At(9, y));
    }
    EXPECT_LT(GetRValue(c.At(5, 99)), 8);
    EXPECT_GT(GetBValue(c.At(5, 99)), 247);
}

TEST(WinUiGdi, RoundRectRegionAndWindowRegion)
{
    CRgn rgn;
    ASSERT_TRUE(rgn.CreateRoundRectRgn(0, 0, 31, 21, 6, 6));
    EXPECT_FALSE(rgn.PtInRegion(0, 0));
    EXPECT_TRUE(rgn.PtInRegion(3, 0));
    EXPECT_TRUE(rgn.PtInRegion(15, 10));
    EXPECT_TRUE(rgn.PtInRegion(29, 10));
    EXPECT_FALSE(rgn.PtInRegion(31, 10));  // right edge excluded
    EXPECT_FALSE(rgn.PtInRegion(30, 20));
    CRect box;
    rgn.GetRgnBox(&box);
    EXPECT_EQ(box, CRect(0, 0, 31, 21));

    CRgn a, b, both;
    a.CreateRectRgn(0, 0, 10, 10);
    b.CreateRectRgn(5, 5, 15, 15);
    both.CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(both.CombineRgn(&a, &b, RGN_AND), SIMPLEREGION);
    EXPECT_TRUE(both.PtInRegion(7, 7));
    EXPECT_FALSE(both.PtInRegion(2, 2));

    // The window takes the region: a mask that cuts the corners.
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"", WS_POPUP, 0, 0, 31, 21, nullptr, 0));
    CRgn shape;
    shape.CreateRoundRectRgn(0, 0, 31, 21, 6, 6);
    EXPECT_TRUE(wnd.SetWindowRgn(shape, TRUE));
    QWidget* w = wnd.GetWidget();
    EXPECT_FALSE(w->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(w->mask().contains(QPoint(15, 10)));
    // The region belongs to the window now; the CRgn's own cleanup must not free it.
    shape.DeleteObject();
    EXPECT_FALSE(w->mask().contains(QPoint(0, 0)));
}

TEST(WinUiGdi, SelectObjectReturnsPreviousAndFillSolidRectKeepsColour)
{
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CPen p1(PS_SOLID, 1, kRed), p2(PS_SOLID, 2, kBlue);
    CPen* first = dc.SelectObject(&p1);
    EXPECT_NE(first, nullptr);  // the stock black pen
    EXPECT_EQ(dc.SelectObject(&p2), &p1);
    EXPECT_EQ(dc.SelectObject(first), &p2);
    CBitmap bmp;
    bmp.CreateCompatibleBitmap(&dc, 5, 5);
    CBitmap* oldBmp = dc.SelectObject(&bmp);
    EXPECT_NE(oldBmp, nullptr);
    // A bitmap lives in one DC at a time.
    CDC other;
    other.CreateCompatibleDC(nullptr);
    EXPECT_EQ(other.SelectObject(&bmp), nullptr);
    BITMAP info{};
    EXPECT_EQ(bmp.GetBitmap(&info), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(info.bmWidth, 5);
    EXPECT_EQ(info.bmHeight, 5);
    dc.FillSolidRect(0, 0, 5, 5, kRed);
    EXPECT_EQ(dc.GetBkColor(), kRed);
    dc.Draw3dRect(0, 0, 5, 5, kWhite, kBlack);
    EXPECT_EQ(dc.GetPixel(0, 0), kWhite);
    EXPECT_EQ(dc.GetPixel(4, 2), kBlack);
    EXPECT_EQ(dc.GetPixel(2, 4), kBlack);
    EXPECT_EQ(dc.GetPixel(2, 2), kRed);
    dc.SelectObject(oldBmp);
}

TEST(WinUiGdi, WindowOriginShiftsDrawing)
{
    Canvas c(20, 20);
    c.dc.SetWindowOrg(5, 5);
    CRect r(5, 5, 7, 7);
    CBrush red(kRed);
    c.dc.FillRect(&r, &red);
    c.dc.SetWindowOrg(0, 0);
    EXPECT_EQ(c.Ink(20, 20), CRect(0, 0, 2, 2));
    CRect clip;
    c.dc.SetWindowOrg(3, 4);
    c.dc.GetClipBox(&clip);
    EXPECT_EQ(clip, CRect(3, 4, 23, 24));
}

TEST(WinUiGdi, FontsFallBackAndIconTitleFont)
{
    LOGFONT lf{};
    ASSERT_TRUE(SystemParametersInfo(SPI_GETICONTITLELOGFONT, sizeof(lf), &lf, 0));
    EXPECT_LT(lf.lfHeight, 0);
    EXPECT_NE(lf.lfFaceName[0], L'\0');
    CFont missing;
    ASSERT_TRUE(missing.CreateFont(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"NoSuchFaceXyz"));
    Canvas c(100, 30);
    CFont* old = c.dc.SelectObject(&missing);
    // A missing face still gives a usable font of the asked size.
    const CSize ext = c.dc.GetTextExtent(L"Hello", 5);
    EXPECT_GT(ext.cx, 10);
    EXPECT_GE(ext.cy, 14);
    LOGFONT back{};
    missing.GetLogFont(&back);
    EXPECT_EQ(back.lfHeight, -14);
    EXPECT_EQ(back.lfWeight, FW_BOLD);
    c.dc.SelectObject(old);
}

TEST(WinUiGdi, WindowDcAsBlitSourceCapturesTheWindow)
{
    CWnd top;
    ASSERT_TRUE(top.CreateEx(0, AfxRegisterWndClass(0, nullptr, CreateSolidBrush(RGB(10, 20, 30))), L"",
                             WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, 0));
    CClientDC windowDC(&top);
    Canvas copy(40, 30);
    ASSERT_TRUE(copy.dc.BitBlt(0, 0, 40, 30, &windowDC, 0, 0, SRCCOPY));
    EXPECT_EQ(copy.At(20, 15), RGB(10, 20, 30));
}

TEST(WinUiGdi, TextOutAlignmentAndAngleArc)
{
    Canvas c(200, 60);
    c.dc.SetBkMode(TRANSPARENT);
    c.dc.SetTextAlign(TA_RIGHT | TA_TOP);
    c.dc.TextOut(150, 10, L"MM", 2);
    CRect ink = c.Ink(200, 60);
    EXPECT_LE(ink.right, 150);
    EXPECT_GE(ink.right, 146);
    EXPECT_GE(ink.top, 10);

    // AngleArc draws a line from the current position to the arc's start, then the arc, and moves
    // the current position to the arc's end.
    Canvas a(60, 60);
    a.dc.MoveTo(0, 30);
    a.dc.AngleArc(30, 30, 20, 180.0f, -180.0f);  // left point over the top to the right point
    EXPECT_EQ(a.At(5, 30), kBlack);              // the lead-in line
    EXPECT_EQ(a.At(30, 10), kBlack);             // top of the arc
    EXPECT_EQ(a.At(30, 50), kWhite);             // the lower half is not drawn
    a.dc.LineTo(50, 58);
    EXPECT_EQ(a.At(50, 31), kBlack);  // continued from the arc's end (50, 30)

    // A wide pen covers its width.
    Canvas w(40, 40);
    CPen wide(PS_SOLID, 5, kBlue);
    CPen* old = w.dc.SelectObject(&wide);
    w.dc.MoveTo(5, 20);
    w.dc.LineTo(35, 20);
    w.dc.SelectObject(old);
    EXPECT_EQ(w.At(20, 18), kBlue);
    EXPECT_EQ(w.At(20, 22), kBlue);
    EXPECT_EQ(w.At(20, 25), kWhite);
    EXPECT_EQ(GetDeviceCaps(w.dc, LOGPIXELSY), 96);
}

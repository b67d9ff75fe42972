// Drawing functions, checked on the pixels they render into a memory bitmap.
#include <gtest/gtest.h>

#include <cstring>

#include "AppcoreTestSupport.h"
#include "CommonFunc.h"

namespace {

// Every canvas starts white, so any pixel of another colour was painted by the call under test.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A white memory bitmap selected into a memory DC.
class Canvas {
public:
    Canvas(int w, int h) : m_w(w), m_h(h)
    {
        // A memory DC on which each test draws and then reads the pixels back.
        m_dc = CreateCompatibleDC(nullptr);
        m_bmp = CreateCompatibleBitmap(m_dc, w, h);
        // The previous object is kept so the destructor can select it back before deleting the
        // bitmap.
        m_old = SelectObject(m_dc, m_bmp);
        RECT all{0, 0, w, h};
        HBRUSH white = CreateSolidBrush(kWhite);
        FillRect(m_dc, &all, white);
        DeleteObject(white);
    }
    ~Canvas()
    {
        // The bitmap is taken out of the DC before it is deleted, and the DC is deleted last.
        SelectObject(m_dc, m_old);
        DeleteObject(m_bmp);
        DeleteDC(m_dc);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    HDC dc() const { return m_dc; }
    COLORREF at(int x, int y) const { return GetPixel(m_dc, x, y); }
    // The pixels of one colour as a picture of '#' and '.', row by row.
    std::string Picture(COLORREF ink, int x0, int y0, int x1, int y1) const
    {
        std::string s;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x)
                s += at(x, y) == ink ? '#' : '.';
            s += '\n';
        }
        return s;
    }
    // Counts the pixels of one colour across the whole canvas.
    int Count(COLORREF ink) const
    {
        int n = 0;
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x)
                n += at(x, y) == ink;
        return n;
    }

private:
    int m_w, m_h;
    HDC m_dc = nullptr;
    HBITMAP m_bmp = nullptr;
    HGDIOBJ m_old = nullptr;
};

// A 24-bit bottom-up BMP file of 2 x 2 pixels: top row red, blue; bottom row green, black.
std::string TwoByTwoBmp()
{
    // A 54-byte header (14-byte file header plus 40-byte info header) and 16 pixel bytes: two rows
    // of 2 × 3 = 6 bytes, each padded to 8.
    std::string f(54 + 16, '\0');
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&f[at], &v, 2); };
    f[0] = 'B';
    f[1] = 'M';
    // The standard BMP header fields: file size, pixel data offset 54, info header size 40, width
    // and height 2, one plane, 24 bits per pixel, and image size 16. A positive height means the
    // rows are stored bottom-up.
    put32(2, static_cast<uint32_t>(f.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, 2);
    put32(22, 2);
    put16(26, 1);
    put16(28, 24);
    put32(34, 16);
    // Each pixel is stored as blue, green, red. So 0,255,0 is green, 0,0,255 is red and 255,0,0 is
    // blue.
    const unsigned char rows[16] = {0, 255, 0,   0,   0, 0, 0, 0,   // bottom row: green, black, padding
                                    0, 0,   255, 255, 0, 0, 0, 0};  // top row: red, blue, padding
    std::memcpy(&f[54], rows, 16);
    return f;
}

}  // namespace

TEST(Drawing, SolidRectFillsWithExclusiveEdgesAndKeepsTheBackground)
{
    Canvas c(20, 20);
    SetBkColor(c.dc(), kBlue);
    // Right and bottom are exclusive: RECT{2,3,6,5} paints x 2 to 5 and y 3 to 4, a block 4 wide
    // and 2 tall.
    FillSolidRect(c.dc(), RECT{2, 3, 6, 5}, kRed);
    EXPECT_EQ(c.Picture(kRed, 0, 2, 8, 6), "........\n"
                                           "..####..\n"
                                           "..####..\n"
                                           "........\n");
    // FillSolidRect must leave the DC's background colour as it found it.
    EXPECT_EQ(GetBkColor(c.dc()), kBlue);
}

TEST(Drawing, FramesAreOnePixelOutlines)
{
    Canvas c(20, 20);
    // A frame from (1,1) to (6,5) covers columns 1 to 5 and rows 1 to 4, so the right and bottom
    // edges are exclusive here too.
    DrawRectFrame(c.dc(), 1, 1, 6, 5, kRed);
    EXPECT_EQ(c.Picture(kRed, 0, 0, 7, 6), ".......\n"
                                           ".#####.\n"
                                           ".#...#.\n"
                                           ".#...#.\n"
                                           ".#####.\n"
                                           ".......\n");
    Canvas r(30, 30);
    DrawRoundRectFrame(r.dc(), 2, 2, 22, 22, 8, 8, kBlue);
    EXPECT_EQ(r.at(12, 2), kBlue);    // middle of the top edge
    EXPECT_EQ(r.at(2, 12), kBlue);    // middle of the left edge
    // An 8 × 8 rounding cuts the pixel at the exact corner out of the outline.
    EXPECT_EQ(r.at(2, 2), kWhite);    // the rounded corner is left out
    EXPECT_EQ(r.at(12, 12), kWhite);  // hollow
}

TEST(Drawing, RoundRectIsFilledWithTheColour)
{
    Canvas c(30, 30);
    FillRoundRect(c.dc(), 2, 2, 22, 22, 10, 10, kRed);
    EXPECT_EQ(c.at(12, 12), kRed);
    EXPECT_EQ(c.at(2, 2), kWhite);
    EXPECT_EQ(c.at(25, 25), kWhite);
    // The 20 × 20 area holds 400 pixels; the rounded corners take some away, leaving well over
    // 300.
    EXPECT_GT(c.Count(kRed), 300);
}

TEST(Drawing, CornerMarksAreThreePixelLs)
{
    Canvas c(12, 12);
    // The four flags choose which corners are drawn. Each mark is 3 pixels along and 3 down,
    // sharing the corner pixel, for 5 pixels in all.
    DrawCorners(c.dc(), 1, 1, 11, 11, kRed, TRUE, TRUE, TRUE, TRUE);
    EXPECT_EQ(c.Picture(kRed, 0, 0, 12, 12), "............\n"
                                             ".###....###.\n"
                                             ".#........#.\n"
                                             ".#........#.\n"
                                             "............\n"
                                             "............\n"
                                             "............\n"
                                             "............\n"
                                             ".#........#.\n"
                                             ".#........#.\n"
                                             ".###....###.\n"
                                             "............\n");
    Canvas only(12, 12);
    DrawCorners(only.dc(), 1, 1, 11, 11, kBlue, FALSE, TRUE, FALSE, FALSE);
    // Only the second flag is set, which gives one mark of 5 pixels; (10,1) shows that it sits at
    // the top-right corner.
    EXPECT_EQ(only.Count(kBlue), 5);
    EXPECT_EQ(only.at(10, 1), kBlue);
}

TEST(Drawing, ArcFollowsTheCircle)
{
    Canvas c(40, 40);
    MoveToEx(c.dc(), 30, 20, nullptr);  // AngleArc joins the current position to the arc's start
    // Centre (20,20), radius 10, from 0 to 90 degrees counterclockwise. With y growing downwards
    // this runs up and to the right. The bounds below allow one pixel of slack.
    DrawArc(c.dc(), kBlue, 20, 20, 10, 0.0, 90.0);
    EXPECT_EQ(c.at(20, 20), kWhite);
    int onArc = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            if (c.at(x, y) != kBlue) continue;
            ++onArc;
            EXPECT_GE(x, 19);  // first quadrant only (y grows downwards)
            EXPECT_LE(y, 21);
        }
    }
    // A quarter circle of radius 10 is about 2π × 10 / 4 ≈ 15.7 pixels long; more than 10 leaves
    // room for rasterisation.
    EXPECT_GT(onArc, 10);
}

TEST(Drawing, BitmapFileIsStretchedOverTheRectangle)
{
    ScratchFolder dir;
    WriteFile(dir / "tiny.bmp", TwoByTwoBmp());
    std::wstring path = dir.wide("tiny.bmp");
    HBITMAP bmp = LoadBmpFile(path.c_str());
    ASSERT_NE(bmp, nullptr);
    BITMAP bm = GetBitmapInfo(bmp);
    EXPECT_EQ(bm.bmWidth, 2);
    EXPECT_EQ(bm.bmHeight, 2);
    DeleteObject(bmp);

    Canvas c(30, 30);
    // The 2 × 2 image is stretched over 20 × 20 pixels, so each source pixel becomes a 10 × 10
    // block; (8,8) falls in the red top-left block.
    DrawBmpFile(c.dc(), path.c_str(), RECT{5, 5, 25, 25});
    EXPECT_EQ(c.at(8, 8), kRed);
    EXPECT_EQ(c.at(22, 8), kBlue);
    EXPECT_EQ(c.at(8, 22), RGB(0, 255, 0));
    EXPECT_EQ(c.at(22, 22), RGB(0, 0, 0));
    // Pixels outside the target rectangle stay white.
    EXPECT_EQ(c.at(2, 2), kWhite);
    EXPECT_EQ(c.at(27, 27), kWhite);

    Canvas none(10, 10);
    DrawBmpFile(none.dc(), dir.wide("missing.bmp").c_str(), RECT{0, 0, 10, 10});
    // A file that does not exist draws nothing, so all 100 pixels remain white.
    EXPECT_EQ(none.Count(kWhite), 100);
    EXPECT_EQ(LoadBmpFile(dir.wide("missing.bmp").c_str()), nullptr);
    // A null bitmap gives a zeroed BITMAP.
    BITMAP zero = GetBitmapInfo(nullptr);
    EXPECT_EQ(zero.bmWidth, 0);
}

TEST(Drawing, TextExtentsMeasureInTheGivenFont)
{
    Canvas c(10, 10);
    int h = -1;
    // An empty text measures 0 and sets the height to 0; h starts at -1 so the write can be seen.
    EXPECT_EQ(GetTextExtent(c.dc(), L"", 0, &h), 0);
    EXPECT_EQ(h, 0);
    // A null text with a nonzero length still measures 0.
    EXPECT_EQ(GetTextExtent(c.dc(), nullptr, 3, &h), 0);
    int small = GetTextExtentBySize(c.dc(), 10, L"Korvane", 7, &h);
    EXPECT_GT(small, 0);
    EXPECT_GT(h, 0);
    // The height pointer is optional and is left out here.
    int large = GetTextExtentBySize(c.dc(), 30, L"Korvane", 7);
    EXPECT_GT(large, small);
    EXPECT_GT(GetTextExtentBySize(c.dc(), 12, L"Korvane player", 14), GetTextExtentBySize(c.dc(), 12, L"Korvane", 7));
    // GetStringExtent gives the same width as GetTextExtent on the characters of the CString.
    EXPECT_EQ(GetStringExtent(c.dc(), CString(L"abc")), GetTextExtent(c.dc(), L"abc", 3));

    HFONT font = CreateSysFont(20, FW_BOLD);
    ASSERT_NE(font, nullptr);
    LOGFONT lf{};
    GetObject(font, sizeof(LOGFONT), &lf);
    // A negative LOGFONT height selects the font by character height rather than by cell height.
    EXPECT_EQ(lf.lfHeight, -20);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    DeleteObject(font);
}

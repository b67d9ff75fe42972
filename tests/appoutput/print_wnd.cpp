// The print window: window capture to a 24-bit BMP and the two-page print job.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "FileSizeLimit.h"
#include "Language.h"
#include "PrintWnd.h"
#include "QtTestSupport.h"
#include "win/ByteOrder.h"

namespace {

std::wstring W(const QString& s) { return s.toStdWString(); }

// A window painted blue with a red band along its top rows.
class CBandWnd : public CWnd {
public:
    // The band is painted in this colour over the top m_bandRows rows; with 10 rows the BMP checks
    // expect window row 9 to be red and row 10 to be blue.
    COLORREF m_body = RGB(0, 0, 255);
    COLORREF m_band = RGB(255, 0, 0);
    int m_bandRows = 10;

protected:
    // The body is filled first and the band second, so the band overwrites the top of the body;
    // swapping the two fills would leave the window all blue.
    afx_msg void OnPaint()
    {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        dc.FillSolidRect(rc, m_body);
        dc.FillSolidRect(CRect(0, 0, rc.Width(), m_bandRows), m_band);
    }
    DECLARE_MESSAGE_MAP()
};

// Without this map entry WM_PAINT would not reach OnPaint, and the window would never be painted
// in the colours the captures are checked against.
BEGIN_MESSAGE_MAP(CBandWnd, CWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

std::vector<uint8_t> ReadAll(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return winbase::LoadLe32(&b.at(at)); }
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return winbase::LoadLe16(&b.at(at)); }

// Blue, green, red of pixel (x, row) where row 0 is the first row stored in the file.
std::vector<uint8_t> StoredPixel(const std::vector<uint8_t>& b, int w, int x, int row)
{
    // The 54-byte offset is the 14-byte file header plus the 40-byte info header, which the test
    // reads at offsets 10 and 14. Rows are read without padding, so for w = 800 the pixel (1, 2)
    // starts at 54 + (2 * 800 + 1) * 3 = 4857.
    const size_t at = 54 + (static_cast<size_t>(row) * w + x) * 3;
    return {b[at], b[at + 1], b[at + 2]};
}

TEST(PrintWndCapture, BmpFollowsTheHeaderTableAndStoresTheBottomRowFirst)
{
    QTemporaryDir dir;
    struct Case {
        int width;
        int height;
        int storedWidth;
    };
    // The expected stored width is the window width rounded down to a multiple of four (802 to
    // 800, 7 to 4), so each 24-bit row fills whole four-byte words and needs no padding bytes.
    for (const Case& c : {Case{802, 60, 800}, Case{800, 33, 800}, Case{7, 12, 4}}) {
        SCOPED_TRACE(c.width);
        CBandWnd wnd;
        ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"capture", WS_POPUP | WS_VISIBLE, 0, 0, c.width, c.height, nullptr, 0));
        // A UTF-8 path longer than 260 characters.
        const QString part(60, QChar(0x5730));
        // Three nested 60-character folders plus a 60-character file name push the full path past
        // 260 characters.
        const QString sub = dir.filePath(part + "/" + part + "/" + part);
        ASSERT_TRUE(QDir().mkpath(sub));
        const QString path = sub + "/" + QString(60, QChar(0x56fe)) + QString::number(c.width) + ".bmp";
        ASSERT_GT(path.size(), 260);
        ASSERT_TRUE(CPrintWnd::CaptureWindow(wnd.GetSafeHwnd(), W(path)));
        const std::vector<uint8_t> b = ReadAll(path);
        const int w = c.storedWidth;
        // The file is exactly the headers plus w * height * 3 pixel bytes; for 802 x 60 that is
        // 800 * 60 * 3 + 54 = 144054.
        ASSERT_EQ(b.size(), static_cast<size_t>(w) * c.height * 3 + 54);
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(U32(b, 2), b.size());
        EXPECT_EQ(U32(b, 6), 0u);
        EXPECT_EQ(U32(b, 10), 54u);
        EXPECT_EQ(U32(b, 14), 40u);
        EXPECT_EQ(static_cast<int32_t>(U32(b, 18)), w);
        // Offsets 18 and 22 hold the stored width and height; 26 and 28 hold one plane and 24 bits
        // per pixel.
        EXPECT_EQ(static_cast<int32_t>(U32(b, 22)), c.height);  // positive: bottom-up
        EXPECT_EQ(U16(b, 26), 1);
        EXPECT_EQ(U16(b, 28), 24);
        // Offsets 30 to 50 are the six four-byte fields after the bit count, and all of them must
        // be zero.
        for (size_t at = 30; at < 54; at += 4)
            EXPECT_EQ(U32(b, at), 0u) << at;
        // BMP pixels are stored in blue, green, red order, so RGB(0, 0, 255) reads back as {255,
        // 0, 0}.
        const std::vector<uint8_t> blue{255, 0, 0};
        const std::vector<uint8_t> red{0, 0, 255};
        EXPECT_EQ(StoredPixel(b, w, 0, 0), blue);                  // bottom row of the window
        // Stored row height - 11 is window row 10, the first row below the band; for height 60
        // that is stored row 49.
        EXPECT_EQ(StoredPixel(b, w, w - 1, c.height - 11), blue);  // just under the band
        EXPECT_EQ(StoredPixel(b, w, w - 1, c.height - 10), red);
        EXPECT_EQ(StoredPixel(b, w, 0, c.height - 1), red);  // top row, stored last
        // Only the finished file stays in the folder.
        EXPECT_EQ(QDir(sub).entryList(QDir::Files).size(), 1);
        // Every case writes into the same nested folder, so the file is removed to keep the
        // one-file count true for the next case.
        ASSERT_TRUE(QFile::remove(path));
        wnd.DestroyWindow();
    }
}

TEST(PrintWndCapture, CoveredWindowComesOutWholeAndFailuresLeaveNoFile)
{
    QTemporaryDir dir;
    CBandWnd below;
    below.m_body = RGB(0, 200, 0);
    ASSERT_TRUE(below.CreateEx(0, nullptr, L"below", WS_POPUP | WS_VISIBLE, 10, 10, 400, 300, nullptr, 0));
    CBandWnd cover;
    cover.m_body = RGB(255, 255, 0);
    // The 600 x 500 cover at the origin hides all of the 400 x 300 window below it.
    ASSERT_TRUE(cover.CreateEx(0, nullptr, L"cover", WS_POPUP | WS_VISIBLE, 0, 0, 600, 500, nullptr, 0));
    const QString path = dir.filePath("covered.bmp");
    ASSERT_TRUE(CPrintWnd::CaptureWindow(below.GetSafeHwnd(), W(path)));
    const std::vector<uint8_t> b = ReadAll(path);
    ASSERT_EQ(b.size(), 400u * 300 * 3 + 54);
    const std::vector<uint8_t> green{0, 200, 0};
    int green_count = 0;
    // Stored rows 0 to 289 are window rows 299 to 10, i.e. everything below the red band. All of
    // them must be green, which shows that the window's own painting was captured and not the
    // yellow cover on screen.
    for (int row = 0; row < 290; ++row) {
        for (int x = 0; x < 400; ++x)
            green_count += StoredPixel(b, 400, x, row) == green;
    }
    EXPECT_EQ(green_count, 400 * 290);

    // No folder, no window, no width: nothing written, failure returned.
    EXPECT_FALSE(CPrintWnd::CaptureWindow(below.GetSafeHwnd(), W(dir.filePath("missing/x.bmp"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing")));
    // The handle is kept before the window is destroyed, so the capture is handed a handle that no
    // longer names a window.
    HWND gone = cover.GetSafeHwnd();
    cover.DestroyWindow();
    EXPECT_FALSE(CPrintWnd::CaptureWindow(gone, W(dir.filePath("gone.bmp"))));
    CBandWnd narrow;
    // A width of 3 rounds down to a stored width of 0, so this capture is expected to fail.
    ASSERT_TRUE(narrow.CreateEx(0, nullptr, L"narrow", WS_POPUP | WS_VISIBLE, 0, 0, 3, 20, nullptr, 0));
    EXPECT_FALSE(CPrintWnd::CaptureWindow(narrow.GetSafeHwnd(), W(dir.filePath("narrow.bmp"))));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"covered.bmp"});
}

TEST(PrintWndCapture, AFailedCaptureKeepsTheOlderPictureWhole)
{
    QTemporaryDir dir;
    CBandWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"capture", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0));
    const QString path = dir.filePath("map.bmp");
    const std::vector<uint8_t> old(5000, 0x5A);
    {
        std::ofstream out(path.toStdString(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(old.data()), static_cast<std::streamsize>(old.size()));
    }
    {
        // The disk fills up after a few kilobytes of the 60 KB picture.
        FileSizeLimit full(4096);
        ASSERT_TRUE(full.Armed());
        EXPECT_FALSE(CPrintWnd::CaptureWindow(wnd.GetSafeHwnd(), W(path)));
    }
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"map.bmp"});
    // With room on the disk the same capture replaces it.
    ASSERT_TRUE(CPrintWnd::CaptureWindow(wnd.GetSafeHwnd(), W(path)));
    EXPECT_EQ(ReadAll(path).size(), 200u * 100 * 3 + 54);
    wnd.DestroyWindow();
}

int PdfPages(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    // -1 is returned when pdfinfo does not finish within 30 seconds, cannot be started, or prints
    // no "Pages:" line, so a missing tool fails the check instead of hanging.
    if (!p.waitForFinished(30000)) return -1;
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The lambdas set up in SetUp capture this fixture, so these fields record what the dialog,
// message box and page drawer saw during Print.
struct PrintWndJob : ::testing::Test {
    QTemporaryDir dir;
    QString target;
    bool answer = true;
    int boxes = 0;
    CString boxText;
    PrintDialogHandler previousDialog;
    AfxMessageBoxHandler previousBox;
    CPrintWnd wnd;
    std::vector<int> pages;
    CRect drawRect;
    double sx = 0;
    double sy = 0;

    void SetUp() override
    {
        target = dir.filePath("page.pdf");
        // The target is read each time the dialog runs, so a test can change it before calling
        // Print. Returning answer decides between printing and cancelling.
        previousDialog = AfxSetPrintDialogHandler([this](HWND, PrintJobSetup& setup) {
            setup.bToFile = true;
            setup.outputFile = W(target);
            setup.nResolution = 600;
            return answer;
        });
        // Each box is counted and its text kept; returning IDOK lets Print go on without any
        // window being shown.
        previousBox = AfxSetMessageBoxHandler([this](HWND, LPCTSTR text, LPCTSTR, UINT) {
            ++boxes;
            boxText = text;
            return IDOK;
        });
        wnd.SetPageDrawer([this](int page, CDC* pDC, const CRect& rc, double x, double y) {
            pages.push_back(page);
            drawRect = rc;
            sx = x;
            sy = y;
            const std::wstring text = L"Page " + std::to_wstring(page);
            // The text is placed 78 screen pixels in, multiplied by the scale; at 96 dpi the scale
            // is 600 / 96 = 6.25, giving 487 printer dots.
            pDC->TextOut(static_cast<int>(78 * x), static_cast<int>(78 * y), text.c_str(),
                         static_cast<int>(text.size()));
        });
    }
    // The saved handlers are put back so later tests see the handlers that were in place before
    // this fixture.
    void TearDown() override
    {
        AfxSetPrintDialogHandler(previousDialog);
        AfxSetMessageBoxHandler(previousBox);
    }
};

TEST_F(PrintWndJob, TwoPagesDrawnWithThePrinterToScreenScale)
{
    EXPECT_EQ(wnd.Print(), CPrintWnd::PrintResult::Printed);
    EXPECT_EQ(pages, (std::vector<int>{1, 2}));
    EXPECT_EQ(boxes, 0);
    HDC screen = GetDC(nullptr);
    const int dpiX = GetDeviceCaps(screen, LOGPIXELSX);
    const int dpiY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    ASSERT_GT(dpiX, 0);
    // The scale handed to the drawer is printer dpi over screen dpi, e.g. 600 / 96 = 6.25 on a 96
    // dpi screen.
    EXPECT_DOUBLE_EQ(sx, 600.0 / dpiX);
    EXPECT_DOUBLE_EQ(sy, 600.0 / dpiY);
    EXPECT_EQ(drawRect.left, 0);
    // More than 6 * 600 dots wide means a page wider than six inches at 600 dpi; a height greater
    // than the width means portrait.
    EXPECT_GT(drawRect.Width(), 6 * 600);
    EXPECT_GT(drawRect.Height(), drawRect.Width());
    EXPECT_EQ(PdfPages(target), 2);
}

TEST_F(PrintWndJob, CancelIsSilentAndARefusedDocumentIsReportedWithoutAFile)
{
    // With the dialog answering false, Print returns Cancelled before any page is drawn, and shows
    // no message and writes no file.
    answer = false;
    EXPECT_EQ(wnd.Print(), CPrintWnd::PrintResult::Cancelled);
    EXPECT_TRUE(pages.empty());
    EXPECT_EQ(boxes, 0);
    EXPECT_FALSE(QFileInfo::exists(target));

    answer = true;
    // This folder does not exist, so the document cannot be created; one box with language string
    // 12060 is expected, and still no file.
    target = dir.filePath("no/such/folder/page.pdf");
    EXPECT_EQ(wnd.Print(), CPrintWnd::PrintResult::Refused);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(boxText, LangString(12060));
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(PrintWndJob, ARefusedDocumentLeavesTheOlderFileOfItsNameWhole)
{
    const std::vector<uint8_t> old{'o', 'l', 'd', ' ', 'p', 'd', 'f'};
    {
        std::ofstream out(target.toStdString(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(old.data()), static_cast<std::streamsize>(old.size()));
    }
    {
        // The limit equals the old file's seven bytes, so the new PDF cannot be written out. Both
        // pages are still drawn, yet the result is Refused and the old bytes survive untouched.
        FileSizeLimit full(old.size());
        ASSERT_TRUE(full.Armed());
        EXPECT_EQ(wnd.Print(), CPrintWnd::PrintResult::Refused);
    }
    EXPECT_EQ(pages, (std::vector<int>{1, 2}));
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(boxText, LangString(12060));
    EXPECT_EQ(ReadAll(target), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"page.pdf"});
}

}  // namespace

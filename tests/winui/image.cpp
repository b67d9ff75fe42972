// The image library stand-in: loading from files and memory, drawing, JPEG and BMP round trips.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <functional>
#include <memory>

#include <win/afxwin.h>

#include "FileSizeLimit.h"

namespace {

// Converts a Qt path to the wide string that the Win32-style calls take. The returned std::wstring
// is a temporary, so its c_str() is valid only until the end of the full expression; most tests
// therefore keep it in a named variable first.
std::wstring W(const QString& s) { return s.toStdWString(); }

// A 16 x 8 picture: left half red, right half blue, drawn with the layer's GDI.
HBITMAP MakePicture()
{
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    // The caller owns the returned HBITMAP and frees it with DeleteObject; the tests do this at
    // their end.
    HBITMAP bmp = CreateCompatibleBitmap(dc, 16, 8);
    HGDIOBJ old = dc.SelectObject(bmp);
    // Columns 0 to 7 are red and 8 to 15 are blue, so any pixel with x below 8 is red; the tests
    // read x = 2 and x = 12 or 13, away from the colour edge.
    dc.FillSolidRect(0, 0, 8, 8, RGB(255, 0, 0));
    dc.FillSolidRect(8, 0, 8, 8, RGB(0, 0, 255));
    dc.SelectObject(old);
    return bmp;
}

// Reads a pixel by drawing the whole image at its own size into a fresh memory bitmap and sampling
// it, so every pixel check also goes through Image::Draw.
COLORREF PixelOf(const Gdiplus::Image& img, int x, int y)
{
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bmp;
    bmp.CreateCompatibleBitmap(&dc, static_cast<int>(img.GetWidth()), static_cast<int>(img.GetHeight()));
    CBitmap* old = dc.SelectObject(&bmp);
    img.Draw(dc, 0, 0, static_cast<int>(img.GetWidth()), static_cast<int>(img.GetHeight()));
    COLORREF c = dc.GetPixel(x, y);
    dc.SelectObject(old);
    return c;
}

// Compares each channel on its own; for example (240, 10, 5) against (255, 0, 0) passes with
// tolerance 24 because the differences are 15, 10 and 5.
bool Near(COLORREF a, COLORREF b, int tolerance)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

}  // namespace

TEST(WinUiImage, BmpAndJpegRoundTrip)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    HBITMAP bmp = MakePicture();
    // The image is built from the GDI bitmap, and bmp is still deleted separately at the end of
    // the test.
    auto img = Gdiplus::Image::FromHBitmap(bmp);
    ASSERT_EQ(img->GetLastStatus(), Gdiplus::Ok);
    EXPECT_EQ(img->GetWidth(), 16u);
    EXPECT_EQ(img->GetHeight(), 8u);

    const std::wstring bmpPath = W(dir.filePath("pic.bmp"));
    // Each 16-pixel row is 48 bytes, which is already a multiple of four, so BMP rows need no
    // padding and the file-size check expects exactly 54 + 384 = 438 bytes.
    ASSERT_EQ(img->SaveBmp24(bmpPath.c_str()), Gdiplus::Ok);
    Gdiplus::Image bmpBack(bmpPath.c_str());
    ASSERT_EQ(bmpBack.GetLastStatus(), Gdiplus::Ok);
    EXPECT_EQ(bmpBack.GetWidth(), 16u);
    EXPECT_EQ(PixelOf(bmpBack, 2, 2), RGB(255, 0, 0));
    EXPECT_EQ(PixelOf(bmpBack, 12, 5), RGB(0, 0, 255));
    // The BMP file is 24-bit: 54-byte header plus rows of 16 * 3 bytes.
    EXPECT_EQ(QFile(dir.filePath("pic.bmp")).size(), 54 + 16 * 3 * 8);
    // LoadImage reads it as a device-independent bitmap.
    HBITMAP loaded = static_cast<HBITMAP>(
        LoadImage(nullptr, bmpPath.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    ASSERT_NE(loaded, nullptr);
    BITMAP info{};
    // GetObject returns the number of bytes it wrote, so a full BITMAP-sized result shows that the
    // handle is a valid bitmap.
    ASSERT_EQ(GetObject(loaded, sizeof(info), &info), static_cast<int>(sizeof(info)));
    EXPECT_EQ(info.bmWidth, 16);
    EXPECT_EQ(info.bmHeight, 8);
    EXPECT_EQ(info.bmBitsPixel, 24);
    // LoadImage created a new handle, which must be freed here on its own.
    DeleteObject(loaded);

    const std::wstring jpgPath = W(dir.filePath("pic.jpg"));
    // JPEG is lossy even at quality 100, so the pixels read back are compared with Near at
    // tolerance 24. The blue sample is taken at x = 13, further from the edge at x = 8 where block
    // compression blurs the two colours.
    ASSERT_EQ(img->SaveJpeg(jpgPath.c_str(), 100), Gdiplus::Ok);
    Gdiplus::Image jpgBack(jpgPath.c_str());
    ASSERT_EQ(jpgBack.GetLastStatus(), Gdiplus::Ok);
    EXPECT_EQ(jpgBack.GetWidth(), 16u);
    EXPECT_TRUE(Near(PixelOf(jpgBack, 2, 2), RGB(255, 0, 0), 24));
    EXPECT_TRUE(Near(PixelOf(jpgBack, 13, 4), RGB(0, 0, 255), 24));
    // A lower quality gives a smaller file; saving over an existing file replaces it.
    const qint64 best = QFile(dir.filePath("pic.jpg")).size();
    // A 200 x 200 image is saved over the same path. The checks only show that the file size
    // changed and that a width of 200 is read back, which means the second save replaced the
    // first.
    HBITMAP big = CreateBitmap(200, 200, 1, 32, nullptr);
    auto noisy = Gdiplus::Image::FromHBitmap(big);
    ASSERT_EQ(noisy->SaveJpeg(jpgPath.c_str(), 100), Gdiplus::Ok);
    EXPECT_NE(QFile(dir.filePath("pic.jpg")).size(), best);
    Gdiplus::Image replaced(jpgPath.c_str());
    EXPECT_EQ(replaced.GetWidth(), 200u);
    DeleteObject(big);
    DeleteObject(bmp);
}

TEST(WinUiImage, LoadFromMemoryAndFailures)
{
    // A 1 x 1 GIF.
    const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x21, 0xF9, 0x04,
                                 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01,
                                 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    auto img = Gdiplus::Image::FromMemory(gif, sizeof(gif));
    ASSERT_EQ(img->GetLastStatus(), Gdiplus::Ok);
    EXPECT_EQ(img->GetWidth(), 1u);
    // GIF data loaded from memory reports the bitmap image type, the same as an image made from an
    // HBITMAP.
    EXPECT_EQ(img->GetType(), Gdiplus::ImageTypeBitmap);

    // PNG bytes from a saved file, read back through memory.
    QTemporaryDir dir;
    HBITMAP bmp = MakePicture();
    auto pic = Gdiplus::Image::FromHBitmap(bmp);
    UINT n = 0, size = 0;
    // GetImageEncodersSize reports the number of encoders in n, and that count sizes the vector
    // filled by GetImageEncoders.
    ASSERT_EQ(Gdiplus::GetImageEncodersSize(&n, &size), Gdiplus::Ok);
    std::vector<Gdiplus::ImageCodecInfo> codecs(n);
    ASSERT_EQ(Gdiplus::GetImageEncoders(n, size, codecs.data()), Gdiplus::Ok);
    const Gdiplus::CLSID* png = nullptr;
    // The PNG encoder is chosen by MIME type. If several encoders match, the last one wins, and
    // png points into codecs, so the vector must outlive the Save call.
    for (const auto& c : codecs) {
        if (std::wstring(c.MimeType) == L"image/png") png = &c.Clsid;
    }
    ASSERT_NE(png, nullptr);
    const std::wstring pngPath = W(dir.filePath("pic.png"));
    ASSERT_EQ(pic->Save(pngPath.c_str(), png), Gdiplus::Ok);
    QFile f(dir.filePath("pic.png"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    auto fromMem = Gdiplus::Image::FromMemory(bytes.constData(), static_cast<size_t>(bytes.size()));
    bytes.fill('\0');  // the image keeps its own copy
    ASSERT_EQ(fromMem->GetLastStatus(), Gdiplus::Ok);
    // x = 12 lies in the blue right half of the picture.
    EXPECT_EQ(PixelOf(*fromMem, 12, 1), RGB(0, 0, 255));

    // Missing files, junk bytes and empty images fail cleanly.
    Gdiplus::Image missing(W(dir.filePath("none.jpg")).c_str());
    EXPECT_NE(missing.GetLastStatus(), Gdiplus::Ok);
    // An image that failed to load reports a width of zero instead of keeping stale data.
    EXPECT_EQ(missing.GetWidth(), 0u);
    const char junk[] = "not an image at all";
    // sizeof includes the terminating null, so these are 20 bytes that start with no image
    // signature.
    EXPECT_NE(Gdiplus::Image::FromMemory(junk, sizeof(junk))->GetLastStatus(), Gdiplus::Ok);
    EXPECT_NE(Gdiplus::Image::FromMemory(nullptr, 0)->GetLastStatus(), Gdiplus::Ok);
    EXPECT_NE(missing.SaveJpeg(W(dir.filePath("x.jpg")).c_str(), 90), Gdiplus::Ok);
    EXPECT_FALSE(QFile::exists(dir.filePath("x.jpg")));
    DeleteObject(bmp);
}

// The 16 x 8 picture is drawn into a 32 x 16 rectangle, so it is scaled by two: red covers x 0 to
// 15 and blue covers x 16 to 31. (2, 2) is red, (29, 13) is blue, and (40, 20) lies outside the
// drawn area and keeps the green background.
TEST(WinUiImage, DrawScalesIntoTheRectangle)
{
    HBITMAP bmp = MakePicture();
    auto img = Gdiplus::Image::FromHBitmap(bmp);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap target;
    target.CreateCompatibleBitmap(&dc, 64, 32);
    CBitmap* old = dc.SelectObject(&target);
    dc.FillSolidRect(0, 0, 64, 32, RGB(0, 255, 0));
    ASSERT_EQ(img->Draw(dc, 0, 0, 32, 16), Gdiplus::Ok);
    EXPECT_EQ(dc.GetPixel(2, 2), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(29, 13), RGB(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(40, 20), RGB(0, 255, 0));
    // A 0 x 0 destination draws nothing and is no error.
    EXPECT_EQ(img->Draw(dc, 40, 20, 0, 0), Gdiplus::Ok);
    EXPECT_EQ(dc.GetPixel(40, 20), RGB(0, 255, 0));
    // The target bitmap is deselected before the CBitmap and CDC are destroyed.
    dc.SelectObject(old);
    DeleteObject(bmp);
}

TEST(WinUiImage, SaveKeepsTheOldFileWholeWhenItFails)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath("pic.jpg");
    // 3000 bytes of 'o' make a file whose contents cannot be mistaken for a JPEG, so any partial
    // overwrite would show up.
    const QByteArray old(3000, 'o');
    auto writeOld = [&] {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(old);
        f.close();
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0604), 0);
    };
    // Returns an empty array when the file cannot be opened, so a missing file also fails the
    // comparison with old.
    auto contents = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    HBITMAP bmp = MakePicture();
    auto pic = Gdiplus::Image::FromHBitmap(bmp);
    // Wider than a JPEG can be: the encoder itself fails.
    QImage wideImage(70000, 1, QImage::Format_RGB32);
    wideImage.fill(Qt::gray);
    QByteArray widePng;
    QBuffer wideBuffer(&widePng);
    wideBuffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(wideImage.save(&wideBuffer, "PNG"));
    auto tooWide = Gdiplus::Image::FromMemory(widePng.constData(), static_cast<size_t>(widePng.size()));
    ASSERT_EQ(tooWide->GetLastStatus(), Gdiplus::Ok);

    // arrange returns either a FileSizeLimit to hold during the save or nullptr when the case
    // needs no limit.
    const struct Case {
        const char* what;
        const Gdiplus::Image* image;
        std::function<std::unique_ptr<FileSizeLimit>()> arrange;
    } cases[] = {
        {"disk full half way", pic.get(), [] { return std::make_unique<FileSizeLimit>(100); }},
        {"encoder fails", tooWide.get(), [] { return nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeOld();
        Gdiplus::Status status;
        {
            // The inner braces end the limit's scope right after SaveJpeg, before the file is read
            // back and listed.
            const auto limit = c.arrange();
            // A limit that is present must be armed, or the case would not test a write that
            // fails.
            ASSERT_TRUE(!limit || limit->Armed());
            status = c.image->SaveJpeg(W(target).c_str(), 90);
        }
        // Each failure must report GenericError, leave the old bytes untouched, and leave no other
        // file in the directory. QDir::Hidden makes sure hidden temporary files would be counted
        // too.
        EXPECT_EQ(status, Gdiplus::GenericError);
        EXPECT_EQ(contents(target), old);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"pic.jpg"});
    }
    // A folder with contents where the file should go stays as it was.
    ASSERT_TRUE(QDir(dir.path()).mkpath("taken.jpg/inside"));
    EXPECT_EQ(pic->SaveJpeg(W(dir.filePath("taken.jpg")).c_str(), 90), Gdiplus::GenericError);
    EXPECT_TRUE(QFileInfo(dir.filePath("taken.jpg/inside")).isDir());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"pic.jpg"});

    // A save that works replaces the file whole and keeps its permissions.
    ASSERT_EQ(pic->SaveJpeg(W(target).c_str(), 90), Gdiplus::Ok);
    Gdiplus::Image back(W(target).c_str());
    EXPECT_EQ(back.GetWidth(), 16u);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    // Masking with 0777 drops the file-type bits, so this compares only the permissions, which
    // must still be 0604 after the file is replaced.
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    DeleteObject(bmp);
}

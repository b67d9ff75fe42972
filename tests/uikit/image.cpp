// Images and off-screen drawing.

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ImgBase.h"
#include "LogFile.h"
#include "MemDCEx.h"
#include "UikitTestUtil.h"

TEST(UikitImage, FactoryTypes)
{
    // Only type 1 yields an image (a CImgGdiPlus); the caller owns the returned object, which
    // unique_ptr frees.
    std::unique_ptr<CImgBase> one(CreateImage(1));
    ASSERT_NE(one, nullptr);
    EXPECT_NE(dynamic_cast<CImgGdiPlus*>(one.get()), nullptr);
    for (int type : {0, 2, -1, 100}) {
        EXPECT_EQ(CreateImage(type), nullptr) << type;
    }
}

TEST(UikitImage, LoadFileReplacesAndFailsToZeroSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString a = MakeImage(dir.path(), QStringLiteral("a.png"), 30, 20, Qt::red);
    const QString b = MakeImage(dir.path(), QStringLiteral("b.bmp"), 7, 9, Qt::blue);
    QFile junk(dir.filePath(QStringLiteral("junk.jpg")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The file has an image extension but its contents are not an image, so loading must go by
    // content rather than by name.
    junk.write("not an image at all");
    junk.close();

    CImgGdiPlus img;
    EXPECT_FALSE(img.IsValid());
    EXPECT_EQ(img.GetImageType(), 0);
    ASSERT_TRUE(img.LoadFile(W(a).c_str()));
    EXPECT_EQ(img.GetWidth(), 30u);
    EXPECT_EQ(img.GetHeight(), 20u);
    // A PNG loads as a GDI+ bitmap image type.
    EXPECT_EQ(img.GetImageType(), static_cast<int>(Gdiplus::ImageTypeBitmap));
    // A second successful load replaces the first: the size becomes 7x9.
    ASSERT_TRUE(img.LoadFile(W(b).c_str()));
    EXPECT_EQ(img.GetWidth(), 7u);
    EXPECT_EQ(img.GetHeight(), 9u);

    // A missing file and bad contents both leave the object empty (invalid, 0x0), and DrawAt then
    // returns FALSE without painting.
    for (const QString& bad : {dir.filePath(QStringLiteral("missing.jpg")), junk.fileName()}) {
        EXPECT_FALSE(img.LoadFile(W(bad).c_str()));
        EXPECT_FALSE(img.IsValid());
        EXPECT_EQ(img.GetWidth(), 0u);
        EXPECT_EQ(img.GetHeight(), 0u);
        // Filled with an unusual colour so that any stray drawing shows at (5,5).
        Canvas c(10, 10, RGB(1, 2, 3));
        EXPECT_FALSE(img.DrawAt(c.dc, 0, 0, 10, 10));
        EXPECT_EQ(GetPixel(c.dc, 5, 5), RGB(1, 2, 3));
    }
    // A null path is rejected like a missing file.
    EXPECT_FALSE(img.LoadFile(nullptr));
}

TEST(UikitImage, LoadMemoryOwnsItsCopy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = MakeImage(dir.path(), QStringLiteral("m.png"), 12, 5, Qt::green);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Held on the heap so it can be overwritten and freed while the image lives on.
    auto bytes = std::make_unique<std::vector<unsigned char>>();
    const QByteArray data = f.readAll();
    bytes->assign(data.begin(), data.end());

    CImgGdiPlus img;
    EXPECT_TRUE(img.LoadMemory(bytes->data(), bytes->size()));
    // The caller's buffer goes away; the image keeps working.
    std::fill(bytes->begin(), bytes->end(), 0);
    bytes.reset();
    EXPECT_TRUE(img.IsValid());
    EXPECT_EQ(img.GetWidth(), 12u);
    Canvas c(12, 5, RGB(0, 0, 0));
    EXPECT_TRUE(img.DrawAt(c.dc, 0, 0));
    EXPECT_TRUE(Near(ToQ(GetPixel(c.dc, 6, 2)), QColor(0, 255, 0)));

    // Bytes that are no image: FALSE and no image, also for nothing at all.
    const unsigned char junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(img.LoadMemory(junk, sizeof(junk)));
    EXPECT_FALSE(img.IsValid());
    // A null buffer and a zero length are both rejected.
    EXPECT_FALSE(img.LoadMemory(nullptr, 0));
    EXPECT_FALSE(img.LoadMemory(junk, 0));
}

TEST(UikitImage, DrawAtSizesAndEmptyTargets)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CImgGdiPlus img;
    ASSERT_TRUE(img.LoadFile(W(MakeImage(dir.path(), QStringLiteral("s.png"), 6, 4, Qt::red)).c_str()));
    struct Case {
        const char* name;
        int w, h;
        QPoint inside, outside;  // a point painted and one left alone
    };
    // -1 means the image's own extent. Drawn at (2,2), the 6x4 image covers x 2 to 7 and y 2 to 5,
    // so (7,5) is painted and (8,6) is not; stretched to 20x12 it ends at (21,13).
    const std::vector<Case> cases = {
        {"own size", -1, -1, QPoint(7, 5), QPoint(8, 6)},
        {"own width, given height", -1, 10, QPoint(7, 11), QPoint(8, 11)},
        {"stretched", 20, 12, QPoint(21, 13), QPoint(22, 14)},
    };
    for (const Case& k : cases) {
        Canvas c(40, 40, RGB(0, 0, 0));
        EXPECT_TRUE(img.DrawAt(c.dc, 2, 2, k.w, k.h)) << k.name;
        EXPECT_TRUE(Near(ToQ(GetPixel(c.dc, k.inside.x(), k.inside.y())), Qt::red)) << k.name;
        EXPECT_EQ(GetPixel(c.dc, k.outside.x(), k.outside.y()), RGB(0, 0, 0)) << k.name;
        // Nothing is drawn before the origin.
        EXPECT_EQ(GetPixel(c.dc, 1, 1), RGB(0, 0, 0)) << k.name;
    }
    Canvas c(10, 10, RGB(0, 0, 0));
    // A zero size or an empty rectangle still returns TRUE but paints nothing.
    EXPECT_TRUE(img.DrawAt(c.dc, 2, 2, 0, 0));
    EXPECT_TRUE(img.DrawToRect(c.dc, RECT{3, 3, 3, 3}));
    EXPECT_EQ(GetPixel(c.dc, 2, 2), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(c.dc, 3, 3), RGB(0, 0, 0));
    // The right and bottom edges are exclusive: pixels 0 to 4 are painted, and 5 is not.
    EXPECT_TRUE(img.DrawToRect(c.dc, RECT{0, 0, 5, 5}));
    EXPECT_TRUE(Near(ToQ(GetPixel(c.dc, 4, 4)), Qt::red));
    EXPECT_EQ(GetPixel(c.dc, 5, 5), RGB(0, 0, 0));
}

TEST(UikitImage, SaveJpegReplacesAndEncoderLookup)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CImgGdiPlus img;
    const QString target = dir.filePath(QStringLiteral("out.jpg"));
    // Without an image nothing is written, not even an empty file.
    EXPECT_FALSE(img.SaveJpeg(W(target).c_str()));  // no image
    EXPECT_FALSE(QFile::exists(target));

    Gdiplus::CLSID clsid{};
    // Returns the encoder's index, or -1 when no MIME type matches exactly; the case differs for
    // "image/JPEG", so it fails.
    EXPECT_GE(img.GetEncoderClsid(L"image/jpeg", &clsid), 0);
    EXPECT_EQ(img.GetEncoderClsid(L"image/JPEG", &clsid), -1);  // exact, case-sensitive
    EXPECT_EQ(img.GetEncoderClsid(L"image/webp", &clsid), -1);

    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // A 50000-byte file of 'x' sits at the target; the saved JPEG is smaller, so the file was
    // replaced, not appended to.
    old.write(QByteArray(50000, 'x'));
    old.close();
    ASSERT_TRUE(img.LoadFile(W(MakeImage(dir.path(), QStringLiteral("src.png"), 16, 8, Qt::blue)).c_str()));
    EXPECT_TRUE(img.SaveJpeg(W(target).c_str()));
    CImgGdiPlus back;
    // Reloading the saved file confirms it is a readable 16x8 image.
    ASSERT_TRUE(back.LoadFile(W(target).c_str()));
    EXPECT_EQ(back.GetWidth(), 16u);
    EXPECT_EQ(back.GetHeight(), 8u);
    EXPECT_LT(QFileInfo(target).size(), 50000);
}

TEST(UikitImage, MemDcCopiesItsRectangleOnRelease)
{
    Canvas target(30, 30, RGB(255, 255, 255));
    CDC* pDC = CDC::FromHandle(target.dc);
    {
        const RECT rc{10, 10, 20, 20};
        // FALSE: the memory DC does not start from the target's pixels, but the fill below covers
        // its whole rectangle.
        CMemDCEx mem(pDC, &rc, FALSE);
        // Same coordinates as the target.
        const RECT inner{10, 10, 20, 20};
        mem.FillSolidRect(&inner, RGB(0, 0, 255));
        mem.SetPixel(12, 12, RGB(255, 0, 0));
        // Nothing reaches the target before the memory DC goes.
        EXPECT_EQ(GetPixel(target.dc, 15, 15), RGB(255, 255, 255));
    }
    EXPECT_EQ(GetPixel(target.dc, 15, 15), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(target.dc, 12, 12), RGB(255, 0, 0));
    // Only the 10..19 square is copied back: (9,9) and the exclusive corner (20,20) stay white.
    EXPECT_EQ(GetPixel(target.dc, 9, 9), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(target.dc, 20, 20), RGB(255, 255, 255));

    // With copy-in, drawing starts from the target's pixels.
    SetPixel(target.dc, 25, 25, RGB(0, 200, 0));
    {
        const RECT rc{22, 22, 28, 28};
        // TRUE copies the target's pixels in first, so (25,25) is already green and is written
        // back unchanged along with the new (23,23).
        CMemDCEx mem(pDC, &rc, TRUE);
        EXPECT_EQ(mem.GetPixel(25, 25), RGB(0, 200, 0));
        mem.SetPixel(23, 23, RGB(9, 9, 9));
    }
    EXPECT_EQ(GetPixel(target.dc, 25, 25), RGB(0, 200, 0));
    EXPECT_EQ(GetPixel(target.dc, 23, 23), RGB(9, 9, 9));
}

TEST(UikitImage, FailedLoadIsLogged)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("no_such_skin.jpg"));
    CImgGdiPlus img;
    EXPECT_FALSE(img.LoadFile(W(missing).c_str()));
    // The log is a shared instance, and its file is read back from disk.
    CLogFile* log = CLogFile::GetInstance();
    ASSERT_NE(log, nullptr);
    QFile f(QString::fromStdWString(log->GetFileName()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    const QString text = QString::fromUtf8(f.readAll());
    // The expected line is "LoadFile <path> FAIL"; the last 300 characters of the log are printed
    // if it is missing.
    EXPECT_TRUE(text.contains(QStringLiteral("LoadFile %1 FAIL").arg(missing))) << text.right(300).toStdString();
}

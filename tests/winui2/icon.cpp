// Window icons: a picture file loaded as an icon becomes the window's icon on the desktop.

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include "Support.h"

namespace {

// Writes a solid 32 x 32 picture in the given colour into the directory and returns its path.
std::wstring WriteIconFile(const QTemporaryDir& dir, const char* name, QColor colour)
{
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(colour);
    const QString path = dir.path() + "/" + name;
    EXPECT_TRUE(img.save(path));
    return path.toStdWString();
}

// Reads the centre pixel of the window's icon at 32 x 32. With no icon it answers an invalid
// QColor, which matches no real colour.
QColor IconColour(CWnd& wnd)
{
    const QIcon icon = wnd.GetWidget()->windowIcon();
    if (icon.isNull()) return QColor();
    return icon.pixmap(32, 32).toImage().pixelColor(16, 16);
}

}  // namespace

TEST(WindowIcon, SetIconShowsThePictureAndAnswersThePreviousOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const HICON red = LoadIcon(nullptr, WriteIconFile(dir, "red.png", Qt::red).c_str());
    const HICON blue = LoadIcon(nullptr, WriteIconFile(dir, "blue.png", Qt::blue).c_str());
    ASSERT_NE(red, nullptr);
    ASSERT_NE(blue, nullptr);

    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"icon", WS_POPUP, 0, 0, 50, 50, nullptr, 0));
    EXPECT_EQ(wnd.GetIcon(TRUE), nullptr);
    // SetIcon answers the previous icon of the same kind, which is null for the first set of each
    // kind.
    EXPECT_EQ(wnd.SetIcon(red, TRUE), nullptr);
    EXPECT_EQ(IconColour(wnd), QColor(Qt::red));
    // The picture shown is the one set last, but the big and small icons keep separate handles, so
    // each getter still returns its own.
    EXPECT_EQ(wnd.SetIcon(blue, FALSE), nullptr);  // each kind keeps its own
    EXPECT_EQ(IconColour(wnd), QColor(Qt::blue));
    EXPECT_EQ(wnd.GetIcon(TRUE), red);
    EXPECT_EQ(wnd.SetIcon(blue, TRUE), red);
    EXPECT_EQ(wnd.GetIcon(FALSE), blue);
    // A handle that is no icon clears the picture.
    wnd.SetIcon(nullptr, TRUE);
    EXPECT_TRUE(wnd.GetWidget()->windowIcon().isNull());
    wnd.DestroyWindow();
    // Both icon handles are released after the window is gone.
    DestroyCursor(red);
    DestroyCursor(blue);
}

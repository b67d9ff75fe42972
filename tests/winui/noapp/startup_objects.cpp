// Static objects of the program make fonts and brushes before the Qt application exists; the layer
// must accept that and resolve the fonts once the application is there.

#include <QApplication>

#include <gtest/gtest.h>

#include <win/afxwin.h>

namespace {

// Made during static initialisation, as the program's shared-font object does.
struct EarlyFonts {
    LOGFONT lf{};
    HFONT normal = nullptr;
    HBRUSH brush = nullptr;
    BOOL gotFont = FALSE;
    EarlyFonts()
    {
        gotFont = SystemParametersInfo(SPI_GETICONTITLELOGFONT, sizeof(lf), &lf, 0);
        LOGFONT tahoma = lf;
        tahoma.lfHeight = -11;
        wcsncpy(tahoma.lfFaceName, L"Tahoma", LF_FACESIZE - 1);
        normal = CreateFontIndirect(&tahoma);
        brush = CreateSolidBrush(RGB(1, 2, 3));
    }
};
EarlyFonts g_early;

}  // namespace

TEST(WinUiStartup, FontsMadeBeforeTheApplicationWorkAfterIt)
{
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_TRUE(g_early.gotFont);
    EXPECT_NE(g_early.lf.lfFaceName[0], L'\0');
    ASSERT_NE(g_early.normal, nullptr);
    ASSERT_NE(g_early.brush, nullptr);

    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "winui_startup_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    HGDIOBJ old = dc.SelectObject(g_early.normal);
    const CSize ext = dc.GetTextExtent(L"Korvane", 7);
    EXPECT_GT(ext.cx, 20);
    EXPECT_GE(ext.cy, 11);
    dc.SelectObject(old);
    LOGFONT back{};
    ASSERT_EQ(GetObject(g_early.normal, sizeof(back), &back), static_cast<int>(sizeof(back)));
    EXPECT_EQ(back.lfHeight, -11);
}

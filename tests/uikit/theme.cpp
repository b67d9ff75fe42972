// Theme store: colour parsing, style selection and defaults, the shipped Default theme; shared fonts;
// the static-object base.

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <win/profile.h>

#include "GlobalFont.h"
#include "ImgBase.h"
#include "PathManager.h"
#include "UikitTestUtil.h"

namespace {

// Writes text as UTF-8 to path, first making any missing parent folders and emptying an existing
// file; a failed open ends only this helper through ASSERT_TRUE, and the calling test goes on with
// the file missing.
void WriteFile(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

}  // namespace

TEST(UikitTheme, ColourTextTable)
{
    // One colour string and the COLORREF ParseThemeColor must give for it.
    struct Case {
        const wchar_t* text;
        COLORREF expect;
    };
    // Worked rules: each component is read as a number, truncated toward zero and reduced modulo
    // 256, so 300 gives 44, 12.9 gives 12, -1 gives 255 and -12.9 gives -12, that is 244;
    // 4294967297 is 2^32 + 1 and gives 1, 65792 is 257 × 256 and gives 0. A missing component is
    // 0, a fourth is ignored, spaces around numbers are allowed, and text that is not a plain
    // number (abc, inf, nan, 0x10) counts as 0.
    const std::vector<Case> cases = {
        {L"127,127,127", RGB(127, 127, 127)},
        {L"10,20", RGB(10, 20, 0)},
        {L"300,0,0", RGB(44, 0, 0)},
        {L"12.9,0,0", RGB(12, 0, 0)},
        {L"", RGB(0, 0, 0)},
        {L"1,2,3,4", RGB(1, 2, 3)},
        {L" 7 , 8 ,9", RGB(7, 8, 9)},
        {L"-1,0,0", RGB(255, 0, 0)},
        {L"-12.9,0,0", RGB(244, 0, 0)},
        {L"abc,5,6", RGB(0, 5, 6)},
        // Far outside the integer range: reduced without overflow (1e30 mod 256 is 0).
        {L"1e30,1e300,-1e30", RGB(0, 0, 0)},
        {L"4294967297,65792,0", RGB(1, 0, 0)},
        {L"inf,nan,0x10", RGB(0, 0, 0)},
        {L"256,257,511", RGB(0, 1, 255)},
    };
    for (const Case& k : cases) {
        // The streamed case text names the failing row, which the loop alone would not.
        EXPECT_EQ(ParseThemeColor(k.text), k.expect) << QString::fromWCharArray(k.text).toStdString();
    }
    // A null pointer gives black, as the empty string does.
    EXPECT_EQ(ParseThemeColor(nullptr), RGB(0, 0, 0));
}

TEST(UikitTheme, DefaultsWithoutFiles)
{
    // An empty temporary folder: no UIStyle.ini and no color_config.ini, so every value comes from
    // the built-in style-0 defaults.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CPathManager theme(W(dir.path()).c_str());
    EXPECT_EQ(theme.m_nUIStyle, 0);
    // Without a style file the folder is Theme/Default/ under the given root; the root has no
    // trailing slash here, and one is put in before Theme.
    EXPECT_EQ(theme.m_strStyleDir, CString(W(dir.path() + QStringLiteral("/Theme/Default/"))));
    EXPECT_EQ(theme.m_dwRGBWndPopoTitle[0], RGB(180, 180, 180));
    EXPECT_EQ(theme.m_dwRGBWndPopoTitle[1], RGB(255, 255, 255));
    EXPECT_EQ(theme.m_dwRGBWndPopoTitle[2], RGB(60, 60, 60));
    EXPECT_EQ(theme.m_dwRGBWndPopoBottom[1], RGB(180, 180, 180));
    EXPECT_EQ(theme.m_dwRGBDlgPopupBase, RGB(127, 127, 127));
    EXPECT_EQ(theme.m_dwRGBDlgPopupBaseBK, RGB(255, 255, 255));
    EXPECT_EQ(theme.m_dwRGBDlgPopupBaseCtrlBK, RGB(255, 255, 255));
    EXPECT_EQ(theme.m_dwRGBDlgPopupBaseCtrlText, RGB(0, 0, 0));
    EXPECT_EQ(theme.m_nFlatDesign, 1);
    EXPECT_TRUE(theme.IsFlatDesign());
    EXPECT_EQ(theme.m_dwRGBListItemBKFocus[1], RGB(255, 255, 255));
    EXPECT_EQ(theme.m_dwRGBCheckState, RGB(0, 170, 170));
    EXPECT_EQ(theme.m_dwRGBBorder, RGB(255, 255, 255));
    // The group colours follow the system colours rather than fixed values, so they are compared
    // with GetSysColor.
    EXPECT_EQ(theme.m_dwRGBGroupBK, GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(theme.m_dwRGBGroupText, GetSysColor(COLOR_BTNTEXT));
    // Tests CLogFile, a writer that appends timestamped UTF-8 lines to files named from the
    // program name, a module name and two times, in Log/ under the program folder or in a folder
    // it is given. The fixture builds each writer from an Environment whose clock callbacks read a
    // shared FakeClock, so a test can move the wall time or the tick counter after the writer
    // exists and still get fixed names and lines. The tests read the files back to check the line
    // format, level filtering from LOG.INI, rotation past 1 MiB, cutting and escaping, deleting
    // old files down to a size budget, and refusing links, other users' files and open
    // permissions. Two plain tests cover the per-process instance and the user's log folder.
    EXPECT_EQ(theme.m_dwBroderStyle, 1);
    // GetTitleTextColor gives the same value as m_dwRGBWndPopoTitle[2] here.
    EXPECT_EQ(theme.GetTitleTextColor(), RGB(60, 60, 60));
}

TEST(UikitTheme, StyleTwoTakesItsSectionAndBlueDefaults)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // UI_STYLE selects the STYLE2 section, whose FOLDER names the theme subfolder; the STYLE0
    // entry would point to Wrong if the style number were ignored.
    WriteFile(dir.filePath(QStringLiteral("UIStyle.ini")),
              QStringLiteral("[CONFIG]\nUI_STYLE=2\n[STYLE0]\nFOLDER=Wrong\n[STYLE2]\nFOLDER=Blue\n"));
    // Keys the file sets win; the rest take the style-2 defaults; list colours are not read.
    WriteFile(dir.filePath(QStringLiteral("Theme/Blue/color_config.ini")),
              QStringLiteral("[COLOR]\nm_dwRGBDlgPopupBaseBK=1,2,3\nm_dwRGBListItemBK[0]=9,9,9\n"));
    // The root is given with a trailing slash here and without one in the other tests; both lead
    // to the same style folder with no doubled slash.
    CPathManager theme(W(dir.path() + QStringLiteral("/")).c_str());
    EXPECT_EQ(theme.m_nUIStyle, 2);
    EXPECT_EQ(theme.m_strStyleDir, CString(W(dir.path() + QStringLiteral("/Theme/Blue/"))));
    // Keys the file leaves out take style 2's own defaults, which differ from the style-0 values
    // checked in DefaultsWithoutFiles.
    EXPECT_EQ(theme.m_dwRGBWndPopoTitle[0], RGB(133, 181, 227));
    EXPECT_EQ(theme.m_dwRGBDlgPopupBase, RGB(15, 76, 139));
    EXPECT_EQ(theme.m_dwRGBDlgPopupBaseBK, RGB(1, 2, 3));
    EXPECT_EQ(theme.m_dwRGBListItemBK[0], RGB(0, 0, 0));
    EXPECT_EQ(theme.m_dwRGBListHeadCtrlBK[1], RGB(0, 0, 0));
    // The border keeps white, the same as in style 0.
    EXPECT_EQ(theme.m_dwRGBBorder, RGB(255, 255, 255));
}

TEST(UikitTheme, ValuesFromTheColourFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Each key runs one parse rule from ColourTextTable through the file: a short triple, an
    // overflowing component, a fraction, an empty value and a huge value; the two integer settings
    // are read as plain numbers.
    WriteFile(dir.filePath(QStringLiteral("Theme/Default/color_config.ini")),
              QStringLiteral("[COLOR]\n"
                             "m_dwRGBWndPopoTitle[0]=10,20\n"
                             "m_dwRGBWndPopoTitle[1]=300,0,0\n"
                             "m_dwRGBWndPopoTitle[2]=12.9,0,0\n"
                             "m_dwRGBDlgPopupBase=\n"
                             "m_dwRGBDlgPopupBaseBK=1e30,5,5\n"
                             "m_nFlatDesign=0\n"
                             "m_dwBroderStyle=7\n"));
    CPathManager theme(W(dir.path()).c_str());
    EXPECT_EQ(theme.m_dwRGBWndPopoTitle[0], RGB(10, 20, 0));
    EXPECT_EQ(theme.m_dwRGBWndPopoTitle[1], RGB(44, 0, 0));
    EXPECT_EQ(theme.m_dwRGBWndPopoTitle[2], RGB(12, 0, 0));
    EXPECT_EQ(theme.m_dwRGBDlgPopupBase, RGB(0, 0, 0));  // present but empty: black
    EXPECT_EQ(theme.m_dwRGBDlgPopupBaseBK, RGB(0, 5, 5));
    // m_nFlatDesign=0 turns IsFlatDesign off, and m_dwBroderStyle keeps 7 exactly as written.
    EXPECT_EQ(theme.m_nFlatDesign, 0);
    EXPECT_FALSE(theme.IsFlatDesign());
    EXPECT_EQ(theme.m_dwBroderStyle, 7);
}

TEST(UikitTheme, ProgramThemeIsTheShippedDefault)
{
    // The library's own store reads the program folder, where the build laid out the theme.
    CPathManager* theme = GetPathManager();
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(GetStyleDir(), CString(W(ProgramDir() + QStringLiteral("Theme/Default/"))));
    const std::wstring ini = (GetStyleDir() + L"color_config.ini").GetString();
    ASSERT_TRUE(QFile::exists(QString::fromStdWString(ini)));
    const wchar_t* keys[] = {
        L"m_dwRGBWndPopoTitle[0]",
        L"m_dwRGBWndPopoTitle[1]",
        L"m_dwRGBWndPopoTitle[2]",
        L"m_dwRGBWndPopoBottom[0]",
        L"m_dwRGBWndPopoBottom[1]",
        L"m_dwRGBDlgPopupBase",
        L"m_dwRGBDlgPopupBaseBK",
        L"m_dwRGBDlgPopupBaseCtrlBK",
        L"m_dwRGBDlgPopupBaseCtrlText",
        L"m_nFlatDesign",
        L"m_dwRGBListItemBK[0]",
        L"m_dwRGBListItemBK[1]",
        L"m_dwRGBListHeadCtrlBK[0]",
        L"m_dwRGBListHeadCtrlBK[1]",
        L"m_dwRGBListItemBKFocus[0]",
        L"m_dwRGBListItemBKFocus[1]",
        L"m_dwRGBBtnNormalText",
        L"m_dwRGBBtnOverText",
        L"m_dwRGBCheckState",
        L"m_dwRGBTextColor",
        L"m_dwRGBGroupText",
        L"m_dwRGBBorder",
        L"m_dwRGBGroupBK",
        L"m_dwBroderStyle",
    };
    for (const wchar_t* key : keys) {
        wchar_t buf[260] = {};
        // The sentinel default tells an absent key apart from one present with an empty value; the
        // size 259 keeps one slot of the 260-character buffer spare.
        GetPrivateProfileStringW(L"COLOR", key, L"<missing>", buf, 259, ini.c_str());
        EXPECT_STRNE(QString::fromWCharArray(buf).toUtf8().constData(), "<missing>")
            << QString::fromWCharArray(key).toStdString();
    }
    // The shipped values, read back through the store.
    wchar_t frame[260] = {};
    GetPrivateProfileStringW(L"COLOR", L"m_dwRGBDlgPopupBase", L"", frame, 259, ini.c_str());
    // The store's value must equal this file's text parsed the same way, so the store reads this
    // very file.
    EXPECT_EQ(theme->m_dwRGBDlgPopupBase, ParseThemeColor(frame));
}

TEST(UikitTheme, ShippedSkinImagesLoad)
{
    struct Case {
        const wchar_t* name;
        UINT width;
        UINT height;
    };
    // Expected pixel sizes of the skin pictures in the style folder; a wrong size means a
    // different picture or a failed decode.
    const std::vector<Case> cases = {
        {L"dlg_btn_exit.jpg", 22, 22}, {L"dlg_btn_exit_over.jpg", 22, 22}, {L"btn_bk.jpg", 80, 26},
        {L"btn_bk_over.jpg", 80, 26},  {L"btn_bk_unenable.jpg", 80, 26},
    };
    for (const Case& k : cases) {
        CImgGdiPlus img;
        EXPECT_TRUE(img.LoadFile(GetStyleDir() + k.name)) << QString::fromWCharArray(k.name).toStdString();
        EXPECT_EQ(img.GetWidth(), k.width);
        EXPECT_EQ(img.GetHeight(), k.height);
    }
    // The check-box tree's state images: four 13 x 13 pictures, white is transparent.
    const QImage strip(ProgramDir() + QStringLiteral("Theme/tree/check_state.bmp"));
    // 52 wide is four frames of 13 pixels; frame n starts at x = 13 × n, which the probes below
    // add to their offsets.
    ASSERT_EQ(strip.size(), QSize(52, 13));
    EXPECT_EQ(strip.pixelColor(6, 6), QColor(255, 255, 255));             // 0: no box
    EXPECT_NE(strip.pixelColor(13 + 1, 6), QColor(255, 255, 255));        // 1: box frame
    // The mixed mark is recognised by differing from the plain box at the same spot, not by a
    // fixed colour.
    EXPECT_NE(strip.pixelColor(26 + 6, 6), strip.pixelColor(13 + 6, 6));  // 2: mixed mark
    EXPECT_NE(strip.pixelColor(39 + 2, 2), QColor(255, 255, 255));        // 3: filled box
}

TEST(UikitTheme, BackgroundAndTitleDrawing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Frame red, fill blue, and a title gradient from black to near-white, so both ends are easy
    // to tell apart.
    WriteFile(dir.filePath(QStringLiteral("Theme/Default/color_config.ini")),
              QStringLiteral("[COLOR]\nm_dwRGBDlgPopupBase=200,0,0\nm_dwRGBDlgPopupBaseBK=0,0,200\n"
                             "m_dwRGBWndPopoTitle[0]=0,0,0\nm_dwRGBWndPopoTitle[1]=250,250,250\n"));
    CPathManager theme(W(dir.path()).c_str());
    HDC dc = CreateCompatibleDC(nullptr);
    // A 40 × 40 bitmap selected into a memory DC, so GetPixel can read back what the store drew.
    HBITMAP bmp = CreateCompatibleBitmap(dc, 40, 40);
    HGDIOBJ old = SelectObject(dc, bmp);
    theme.DrawDlgBackground(dc, RECT{0, 0, 40, 20});
    // Corner 0,0 and the opposite corner 39,19 carry the frame colour, the pixels one step inside
    // carry the fill: a one-pixel frame round a filled interior.
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(200, 0, 0));
    EXPECT_EQ(GetPixel(dc, 39, 19), RGB(200, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 0, 200));
    EXPECT_EQ(GetPixel(dc, 38, 18), RGB(0, 0, 200));
    theme.DrawTitleGradient(dc, RECT{0, 20, 40, 40});
    const COLORREF top = GetPixel(dc, 5, 20);
    const COLORREF bottom = GetPixel(dc, 5, 39);
    // The gradient runs top to bottom from title[0] to title[1]; limits of 20 and 225 leave room
    // for the blend's steps instead of exact values.
    EXPECT_LT(GetRValue(top), 20);
    EXPECT_GT(GetRValue(bottom), 225);
    // The old object goes back into the DC before the bitmap is deleted, because DeleteObject does
    // not free a bitmap still selected into a DC.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
}

TEST(UikitTheme, LatestStoreIsCurrentForItsLifetime)
{
    // GetPathManager gives the most recently built store while it lives, and the earlier one again
    // once it is destroyed.
    CPathManager* program = GetPathManager();
    ASSERT_NE(program, nullptr);
    {
        QTemporaryDir dir;
        // The folder is empty; only which store is current is checked here.
        CPathManager local(W(dir.path()).c_str());
        EXPECT_EQ(GetPathManager(), &local);
        EXPECT_EQ(GetStyleDir(), local.m_strStyleDir);
    }
    EXPECT_EQ(GetPathManager(), program);
}

TEST(UikitTheme, SharedFonts)
{
    CGlobalFont* fonts = CGlobalFont::GetInstance();
    ASSERT_NE(fonts, nullptr);
    LOGFONT normal{};
    LOGFONT large{};
    ASSERT_NE(CGlobalFont::Normal(), nullptr);
    ASSERT_GT(GetObject(CGlobalFont::Normal(), sizeof(normal), &normal), 0);
    ASSERT_GT(GetObject(CGlobalFont::Large(), sizeof(large), &large), 0);
    // A negative lfHeight sets the character height in logical units: 11 for the normal font and
    // 18 for the large one, which is also bold (700).
    EXPECT_EQ(normal.lfHeight, -11);
    EXPECT_EQ(large.lfHeight, -18);
    EXPECT_EQ(large.lfWeight, 700);
    EXPECT_EQ(QString::fromWCharArray(normal.lfFaceName), QStringLiteral("Tahoma"));
    // Made once and kept.
    EXPECT_EQ(fonts->GetNormalFont(), CGlobalFont::Normal());
}

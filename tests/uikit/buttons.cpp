// Skinned image buttons and the flat bitmap button.

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ButtonSTEX.h"
#include "CxButton.h"
#include "PathManager.h"
#include "UikitTestUtil.h"

namespace {

// The colour an image object draws at its centre (an image that is not loaded leaves black).
QColor ImageColour(CImgBase* img)
{
    // The image is drawn stretched over an 8x8 bitmap and its centre pixel read, so a solid-colour
    // image yields its own colour.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(dc, 8, 8);
    HGDIOBJ old = SelectObject(dc, bmp);
    img->DrawAt(dc, 0, 0, 8, 8);
    const QColor c = ToQ(GetPixel(dc, 4, 4));
    // The old bitmap goes back into the DC before the bitmap is deleted, since a bitmap still
    // selected into a DC must not be deleted.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    return c;
}

// The pixel of the grabbed image nearest in colour to c, as a distance (0: c itself is there).
int Closest(const QImage& img, QColor c, QRect area = QRect())
{
    // The default QRect() is null, which means the whole image.
    if (area.isNull()) area = img.rect();
    // The distance is the sum of the three channel differences, at most 765; for c = (200,0,200),
    // a pixel (190,10,200) gives 10 + 10 + 0 = 20.
    int best = 1 << 30;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor p = img.pixelColor(x, y);
            const int d = std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue());
            best = std::min(best, d);
        }
    }
    return best;
}

// Four solid 60x24 PNGs in distinct colours, so a grab or ImageColour tells which one was drawn;
// the temporary folder lives as long as the struct.
struct SkinFiles {
    QTemporaryDir dir;
    QString normal, pressed, hover, disabled;
    SkinFiles()
    {
        normal = MakeImage(dir.path(), QStringLiteral("n.png"), 60, 24, QColor(220, 0, 0));
        pressed = MakeImage(dir.path(), QStringLiteral("p.png"), 60, 24, QColor(0, 200, 0));
        hover = MakeImage(dir.path(), QStringLiteral("h.png"), 60, 24, QColor(0, 0, 220));
        disabled = MakeImage(dir.path(), QStringLiteral("d.png"), 60, 24, QColor(220, 220, 0));
    }
};

class ButtonHost {
public:
    // A visible popup of 300x120 at 100,100 as the parent of the buttons under test; the
    // destructor destroys it.
    ButtonHost() { parent.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, 100, 100, 300, 120, nullptr, 0); }
    ~ButtonHost() { parent.DestroyWindow(); }
    ButtonHost(const ButtonHost&) = delete;
    ButtonHost& operator=(const ButtonHost&) = delete;
    CWnd parent;
};

// Window rect in the parent's client coordinates, directly comparable with the rect given to
// Create.
CRect ChildRect(CWnd* child)
{
    CRect r;
    child->GetWindowRect(&r);
    child->GetParent()->ScreenToClient(&r);
    return r;
}

// The pointer leaves the widget, as Qt reports it.
void Leave(QWidget* w)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(w, &leave);
}

void Move(QWidget* w, QPoint local, Qt::MouseButtons buttons = Qt::NoButton)
{
    // Maps the local point to global because SendMouseAt maps it back; the event carries no button
    // of its own, only the buttons held.
    SendMouseAt(w, QEvent::MouseMove, w->mapToGlobal(local), Qt::NoButton, buttons);
}

}  // namespace

TEST(UikitCxButton, SetImagesTable)
{
    SkinFiles f;
    const std::wstring n = W(f.normal), p = W(f.pressed), h = W(f.hover), d = W(f.disabled);
    const QColor red(220, 0, 0), green(0, 200, 0), blue(0, 0, 220), yellow(220, 220, 0);
    // The theme's defaults, as the button should show them.
    CImgGdiPlus themeNormal, themeOver, themeOff;
    // The three defaults are loaded straight from the theme folder, so the expected colours come
    // from the shipped files, not from constants.
    ASSERT_TRUE(themeNormal.LoadFile(GetStyleDir() + L"btn_bk.jpg"));
    ASSERT_TRUE(themeOver.LoadFile(GetStyleDir() + L"btn_bk_over.jpg"));
    ASSERT_TRUE(themeOff.LoadFile(GetStyleDir() + L"btn_bk_unenable.jpg"));
    const QColor tn = ImageColour(&themeNormal), to = ImageColour(&themeOver), tf = ImageColour(&themeOff);
    // If the theme's normal and hover images looked alike, the default cases could not tell the
    // two apart.
    ASSERT_NE(tn, to);

    struct Case {
        const char* name;
        const wchar_t *normal, *pressed, *hover, *disabled;
        QColor expect[4];  // images 0 normal, 1 hover, 2 pressed, 3 disabled
        QSize size;
    };
    // The table gives the fallbacks: with normal and pressed only, the missing hover shows pressed
    // (green) and the missing disabled shows normal (red); without a pressed or a normal image,
    // all four become theme defaults and the size comes from them (80x26) instead of from the
    // 60x24 files.
    const std::vector<Case> cases = {
        {"all four", n.c_str(), p.c_str(), h.c_str(), d.c_str(), {red, blue, green, yellow}, QSize(60, 24)},
        {"normal and pressed", n.c_str(), p.c_str(), nullptr, nullptr, {red, green, green, red}, QSize(60, 24)},
        {"no pressed: theme defaults, normal ignored",
         n.c_str(),
         nullptr,
         h.c_str(),
         d.c_str(),
         {tn, to, to, tf},
         QSize(80, 26)},
        {"no normal: theme defaults", nullptr, p.c_str(), nullptr, nullptr, {tn, to, to, tf}, QSize(80, 26)},
        {"four nulls: theme defaults", nullptr, nullptr, nullptr, nullptr, {tn, to, to, tf}, QSize(80, 26)},
    };
    ButtonHost host;
    for (const Case& k : cases) {
        CCxButton button;
        // A fresh 10x10 button at 17,9 each time, so the expected rect shows SetImages resizing it
        // while keeping its top-left corner.
        ASSERT_TRUE(button.Create(L"", WS_CHILD | WS_VISIBLE, CRect(17, 9, 27, 19), &host.parent, 1));
        EXPECT_NE(button.GetStyle() & BS_TYPEMASK, 0u) << k.name;  // made owner-drawn
        EXPECT_EQ(button.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW)) << k.name;
        button.SetImages(k.normal, k.pressed, k.hover, k.disabled);
        for (int i = 0; i < 4; ++i) {
            // A tolerance of 10 levels because the theme defaults are JPEGs.
            EXPECT_TRUE(Near(ImageColour(button.GetImage(i)), k.expect[i], 10)) << k.name << " image " << i;
        }
        // Resized to the normal image, top-left kept.
        EXPECT_EQ(ChildRect(&button), CRect(17, 9, 17 + k.size.width(), 9 + k.size.height())) << k.name;
        // Destroyed before the next case makes a button with the same ID on the same parent.
        button.DestroyWindow();
    }
}

TEST(UikitCxButton, MissingNormalImageKeepsSizeAndDrawsPlainFace)
{
    QTemporaryDir dir;
    ButtonHost host;
    CCxButton button;
    ASSERT_TRUE(button.Create(L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 90, 35), &host.parent, 1));
    button.SetText(L"OK");
    // Magenta caption, so the text can be found in the grab and told apart from the light face.
    button.m_clrNormal = RGB(200, 0, 200);
    const std::wstring missing = W(dir.filePath(QStringLiteral("none.jpg")));
    const std::wstring alsoMissing = W(dir.filePath(QStringLiteral("none_over.jpg")));
    button.SetImages(missing.c_str(), alsoMissing.c_str());
    EXPECT_EQ(ChildRect(&button), CRect(10, 10, 90, 35));
    EXPECT_TRUE(button.IsWindowVisible());
    const QImage img = button.GetWidget()->grab().toImage();
    // 80x25 is the rect given to Create (90 - 10 by 35 - 10): images that fail to load do not
    // resize the button.
    ASSERT_EQ(img.size(), QSize(80, 25));
    // A light face with an edge, and the caption in its colour in the middle.
    EXPECT_GT(img.pixelColor(3, 3).lightness(), 200);
    // Column 0 differs from column 3, so the face has an edge around it.
    EXPECT_NE(img.pixelColor(0, 12), img.pixelColor(3, 12));
    // The caption must be in the middle strip (x 25 to 54) and not in the left 20 pixels, so it is
    // centred, not left-aligned.
    EXPECT_LT(Closest(img, QColor(200, 0, 200), QRect(25, 4, 30, 17)), 60);
    EXPECT_GT(Closest(img, QColor(200, 0, 200), QRect(0, 0, 20, 25)), 200);
    button.DestroyWindow();
}

TEST(UikitCxButton, DrawStatesAndCaptionColours)
{
    SkinFiles f;
    ButtonHost host;
    CCxButton button;
    // Created at 10x10; SetImages resizes it to the 60x24 of the normal image.
    ASSERT_TRUE(button.Create(L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 20, 20), &host.parent, 1));
    button.SetImages(W(f.normal).c_str(), W(f.pressed).c_str(), W(f.hover).c_str(), W(f.disabled).c_str());
    button.SetText(L"MMMM");
    // White at rest and black when over, so the grab shows which caption colour the state uses.
    button.m_clrNormal = RGB(255, 255, 255);
    button.m_clrOver = RGB(0, 0, 0);
    QWidget* w = button.GetWidget();
    struct Case {
        const char* name;
        std::function<void()> change;
        QColor face;
        QColor caption;
    };
    // The cases run in order and each change builds on the state the previous ones left, e.g.
    // "released, still over" depends on the pointer that "hover" moved in.
    const std::vector<Case> cases = {
        {"normal", [] {}, QColor(220, 0, 0), QColor(255, 255, 255)},
        {"hover, no capture", [&] { Move(w, QPoint(5, 5)); }, QColor(0, 0, 220), QColor(0, 0, 0)},
        {"pressed", [&] { button.SetState(TRUE); }, QColor(0, 200, 0), QColor(0, 0, 0)},
        {"released, still over", [&] { button.SetState(FALSE); }, QColor(0, 0, 220), QColor(0, 0, 0)},
        {"left (the pointer's leave event)", [&] { Leave(w); }, QColor(220, 0, 0), QColor(255, 255, 255)},
        {"back over", [&] { Move(w, QPoint(5, 5)); }, QColor(0, 0, 220), QColor(0, 0, 0)},
        {"disabled", [&] { button.EnableWindow(FALSE); }, QColor(220, 220, 0), QColor(127, 127, 127)},
    };
    for (const Case& k : cases) {
        k.change();
        const QImage img = w->grab().toImage();
        // The corner at 2,2 lies outside the centred caption, so it shows only the face.
        EXPECT_TRUE(Near(img.pixelColor(2, 2), k.face, 12)) << k.name;
        EXPECT_LT(Closest(img, k.caption, QRect(10, 4, 40, 16)), 45) << k.name;
        // Hover never holds the mouse: a dialog the button opens must get every click.
        EXPECT_EQ(CWnd::GetCapture(), nullptr) << k.name;
    }
    // The last case disabled the button while the pointer was over it.
    EXPECT_FALSE(button.IsHover()) << "disabling ends the hover";
    // Enabled again, so the state table below starts from an enabled button.
    button.EnableWindow(TRUE);

    // The draw-state rule itself: pressed wins, then hover, then disabled.
    struct StateCase {
        UINT itemState;
        bool hover;
        int expect;
    };
    // Worked examples: ODS_SELECTED | ODS_DISABLED without hover gives 2 (pressed beats disabled);
    // ODS_DISABLED with hover gives 1 (hover beats disabled).
    const std::vector<StateCase> states = {
        {0, false, 0}, {ODS_DISABLED, false, 3}, {ODS_SELECTED, false, 2}, {ODS_SELECTED | ODS_DISABLED, false, 2},
        {0, true, 1},  {ODS_DISABLED, true, 1},  {ODS_SELECTED, true, 2},
    };
    for (const StateCase& s : states) {
        // Hover comes from real move and leave events before each lookup, because GetDrawState
        // takes only the item state and reads hover from the button itself.
        if (s.hover) {
            Move(w, QPoint(5, 5));
        } else {
            Leave(w);
        }
        EXPECT_EQ(button.GetDrawState(s.itemState), s.expect) << s.itemState << " hover " << s.hover;
    }
    button.DestroyWindow();
}

TEST(UikitCxButton, PressedThenDraggedOutShowsHoverUntilRelease)
{
    SkinFiles f;
    ButtonHost host;
    CCxButton button;
    ASSERT_TRUE(button.Create(L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 20, 20), &host.parent, 1));
    button.SetImages(W(f.normal).c_str(), W(f.pressed).c_str(), W(f.hover).c_str(), W(f.disabled).c_str());
    QWidget* w = button.GetWidget();
    const QPoint inside = w->mapToGlobal(QPoint(5, 5));
    // x = 200 is well past the 60-pixel width of the button.
    const QPoint outside = w->mapToGlobal(QPoint(200, 5));
    auto face = [&] { return w->grab().toImage().pixelColor(2, 2); };
    // The move before the press puts the button into hover, as a real pointer would.
    SendMouseAt(w, QEvent::MouseMove, inside, Qt::NoButton, Qt::NoButton);
    SendMouseAt(w, QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(Near(face(), QColor(0, 200, 0), 12)) << "pressed";
    // Out with the button held: no longer selected, still the hover look until the release.
    SendMouseAt(w, QEvent::MouseMove, outside, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(Near(face(), QColor(0, 0, 220), 12)) << "dragged out";
    SendMouseAt(w, QEvent::MouseButtonRelease, outside, Qt::LeftButton, Qt::NoButton);
    // The face is checked after this move without buttons, i.e. once the pointer has been seen
    // outside with no button held.
    SendMouseAt(w, QEvent::MouseMove, outside, Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(Near(face(), QColor(220, 0, 0), 12)) << "released outside";
    // The next move over the button shows the hover again.
    SendMouseAt(w, QEvent::MouseMove, inside, Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(Near(face(), QColor(0, 0, 220), 12)) << "back over";
    // Clears any mouse capture the press may have left before the button goes away.
    ReleaseCapture();
    button.DestroyWindow();
}

TEST(UikitCxButton, TextButtonFallsBackToWindowText)
{
    SkinFiles f;
    ButtonHost host;
    CCxButton plain;
    CCxTextButton text;
    ASSERT_TRUE(plain.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &host.parent, 1));
    ASSERT_TRUE(text.Create(L"", WS_CHILD | WS_VISIBLE, CRect(100, 0, 110, 10), &host.parent, 2));
    for (CCxButton* b : {static_cast<CCxButton*>(&plain), static_cast<CCxButton*>(&text)}) {
        b->SetImages(W(f.normal).c_str(), W(f.pressed).c_str());
        b->m_clrNormal = RGB(255, 255, 255);
    }
    // Captions come only from the window text here; SetText is never called before the grabs.
    host.parent.SetDlgItemText(1, L"Save");
    host.parent.SetDlgItemText(2, L"Save");
    const QImage a = plain.GetWidget()->grab().toImage();
    const QImage b = text.GetWidget()->grab().toImage();
    // The plain CCxButton draws no window text, so no pixel is near white; the text button draws
    // "Save" in its white normal colour.
    EXPECT_GT(Closest(a, QColor(255, 255, 255)), 150);  // no text at all
    EXPECT_LT(Closest(b, QColor(255, 255, 255)), 45);

    // SetText: a null caption stores one space and shows no text.
    text.SetText(nullptr);
    // After a null caption, the stored text is a single space while the window text stays empty.
    EXPECT_EQ(text.GetText(), L" ");
    CString shown;
    text.GetWindowText(shown);
    EXPECT_TRUE(shown.IsEmpty());
    text.SetText(L"Apply");
    text.GetWindowText(shown);
    EXPECT_EQ(shown, L"Apply");
}

TEST(UikitCxButton, WideCaptionIsCentredAndClipped)
{
    SkinFiles f;
    ButtonHost host;
    CCxButton button;
    ASSERT_TRUE(button.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &host.parent, 1));
    button.SetImages(W(f.normal).c_str(), W(f.pressed).c_str());
    button.m_clrNormal = RGB(255, 255, 255);
    // The button keeps the 60x24 of its images, so this caption is wider than the button.
    button.SetText(L"A caption far wider than the button can show");
    const QImage img = button.GetWidget()->grab().toImage();
    ASSERT_EQ(img.size(), QSize(60, 24));
    // Text runs off both edges.
    EXPECT_LT(Closest(img, QColor(255, 255, 255), QRect(0, 0, 6, 24)), 120);
    EXPECT_LT(Closest(img, QColor(255, 255, 255), QRect(54, 0, 6, 24)), 120);
}

// ------------------------------------------------------------------------------------------------
// CButtonSTEX

namespace {

// A 24-bit BMP of w x h in one colour, with an optional black (transparent) square at the top-left.
QString MakeBmp(const QString& dir, const QString& name, QColor colour, bool blackCorner = true)
{
    // Always 12x10 in RGB888 saved as BMP; the 3x3 black square at pixels 0 to 2 is what the
    // button treats as transparent.
    QImage img(12, 10, QImage::Format_RGB888);
    img.fill(colour);
    if (blackCorner) {
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                img.setPixelColor(x, y, Qt::black);
    }
    const QString path = QDir(dir).filePath(name);
    img.save(path, "BMP");
    return path;
}

}  // namespace

// The hover bitmap is given in every case; the others are left out case by case to show which
// bitmap stands in.
TEST(UikitButtonSTEX, BitmapChoiceTable)
{
    QTemporaryDir dir;
    const QString hover = MakeBmp(dir.path(), QStringLiteral("hover.bmp"), QColor(0, 0, 200));
    const QString normal = MakeBmp(dir.path(), QStringLiteral("normal.bmp"), QColor(200, 0, 0));
    const QString pressed = MakeBmp(dir.path(), QStringLiteral("sel.bmp"), QColor(0, 200, 0));
    const QString disabled = MakeBmp(dir.path(), QStringLiteral("off.bmp"), QColor(200, 200, 0));
    ButtonHost host;
    struct Case {
        const char* name;
        bool withNormal, withPressed, withDisabled;
        bool over, pressed, disabled, selected;
        int expect;
    };
    // The rules the table shows: a missing bitmap falls back to the hover bitmap, pressed counts
    // only while the pointer is over, and selected shows the pressed bitmap whether over or not.
    const std::vector<Case> cases = {
        {"rest", true, true, true, false, false, false, false, CButtonSTEX::BTNST_NORMAL},
        {"rest without normal", false, true, true, false, false, false, false, CButtonSTEX::BTNST_HOVER},
        {"over", true, true, true, true, false, false, false, CButtonSTEX::BTNST_HOVER},
        {"over and pressed", true, true, true, true, true, false, false, CButtonSTEX::BTNST_PRESSED},
        {"over and pressed without pressed", true, false, true, true, true, false, false, CButtonSTEX::BTNST_HOVER},
        {"pressed but not over", true, true, true, false, true, false, false, CButtonSTEX::BTNST_NORMAL},
        {"disabled", true, true, true, false, false, true, false, CButtonSTEX::BTNST_DISABLED},
        {"disabled without disabled", true, true, false, false, false, true, false, CButtonSTEX::BTNST_HOVER},
        {"selected at rest", true, true, true, false, false, false, true, CButtonSTEX::BTNST_PRESSED},
        {"selected over", true, true, true, true, false, false, true, CButtonSTEX::BTNST_PRESSED},
        {"selected without pressed", true, false, true, false, false, false, true, CButtonSTEX::BTNST_HOVER},
    };
    for (const Case& k : cases) {
        CButtonSTEX button;
        // Reusing ID 401 works because each case destroys its button before the next one.
        ASSERT_TRUE(button.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 40, 22), &host.parent, 401));
        EXPECT_EQ(button.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
        ASSERT_TRUE(button.SetBitmapFiles(W(hover).c_str(), k.withNormal ? W(normal).c_str() : nullptr,
                                          k.withPressed ? W(pressed).c_str() : nullptr,
                                          k.withDisabled ? W(disabled).c_str() : nullptr));
        if (k.over) {
            // 20,10 is the middle of the 40x22 button.
            Move(button.GetWidget(), QPoint(20, 10));
            ASSERT_TRUE(button.IsMouseOver()) << k.name;
        }
        // Called in every case, with FALSE too, so selection is set explicitly each time.
        button.SetSelected(k.selected ? TRUE : FALSE);
        // Pressed and disabled are passed in; over and selected are read from the button's own
        // state.
        EXPECT_EQ(button.ChooseBitmap(k.pressed, k.disabled), k.expect) << k.name;
        button.DestroyWindow();
    }
}

TEST(UikitButtonSTEX, GreyCopyMasksAndFace)
{
    QTemporaryDir dir;
    ButtonHost host;
    CButtonSTEX button;
    ASSERT_TRUE(button.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 40, 22), &host.parent, 402));
    const QString hover = MakeBmp(dir.path(), QStringLiteral("hover.bmp"), QColor(200, 100, 50));
    const QString normal = MakeBmp(dir.path(), QStringLiteral("normal.bmp"), QColor(10, 20, 30));
    ASSERT_TRUE(button.SetBitmapFiles(W(hover).c_str(), W(normal).c_str(), nullptr, nullptr));
    ASSERT_NE(button.GetGreyBitmap(), nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    // The grey copy is selected into a DC of its own so its pixels can be read.
    HGDIOBJ old = SelectObject(dc, button.GetGreyBitmap());
    // 0.299 * 200 + 0.587 * 100 + 0.114 * 50 = 124.2, truncated; transparent pixels become 130.
    EXPECT_EQ(GetPixel(dc, 6, 6), RGB(124, 124, 124));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(130, 130, 130));
    SelectObject(dc, old);
    DeleteDC(dc);

    // At rest: the normal bitmap centred on the face, its black corner showing the face.
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    QImage img = button.GetWidget()->grab().toImage();
    // The 12x10 bitmap centred in 40x22 starts at (14, 6).
    const QPoint origin((40 - 12) / 2, (22 - 10) / 2);
    EXPECT_EQ(img.pixelColor(origin + QPoint(6, 6)), QColor(10, 20, 30));
    // The black corner is not drawn, so the face colour shows through.
    EXPECT_EQ(img.pixelColor(origin + QPoint(1, 1)), ToQ(face));
    // Pixel 1,1 of the button itself lies outside the bitmap, on the border.
    EXPECT_EQ(img.pixelColor(1, 1), ToQ(face));  // no edge at rest
    // Disabled without a disabled bitmap: the grey copy through the hover mask.
    button.EnableWindow(FALSE);
    img = button.GetWidget()->grab().toImage();
    // The 124 grey worked out above for the hover colour.
    EXPECT_EQ(img.pixelColor(origin + QPoint(6, 6)), QColor(124, 124, 124));
    button.EnableWindow(TRUE);
    // Over: the hover bitmap and a raised edge; leaving removes the edge.
    Move(button.GetWidget(), QPoint(20, 10));
    img = button.GetWidget()->grab().toImage();
    EXPECT_EQ(img.pixelColor(origin + QPoint(6, 6)), QColor(200, 100, 50));
    // Raised edge: highlight in the left column, shadow in the right column (x = 39 of 40).
    EXPECT_EQ(img.pixelColor(0, 5), ToQ(GetSysColor(COLOR_BTNHIGHLIGHT)));
    EXPECT_EQ(img.pixelColor(39, 5), ToQ(GetSysColor(COLOR_BTNSHADOW)));
    // Sent as a message, not as a Qt leave event, so both paths out of hover are exercised.
    button.SendMessage(WM_MOUSELEAVE);
    EXPECT_FALSE(button.IsMouseOver());
    img = button.GetWidget()->grab().toImage();
    EXPECT_EQ(img.pixelColor(0, 5), ToQ(face));
    button.DestroyWindow();
}

TEST(UikitButtonSTEX, MissingHoverBitmapLeavesFaceAndCaption)
{
    QTemporaryDir dir;
    ButtonHost host;
    CButtonSTEX button;
    ASSERT_TRUE(button.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 40, 22), &host.parent, 403));
    const QString normal = MakeBmp(dir.path(), QStringLiteral("normal.bmp"), QColor(10, 20, 30));
    // A missing hover bitmap makes SetBitmapFiles fail and leaves no bitmap loaded, not even the
    // normal one that exists.
    EXPECT_FALSE(button.SetBitmapFiles(W(dir.filePath(QStringLiteral("missing.bmp"))).c_str(), W(normal).c_str(),
                                       nullptr, nullptr));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(button.GetBitmap(i), nullptr) << i;
    }
    EXPECT_EQ(button.GetGreyBitmap(), nullptr);
    button.SetCaption(L"08", FALSE, FALSE, 0, 0, 40, 22, 0, 0);
    CString shown;
    button.GetWindowText(shown);
    EXPECT_TRUE(shown.IsEmpty());  // the caption is drawn, not the window text
    const QImage img = button.GetWidget()->grab().toImage();
    EXPECT_EQ(img.pixelColor(2, 2), ToQ(GetSysColor(COLOR_BTNFACE)));
    EXPECT_LT(Closest(img, QColor(0, 0, 0), QRect(10, 3, 20, 16)), 60);  // black caption in the middle
    // The pixel nearest the normal bitmap's colour over the whole image is no nearer than the best
    // one inside the caption area, so the normal bitmap is not drawn anywhere.
    EXPECT_EQ(Closest(img, QColor(10, 20, 30)), Closest(img, QColor(10, 20, 30), QRect(10, 3, 20, 16)));
}

TEST(UikitButtonSTEX, ClickTakesFocusAndStillReachesTheParent)
{
    // Counts BN_CLICKED from control 404 and still passes every command on to CWnd.
    class CClickHost : public CWnd {
    public:
        int m_nClicks = 0;

    protected:
        BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
        {
            if (LOWORD(wParam) == 404 && HIWORD(wParam) == BN_CLICKED) {
                ++m_nClicks;
            }
            return CWnd::OnCommand(wParam, lParam);
        }
    };
    CClickHost host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, L"h", WS_POPUP | WS_VISIBLE, 0, 0, 100, 50, nullptr, 0));
    CButtonSTEX button;
    ASSERT_TRUE(button.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 40, 22), &host, 404));
    // The host is brought to the foreground so the focus can move to the button on the click.
    host.SetForegroundWindow();
    QTest::mouseClick(button.GetWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    EXPECT_EQ(host.m_nClicks, 1);
    // The focus may arrive only once events are processed, so the events are pumped for up to 3000
    // ms until it does.
    EXPECT_TRUE(PumpUntil([&] { return CWnd::GetFocus() == &button; }, 3000));
    // Two quick clicks are two clicks (the owner toggles on each).
    QWidget* w = button.GetWidget();
    const QPoint at = w->mapToGlobal(QPoint(20, 10));
    SendMouseAt(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    SendMouseAt(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    // The double-click event is a second press: press, release, double-click and release add two
    // clicks to the first one, 1 + 2 = 3.
    SendMouseAt(w, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    SendMouseAt(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(host.m_nClicks, 3);
    // Disabled, it gives the focus away.
    ASSERT_TRUE(PumpUntil([&] { return CWnd::GetFocus() == &button; }, 3000));
    button.EnableWindow(FALSE);
    EXPECT_NE(CWnd::GetFocus(), &button);
    button.EnableWindow(TRUE);
    // The dialog keyboard sees a plain (not default) push button.
    EXPECT_NE(button.SendMessage(WM_GETDLGCODE) & DLGC_UNDEFPUSHBUTTON, 0);
    button.SendMessage(BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    // After BM_SETSTYLE the dialog code turns to a default push button, yet the style type stays
    // owner-drawn.
    EXPECT_NE(button.SendMessage(WM_GETDLGCODE) & DLGC_DEFPUSHBUTTON, 0);
    EXPECT_EQ(button.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
    host.DestroyWindow();
}

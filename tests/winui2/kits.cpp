// Date/time pickers, progress bars, the rich-edit box, the tooltip kit, the animated picture and the
// shadow object.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <win/ui/CommCtrl.h>
#include <win/files.h>
#include <win/ui/Kits.h>

#include "Support.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Date and time pickers

TEST(Winui2DateTime, ValueWithValidFlagAndRefusedDates)
{
    CNotifySink sink;
    ASSERT_TRUE(sink.CreateSink());
    CDateTimeCtrl picker;
    ASSERT_TRUE(picker.Create(WS_CHILD | WS_VISIBLE | DTS_TIMEFORMAT | DTS_UPDOWN | DTS_RIGHTALIGN,
                              CRect(0, 0, 150, 24), &sink, 1057));
    SYSTEMTIME st{2024, 2, 0, 29, 13, 45, 30, 0};
    ASSERT_TRUE(picker.SetTime(&st));
    SYSTEMTIME got{};
    ASSERT_EQ(picker.GetTime(&got), GDT_VALID);
    EXPECT_EQ(got.wYear, 2024);
    EXPECT_EQ(got.wMonth, 2);
    EXPECT_EQ(got.wDay, 29);
    EXPECT_EQ(got.wDayOfWeek, 4);  // a Thursday
    EXPECT_EQ(got.wHour, 13);
    EXPECT_EQ(got.wMinute, 45);
    EXPECT_EQ(got.wSecond, 30);

    // Impossible dates and times are refused and the value stays.
    SYSTEMTIME bad[] = {{2023, 2, 0, 29, 0, 0, 0, 0}, {2024, 13, 0, 1, 0, 0, 0, 0}, {2024, 1, 0, 1, 24, 0, 0, 0}};
    for (SYSTEMTIME& b : bad)
        EXPECT_FALSE(picker.SetTime(&b));
    ASSERT_EQ(picker.GetTime(&got), GDT_VALID);
    EXPECT_EQ(got.wDay, 29);
    // Without DTS_SHOWNONE there is no "no value".
    EXPECT_FALSE(picker.SetTime(nullptr));
    EXPECT_EQ(picker.GetTime(nullptr), GDT_ERROR);
    // Setting in code does not notify; the user's change does.
    EXPECT_EQ(sink.CountOf(DTN_DATETIMECHANGE), 0u);
    auto* edit = picker.GetWidget()->findChild<QDateTimeEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_GE(sink.CountOf(DTN_DATETIMECHANGE), 1u);

    CDateTimeCtrl optional;
    ASSERT_TRUE(optional.Create(WS_CHILD | WS_VISIBLE | DTS_SHOWNONE, CRect(0, 30, 150, 54), &sink, 1058));
    EXPECT_EQ(optional.GetTime(&got), GDT_VALID);
    ASSERT_TRUE(optional.SetTime(nullptr));
    EXPECT_EQ(optional.GetTime(&got), GDT_NONE);
    ASSERT_TRUE(optional.SetTime(&st));
    EXPECT_EQ(optional.GetTime(&got), GDT_VALID);
    EXPECT_EQ(got.wYear, 2024);
}

// A field of a picker's text chosen as a user does: a click at its middle, or the caret put inside it
// with the arrow keys (nothing chosen).
enum class Reach { Click, Caret };
void PutIntoField(QDateTimeEdit* edit, int first, int length, Reach how)
{
    auto* line = edit->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    if (how == Reach::Caret) {
        QTest::keyClick(edit, Qt::Key_Home);
        for (int i = 0; i < first + 1; ++i)
            QTest::keyClick(edit, Qt::Key_Right);
        ASSERT_FALSE(line->hasSelectedText());
        return;
    }
    line->setCursorPosition(first);
    const int left = line->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    line->setCursorPosition(first + length);
    const int right = line->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    line->setCursorPosition(0);
    QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier, QPoint((left + right) / 2, line->height() / 2));
}

TEST(Winui2DateTime, TypedDigitsReplaceAFieldAndAreCheckedWhenItIsLeft)
{
    CNotifySink sink;
    ASSERT_TRUE(sink.CreateSink());
    CDateTimeCtrl picker;
    ASSERT_TRUE(picker.Create(WS_CHILD | WS_VISIBLE | DTS_UPDOWN, CRect(0, 0, 220, 24), &sink, 1059));
    ASSERT_TRUE(picker.SetFormat(L"yyyy-MM-dd HH:mm:ss"));
    auto* edit = picker.GetWidget()->findChild<QDateTimeEdit*>();
    ASSERT_NE(edit, nullptr);
    auto* line = edit->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    QApplication::setActiveWindow(sink.GetWidget());

    struct Case {
        int first;  // the field in "2026-02-10 09:30:33"
        int length;
        Reach how;
        const char* keys;
        const char* shownWhileTyping;
        const char* afterLeaving;
    };
    const Case cases[] = {
        {14, 2, Reach::Click, "31", "2026-02-10 09:31:33", "2026-02-10 09:31:33"},
        {14, 2, Reach::Caret, "31", "2026-02-10 09:31:33", "2026-02-10 09:31:33"},
        {11, 2, Reach::Click, "7", "2026-02-10 07:30:33", "2026-02-10 07:30:33"},
        // Out of range: shown as typed, corrected when the field is left.
        {14, 2, Reach::Click, "75", "2026-02-10 09:75:33", "2026-02-10 09:59:33"},
        {8, 2, Reach::Click, "31", "2026-02-31 09:30:33", "2026-02-28 09:30:33"},
        // A year's first digits alone are no year the picker takes; the four are.
        {0, 4, Reach::Click, "2027", "2027-02-10 09:30:33", "2027-02-10 09:30:33"},
        {0, 4, Reach::Caret, "19", "0019-02-10 09:30:33", "1601-02-10 09:30:33"},
        // A full field starts again with the next digit.
        {17, 2, Reach::Click, "3145", "2026-02-10 09:30:45", "2026-02-10 09:30:45"},
    };
    const auto text = [](const SYSTEMTIME& t) {
        return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                                 t.wSecond);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + " into " + c.afterLeaving);
        const SYSTEMTIME start{2026, 2, 0, 10, 9, 30, 33, 0};
        ASSERT_TRUE(picker.SetTime(&start));
        edit->setFocus();
        PutIntoField(edit, c.first, c.length, c.how);
        const size_t notes = sink.CountOf(DTN_DATETIMECHANGE);
        QTest::keyClicks(edit, QString::fromLatin1(c.keys));
        EXPECT_EQ(line->text().toStdString(), c.shownWhileTyping);
        EXPECT_EQ(sink.CountOf(DTN_DATETIMECHANGE), notes);  // nothing is a value yet
        // Left for the next field with the right arrow.
        QTest::keyClick(edit, Qt::Key_Right);
        EXPECT_EQ(line->text().toStdString(), c.afterLeaving);
        SYSTEMTIME got{};
        ASSERT_EQ(picker.GetTime(&got), GDT_VALID);
        EXPECT_EQ(text(got).toStdString(), c.afterLeaving);
        EXPECT_EQ(sink.CountOf(DTN_DATETIMECHANGE), notes + 1);
    }

    // Read while the digits are still being typed (the Start button takes no focus): the typed value.
    const SYSTEMTIME start{2026, 2, 0, 10, 9, 30, 33, 0};
    ASSERT_TRUE(picker.SetTime(&start));
    PutIntoField(edit, 14, 2, Reach::Click);
    QTest::keyClicks(edit, QStringLiteral("4"));
    SYSTEMTIME got{};
    ASSERT_EQ(picker.GetTime(&got), GDT_VALID);
    EXPECT_EQ(text(got).toStdString(), "2026-02-10 09:04:33");
    // The arrow keys still step the chosen field.
    QTest::keyClick(edit, Qt::Key_Up);
    ASSERT_EQ(picker.GetTime(&got), GDT_VALID);
    EXPECT_EQ(text(got).toStdString(), "2026-02-10 09:05:33");
}

// ---------------------------------------------------------------------------------------------
// Progress bars

TEST(Winui2Progress, PositionsAreClampedAndStepsWrap)
{
    CNotifySink sink;
    ASSERT_TRUE(sink.CreateSink());
    CProgressCtrl bar;
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 20), &sink, 9));
    bar.SetRange32(0, 1000);
    struct Case {
        int set;
        int expectedPrevious;
        int expectedNow;
    };
    const Case cases[] = {{500, 0, 500}, {1500, 500, 1000}, {-20, 1000, 0}, {999, 0, 999}};
    for (const Case& c : cases) {
        EXPECT_EQ(bar.SetPos(c.set), c.expectedPrevious) << c.set;
        EXPECT_EQ(bar.GetPos(), c.expectedNow) << c.set;
    }
    bar.SetStep(300);
    bar.SetPos(900);
    EXPECT_EQ(bar.StepIt(), 900);
    EXPECT_EQ(bar.GetPos(), 200);  // past the end it starts again
    EXPECT_EQ(bar.OffsetPos(50), 200);
    EXPECT_EQ(bar.GetPos(), 250);
    int lo = 0, hi = 0;
    bar.GetRange(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 1000);
    // Narrowing the range pulls the position in.
    bar.SetRange(0, 100);
    EXPECT_EQ(bar.GetPos(), 100);
    bar.SetBarColor(RGB(0, 200, 0));
    const QImage shot = bar.GetWidget()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(100, 10), QColor(0, 200, 0));
}

// ---------------------------------------------------------------------------------------------
// Rich edit

TEST(Winui2RichEdit, LineCountAndLinesAsReadByTheNotesPopup)
{
    CNotifySink sink;
    ASSERT_TRUE(sink.CreateSink());
    CRichEditCtrl edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(0, 0, 200, 100), &sink, 1075));
    EXPECT_EQ(edit.GetLineCount(), 1);  // an empty box has one empty line
    const std::wstring longLine(300, L'x');
    const std::wstring text = L"first\r\nsecond line\r\n\r\n" + longLine;
    edit.SetWindowText(text.c_str());
    EXPECT_EQ(edit.GetLineCount(), 4);
    wchar_t buf[259];
    EXPECT_EQ(edit.GetLine(0, buf, 259), 5);
    EXPECT_STREQ(buf, L"first");
    EXPECT_EQ(edit.GetLine(1, buf, 259), 11);
    EXPECT_STREQ(buf, L"second line");
    EXPECT_EQ(edit.GetLine(2, buf, 259), 0);
    EXPECT_STREQ(buf, L"");
    // A line longer than the buffer is cut and still terminated.
    EXPECT_EQ(edit.GetLine(3, buf, 259), 258);
    EXPECT_EQ(std::wstring(buf), longLine.substr(0, 258));
    buf[0] = L'?';
    EXPECT_EQ(edit.GetLine(7, buf, 259), 0);
    EXPECT_EQ(buf[0], L'\0');
    EXPECT_EQ(edit.LineLength(0), 5);
    CString all;
    edit.GetWindowText(all);
    EXPECT_EQ(std::wstring(all.GetString()), text);

    // The raw message keeps its rule: the size in the buffer's first word, no terminator.
    wchar_t raw[8];
    std::fill(std::begin(raw), std::end(raw), L'#');
    raw[0] = 3;
    EXPECT_EQ(edit.SendMessage(EM_GETLINE, 1, reinterpret_cast<LPARAM>(raw)), 3);
    EXPECT_EQ(std::wstring(raw, 4), L"sec#");
}

// ---------------------------------------------------------------------------------------------
// Tooltip kit

class CTipHost : public CWnd {
public:
    CButton play, stop, empty;
    CStatic label;
    BOOL Make()
    {
        if (!CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr, 0)) return FALSE;
        return play.Create(L"Play", WS_CHILD | WS_VISIBLE, CRect(0, 0, 60, 20), this, 1) &&
               stop.Create(L"Stop", WS_CHILD | WS_VISIBLE, CRect(70, 0, 130, 20), this, 2) &&
               empty.Create(L"", WS_CHILD | WS_VISIBLE, CRect(140, 0, 200, 20), this, 3) &&
               label.Create(L"label", WS_CHILD | WS_VISIBLE, CRect(0, 40, 100, 60), this, 4);
    }
};

MSG Msg(HWND h, UINT m) { return MSG{h, m, 0, 0, 0, {}}; }

TEST(Winui2ToolTip, NamesGivenAsPlainTextShowAsTheyAre)
{
    CTipHost host;
    ASSERT_TRUE(host.Make());
    CPPToolTip tip;
    ASSERT_TRUE(tip.Create(&host, FALSE));
    tip.SetBehaviour(PPTOOLTIP_MULTIPLE_SHOW);
    tip.SetDelayTime(TTDT_INITIAL, 0);
    // A name without anything that reads as markup is kept as it is.
    EXPECT_STREQ(L"/media/usb & co", CPPToolTip::PlainText(L"/media/usb & co").GetString());
    const QString name = QStringLiteral("/media/<b>disk</b> &amp; <i>more</i>");
    tip.AddTool(&host.stop, CPPToolTip::PlainText(name.toStdWString().c_str()));
    MSG m = Msg(host.stop.m_hWnd, WM_MOUSEMOVE);
    tip.RelayEvent(&m);
    ASSERT_TRUE(PumpUntil([&] { return tip.IsTipShown() != FALSE; }));
    // Every character shows: the tip is at least as wide as the whole name in its font.
    QWidget* tipWidget = tip.GetWidget();
    ASSERT_NE(tipWidget, nullptr);
    EXPECT_GE(tipWidget->width(), QFontMetrics(tipWidget->font()).horizontalAdvance(name));
}

TEST(Winui2ToolTip, ToolsKeepTheirTextAndTheTipFollowsTheMouse)
{
    CTipHost host;
    ASSERT_TRUE(host.Make());
    CPPToolTip tip;
    ASSERT_TRUE(tip.Create(&host, FALSE));
    EXPECT_EQ(tip.GetToolCount(), 0);
    tip.SetDirection(0);
    tip.SetBehaviour(PPTOOLTIP_MULTIPLE_SHOW);
    tip.SetDelayTime(TTDT_INITIAL, 0);
    tip.AddTool(&host.play);
    tip.AddTool(&host.stop, L"<b>Stop</b> playback");
    tip.AddTool(&host.empty);
    EXPECT_EQ(tip.GetToolCount(), 3);
    // A tip taken from the window's text keeps that text.
    host.play.SetWindowText(L"Pause");
    EXPECT_STREQ(tip.GetToolText(&host.play).GetString(), L"Play");
    EXPECT_TRUE(tip.HasTool(&host.empty));
    EXPECT_STREQ(tip.GetToolText(&host.empty).GetString(), L"");
    EXPECT_FALSE(tip.HasTool(&host.label));

    MSG m = Msg(host.play.m_hWnd, WM_MOUSEMOVE);
    tip.RelayEvent(&m);
    ASSERT_TRUE(PumpUntil([&] { return tip.IsTipShown() != FALSE; }));
    EXPECT_EQ(tip.GetShownTool(), host.play.m_hWnd);
    EXPECT_STREQ(tip.GetShownText().GetString(), L"Play");

    m = Msg(host.stop.m_hWnd, WM_MOUSEMOVE);
    tip.RelayEvent(&m);
    ASSERT_TRUE(PumpUntil([&] { return tip.GetShownTool() == host.stop.m_hWnd; }));
    EXPECT_STREQ(tip.GetShownText().GetString(), L"<b>Stop</b> playback");
    // The markup is rendered, not shown: the tip is about as wide as the words, and text is drawn.
    QWidget* tipWidget = tip.GetWidget();
    ASSERT_NE(tipWidget, nullptr);
    const QFontMetrics fm(tipWidget->font());
    EXPECT_LT(tipWidget->width(), fm.horizontalAdvance(QStringLiteral("<b>Stop</b> playback")));
    const QImage tipShot = tipWidget->grab().toImage();
    int dark = 0;
    for (int y = 0; y < tipShot.height(); ++y) {
        for (int x = 2; x < tipShot.width() - 2; ++x)
            dark += tipShot.pixelColor(x, y).lightness() < 100 ? 1 : 0;
    }
    EXPECT_GT(dark, 10);

    // A click hides the tip; with several shows allowed it comes back on the same tool.
    m = Msg(host.stop.m_hWnd, WM_LBUTTONDOWN);
    tip.RelayEvent(&m);
    EXPECT_FALSE(tip.IsTipShown());
    ASSERT_TRUE(PumpUntil([&] { return tip.IsTipShown() != FALSE; }));

    // Off the tools the tip goes; an empty tip never shows.
    m = Msg(host.label.m_hWnd, WM_MOUSEMOVE);
    tip.RelayEvent(&m);
    EXPECT_FALSE(tip.IsTipShown());
    m = Msg(host.empty.m_hWnd, WM_MOUSEMOVE);
    tip.RelayEvent(&m);
    QTest::qWait(50);
    EXPECT_FALSE(tip.IsTipShown());

    // Without several shows, a click ends the tip until the mouse leaves the tool.
    tip.SetBehaviour(0);
    m = Msg(host.play.m_hWnd, WM_MOUSEMOVE);
    tip.RelayEvent(&m);
    ASSERT_TRUE(PumpUntil([&] { return tip.IsTipShown() != FALSE; }));
    m = Msg(host.play.m_hWnd, WM_LBUTTONDOWN);
    tip.RelayEvent(&m);
    m = Msg(host.play.m_hWnd, WM_MOUSEMOVE);
    tip.RelayEvent(&m);
    QTest::qWait(50);
    EXPECT_FALSE(tip.IsTipShown());
}

// ---------------------------------------------------------------------------------------------
// Animated picture and shadow

// A GIF of solid-colour frames (palette red, green, blue, white). Every pixel is sent after a clear
// code, so the codes stay 3 bits wide.
QByteArray MakeGif(int w, int h, const std::vector<int>& frameColours)
{
    QByteArray g("GIF89a");
    auto le16 = [&](int v) {
        g.append(static_cast<char>(v & 0xFF));
        g.append(static_cast<char>((v >> 8) & 0xFF));
    };
    le16(w);
    le16(h);
    g.append(static_cast<char>(0xF1));
    g.append('\0');
    g.append('\0');
    const unsigned char palette[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    g.append(reinterpret_cast<const char*>(palette), sizeof palette);
    g.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int colour : frameColours) {
        g.append("\x21\xF9\x04\x00", 4);
        le16(5);  // 50 ms
        g.append('\0');
        g.append('\0');
        g.append('\x2C');
        le16(0);
        le16(0);
        le16(w);
        le16(h);
        g.append('\0');
        g.append('\x02');
        QByteArray bits;
        quint32 acc = 0;
        int n = 0;
        auto put = [&](int code) {
            acc |= static_cast<quint32>(code) << n;
            n += 3;
            while (n >= 8) {
                bits.append(static_cast<char>(acc & 0xFF));
                acc >>= 8;
                n -= 8;
            }
        };
        for (int i = 0; i < w * h; ++i) {
            put(4);
            put(colour);
        }
        put(5);
        if (n > 0) bits.append(static_cast<char>(acc & 0xFF));
        for (int off = 0; off < bits.size(); off += 255) {
            const int len = std::min(255, static_cast<int>(bits.size()) - off);
            g.append(static_cast<char>(len));
            g.append(bits.mid(off, len));
        }
        g.append('\0');
    }
    g.append('\x3B');
    return g;
}

TEST(Winui2PictureEx, AnimatedGifPlaysStopsAndDrawsOnItsBackground)
{
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, 0));
    CPictureEx picture;
    ASSERT_TRUE(picture.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 64, 64), &host, 1184));
    const QByteArray gif = MakeGif(8, 8, {0, 1});
    ASSERT_TRUE(picture.Load(reinterpret_cast<const BYTE*>(gif.constData()), static_cast<size_t>(gif.size())));
    EXPECT_TRUE(picture.IsAnimatedGIF());
    EXPECT_EQ(picture.GetFrameCount(), 2);
    EXPECT_EQ(picture.GetSize().cx, 8);
    EXPECT_FALSE(picture.IsPlaying());
    picture.SetBkColor(RGB(0, 0, 255));

    // Before Draw only the background shows.
    QImage shot = picture.GetWidget()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(0, 0, 255));

    ASSERT_TRUE(picture.Draw());
    EXPECT_TRUE(picture.IsPlaying());
    // Both frames come round while it plays.
    bool sawRed = false, sawGreen = false;
    ASSERT_TRUE(PumpUntil([&] {
        const QImage s = picture.GetWidget()->grab().toImage();
        sawRed = sawRed || s.pixelColor(2, 2) == QColor(255, 0, 0);
        sawGreen = sawGreen || s.pixelColor(2, 2) == QColor(0, 255, 0);
        return sawRed && sawGreen;
    }));
    shot = picture.GetWidget()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(40, 40), QColor(0, 0, 255));
    picture.Stop();
    EXPECT_FALSE(picture.IsPlaying());
    // Calling Draw again resumes.
    picture.Draw();
    EXPECT_TRUE(picture.IsPlaying());

    const QByteArray junk("not a picture at all");
    EXPECT_FALSE(picture.Load(reinterpret_cast<const BYTE*>(junk.constData()), static_cast<size_t>(junk.size())));
    EXPECT_FALSE(picture.IsPlaying());
    EXPECT_FALSE(picture.Draw());
    EXPECT_FALSE(picture.Load(L"/nonexistent/loading.gif"));
}

// A picture file too large to be a theme's is not read, and a pipe in its place is not waited on.
TEST(Winui2PictureEx, AFileTooLargeOrAPipeIsNotLoaded)
{
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, 0));
    CPictureEx picture;
    ASSERT_TRUE(picture.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 64, 64), &host, 1184));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("loading.gif");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(MakeGif(8, 8, {0, 1}));
    file.close();
    ASSERT_TRUE(picture.Load(path.toStdWString().c_str()));
    // The same picture with bytes after its end, past the limit.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(QByteArray(static_cast<int>(winbase::kMaxWholeFileBytes), '\0'));
    file.close();
    EXPECT_FALSE(picture.Load(path.toStdWString().c_str()));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(0, mkfifo(QFile::encodeName(path).constData(), 0600));
    EXPECT_FALSE(picture.Load(path.toStdWString().c_str()));
}

TEST(Winui2WndShadow, AttachesAndDrawsNothing)
{
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"dlg", WS_POPUP | WS_VISIBLE, 0, 0, 80, 60, nullptr, 0));
    const QImage before = wnd.GetWidget()->grab().toImage();
    CWndShadow shadow;
    EXPECT_FALSE(CWndShadow().Create(nullptr));
    ASSERT_TRUE(shadow.Create(wnd.m_hWnd));
    EXPECT_EQ(shadow.GetParentHwnd(), wnd.m_hWnd);
    shadow.SetSize(8);
    shadow.SetDarkness(200);
    shadow.SetSharpness(10);
    shadow.SetPosition(2, 2);
    EXPECT_EQ(wnd.GetWidget()->grab().toImage(), before);
}

}  // namespace

// The control bar's pieces: the bitmap slider's positions and reports, the picture button's states
// on screen, and the bar's texts, rate texts, clip marks and separators.

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>

#include "CxNivraButton.h"
#include "DlgCtrlBar.h"
#include "Shots.h"
#include "StaticProgress.h"
#include "WindowMessages.h"
#include "video_env.h"

using namespace videotest;

namespace {

struct SliderHost {
    SliderHost(int width, int lo, int hi)
    {
        host.Make(400, 100);
        slider.Create(L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(10, 10, 10 + width, 17), &host, 507);
        slider.SetRange(lo, hi);
        slider.SetNotifyWnd(host.m_hWnd);
    }
    CRecorder host;
    CStaticProgress slider;
};

QColor At(const QImage& img, int x, int y) { return img.pixelColor(x, y); }

QString SolidJpeg(const QString& dir, const char* name, QColor c, int w = 40, int h = 20)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    const QString path = dir + "/" + name;
    img.save(path, "JPG", 100);
    return path;
}

bool Near(QColor a, QColor b, int tol = 12)
{
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
           std::abs(a.blue() - b.blue()) <= tol;
}

}  // namespace

TEST(CtrlBarSlider, RangeRules)
{
    CStaticProgress s;
    int lo = 0, hi = 0;
    s.SetRange(5000, 0);
    s.GetRange(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 5000);
    s.SetRange(0, 0);
    s.GetRange(lo, hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 100);
    EXPECT_FALSE(s.SetPos(0));
    EXPECT_FALSE(s.SetPos(101));
    EXPECT_TRUE(s.SetPos(100));
    EXPECT_EQ(s.GetPos(), 100);
}

TEST(CtrlBarSlider, PressDragPastTheEndAndRelease)
{
    Env env;
    SliderHost h(200, 0, 60000);
    Mouse(h.slider, QEvent::MouseButtonPress, QPoint(50, 3));
    EXPECT_EQ(h.slider.GetPos(), 15000);
    EXPECT_TRUE(h.slider.IsPressed());
    ASSERT_TRUE(PumpUntil([&] { return h.host.Count(WM_PROGRESS_PRESS) == 1; }));
    // Leaving the slider while the press holds the mouse does not end the press.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(h.slider.GetWidget(), &leave);
    EXPECT_TRUE(h.slider.IsPressed());
    Mouse(h.slider, QEvent::MouseMove, QPoint(260, 3), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(h.slider.GetPos(), 60000);
    ASSERT_TRUE(PumpUntil([&] { return h.host.Count(WM_PROGRESS_DRAG) == 1; }));
    EXPECT_EQ(h.host.Params(WM_PROGRESS_DRAG).back(), 60000);
    Mouse(h.slider, QEvent::MouseButtonRelease, QPoint(260, 3));
    ASSERT_TRUE(PumpUntil([&] { return h.host.Count(WM_PROGRESS_RELEASE) == 1; }));
    EXPECT_EQ(h.host.Params(WM_PROGRESS_RELEASE).back(), 60000);
    EXPECT_FALSE(h.slider.IsPressed());
    // Every message names the slider.
    for (const auto& m : h.host.m_msgs)
        EXPECT_EQ(m.second.first, 507u);
}

TEST(CtrlBarSlider, ManyMovesWithinOneTimerPeriodGiveOneDragNoneWhileHeldStill)
{
    Env env;
    SliderHost h(200, 0, 60000);
    Mouse(h.slider, QEvent::MouseButtonPress, QPoint(10, 3));
    // A hundred moves delivered before the 50 ms timer can run.
    for (int i = 0; i < 100; ++i)
        Mouse(h.slider, QEvent::MouseMove, QPoint(20 + i, 3), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(h.slider.GetPos(), 119 * 300);
    ASSERT_TRUE(PumpUntil([&] { return h.host.Count(WM_PROGRESS_DRAG) >= 1; }));
    Pump(300);  // held still for six timer periods
    EXPECT_EQ(h.host.Count(WM_PROGRESS_DRAG), 1u);
    EXPECT_EQ(h.host.Count(WM_PROGRESS_HOVER), 100u);
    const LPARAM hover = h.host.Params(WM_PROGRESS_HOVER).back();
    EXPECT_EQ(static_cast<short>(LOWORD(hover)), 119);
    Mouse(h.slider, QEvent::MouseButtonRelease, QPoint(119, 3));
    Pump(150);
    EXPECT_EQ(h.host.Count(WM_PROGRESS_DRAG), 1u);
}

TEST(CtrlBarSlider, ThumbStaysInsideAtBothEnds)
{
    Env env;
    SliderHost h(300, 0, 1000);
    const std::wstring dir = (QCoreApplication::applicationDirPath() + "/Theme/play_ctrl_bar/").toStdWString();
    h.slider.SetTrackBitmaps((dir + L"progress.bmp").c_str(), (dir + L"progress_sel.bmp").c_str());
    h.slider.SetThumbBitmap((dir + L"progress_thumb.bmp").c_str());
    h.slider.SetThumbBitmap(L"");                   // ignored
    h.slider.SetThumbBitmap(L"/no/such/file.bmp");  // ignored: the old thumb stays
    h.slider.SetPos(0);
    RECT t = h.slider.GetThumbRect();
    EXPECT_EQ(t.left, 0);
    EXPECT_GT(t.right, t.left);
    h.slider.SetPos(1000);
    t = h.slider.GetThumbRect();
    EXPECT_EQ(t.right, 300);
    // Painted: the played part in the played colour left of the thumb, the track right of it.
    h.slider.SetPos(500);
    const QImage img = Grab(h.slider);
    const QColor played = At(img, 20, 3), track = At(img, 280, 3);
    EXPECT_FALSE(Near(played, track, 20));
}

TEST(CtrlBarButton, StatesOnScreen)
{
    Env env;
    QTemporaryDir dir;
    const QString red = SolidJpeg(dir.path(), "n.jpg", QColor(220, 30, 30));
    const QString green = SolidJpeg(dir.path(), "a.jpg", QColor(30, 200, 40));
    CRecorder host;
    host.Make(200, 100);
    CCxNivraButton b;
    ASSERT_TRUE(b.Create(L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 50, 30), &host, 1200));
    b.SetImages(red.toStdWString().c_str(), green.toStdWString().c_str());
    EXPECT_TRUE(Near(At(Grab(b), 20, 10), QColor(220, 30, 30)));
    // Hover shows the active picture without taking the mouse (a dialog the button opens must get
    // every click); the pointer's leave event brings the normal picture back.
    Mouse(b, QEvent::MouseMove, QPoint(5, 5));
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_TRUE(Near(At(Grab(b), 20, 10), QColor(30, 200, 40)));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(b.GetWidget(), &leave);
    EXPECT_TRUE(Near(At(Grab(b), 20, 10), QColor(220, 30, 30)));
    Mouse(b, QEvent::MouseMove, QPoint(5, 5));
    EXPECT_TRUE(Near(At(Grab(b), 20, 10), QColor(30, 200, 40)));
    Mouse(b, QEvent::MouseMove, QPoint(80, 5));
    EXPECT_TRUE(Near(At(Grab(b), 20, 10), QColor(220, 30, 30)));
    // Disabled: the normal picture.
    b.EnableWindow(FALSE);
    EXPECT_TRUE(Near(At(Grab(b), 20, 10), QColor(220, 30, 30)));
    b.EnableWindow(TRUE);
    // Selected: active whatever the mouse does.
    b.SetSelected(TRUE);
    Mouse(b, QEvent::MouseMove, QPoint(5, 5));
    Mouse(b, QEvent::MouseMove, QPoint(80, 5));
    EXPECT_TRUE(Near(At(Grab(b), 20, 10), QColor(30, 200, 40)));
    b.SetSelected(FALSE);
    EXPECT_TRUE(Near(At(Grab(b), 20, 10), QColor(220, 30, 30)));
}

TEST(CtrlBarButton, CaptionLeftAlignedFromTextLeft)
{
    Env env;
    QTemporaryDir dir;
    const QString white = SolidJpeg(dir.path(), "w.jpg", QColor(255, 255, 255), 120, 30);
    CRecorder host;
    host.Make(200, 100);
    CCxNivraButton b;
    ASSERT_TRUE(b.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 120, 30), &host, 1201));
    b.SetImages(white.toStdWString().c_str(), white.toStdWString().c_str());
    b.SetTextColors(RGB(0, 0, 0), RGB(0, 0, 0));
    b.SetText(L"HHHH");
    b.SetTextLeft(5);
    b.SetTextTop(0);
    const QImage img = Grab(b);
    int minX = 1000, minY = 1000, maxY = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y).lightness() < 128) {
                minX = std::min(minX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    ASSERT_LT(minX, 1000) << "no caption drawn";
    EXPECT_GE(minX, 5);
    EXPECT_LE(minX, 8);
    EXPECT_NEAR((minY + maxY) / 2.0, 15.0, 3.0);  // vertically centred in the full height
}

namespace {
struct Bar {
    explicit Bar(int clientWidth)
    {
        host.Make(clientWidth + 20, 120);
        bar.CreateBar(&host);
        bar.SetNotifyWnd(host.m_hWnd);
        bar.MoveWindow(0, 0, clientWidth, 70);
        bar.ShowWindow(SW_SHOW);
    }
    CRecorder host;
    CDlgCtrlBar bar;
};

_tagRecFileInfo InfoAt(int h, int m, int s, int durationMs)
{
    _tagRecFileInfo info{};
    info.stStart.wYear = 2026;
    info.stStart.wMonth = 12;
    info.stStart.wDay = 14;
    info.stStart.wHour = static_cast<WORD>(h);
    info.stStart.wMinute = static_cast<WORD>(m);
    info.stStart.wSecond = static_cast<WORD>(s);
    info.nDuration = durationMs;
    return info;
}
}  // namespace

TEST(CtrlBar, TimeTexts)
{
    Env env;
    Bar b(600);
    EXPECT_STREQ(b.bar.GetPositionText(), L"00:00/00:00");
    EXPECT_STREQ(b.bar.GetRateText(), L"1X");
    _tagRecFileInfo info = InfoAt(10, 0, 0, 90000);
    b.bar.SetFileInfo(&info, 90);
    EXPECT_STREQ(b.bar.GetRangeText(), L"2026-12-14 10:00:00--10:01:30");
    EXPECT_STREQ(b.bar.GetClockText(), L"2026-12-14 10:00:00");
    b.bar.SetPlayTime(90);
    EXPECT_STREQ(b.bar.GetPositionText(), L"01:30/01:30");
    EXPECT_STREQ(b.bar.GetClockText(), L"2026-12-14 10:01:30");
    info = InfoAt(23, 59, 0, 3700000);
    b.bar.SetFileInfo(&info, 3700);
    EXPECT_STREQ(b.bar.GetRangeText(), L"2026-12-14 23:59:00--01:00:40");
    b.bar.SetPlayTime(3700);
    EXPECT_STREQ(b.bar.GetPositionText(), L"01:01:40/01:01:40");
    EXPECT_STREQ(b.bar.GetClockText(), L"2026-12-15 01:00:40");

    const std::pair<int, const wchar_t*> rates[] = {{0, L"1X"}, {2, L"4X"}, {6, L"64X"}, {-3, L"-8X"}, {-6, L"-64X"}};
    for (auto [step, text] : rates)
        EXPECT_STREQ(CDlgCtrlBar::RateText(step), text) << step;
}

TEST(CtrlBar, MarksOnTheSlider)
{
    Env env;
    Bar b(424);  // a 300-pixel position slider
    CRect rc;
    b.bar.GetPositionSlider().GetClientRect(&rc);
    ASSERT_EQ(rc.Width(), 300);
    b.bar.GetPositionSlider().SetRange(0, 100000);
    const RECT first = b.bar.MarkerRect(0);
    EXPECT_EQ(first.left, 7);
    EXPECT_EQ(first.right, 14);
    EXPECT_EQ(first.top, 25);
    EXPECT_EQ(first.bottom, 32);
    EXPECT_EQ(b.bar.MarkerRect(100).left, 307);
    EXPECT_EQ(b.bar.MarkerRect(100).right, 314);
    const RECT none = b.bar.MarkerRect(-1);
    EXPECT_EQ(none.right - none.left, 0);

    // A mark added while no clip is pending gets the rectangles of its own seconds.
    b.bar.AddMark(0, 100);
    ASSERT_EQ(b.bar.GetMarks().size(), 1u);
    EXPECT_EQ(b.bar.GetMarks()[0].rcStart.left, 7);
    EXPECT_EQ(b.bar.GetMarks()[0].rcEnd.left, 307);
    // Painted: green start marker, red end marker.
    const QImage img = Grab(b.bar);
    EXPECT_TRUE(Near(img.pixelColor(10, 28), QColor(0, 255, 0), 30));
    EXPECT_TRUE(Near(img.pixelColor(310, 28), QColor(255, 0, 0), 30));
    b.bar.RemoveMark(5);  // ignored
    EXPECT_EQ(b.bar.GetMarks().size(), 1u);
    b.bar.RemoveMark(0);
    EXPECT_TRUE(b.bar.GetMarks().empty());

    // A group shorter than one second has no marks.
    b.bar.GetPositionSlider().SetRange(0, 999);
    const RECT shortMark = b.bar.MarkerRect(0);
    EXPECT_EQ(shortMark.right - shortMark.left, 0);
}

TEST(CtrlBar, ButtonRowSeparatorsAndCommands)
{
    {
        Env env;
        Bar b(800);
        // Shown print button: separators after the sixth and the ninth button.
        CRect r6, r9;
        b.bar.GetButton(1148)->GetWindowRect(&r6);
        b.bar.ScreenToClient(&r6);
        b.bar.GetButton(1126)->GetWindowRect(&r9);
        b.bar.ScreenToClient(&r9);
        EXPECT_EQ(r6.left, 6 + 5 * 32);
        EXPECT_EQ(r6.top, 70 - 37);
        EXPECT_EQ(b.bar.GetSeparatorRect(0).left, r6.right + 2);
        EXPECT_EQ(b.bar.GetSeparatorRect(1).left, r9.right + 2);
        EXPECT_TRUE(b.bar.GetButton(1120)->IsWindowVisible());
        CRect hidden;
        b.bar.GetButton(1146)->GetWindowRect(&hidden);
        EXPECT_EQ(hidden.Width(), 4);
        EXPECT_FALSE(b.bar.GetButton(1146)->IsWindowVisible());
        ASSERT_NE(b.bar.GetDlgItem(IDC_CTRLBAR_HIDDEN), nullptr);
        EXPECT_FALSE(b.bar.GetDlgItem(IDC_CTRLBAR_HIDDEN)->IsWindowVisible());
        // A click posts the id to the grid.
        Click(*b.bar.GetButton(1123), QPoint(10, 10));
        ASSERT_TRUE(PumpUntil([&] { return b.host.Count(WM_CTRLBAR_COMMAND) == 1; }));
        EXPECT_EQ(b.host.m_msgs.back().second.first, 1123u);
        // The skin is there: the play face is not the plain fallback.
        const QImage img = Grab(*b.bar.GetButton(1115));
        EXPECT_FALSE(Near(img.pixelColor(2, 2), QColor(236, 238, 241), 2) &&
                     Near(img.pixelColor(15, 15), QColor(236, 238, 241), 2));
    }
    {
        Env env;
        env.SetIni(L"VIDEO", L"ShowAlarmType", L"0");
        Bar b(800);
        CRect r8;
        b.bar.GetButton(1118)->GetWindowRect(&r8);
        b.bar.ScreenToClient(&r8);
        EXPECT_FALSE(b.bar.GetButton(1120)->IsWindowVisible());
        EXPECT_EQ(b.bar.GetSeparatorRect(1).left, r8.right + 2);
    }
}

// The time row: the range text from the left, the position text from the right, the clock centred
// across the bar. On a wide bar all three stand clear of each other as placed; on a narrow one (the
// bar of a 800 x 600 window) the range text gives up its end time, never its date, and the clock is
// left out, instead of texts drawn over each other.
TEST(CtrlBar, TimeRowTextsStayClearOfEachOther)
{
    Env env;
    // Runs of columns holding text on the row, right of the rate text; runs closer than 12 pixels
    // are one text.
    auto texts = [](CDlgCtrlBar& bar) {
        const QImage img = Grab(bar);
        std::vector<std::pair<int, int>> runs;
        for (int x = 40; x < img.width(); ++x) {
            bool ink = false;
            for (int y = 2; y < 14 && !ink; ++y) {
                const QColor c = img.pixelColor(x, y);
                ink = c.blue() - c.red() > 60 && c.blue() - c.green() > 60;
            }
            if (!ink) continue;
            if (!runs.empty() && x - runs.back().second <= 12) {
                runs.back().second = x;
            } else {
                runs.push_back({x, x});
            }
        }
        return runs;
    };
    const _tagRecFileInfo info = InfoAt(10, 0, 0, 90000);
    Bar wide(900);
    wide.bar.SetFileInfo(&info, 90);
    wide.bar.SetPlayTime(30);
    const auto three = texts(wide.bar);
    ASSERT_EQ(three.size(), 3u) << "range, clock and position texts";
    EXPECT_LT(std::abs((three[1].first + three[1].second) / 2 - 450), 40) << "the clock is centred";

    Bar narrow(460);
    narrow.bar.SetFileInfo(&info, 90);
    narrow.bar.SetPlayTime(30);
    const auto two = texts(narrow.bar);
    WriteShot(Grab(narrow.bar), "ctrlbar-narrow.png");
    ASSERT_EQ(two.size(), 2u) << "range and position texts, apart";
    EXPECT_EQ(two[0].first, three[0].first);
    EXPECT_LT(two[0].second - two[0].first, (three[0].second - three[0].first) * 3 / 4) << "the range without its end";
    // It begins as on the wide bar, with the date.
    auto ink = [](const QImage& img, int left) {
        std::vector<bool> mask;
        for (int y = 2; y < 14; ++y)
            for (int x = left; x < left + 70; ++x) {
                const QColor c = img.pixelColor(x, y);
                mask.push_back(c.blue() - c.red() > 60 && c.blue() - c.green() > 60);
            }
        return mask;
    };
    EXPECT_TRUE(ink(Grab(narrow.bar), two[0].first) == ink(Grab(wide.bar), three[0].first))
        << "the range keeps its date";
    EXPECT_EQ(two[1].second - two[1].first, three[2].second - three[2].first);
    EXPECT_EQ(two[1].second - three[2].second, 460 - 900) << "the position text stays right-aligned";
}

// The time axis: zoom levels around the anchor or the middle, ranges, scrolling at the ends of the
// day, the ticks of a drawn axis; and a curve window driven by synthetic wheel steps, clicks and the
// time slider.

#include <gtest/gtest.h>

#include "CurveTestSupport.h"
#include "DrawTimeScale.h"
#include "WndSpeedCurve.h"

namespace {

class TimeScale : public ::testing::Test {
protected:
    CurveSettings settings;
};

// Sets the visible window through a range and the anchor, as the window does.
void Show(CDrawTimeScale& s, double from, double to, int anchor)
{
    s.SetRange(from, to);
    s.SetAnchor(anchor);
}

struct ZoomCase {
    const char* name;
    double from, to;
    int anchor;
    bool in;  // ZoomIn, else ZoomOut
    int level;
    double start, end;
};

TEST_F(TimeScale, ZoomKeepsTheAnchorOrTheMiddle)
{
    const ZoomCase cases[] = {
        {"anchor 00:01 in view", 0, 86400, 60, true, 6, 0, 43200},
        {"anchor 23:59 in view", 0, 86400, 86340, true, 6, 43200, 86400},
        {"anchor scrolled away keeps the middle", 36000, 39600, 100, false, 4, 32400, 43200},
        {"anchor in the middle of the day", 0, 86400, 43200, true, 6, 21600, 64800},
        {"at level 0 nothing changes", 36000, 36300, 36100, true, 0, 36000, 36300},
        {"at level 7 nothing changes", 0, 86400, 500, false, 7, 0, 86400},
    };
    for (const ZoomCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDrawTimeScale s;
        Show(s, c.from, c.to, c.anchor);
        c.in ? s.ZoomIn() : s.ZoomOut();
        EXPECT_EQ(s.GetLevel(), c.level);
        EXPECT_DOUBLE_EQ(s.GetStart(), c.start);
        EXPECT_DOUBLE_EQ(s.GetEnd(), c.end);
    }
}

struct RangeCase {
    const char* name;
    double from, to;
    int level;
    double start, end;  // level 7 and 0..86400 when ignored
};

TEST_F(TimeScale, RangesPickTheSmallestLevelThatHoldsThem)
{
    const RangeCase cases[] = {
        {"23:50-24:10 ends past the day: ignored", 85800, 87000, 7, 0, 86400},
        {"negative start: ignored", -10, 100, 7, 0, 86400},
        {"empty: ignored", 500, 500, 7, 0, 86400},
        {"23:50-24:00", 85800, 86400, 1, 85800, 86400},
        {"23:36:40-23:53:20", 85000, 86000, 2, 84600, 86400},
        {"exactly 300 s", 3600, 3900, 0, 3600, 3900},
        {"301 s", 3600, 3901, 1, 3600, 4200},
        {"a whole day", 0, 86400, 7, 0, 86400},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDrawTimeScale s;
        s.SetRange(c.from, c.to);
        EXPECT_EQ(s.GetLevel(), c.level);
        EXPECT_DOUBLE_EQ(s.GetStart(), c.start);
        EXPECT_DOUBLE_EQ(s.GetEnd(), c.end);
    }
}

TEST_F(TimeScale, ScrollingStaysInTheDay)
{
    CDrawTimeScale s;
    s.SetRange(0, 3600);
    s.Scroll(-100);
    EXPECT_DOUBLE_EQ(s.GetStart(), 0);
    EXPECT_DOUBLE_EQ(s.GetEnd(), 3600);
    s.Scroll(1800);
    EXPECT_DOUBLE_EQ(s.GetStart(), 1800);
    s.ScrollEndTo(86400 + 500);
    EXPECT_DOUBLE_EQ(s.GetStart(), 82800);
    EXPECT_DOUBLE_EQ(s.GetEnd(), 86400);
    s.Scroll(50);
    EXPECT_DOUBLE_EQ(s.GetEnd(), 86400);
}

TEST_F(TimeScale, TextsOfTheAxis)
{
    EXPECT_EQ(std::wstring(CDrawTimeScale::FormatHourMinute(30).GetString()), L"00:00");
    EXPECT_EQ(std::wstring(CDrawTimeScale::FormatHourMinute(86400 + 59).GetString()), L"24:00");
    EXPECT_EQ(std::wstring(CDrawTimeScale::FormatHourMinute(3599.6).GetString()), L"01:00");
    EXPECT_EQ(std::wstring(CDrawTimeScale::FormatClock(3661).GetString()), L"01:01:01");
    CDrawTimeScale s;
    EXPECT_EQ(std::wstring(s.GetLevelName().GetString()), L"24H");
    EXPECT_DOUBLE_EQ(s.GetSpanRatio(), 1.0);
}

// A 5-minute window from 00:00:30 over 600 pixels: the first label at 00:01, 60 px in, minor ticks
// every 10 s before it, and a tick at the start of the axis.
TEST_F(TimeScale, TicksOfAFiveMinuteWindow)
{
    CurveCanvas canvas(800, 60);
    CDrawTimeScale s;
    s.SetRange(30, 330);
    const RECT r{100, 10, 701, 50};  // the axis runs 100..700
    s.Draw(canvas.dc, &r);
    const COLORREF tick = 0x7B7B7B;
    EXPECT_EQ(canvas.At(400, 50), tick) << "base line";
    for (int y = 41; y <= 49; ++y)
        EXPECT_EQ(canvas.At(160, y), tick) << "major tick at 00:01, y " << y;
    EXPECT_EQ(canvas.At(140, 46), tick) << "minor tick at 00:00:50";
    EXPECT_EQ(canvas.At(120, 46), tick) << "minor tick at 00:00:40";
    EXPECT_NE(canvas.At(140, 42), tick) << "minor ticks are 5 px high";
    EXPECT_EQ(canvas.At(100, 42), tick) << "start of the axis";
    EXPECT_EQ(canvas.At(280, 42), tick) << "major tick at 00:02";
    // The mapping uses the rectangle of this draw.
    EXPECT_DOUBLE_EQ(s.XToTime(400), 30 + 300.0 * 300 / 600);
}

using CurveWindow = CurveFixture<CWndSpeedCurve>;

// Wheel steps in from the whole day to 5 minutes and back, around the anchor set by a click.
TEST_F(CurveWindow, WheelStepsThroughAllEightLevels)
{
    const CRect plot = curve.GetPlotRect();
    const CRect data = curve.GetDataRect();
    // The click sets the anchor at x: 12:00 in the middle of the day.
    const int x = plot.left + (curve.GetScale().GetScaleRect().right - plot.left) / 2;
    ClickAt(curve, QPoint(x, data.top + 10));
    const int anchor = curve.GetScale().GetAnchor();
    EXPECT_NEAR(anchor, 43200, 150);
    const char* names[] = {"24H", "12H", "6H", "3H", "1H", "30M", "10M", "5M"};
    const int spans[] = {86400, 43200, 21600, 10800, 3600, 1800, 600, 300};
    for (int step = 1; step < 8; ++step) {
        WheelAt(curve, QPoint(x, data.top + 10), 120);
        EXPECT_EQ(std::string(CStringToUtf8(curve.GetScale().GetLevelName()).GetString()), names[step]);
        EXPECT_TRUE(curve.IsZoomShown());
        EXPECT_DOUBLE_EQ(curve.GetScale().GetStart(), anchor - spans[step] / 2);
        EXPECT_DOUBLE_EQ(curve.GetScale().GetEnd(), anchor + spans[step] / 2);
        EXPECT_EQ(curve.GetTimeSlider().GetPos(), static_cast<int>(curve.GetScale().GetEnd()));
    }
    WheelAt(curve, QPoint(x, data.top + 10), 120);  // narrowest already: the box still shows
    EXPECT_EQ(curve.GetScale().GetLevel(), 0);
    EXPECT_TRUE(curve.IsZoomShown());
    // The zoom box shows the level name in black on its light face.
    const QImage img = Grab(curve);
    const CRect zoom = curve.GetZoomRect();
    int dark = 0;
    for (int yy = zoom.top + 2; yy < zoom.bottom - 2; ++yy)
        for (int xx = zoom.left + 2; xx < zoom.right - 2; ++xx)
            if (qGray(img.pixel(xx, yy)) < 100) ++dark;
    EXPECT_GT(dark, 5);
    EXPECT_TRUE(PumpUntil([&] { return !curve.IsZoomShown(); }, 5000)) << "hidden 500 ms after the last step";
    for (int step = 6; step >= 0; --step) {
        WheelAt(curve, QPoint(x, data.top + 10), -120);
        EXPECT_EQ(std::string(CStringToUtf8(curve.GetScale().GetLevelName()).GetString()), names[step]);
    }
    EXPECT_DOUBLE_EQ(curve.GetScale().GetStart(), 0);
    EXPECT_DOUBLE_EQ(curve.GetScale().GetEnd(), 86400);
}

TEST_F(CurveWindow, ClicksInTheMarginKeepTheAnchorAndTheLabel)
{
    const CRect data = curve.GetDataRect();
    ClickAt(curve, QPoint(data.left + 100, data.top + 5));
    const int anchor = curve.GetScale().GetAnchor();
    const int cursor = curve.GetCursorX();
    const CString label = curve.GetCursorLabel();
    EXPECT_FALSE(label.IsEmpty());
    ClickAt(curve, QPoint(5, data.top + 5));  // left of the axis
    EXPECT_EQ(curve.GetScale().GetAnchor(), anchor);
    EXPECT_EQ(curve.GetCursorX(), cursor);
    EXPECT_EQ(std::wstring(curve.GetCursorLabel().GetString()), std::wstring(label.GetString()));
    EXPECT_FALSE(curve.IsTracking());
}

// Tracking ends when another window takes the mouse, even without a button-up.
TEST_F(CurveWindow, LosingTheCaptureEndsTracking)
{
    const CRect data = curve.GetDataRect();
    SendMouse(curve, QEvent::MouseButtonPress, QPoint(data.left + 50, data.top + 5));
    EXPECT_TRUE(curve.IsTracking());
    host.SetCapture();
    EXPECT_FALSE(curve.IsTracking());
    ReleaseCapture();
    const int anchor = curve.GetScale().GetAnchor();
    SendMouse(curve, QEvent::MouseMove, QPoint(data.left + 300, data.top + 5));
    EXPECT_EQ(curve.GetScale().GetAnchor(), anchor);
}

TEST_F(CurveWindow, TheTimeSliderMovesTheWindowEnd)
{
    curve.SetVisibleRange(36000, 39600);
    EXPECT_EQ(curve.GetScale().GetLevel(), 3);
    curve.SendMessage(WM_USER + 2012, 2012, 85600);  // above 0.99 of the day
    EXPECT_DOUBLE_EQ(curve.GetScale().GetEnd(), 86400);
    curve.SendMessage(WM_USER + 2013, 2012, 50000);
    EXPECT_DOUBLE_EQ(curve.GetScale().GetEnd(), 50000);
    EXPECT_DOUBLE_EQ(curve.GetScale().GetStart(), 46400);
    // Dragging the slider itself: a press at its left end scrolls to the start of the day.
    CWndPickerSlider& slider = curve.GetTimeSlider();
    CRect rc;
    slider.GetClientRect(&rc);
    ClickAt(slider, QPoint(2, rc.Height() / 2));
    EXPECT_TRUE(PumpUntil([&] { return curve.GetScale().GetStart() == 0; }));
    EXPECT_DOUBLE_EQ(curve.GetScale().GetEnd(), 3600);
}

// Windows narrower than their margins, and no size at all.
TEST_F(CurveWindow, NarrowAndEmptyWindowsPaintWithoutData)
{
    curve.AddSpeed(1000000, 60);
    for (int width : {0, 30, 60, 95}) {
        curve.MoveWindow(0, 0, width, width == 0 ? 0 : 200);
        PumpUiEvents();
        if (width > 0) {
            const QImage img = Grab(curve);
            EXPECT_EQ(img.width(), width);
        }
        WheelAt(curve, QPoint(10, 50), 120);
        ClickAt(curve, QPoint(10, 50));
        DoubleClickAt(curve, QPoint(10, 50));
    }
    EXPECT_LE(curve.GetDataRect().Width(), 5);
}

}  // namespace

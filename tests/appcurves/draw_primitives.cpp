// The curve rows on rendered pixels: spans past midnight and in a zoomed window, the step line's
// edges, a lone point, the y mapping in another speed unit, clipping, and rectangles or grids that
// leave nothing to draw.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "CurveTestSupport.h"
#include "DrawCurve.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kCell = 0x42C97B;
constexpr COLORREF kCurve = 0x0000FF;
constexpr COLORREF kPulse = 0xFF5705;
constexpr COLORREF kMarker = 0xFA8C64;

class DrawPrimitives : public ::testing::Test {
protected:
    CurveSettings settings;
};

struct CellCase {
    const char* name;
    double winFrom, winTo;  // the visible window (= the row's range)
    int from, to;           // the cell
    int firstX, lastX;      // first and last coloured column of the row 100..700
};

TEST_F(DrawPrimitives, ColourCellsFollowTheVisibleWindow)
{
    const CellCase cases[] = {
        // 23:30:00 for two hours, whole day: 100 + 84600 / 144 = 687, cut at the right edge.
        {"past midnight", 0, 86400, 84600, 91800, 687, 699},
        // Window 10:00-11:00 at 6 s a pixel.
        {"09:50-11:10 fills the row", 36000, 39600, 35400, 40200, 100, 699},
        {"10:30-11:10 from its start", 36000, 39600, 37800, 40200, 400, 699},
        {"10:10-10:20 inside", 36000, 39600, 36600, 37200, 200, 299},
        // Whole day at 144 s a pixel: a 20-second recording inside one pixel's time, one across a
        // pixel's edge and one at the row's end each take one column.
        {"20 s inside a pixel", 0, 86400, 39650, 39670, 375, 375},
        {"20 s across a pixel edge", 0, 86400, 39590, 39610, 374, 374},
        {"10 s at the end of the day", 0, 86400, 86390, 86400, 699, 699},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.name);
        CurveCanvas canvas(800, 40);
        CDrawColorCell row;
        row.SetRange(c.winFrom, c.winTo);
        row.AddCell(ColorCell{c.from, c.to, kCell});
        row.Draw(canvas.dc, 100, 10, 700, 30, static_cast<int>(c.winFrom), static_cast<int>(c.winTo));
        EXPECT_EQ(canvas.At(c.firstX, 20), kCell);
        EXPECT_EQ(canvas.At(c.lastX, 20), kCell);
        EXPECT_EQ(canvas.At(c.firstX - 1, 20), c.firstX == 100 ? kWhite : kWhite);
        EXPECT_EQ(canvas.At(c.lastX + 1, 20), kWhite);
        EXPECT_EQ(canvas.Count(kCell, 0, 0, 800, 40), (c.lastX - c.firstX + 1) * 20);
    }
}

TEST_F(DrawPrimitives, CellsStayOrderedAndTheLabelShowsWithoutCells)
{
    CDrawColorCell row;
    row.AddCell(ColorCell{300, 400, 1});
    row.AddCell(ColorCell{100, 200, 2});
    row.AddCell(ColorCell{300, 350, 3});
    const std::vector<ColorCell> cells = row.GetCells();
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].colour, 2u);
    EXPECT_EQ(cells[1].colour, 1u);
    EXPECT_EQ(cells[2].colour, 3u);  // after the cells with the same start

    CDrawColorCell empty;
    empty.SetLabel(L"CH1");
    CurveCanvas canvas(400, 40);
    empty.Draw(canvas.dc, 150, 10, 350, 30, -1, -1);
    EXPECT_GT(40 * 150 - canvas.Count(kWhite, 0, 0, 150, 40), 0) << "label pixels left of the row";
}

TEST_F(DrawPrimitives, RangesWithMinAtOrAboveMaxChangeNothing)
{
    CDrawPulse pulse;
    pulse.SetRange(5, 5);
    EXPECT_EQ(pulse.GetMin(), 0u);
    EXPECT_EQ(pulse.GetMax(), 100u);
    CDrawCurve curve;
    curve.SetYRange(10, 10);
    EXPECT_EQ(curve.GetYMin(), 0);
    EXPECT_EQ(curve.GetYMax(), 100);
    CDrawColorCell row;
    row.SetRange(0, 86400);
    row.SetRange(50, 50);
    row.AddCell(ColorCell{0, 86400, kCell});
    CurveCanvas canvas(200, 20);
    row.Draw(canvas.dc, 0, 0, 200, 20, -1, -1);
    EXPECT_EQ(canvas.Count(kCell, 0, 0, 200, 20), 200 * 20);
}

// Samples 0, 1, 1, 0 at 10:00:00, :05, :10, :15 in a 20-second window over 400 pixels.
TEST_F(DrawPrimitives, PulseStepsAtThePreviousSample)
{
    CurveCanvas canvas(600, 100);
    CDrawPulse pulse;
    pulse.SetRange(0, 86400);
    const uint8_t states[] = {0, 1, 1, 0};
    for (int i = 0; i < 4; ++i)
        pulse.AddSample(PulseSample{states[i], 36000 + 5 * i});
    pulse.Draw(canvas.dc, 100, 0, 500, 90, 36000, 36020);
    // 20 px a second: samples at x 100, 200, 300, 400; y0 45, amplitude 29.
    const int high = 45 - 29, low = 45 + 29;
    EXPECT_EQ(canvas.At(100, 30), kPulse) << "rises at 10:00:00";
    EXPECT_EQ(canvas.At(150, high), kPulse);
    EXPECT_NE(canvas.At(150, low), kPulse);
    EXPECT_EQ(canvas.At(250, high), kPulse);
    EXPECT_EQ(canvas.At(300, 60), kPulse) << "falls at 10:00:10";
    EXPECT_EQ(canvas.At(350, low), kPulse);
    EXPECT_NE(canvas.At(350, high), kPulse);
    EXPECT_EQ(canvas.At(398, low - 2), kMarker) << "marker at 10:00:15";
    EXPECT_EQ(canvas.Count(kPulse, 405, 0, 500, 100), 0) << "nothing after the last sample";
}

TEST_F(DrawPrimitives, OnePointDrawsOnlyTheMarker)
{
    CurveCanvas canvas(400, 200);
    CDrawCurve curve;
    curve.SetXRange(36000, 39600);
    curve.SetYRange(0, 150);
    curve.AddPoint(CurvePoint{37800, 75});
    curve.Draw(canvas.dc, 50, 20, 350, 170, 36000, 39600);
    EXPECT_EQ(canvas.Count(kCurve, 0, 0, 400, 200), 0);
    // x = 50 + 1800 / 12 = 200; y = 170 - 75 = 95.
    EXPECT_EQ(canvas.At(198, 93), kMarker);
}

TEST_F(DrawPrimitives, ValuesAreShownInTheSpeedUnitOfTheSettings)
{
    CSetting::GetInstance()->SetSpeedUnit(2);  // miles per hour
    CurveCanvas canvas(400, 200);
    CDrawCurve curve;
    curve.SetXRange(0, 300);
    curve.SetYRange(0, 150);
    curve.AddPoint(CurvePoint{0, 161});
    curve.AddPoint(CurvePoint{300, 161});
    curve.Draw(canvas.dc, 50, 20, 350, 170, 0, 300);
    // 161 km/h = 100.06 mph: y = int(170 - 100.06) = 69.
    EXPECT_EQ(canvas.At(150, 69), kCurve);
    EXPECT_EQ(canvas.Count(kCurve, 100, 0, 200, 60), 0);
}

TEST_F(DrawPrimitives, LinesAndMarkersStayInsideTheRectangle)
{
    CurveCanvas canvas(400, 200);
    CDrawCurve curve;
    curve.SetXRange(0, 300);
    curve.SetYRange(0, 150);
    curve.AddPoint(CurvePoint{0, 100});
    curve.AddPoint(CurvePoint{150, 240});  // above the range
    curve.AddPoint(CurvePoint{300, 240});
    curve.Draw(canvas.dc, 50, 20, 350, 170, 0, 300);
    EXPECT_EQ(canvas.Count(kCurve, 50, 0, 350, 20), 0);
    EXPECT_EQ(canvas.Count(kMarker, 0, 0, 400, 20), 0);
    EXPECT_GT(canvas.Count(kCurve, 50, 20, 350, 170), 0);
}

TEST_F(DrawPrimitives, TruncateKeepsThePointAtTheSecond)
{
    CDrawCurve curve;
    for (int x : {10, 20, 30})
        curve.AddPoint(CurvePoint{x, 1});
    curve.TruncateAfter(20);
    ASSERT_EQ(curve.GetPointCount(), 2u);
    EXPECT_EQ(curve.GetPoints().back().x, 20);
    CDrawPulse pulse;
    for (int t : {10, 20, 30})
        pulse.AddSample(PulseSample{1, t});
    pulse.TruncateAfter(20);
    EXPECT_EQ(pulse.GetSamples().size(), 2u);
}

// Points stay ordered by time: one from before the last (a seek back that kept the points) goes to
// its place, and the curve draws as if they had come in order; only the visible window is drawn.
TEST_F(DrawPrimitives, PointsStayInTimeOrderAndOnlyTheWindowIsDrawn)
{
    const std::vector<int> inOrder = {100, 120, 140, 160, 180, 200, 220};
    const std::vector<int> late = {100, 160, 220, 120, 180, 140, 200};
    CDrawCurve sorted, mixed;
    for (int x : inOrder)
        sorted.AddPoint(CurvePoint{x, x / 2});
    for (int x : late)
        mixed.AddPoint(CurvePoint{x, x / 2});
    mixed.AddPoint(CurvePoint{160, 5});  // an equal time goes after the one stored
    std::vector<int> xs;
    for (const CurvePoint& p : mixed.GetPoints())
        xs.push_back(p.x);
    EXPECT_EQ(xs, (std::vector<int>{100, 120, 140, 160, 160, 180, 200, 220}));
    EXPECT_EQ(mixed.GetPoints()[4].y, 5);
    mixed.TruncateAfter(150);
    EXPECT_EQ(mixed.GetPointCount(), 3u);
    for (int x : {220, 160, 200, 180})
        mixed.AddPoint(CurvePoint{x, x / 2});
    // Window 130..190 of 100..220 on 50..350: x = 50 + (t - 100) * 2.5.
    for (CDrawCurve* c : {&sorted, &mixed}) {
        c->SetXRange(100, 220);
        c->SetYRange(0, 150);
    }
    CurveCanvas a(400, 200), b(400, 200);
    sorted.Draw(a.dc, 50, 20, 350, 170, 130, 190);
    mixed.Draw(b.dc, 50, 20, 350, 170, 130, 190);
    EXPECT_TRUE(a.SamePixels(b));
    EXPECT_GT(b.Count(kCurve, 150, 20, 250, 170), 0) << "140..180 drawn";
    EXPECT_EQ(b.Count(kCurve, 50, 20, 145, 170), 0) << "nothing before the window's first point (140)";
    EXPECT_EQ(b.Count(kCurve, 255, 20, 350, 170), 0) << "nothing after its last (180)";
    EXPECT_EQ(b.At(250, 80), kMarker) << "the marker on 180";
}

// One pixel column of many points is drawn as its first, lowest, highest and last point.
TEST_F(DrawPrimitives, ADayOfPointsDrawsTheSamePixelsAsEachPoint)
{
    std::mt19937 rng(7);
    CDrawCurve curve;
    curve.SetYRange(0, 150);
    int v = 60;
    for (int x = 0; x < 86400; ++x) {
        v = std::clamp(v + static_cast<int>(rng() % 21) - 10, 0, 150);
        if (rng() % 500 == 0) v = static_cast<int>(rng() % 150);
        curve.AddPoint(CurvePoint{x, v});
    }
    for (double from : {0.0, 36000.0}) {
        const double to = from == 0 ? 86400 : 39600;
        curve.SetXRange(from, to);
        CurveCanvas reduced(1300, 240), each(1300, 240);
        curve.Draw(reduced.dc, 50, 20, 1250, 220, static_cast<int>(from), static_cast<int>(to));
        curve.DrawEachPoint(each.dc, 50, 20, 1250, 220, static_cast<int>(from), static_cast<int>(to));
        EXPECT_GT(reduced.Count(kCurve, 50, 20, 1250, 220), 1200);
        EXPECT_TRUE(reduced.SamePixels(each)) << "window from " << from;
    }
}

// Nothing to draw into: no pixel changes and no division by zero.
TEST_F(DrawPrimitives, EmptyRectanglesAndGridsBelowOneDrawNothing)
{
    struct Rect {
        int l, t, r, b;
    };
    const Rect rects[] = {{100, 100, 100, 100}, {100, 10, 100, 90}, {300, 10, 100, 90}, {100, 90, 300, 10}};
    for (const Rect& r : rects) {
        CurveCanvas canvas(400, 120);
        CDrawCurve curve;
        curve.AddPoint(CurvePoint{10, 10});
        curve.Draw(canvas.dc, r.l, r.t, r.r, r.b, 0, 86400);
        CDrawPulse pulse;
        pulse.AddSample(PulseSample{1, 10});
        pulse.Draw(canvas.dc, r.l, r.t, r.r, r.b, 0, 86400);
        CDrawColorCell row;
        row.SetLabel(L"CH1");
        row.SetRange(0, 86400);
        row.AddCell(ColorCell{0, 100, kCell});
        row.Draw(canvas.dc, r.l, r.t, r.r, r.b, 0, 86400);
        EXPECT_EQ(canvas.Count(kWhite, 0, 0, 400, 120), 400 * 120);
    }
    CurveCanvas canvas(400, 120);
    CDrawCurve curve;
    curve.SetGridCount(0);
    curve.AddPoint(CurvePoint{10, 10});
    curve.Draw(canvas.dc, 50, 10, 350, 110, 0, 86400);
    curve.SetGridCount(-3);
    curve.Draw(canvas.dc, 50, 10, 350, 110, 0, 86400);
    EXPECT_EQ(canvas.Count(kWhite, 0, 0, 400, 120), 400 * 120);
    // A zero-width time window on the step line.
    CDrawPulse pulse;
    pulse.AddSample(PulseSample{1, 10});
    pulse.Draw(canvas.dc, 50, 10, 350, 110, 20, 20);
    EXPECT_EQ(canvas.Count(kPulse, 0, 0, 400, 120), 0);
}

// Names of recordings come in fixed 20-byte fields that need not end in a zero.
TEST_F(DrawPrimitives, NarrowNamesAreReadWithinTheirField)
{
    char field[40];
    std::memset(field, 'A', sizeof(field));
    CDrawPulse pulse;
    pulse.SetNameA(field, 20);
    EXPECT_EQ(pulse.GetName().GetLength(), 20);
    const char gb[] = "\xb5\xda\xd2\xbb";  // "第一" in GB18030
    pulse.SetNameA(gb, 20);
    EXPECT_EQ(std::wstring(pulse.GetName().GetString()), std::wstring(L"第一"));
    pulse.SetNameA(nullptr, 20);
    EXPECT_EQ(std::wstring(pulse.GetName().GetString()), std::wstring(L"第一"));
}

}  // namespace

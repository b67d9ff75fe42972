// The fed curves as the main window feeds them: speed points, G-sensor samples and input bits built
// from the generator's drive, checked against the drive; the speed range and unit, the thinning rule
// and the markers, input names and the line slider, and frames that come before the file start.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CurveTestSupport.h"
#include "WndIO.h"
#include "WndSensor.h"
#include "WndSpeedCurve.h"
#include "recgen/Drive.h"
#include "win/text.h"

namespace {

constexpr int64_t kStartUs = 5'000'000;  // the file's own timeline starts at 5 s
constexpr int kStartSec = 10 * 3600;     // 10:00:00

_tagRecFileInfo FileInfo(const SYSTEMTIME& start, int durationMs)
{
    _tagRecFileInfo info{};
    info.stStart = start;
    info.nDuration = durationMs;
    info.llStartTime = kStartUs;
    info.llEndTime = kStartUs + int64_t{durationMs} * 1000;
    info.nFrameRate = 25;
    return info;
}

// Whole km/h of a fix, as the main window hands it over: hundredths converted, then truncated.
unsigned KmhOf(const recgen::GpsFix& fix)
{
    double v = fix.speed * 100.0;
    if (fix.speedUnit == 2) v *= 1.609;
    if (fix.speedUnit == 3) v *= 1.852;
    return static_cast<unsigned>(static_cast<int64_t>(v) / 100);
}

using SpeedCurve = CurveFixture<CWndSpeedCurve>;
using SensorCurve = CurveFixture<CWndSensor>;
using InputCurve = CurveFixture<CWndIO>;

TEST_F(SpeedCurve, PointsAreTheDrivesSpeedsAtTheirSecondOfDay)
{
    curve.ClearCurve();
    const _tagRecFileInfo info = FileInfo(MakeTime(2016, 12, 20, 10, 0, 0), 120000);
    curve.SetFileInfo(&info);
    EXPECT_EQ(curve.GetScale().GetLevel(), 0) << "the recording's two minutes are shown";
    recgen::DriveConfig config;
    config.invalidEverySec = 7;
    const recgen::Drive drive(config);
    std::vector<CurvePoint> expected;
    for (int64_t t = 0; t < 120'000'000; t += 400'000) {
        const recgen::DriveSample s = drive.At(t);
        if (!s.gps.valid) continue;  // only valid fixes reach the curve
        curve.AddSpeed(static_cast<uint64_t>(kStartUs + t), KmhOf(s.gps));
        expected.push_back(
            CurvePoint{static_cast<int32_t>(kStartSec + t / 1'000'000), static_cast<int32_t>(KmhOf(s.gps))});
    }
    const std::vector<CurvePoint> points = curve.GetCurve().GetPoints();
    ASSERT_EQ(points.size(), expected.size());
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].x, expected[i].x) << i;
        EXPECT_EQ(points[i].y, expected[i].y) << i;
    }
    // Spot pixels: the line passes through each point.
    const QImage img = Grab(curve);
    const CRect d = curve.GetDataRect();
    const double xScale = (curve.GetScale().GetEnd() - curve.GetScale().GetStart()) / d.Width();
    const double yScale = 150.0 / d.Height();
    int checked = 0;
    for (size_t i = 5; i + 5 < expected.size(); i += 37) {
        const int px = static_cast<int>((expected[i].x - curve.GetScale().GetStart()) / xScale + d.left);
        const int py = static_cast<int>(d.bottom - expected[i].y / yScale);
        EXPECT_EQ(PixelRef(img, px, py), 0x0000FFu) << "point " << i;
        ++checked;
    }
    EXPECT_GE(checked, 5);
    // A seek back cuts the points after the new second; the curve grows again from there.
    curve.TruncateAfter(kStartSec + 30);
    EXPECT_EQ(curve.GetCurve().GetPoints().back().x, kStartSec + 30);
    curve.AddSpeed(kStartUs + 31'000'000, 44);
    EXPECT_EQ(curve.GetCurve().GetPoints().back().x, kStartSec + 31);
}

TEST_F(SpeedCurve, FramesBeforeTheFileStartAreDropped)
{
    const _tagRecFileInfo info = FileInfo(MakeTime(2016, 12, 20, 10, 0, 0), 60000);
    curve.SetFileInfo(&info);
    curve.AddSpeed(kStartUs - 1, 50);
    curve.AddSpeed(0, 50);
    EXPECT_EQ(curve.GetCurve().GetPointCount(), 0u);
    curve.AddSpeed(kStartUs, 50);
    EXPECT_EQ(curve.GetCurve().GetPoints().at(0).x, kStartSec);
}

struct GrowthCase {
    const char* name;
    std::vector<unsigned> speeds;
    int max;
    const wchar_t* label4;
};

TEST_F(SpeedCurve, TheRangeOnlyGrowsUntilCleared)
{
    const GrowthCase cases[] = {
        {"150 stays", {150}, 150, L"120"},
        {"151 gives 200", {151}, 200, L"160"},
        {"160, 240, 170", {160, 240, 170}, 250, L"200"},
        {"201 gives 250", {201}, 250, L"200"},
        {"400 gives 400", {60, 400, 90}, 400, L"320"},
        {"401 gives 450", {401}, 450, L"360"},
    };
    const _tagRecFileInfo info = FileInfo(MakeTime(2016, 12, 20, 10, 0, 0), 60000);
    for (const GrowthCase& c : cases) {
        SCOPED_TRACE(c.name);
        curve.ClearCurve();
        curve.SetFileInfo(&info);
        uint64_t t = kStartUs;
        for (unsigned v : c.speeds)
            curve.AddSpeed(t += 1'000'000, v);
        EXPECT_EQ(curve.GetCurve().GetYMax(), c.max);
        EXPECT_EQ(std::wstring(curve.GetCurve().GetYLabel(4).GetString()), c.label4);
    }
    curve.ClearCurve();
    EXPECT_EQ(curve.GetCurve().GetYMax(), 150);
    const wchar_t* labels[] = {L"0", L"30", L"60", L"90", L"120"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(std::wstring(curve.GetCurve().GetYLabel(i).GetString()), labels[i]);
    EXPECT_EQ(curve.GetCurve().GetPointCount(), 0u);
}

TEST_F(SpeedCurve, TheUnitLabelFollowsTheSettings)
{
    struct UnitCase {
        int lang, key;
        const wchar_t* label;
    };
    const UnitCase cases[] = {{1, 0, L"km/h"}, {1, 1, L"km/h"}, {1, 2, L"mp/h"}, {1, 3, L"kn"}, {2, 0, L"mp/h"}};
    for (const UnitCase& c : cases) {
        CSetting::GetInstance()->SetLang(c.lang);
        CSetting::GetInstance()->SetSpeedUnit(c.key);
        curve.SetSpeedUnit(c.key);  // the settings-change path passes the raw key
        EXPECT_EQ(std::wstring(curve.GetCurve().GetUnitLabel().GetString()), c.label) << c.lang << "/" << c.key;
    }
    // The unit stands above the top grid line, in a curve as low as a 600-pixel window's as in a
    // high one: the value labels, the top one included, end on their lines below it.
    for (const int height : {260, 130}) {
        SCOPED_TRACE(height);
        curve.MoveWindow(0, 0, 900, height);
        Grab(curve);  // drawn once
        const RECT unit = curve.GetCurve().GetUnitRect();
        const CRect data = curve.GetDataRect();
        EXPECT_LE(unit.bottom, data.top);
        EXPECT_LE(unit.right, data.left);
        EXPECT_GT(unit.bottom - unit.top, 8) << "a text line high";
    }
}

// The thinning rule applied to one axis of the drive, written out separately.
std::vector<CWndSensor::SensorPoint> Thin(const std::vector<CWndSensor::SensorPoint>& in)
{
    std::vector<CWndSensor::SensorPoint> out;
    for (const auto& p : in) {
        const size_t n = out.size();
        if (n > 0 && out[n - 1].second >= p.second) continue;
        if (n >= 2 && std::abs(p.value - out[n - 1].value) < 2 && std::abs(p.value - out[n - 2].value) < 2) {
            out[n - 1].second = p.second;
            continue;
        }
        out.push_back(p);
    }
    return out;
}

TEST_F(SensorCurve, SamplesAreTheDrivesAxesAfterThinning)
{
    const _tagRecFileInfo info = FileInfo(MakeTime(2016, 12, 20, 10, 0, 0), 300000);
    curve.ClearSamples();
    curve.SetFileInfo(&info);
    const recgen::Drive drive;
    std::vector<CWndSensor::SensorPoint> axes[3];
    for (int64_t t = 0; t < 300'000'000; t += 250'000) {
        const recgen::SensorSample s = drive.At(t).sensor;
        const int v[3] = {s.x * 1024 / s.scale, s.y * 1024 / s.scale, s.z * 1024 / s.scale};
        curve.AddSample(static_cast<uint64_t>(kStartUs + t), v[0], v[1], v[2]);
        for (int i = 0; i < 3; ++i)
            axes[i].push_back(CWndSensor::SensorPoint{static_cast<int32_t>(kStartSec + t / 1'000'000), v[i]});
    }
    ASSERT_EQ(curve.GetDays().size(), 1u);
    for (int i = 0; i < 3; ++i) {
        const auto expected = Thin(axes[i]);
        const auto& got = curve.GetDays()[0].axis[i];
        ASSERT_EQ(got.size(), expected.size()) << "axis " << i;
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].second, expected[k].second);
            EXPECT_EQ(got[k].value, expected[k].value);
        }
        EXPECT_LT(got.size(), axes[i].size() / 2) << "four samples a second are thinned";
    }
    // The X axis line in its colour, the legend beside the labels.
    const QImage img = Grab(curve);
    int blue = 0;
    const CRect d = curve.GetDataRect();
    for (int y = d.top; y < d.bottom; ++y)
        for (int x = d.left; x < d.right; ++x)
            if (PixelRef(img, x, y) == 0xE61414u) ++blue;
    EXPECT_GT(blue, 100);
    int legend = 0;
    for (int y = d.top; y < d.bottom; ++y)
        for (int x = 20; x < d.left - 40; ++x)
            if (PixelRef(img, x, y) == 0xE61414u) ++legend;
    EXPECT_GT(legend, 3) << "the X of the legend";
}

TEST_F(SensorCurve, ThinningMarkersAndDays)
{
    const _tagRecFileInfo info = FileInfo(MakeTime(2016, 12, 20, 0, 0, 0), 60000);
    curve.SetFileInfo(&info);
    curve.ClearSamples();
    const int values[] = {100, 101, 100, 101};
    for (int i = 0; i < 4; ++i) {
        curve.AddSample(kStartUs + (10 + i) * 1'000'000ull, values[i], 0, 0);
        if (i == 0) {
            EXPECT_EQ(curve.GetLatest(0).second, -1) << "no marker on the first sample";
        }
        if (i == 1) {
            EXPECT_EQ(curve.GetLatest(0).second, 11) << "the second one has it";
        }
    }
    const auto& x = curve.GetDays()[0].axis[0];
    ASSERT_EQ(x.size(), 2u);
    EXPECT_EQ(x[0].second, 10);
    EXPECT_EQ(x[0].value, 100);
    EXPECT_EQ(x[1].second, 13);
    EXPECT_EQ(x[1].value, 101);
    curve.AddSample(kStartUs + 12'000'000, 500, 0, 0);  // not later than the last: dropped
    EXPECT_EQ(curve.GetDays()[0].axis[0].size(), 2u);
    curve.AddSample(kStartUs - 1'000'000, 500, 0, 0);  // before the file start: dropped
    EXPECT_EQ(curve.GetDays()[0].axis[0].size(), 2u);

    // A file from 23:59:00: a sample 90 s in opens the next day's entry.
    const _tagRecFileInfo late = FileInfo(MakeTime(2016, 12, 20, 23, 59, 0), 120000);
    curve.SetFileInfo(&late);
    curve.ClearSamples();
    curve.AddSample(kStartUs + 30'000'000, 1, 2, 3);
    curve.AddSample(kStartUs + 90'000'000, 1, 2, 3);
    ASSERT_EQ(curve.GetDays().size(), 2u);
    EXPECT_EQ(curve.GetDays()[1].dayOffset, 86400);
    EXPECT_EQ(curve.GetDays()[1].axis[0][0].second, 30);
    // Another day clears the samples.
    const SYSTEMTIME other = MakeTime(2016, 12, 21);
    curve.SetDate(&other);
    EXPECT_TRUE(curve.GetDays().empty());
}

TEST_F(SensorCurve, TheMarginHoldsTheLegendOrTheLegendIsLeftOut)
{
    const int margin = curve.MeasureMargin();
    EXPECT_EQ(curve.GetLeftMargin(), margin);
    EXPECT_GT(margin, 50) << "the legend and the +2G labels need more than the default";
    // Narrower than the margin: nothing to draw, nothing drawn out of place.
    curve.AddSample(kStartUs, 100, 100, 100);
    for (int w : {40, margin - 10, margin + 20}) {
        curve.MoveWindow(0, 0, w, 200);
        const QImage img = Grab(curve);
        EXPECT_EQ(img.width(), w);
    }
}

struct NamesCase {
    int count;
    int lines;
    bool slider;
    int max;
};

TEST_F(InputCurve, NamesLinesAndTheLineSlider)
{
    const NamesCase cases[] = {{4, 4, false, 6}, {6, 6, true, 9}, {16, 16, true, 24}, {20, 16, true, 24}};
    for (const NamesCase& c : cases) {
        SCOPED_TRACE(c.count);
        _tagIOName names{};
        for (int i = 0; i < 16; ++i) {
            std::memset(names.szName[i], 'a' + i, sizeof(names.szName[i]));  // no terminating zero
        }
        names.nCount = c.count;
        curve.SetIONames(&names);
        EXPECT_EQ(curve.GetLineCount(), c.lines);
        EXPECT_EQ(curve.IsLineSliderShown() ? true : false, c.slider);
        EXPECT_EQ(curve.GetLineSlider().GetMax(), c.max);
        EXPECT_NEAR(curve.GetLineSlider().GetThumbRatio(), std::min(0.99, 4.0 / c.lines), 1e-9);
        for (int i = 0; i < c.lines; ++i)
            EXPECT_EQ(curve.GetLine(i).GetName().GetLength(), 20);
    }
    // Six inputs: slider positions 2 to 9 all show lines 3 to 6.
    _tagIOName six{};
    std::strcpy(six.szName[0], "Door");
    six.nCount = 6;
    curve.SetIONames(&six);
    EXPECT_EQ(std::wstring(curve.GetLine(0).GetName().GetString()), L"Door");
    for (int pos = 2; pos <= 9; ++pos) {
        curve.SendMessage(WM_USER + 2012, 2013, pos);
        EXPECT_EQ(curve.GetFirstLine(), 2) << pos;
    }
    curve.SendMessage(WM_USER + 2012, 2013, 0);
    EXPECT_EQ(curve.GetFirstLine(), 0);
    // The user drags the line slider to its end.
    CWndPickerSlider& slider = curve.GetLineSlider();
    CRect rc;
    slider.GetClientRect(&rc);
    ASSERT_GT(rc.Height(), 0);
    ClickAt(slider, QPoint(rc.Width() / 2, rc.bottom - 2));
    EXPECT_TRUE(PumpUntil([&] { return curve.GetFirstLine() == 2; }));
    // The wheel over the focused line slider scrolls lines, not the time axis.
    const int level = curve.GetScale().GetLevel();
    WheelAt(curve, QPoint(curve.GetDataRect().left + 50, curve.GetDataRect().top + 20), 120);
    EXPECT_EQ(curve.GetScale().GetLevel(), level);
    // No names, or a negative count: nothing changes.
    _tagIOName none{};
    none.nCount = -1;
    curve.SetIONames(&none);
    EXPECT_EQ(curve.GetLineCount(), 6);
}

TEST_F(InputCurve, TheMarginFitsTheLongestName)
{
    struct Case {
        const char* what;
        std::vector<const char*> names;
        bool wide;  // wider than the 50-pixel default
    };
    const Case cases[] = {
        {"the AVI recorders' names", {"GENERAL", "IOALARM", "MANUAL", "MOTION", "VIDEOLOST", "SCHEDULE"}, true},
        {"a 19-character name", {"A", "ABCDEFGHIJKLMNOPQRS"}, true},
        {"short names", {"A", "B"}, false},
        {"no names (the raw recorders give four empty ones)", {"", "", "", ""}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        _tagIOName names{};
        for (size_t i = 0; i < c.names.size(); ++i)
            std::strcpy(names.szName[i], c.names[i]);
        names.nCount = static_cast<int>(c.names.size());
        curve.SetIONames(&names);
        HDC dc = CreateCompatibleDC(nullptr);
        int widest = 0, widestShown = 0;
        for (int i = 0; i < curve.GetLineCount(); ++i) {
            widest = std::max(widest, curve.GetLine(i).NameWidth(dc));
            if (i < 4) widestShown = widest;
        }
        DeleteDC(dc);
        EXPECT_EQ(curve.GetLeftMargin(), std::max(CWndIO::kMinLeftMargin, widest + 8));
        EXPECT_EQ(curve.GetLeftMargin() > CWndIO::kMinLeftMargin, c.wide);
        // Every visible name is drawn whole: its text starts inside the window, right of the edge.
        const QImage img = Grab(curve);
        const CRect data = curve.GetDataRect();
        int firstInk = img.width();
        for (int y = data.top; y < data.bottom; ++y)
            for (int x = 0; x < data.left; ++x)
                if (qGray(img.pixel(x, y)) < 100) firstInk = std::min(firstInk, x);
        // An empty name is the lane's own: every lane is labelled.
        for (size_t i = 0; i < c.names.size(); ++i) {
            const std::string name = c.names[i][0] != 0 ? c.names[i] : "I/O_" + std::to_string(i + 1);
            EXPECT_EQ(CStringToUtf8(curve.GetLine(static_cast<int>(i)).GetName()).GetString(), name);
        }
        EXPECT_GT(firstInk, 1);
        // The widest shown name ends 2 pixels left of the data and is not cut short.
        EXPECT_LE(firstInk, data.left - 2 - widestShown + 3);
    }
}

TEST_F(InputCurve, LinesAreTheDrivesInputBits)
{
    const _tagRecFileInfo info = FileInfo(MakeTime(2016, 12, 20, 10, 0, 0), 100000);
    curve.ClearSamples();
    curve.SetFileInfo(&info);
    curve.ShowWholeDay();
    const recgen::Drive drive;
    std::vector<uint8_t> bits;
    for (int64_t t = 0; t < 100'000'000; t += 1'000'000) {
        const uint8_t b = drive.At(t).inputs;
        curve.AddIOBits(static_cast<uint64_t>(kStartUs + t), b);
        bits.push_back(b);
    }
    curve.AddIOBits(kStartUs - 1, 0xFF);  // before the start: dropped
    for (int line = 0; line < 8; ++line) {
        const auto& samples = curve.GetLine(line).GetSamples();
        ASSERT_EQ(samples.size(), bits.size());
        for (size_t i = 0; i < bits.size(); ++i) {
            EXPECT_EQ(samples[i].state, (bits[i] >> line) & 1);
            EXPECT_EQ(samples[i].time, kStartSec + static_cast<int>(i));
        }
    }
    for (int line = 8; line < 16; ++line)
        EXPECT_TRUE(curve.GetLine(line).GetSamples().empty());
    curve.ClearSamples();
    curve.AddIOBits(kStartUs, 0x05);
    const int states[] = {1, 0, 1, 0, 0, 0, 0, 0};
    for (int line = 0; line < 8; ++line)
        EXPECT_EQ(curve.GetLine(line).GetSamples().at(0).state, states[line]);
    curve.TruncateAfter(kStartSec - 1);
    EXPECT_TRUE(curve.GetLine(0).GetSamples().empty());
    EXPECT_EQ(curve.GetLineCount(), 4) << "clearing keeps the line count";
}

}  // namespace

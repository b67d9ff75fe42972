// The export library against a scripted test plug-in: exact control over the frames,
// including malformed ones.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <fstream>
#include <map>

#include "ExportTestSupport.h"
#include "FrameBuilder.h"
#include "ScriptFile.h"

using namespace exporttest;

namespace {

// 5,000,000,000 µs is above 2^32, so frame times need the high word of the row callback's time.
constexpr int64_t kFileStart = 5'000'000'000;  // the file's timeline does not start at 0
constexpr const char* kPlugin = "gpsfake.so";

// Each test gets a fresh temporary folder, removed afterwards; the library is initialised once for
// the suite.
class ExportScript : public ::testing::Test {
protected:
    static void SetUpTestSuite() { GpsDataExport_Initialize(); }
    static void TearDownTestSuite() { GpsDataExport_UnInitialize(); }
    void SetUp() override
    {
        m_dir = MakeTempDir("gpsexport");
        ASSERT_FALSE(m_dir.empty());
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // EXPECT, not ASSERT, so the path is returned even when writing fails and the test goes on to
    // fail at Open.
    std::string Write(const std::string& name, const gpsfake::Script& s)
    {
        const std::string path = (m_dir / name).string();
        EXPECT_TRUE(gpsfake::WriteScript(path, s));
        return path;
    }
    // The channel number given here is the one row callbacks report back, as the test with channel
    // 7 checks.
    GPSEXPORT_HANDLE Open(const std::string& path, SYSTEMTIME start = MakeTime(2024, 5, 1, 10, 0, 0), int channel = 0)
    {
        const _tagRecGroup g = MakeGroup({path}, start);
        GPSEXPORT_HANDLE h = nullptr;
        EXPECT_EQ(GpsDataExport_OpenFile(kPlugin, &g, &channel, 1, &h), GPSEXPORT_OK);
        EXPECT_NE(h, nullptr);
        return h;
    }
    // Counts every entry in the test folder, so any stray output, temporary or reserved file shows
    // up in the number.
    size_t Entries() const
    {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(m_dir)) {
            (void)e;
            ++n;
        }
        return n;
    }

    fs::path m_dir;
};

// Puts the frame on the file timeline at kFileStart plus the offset. The reported length equals
// the data size unless a test changes it.
gpsfake::ScriptFrame Info(int64_t offsetUs, const FramePlan& plan, int mode = gpsfake::kInfoAlone)
{
    gpsfake::ScriptFrame f;
    f.mode = mode;
    f.time = kFileStart + offsetUs;
    f.data = BuildFrame(plan);
    f.reportedLength = static_cast<int32_t>(f.data.size());
    return f;
}

// The drive used by most tests: one frame every 200 ms, alternating between the two ways
// readers deliver information frames; every fifth fix invalid.
struct Fix {
    // speed is in hundredths of the unit and dir in whole degrees, as the expected text shows by
    // dividing speed by 100 and printing dir as it is.
    double lon, lat;
    uint16_t speed, dir;
    int unit;
    bool valid;
    int16_t x, y, z, scale;
    int64_t offsetUs;
};

// Builds n fixes. Fix 4, for example, is at lon -122.004936, lat 37.502068, speed 455 (printed
// "4.55"), dir 40, unit 2 (mph), and is invalid since 4 % 5 == 4. Fix 3 has sensor scale 0.
std::vector<Fix> MakeFixes(int n)
{
    std::vector<Fix> v;
    for (int i = 0; i < n; ++i) {
        Fix f;
        f.lon = -122.0 - i * 0.001234;
        f.lat = 37.5 + i * 0.000517;
        f.speed = static_cast<uint16_t>(i * 100 + 55);
        f.dir = static_cast<uint16_t>(i * 10 % 360);
        f.unit = 1 + i % 3;
        f.valid = i % 5 != 4;
        f.x = static_cast<int16_t>(i - 10);
        f.y = static_cast<int16_t>(2 * i);
        f.z = 16;
        f.scale = i % 4 == 3 ? 0 : 16;
        // Fixes are 200 ms apart, so 20 fixes span 0 to 3.8 s.
        f.offsetUs = int64_t(i) * 200'000;
        v.push_back(f);
    }
    return v;
}

// Odd frames come beside a video frame and even ones alone, so every multi-frame script exercises
// both delivery paths.
gpsfake::Script ScriptOf(const std::vector<Fix>& fixes)
{
    gpsfake::Script s;
    s.startTime = kFileStart;
    for (size_t i = 0; i < fixes.size(); ++i) {
        const Fix& f = fixes[i];
        s.frames.push_back(Info(
            f.offsetUs, {Gps(f.valid, f.lon, f.lat, f.dir, f.speed, f.unit), Sensor(f.x, f.y, f.z, f.scale), false, 0},
            i % 2 ? gpsfake::kInfoBeside : gpsfake::kInfoAlone));
    }
    return s;
}

// Reference wall-clock text, computed through the C library's calendar.
std::string WallText(SYSTEMTIME start, int64_t offsetUs)
{
    // Builds the expected text through timegm and gmtime_r, so day, month and year rollover come
    // from the C library and not from the export's own calendar.
    std::tm tm{};
    tm.tm_year = start.wYear - 1900;
    tm.tm_mon = start.wMonth - 1;
    tm.tm_mday = start.wDay;
    tm.tm_hour = start.wHour;
    tm.tm_min = start.wMinute;
    tm.tm_sec = start.wSecond;
    // The offset is cut to whole milliseconds. For example, start 23:59:59.500 plus 600,000 µs
    // gives 1100 ms past that second, which is 00:00:00.100 of the next day.
    const int64_t totalMs = int64_t(::timegm(&tm)) * 1000 + start.wMilliseconds + offsetUs / 1000;
    const std::time_t secs = static_cast<std::time_t>(totalMs / 1000);
    std::tm out{};
    ::gmtime_r(&secs, &out);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &out);
    // Pads milliseconds to three digits: 5 becomes "005" and 50 becomes "050".
    return std::string(buf) + "." + (totalMs % 1000 < 100 ? (totalMs % 1000 < 10 ? "00" : "0") : "") +
           std::to_string(totalMs % 1000);
}

const char* UnitName(int u) { return u == 1 ? "km/h" : u == 2 ? "mph" : u == 3 ? "knots" : ""; }

TEST_F(ExportScript, GpsTextHasOneLinePerFixWithTimeAndUnits)
{
    const auto fixes = MakeFixes(20);
    const SYSTEMTIME start = MakeTime(2024, 12, 31, 23, 59, 59, 500);  // the span runs into the new year
    GPSEXPORT_HANDLE h = Open(Write("ch01.avi", ScriptOf(fixes)), start);
    // The target is the recording itself; the export names its output by appending "_GPS.txt".
    ASSERT_EQ(GpsDataExport_ExportFile(h, GPSEXPORT_KIND_GPS_TXT, (m_dir / "ch01.avi").c_str()), GPSEXPORT_OK);
    const std::string out = FilePathOf(h);
    EXPECT_EQ(out, (m_dir / "ch01.avi_GPS.txt").string());
    Collector c;
    // 60 s covers the 3.8 s of fixes, so every frame is exported.
    ASSERT_TRUE(RunToEnd(h, c, 0, 60000));
    EXPECT_EQ(c.lastResult, GPSEXPORT_OK);

    const auto lines = ReadLines(out);
    ASSERT_EQ(lines.size(), 1 + fixes.size());
    EXPECT_EQ(lines[0], "Time,Valid,Longitude(deg),Latitude(deg),Speed,Speed unit,Direction(deg)");
    for (size_t i = 0; i < fixes.size(); ++i) {
        const Fix& f = fixes[i];
        // Longitude and latitude take six decimals, speed is divided by 100 to two decimals, and
        // direction is the plain integer.
        const std::string expect = WallText(start, f.offsetUs) + "," + (f.valid ? "1" : "0") + "," + F(f.lon, 6) + "," +
                                   F(f.lat, 6) + "," + F(f.speed / 100.0, 2) + "," + UnitName(f.unit) + "," +
                                   std::to_string(f.dir);
        EXPECT_EQ(lines[i + 1], expect) << i;
    }
    // lines[0] is the header, so lines[4] is fix 3.
    EXPECT_EQ(lines[4].substr(0, 23), "2025-01-01 00:00:00.100");  // fix 3, 0.6 s after the start
    EXPECT_EQ(GpsDataExport_CloseFile(h), GPSEXPORT_OK);
}

TEST_F(ExportScript, SensorTextSkipsUnusableSamples)
{
    // Every fourth sample has no scale and is no sample, with values or without (every eighth).
    auto fixes = MakeFixes(16);
    // This touches indexes 7 and 15. Both already have scale 0 (7 % 4 == 3), so zeroing their
    // values only tests a scaleless sample that also reads as zero.
    for (size_t i = 7; i < fixes.size(); i += 8)
        fixes[i].x = fixes[i].y = fixes[i].z = 0;
    gpsfake::Script s = ScriptOf(fixes);
    // A valid GPS fix at 4 s with an empty sensor block. The expected lines come only from the
    // fixes, so this frame must yield no sensor line.
    s.frames.push_back(Info(4'000'000, {Gps(1, 1, 1, 1, 1, 1), {}, false, 0}));  // no sensor block at all
    GPSEXPORT_HANDLE h = Open(Write("ch02.h264", s));
    ASSERT_EQ(GpsDataExport_ExportFile(h, GPSEXPORT_KIND_SENSOR_TXT, (m_dir / "ch02.h264").c_str()), GPSEXPORT_OK);
    const std::string out = FilePathOf(h);
    EXPECT_EQ(out, (m_dir / "ch02.h264_SENSOR.txt").string());
    Collector c;
    ASSERT_TRUE(RunToEnd(h, c, 0, 60000));

    std::vector<std::string> expect = {"Time,X(g),Y(g),Z(g)"};
    for (const Fix& f : fixes) {
        if (f.scale == 0) continue;
        // The same start Open uses by default.
        expect.push_back(WallText(MakeTime(2024, 5, 1, 10, 0, 0), f.offsetUs) + "," + F(f.x / 16.0, 4) + "," +
                         F(f.y / 16.0, 4) + "," + F(f.z / 16.0, 4));
    }
    EXPECT_EQ(ReadLines(out), expect);
    EXPECT_EQ(GpsDataExport_CloseFile(h), GPSEXPORT_OK);
}

TEST_F(ExportScript, KmlIsValidXmlWithTrackOfValidFixes)
{
    const auto fixes = MakeFixes(12);
    // The name carries &, <, " and >, so the KML is well formed only if the export escapes them,
    // and ReadKml gives the name back unescaped.
    const std::string name = "trip&<\"1\">.avi";
    GPSEXPORT_HANDLE h = Open(Write(name, ScriptOf(fixes)));
    ASSERT_EQ(GpsDataExport_ExportFile(h, GPSEXPORT_KIND_KML, (m_dir / name).c_str()), GPSEXPORT_OK);
    const std::string out = FilePathOf(h);
    EXPECT_EQ(out, (m_dir / (name + ".kml")).string());
    Collector c;
    ASSERT_TRUE(RunToEnd(h, c, 0, 60000));

    const KmlContent k = ReadKml(out);
    EXPECT_EQ(k.name, name);
    std::vector<const Fix*> valid;
    for (const Fix& f : fixes)
        if (f.valid) valid.push_back(&f);
    ASSERT_EQ(k.line.size(), valid.size());
    for (size_t i = 0; i < valid.size(); ++i) {
        EXPECT_NEAR(k.line[i].first, valid[i]->lon, 5e-7) << i;
        EXPECT_NEAR(k.line[i].second, valid[i]->lat, 5e-7) << i;
    }
    ASSERT_EQ(k.points.size(), 2u);
    EXPECT_EQ(k.points[0].name, "Start");
    EXPECT_NEAR(k.points[0].lon, valid.front()->lon, 5e-7);
    // Fix 0 is valid and sits at offset 0.
    EXPECT_EQ(k.points[0].when, "2024-05-01T10:00:00");
    EXPECT_EQ(k.points[1].name, "End");
    EXPECT_NEAR(k.points[1].lat, valid.back()->lat, 5e-7);
    // Fix 11 is the last valid one of twelve (11 % 5 == 1). Its 2.2 s offset is printed as whole
    // seconds.
    EXPECT_EQ(k.points[1].when, "2024-05-01T10:00:02");  // offset 2.2 s
    EXPECT_EQ(GpsDataExport_CloseFile(h), GPSEXPORT_OK);
}

TEST_F(ExportScript, KmlWithFewValidFixesIsStillValid)
{
    struct Case {
        const char* what;
        std::vector<bool> valid;
        size_t line, points;
    };
    // A single valid fix still gets Start and End points but no line; no valid fix gives neither.
    const Case cases[] = {
        {"no valid fix", {false, false}, 0, 0},
        {"one valid fix", {false, true, false}, 0, 2},
        {"two valid fixes", {true, false, true}, 2, 2},
    };
    for (const auto& cs : cases) {
        gpsfake::Script s;
        s.startTime = kFileStart;
        for (size_t i = 0; i < cs.valid.size(); ++i)
            s.frames.push_back(Info(int64_t(i) * 1000, {Gps(cs.valid[i], 10.0 + i, 20.0, 0, 0, 1), {}, false, 0}));
        GPSEXPORT_HANDLE h = Open(Write("few.avi", s));
        ASSERT_EQ(GpsDataExport_ExportFile(h, GPSEXPORT_KIND_KML, (m_dir / "few.avi").c_str()), GPSEXPORT_OK);
        const std::string out = FilePathOf(h);
        Collector c;
        ASSERT_TRUE(RunToEnd(h, c, 0, 1000));
        const KmlContent k = ReadKml(out);
        EXPECT_EQ(k.line.size(), cs.line) << cs.what;
        EXPECT_EQ(k.points.size(), cs.points) << cs.what;
        EXPECT_EQ(GpsDataExport_CloseFile(h), GPSEXPORT_OK);
        fs::remove(out);
    }
}

TEST_F(ExportScript, SpanSelectsFramesByOffsetFromTheStart)
{
    const auto fixes = MakeFixes(30);  // 0 .. 5.8 s
    GPSEXPORT_HANDLE h = Open(Write("span.avi", ScriptOf(fixes)));
    Collector c;
    // Both ends are inclusive, so 1000..2000 ms at 200 ms steps yields six frames.
    ASSERT_TRUE(RunToEnd(h, c, 1000, 2000));
    std::vector<uint64_t> times;
    for (const auto& r : c.rows)
        times.push_back(r.time - kFileStart);
    EXPECT_EQ(times, (std::vector<uint64_t>{1'000'000, 1'200'000, 1'400'000, 1'600'000, 1'800'000, 2'000'000}));
    EXPECT_EQ(c.ends, 1);
    EXPECT_EQ(GpsDataExport_CloseFile(h), GPSEXPORT_OK);
}

TEST_F(ExportScript, WithoutKindRowsArriveAndNoFileIsWritten)
{
    const auto fixes = MakeFixes(8);
    // No ExportFile follows, so the handle has no output path and the run only delivers rows;
    // channel 7 must come back in each row.
    GPSEXPORT_HANDLE h = Open(Write("rows.avi", ScriptOf(fixes)), MakeTime(2024, 5, 1, 10, 0, 0), 7);
    EXPECT_EQ(FilePathOf(h), "");
    Collector c;
    ASSERT_TRUE(RunToEnd(h, c, 0, 60000));
    EXPECT_EQ(Entries(), 1u) << "only the recording itself";
    ASSERT_EQ(c.rows.size(), fixes.size());
    for (size_t i = 0; i < fixes.size(); ++i) {
        const Fix& f = fixes[i];
        const auto expectBytes =
            BuildFrame({Gps(f.valid, f.lon, f.lat, f.dir, f.speed, f.unit), Sensor(f.x, f.y, f.z, f.scale), false, 0});
        EXPECT_EQ(c.rows[i].channel, 7);
        EXPECT_EQ(c.rows[i].length, 72);
        // The row carries the frame byte for byte as the script gave it.
        EXPECT_EQ(c.rows[i].frame, expectBytes) << i;
        // Frame time on the file's timeline, above 2^32 so the high word is used.
        EXPECT_EQ(c.rows[i].time, uint64_t(kFileStart + f.offsetUs)) << i;
    }
    EXPECT_EQ(GpsDataExport_CloseFile(h), GPSEXPORT_OK);
}

TEST_F(ExportScript, MalformedFramesAreSkippedNeverOverRead)
{
    gpsfake::Script s;
    s.startTime = kFileStart;
    // A well-formed frame with only a GPS block.
    auto good = [&](int64_t t) { s.frames.push_back(Info(t, {Gps(1, 1.5, 2.5, 3, 4, 1), {}, false, 0})); };
    // reportedDelta changes the length in the frame header. A negative delta also cuts the data to
    // that length, floored at 0, so the reader hands out exactly the reported bytes. Zero or
    // positive deltas leave the data whole.
    auto bad = [&](int64_t t, const FramePlan& plan, int reportedDelta, int mode = gpsfake::kInfoAlone) {
        auto f = Info(t, plan, mode);
        f.reportedLength += reportedDelta;
        if (reportedDelta < 0) f.data.resize(static_cast<size_t>(std::max(0, f.reportedLength)));
        s.frames.push_back(f);
    };
    good(0);
    bad(1000, {Gps(1, 1, 1, 1, 1, 1), {}, false, 0}, -1);                  // reader gives fewer bytes than wLength
    bad(2000, {Gps(1, 1, 1, 1, 1, 1), Sensor(1, 1, 1, 1), false, -1}, 0);  // sensor block cut by wLength
    bad(3000, {{}, Sensor(1, 1, 1, 1), false, -10}, 0, gpsfake::kInfoBeside);
    bad(4000, {Gps(1, 1, 1, 1, 1, 1), Sensor(1, 1, 1, 1), true, 20}, 0);  // wLength over the record size
    bad(5000, {{}, {}, false, 0}, -2);                                    // below the head
    bad(6000, {{}, {}, false, 0}, -4);                                    // empty
    good(7000);
    GPSEXPORT_HANDLE h = Open(Write("bad.avi", s));
    ASSERT_EQ(GpsDataExport_ExportFile(h, GPSEXPORT_KIND_GPS_TXT, (m_dir / "bad.avi").c_str()), GPSEXPORT_OK);
    const std::string out = FilePathOf(h);
    Collector c;
    ASSERT_TRUE(RunToEnd(h, c, 0, 60000));
    // Only the two good frames reach the row callback; none of the malformed ones is written or
    // passed on.
    ASSERT_EQ(c.rows.size(), 2u);
    EXPECT_EQ(c.rows[0].time, uint64_t(kFileStart));
    EXPECT_EQ(c.rows[1].time, uint64_t(kFileStart + 7000));
    // A header and the two good lines.
    EXPECT_EQ(ReadLines(out).size(), 3u);
    EXPECT_EQ(GpsDataExport_CloseFile(h), GPSEXPORT_OK);
}

TEST_F(ExportScript, StopLeavesNoCallbackAfterItReturns)
{
    // 3000 fixes at 200 ms make a 600 s run, still going whenever Stop is called.
    const std::string path = Write("long.avi", ScriptOf(MakeFixes(3000)));
    struct Guard {
        std::atomic<bool> stopped{false};
        std::atomic<int> late{0};
        std::atomic<int> rows{0};
        std::atomic<bool> ended{false};
        Waiter waiter;
    };
    // Kinds cycle by i % 3 through none, GPS text and KML, so each is stopped many times at
    // different points.
    for (int i = 0; i < 150; ++i) {
        Guard g;
        GPSEXPORT_HANDLE h = Open(path);
        const int kinds[] = {GPSEXPORT_KIND_NONE, GPSEXPORT_KIND_GPS_TXT, GPSEXPORT_KIND_KML};
        const int kind = kinds[i % 3];
        if (kind) {
            ASSERT_EQ(GpsDataExport_ExportFile(h, kind, (m_dir / "long.avi").c_str()), GPSEXPORT_OK);
        }
        const std::string out = FilePathOf(h);
        // The callbacks count rows and record any call that comes after the test has marked the
        // run stopped.
        GpsDataExport_SetBFrameCallBack(h, &g, [](int, _tagBFrame*, int, uint32_t, uint32_t, void* u) {
            auto* gg = static_cast<Guard*>(u);
            if (gg->stopped) ++gg->late;
            ++gg->rows;
            gg->waiter.Notify();
        });
        GpsDataExport_SetEndCallBack(h, &g, [](int, void* u) {
            auto* gg = static_cast<Guard*>(u);
            if (gg->stopped) ++gg->late;
            gg->ended = true;
            gg->waiter.Notify();
        });
        ASSERT_EQ(GpsDataExport_Start(h, 0, 1'000'000), GPSEXPORT_OK);
        // Stopped at once, or after a few rows: counted rather than timed.
        if (i % 4) {
            // When i % 4 == 0 the run is stopped at once. Otherwise the test waits for i % 7 rows
            // or the end; i = 5, for example, waits for five rows.
            ASSERT_TRUE(g.waiter.Wait([&] { return g.rows >= i % 7 || g.ended; }));
        }
        ASSERT_EQ(GpsDataExport_Stop(h), GPSEXPORT_OK);
        // Set only after Stop returned, so any callback that sees it came too late.
        g.stopped = true;
        // Nothing may come now. Closing joins whatever thread the handle still has, so a callback
        // made after Stop returned has come by the time CloseFile returns.
        ASSERT_EQ(GpsDataExport_CloseFile(h), GPSEXPORT_OK);
        EXPECT_EQ(g.late.load(), 0) << "iteration " << i;
        // A stopped file is still a complete document.
        if (kind == GPSEXPORT_KIND_KML && i % 15 == 2) ReadKml(out);
        if (kind == GPSEXPORT_KIND_GPS_TXT) {
            // A stopped GPS text file still holds at least its header.
            EXPECT_FALSE(ReadLines(out).empty());
        }
        if (!out.empty()) fs::remove(out);
    }
}

TEST_F(ExportScript, EndCallbackComesOnceAndStopAfterTheEndIsQuiet)
{
    GPSEXPORT_HANDLE h = Open(Write("once.avi", ScriptOf(MakeFixes(5))));
    Collector c;
    ASSERT_TRUE(RunToEnd(h, c, 0, 60000));
    // No second end: Stop joins the reader thread, so every end of this run has come by its return.
    EXPECT_EQ(GpsDataExport_Stop(h), GPSEXPORT_OK);
    EXPECT_EQ(c.ends, 1);
    EXPECT_EQ(c.rows.size(), 5u);
    // Without a file the same handle can run again.
    c.ends = 0;
    ASSERT_TRUE(RunToEnd(h, c, 0, 60000));
    // The same Collector keeps its rows, so the second run adds five to the first five.
    EXPECT_EQ(c.rows.size(), 10u);
    EXPECT_EQ(GpsDataExport_Stop(h), GPSEXPORT_OK);
    EXPECT_EQ(GpsDataExport_CloseFile(h), GPSEXPORT_OK);
    // A handle already closed is refused with an error.
    EXPECT_EQ(GpsDataExport_CloseFile(h), GPSEXPORT_ERROR) << "a closed handle is refused";
}

TEST_F(ExportScript, CallsThatWouldJoinTheCallbacksOwnThreadAreRefusedInsideIt)
{
    GPSEXPORT_HANDLE h = Open(Write("inside.avi", ScriptOf(MakeFixes(5))));
    struct Inside {
        GPSEXPORT_HANDLE h = nullptr;
        std::atomic<int> stopRc{0}, closeRc{0}, uninitRc{0};
        std::atomic<bool> ended{false};
        Waiter waiter;
    } in;
    in.h = h;
    // The end callback runs on the library's reader thread. Stop, CloseFile and UnInitialize would
    // each have to join that thread, so all three must return an error here.
    GpsDataExport_SetEndCallBack(h, &in, [](int, void* u) {
        auto* self = static_cast<Inside*>(u);
        self->stopRc = GpsDataExport_Stop(self->h);
        self->closeRc = GpsDataExport_CloseFile(self->h);
        self->uninitRc = GpsDataExport_UnInitialize();
        self->ended = true;
        self->waiter.Notify();
    });
    ASSERT_EQ(GpsDataExport_Start(h, 0, 60000), GPSEXPORT_OK);
    ASSERT_TRUE(in.waiter.Wait([&] { return in.ended.load(); }));
    EXPECT_EQ(in.stopRc, GPSEXPORT_ERROR);
    EXPECT_EQ(in.closeRc, GPSEXPORT_ERROR);
    EXPECT_EQ(in.uninitRc, GPSEXPORT_ERROR);
    // Nothing was taken down: the handle closes from outside, the library still opens files.
    EXPECT_EQ(GpsDataExport_CloseFile(h), GPSEXPORT_OK);
    // The library still opens and closes new handles after the refused UnInitialize.
    GPSEXPORT_HANDLE again = Open(Write("again.avi", ScriptOf(MakeFixes(2))));
    EXPECT_EQ(GpsDataExport_CloseFile(again), GPSEXPORT_OK);
}

TEST_F(ExportScript, OutputNamesAreUniqueAndReserved)
{
    const std::string rec = Write("x.avi", ScriptOf(MakeFixes(2)));
    GPSEXPORT_HANDLE a = Open(rec);
    // Two handles on one recording compete for the same output names.
    GPSEXPORT_HANDLE b = Open(rec);
    ASSERT_EQ(GpsDataExport_ExportFile(a, GPSEXPORT_KIND_GPS_TXT, rec.c_str()), GPSEXPORT_OK);
    ASSERT_EQ(GpsDataExport_ExportFile(b, GPSEXPORT_KIND_GPS_TXT, rec.c_str()), GPSEXPORT_OK);
    EXPECT_EQ(FilePathOf(a), rec + "_GPS.txt");
    // While a's name is reserved, b gets the first free suffix, "_1".
    EXPECT_EQ(FilePathOf(b), rec + "_GPS_1.txt");
    ASSERT_EQ(GpsDataExport_ExportFile(b, GPSEXPORT_KIND_GPS_TXT, rec.c_str()), GPSEXPORT_OK);
    EXPECT_EQ(FilePathOf(b), rec + "_GPS_1.txt") << "choosing again frees the earlier reservation";
    ASSERT_EQ(GpsDataExport_ExportFile(b, GPSEXPORT_KIND_SENSOR_TXT, rec.c_str()), GPSEXPORT_OK);
    // Choosing the sensor kind frees b's GPS name. "_SENSOR.txt" is free, so no suffix is added.
    EXPECT_EQ(FilePathOf(b), rec + "_SENSOR.txt");
    // A reservation alone writes nothing to disk.
    EXPECT_FALSE(fs::exists(rec + "_GPS_1.txt"));

    // A relative target is made absolute.
    const fs::path cwd = fs::current_path();
    // The working directory is restored before any assertion can return early.
    fs::current_path(m_dir);
    ASSERT_EQ(GpsDataExport_ExportFile(b, GPSEXPORT_KIND_KML, "x.avi"), GPSEXPORT_OK);
    fs::current_path(cwd);
    // The relative "x.avi" resolves under m_dir, the same place as rec.
    EXPECT_EQ(FilePathOf(b), rec + ".kml");

    // A name reserved but never written disappears with the handle; a written one stays.
    Collector c;
    ASSERT_TRUE(RunToEnd(a, c, 0, 60000));
    EXPECT_EQ(GpsDataExport_CloseFile(a), GPSEXPORT_OK);
    EXPECT_EQ(GpsDataExport_CloseFile(b), GPSEXPORT_OK);
    EXPECT_TRUE(fs::exists(rec + "_GPS.txt"));
    EXPECT_FALSE(fs::exists(rec + ".kml"));
    // The recording and a's GPS text.
    EXPECT_EQ(Entries(), 2u);
}

// An export killed half way leaves no part of its document: the folder holds what it held before,
// an older export of the recording byte for byte. The export runs in a child process whose row
// callback tells the test, half way through, that it waits to be killed.
TEST_F(ExportScript, KilledExportLeavesNothing)
{
    // 400 fixes, so the row callback reaches its 200th row well before the end.
    const std::string rec = Write("k.avi", ScriptOf(MakeFixes(400)));
    // The older export the kill must leave untouched, byte for byte.
    const std::string older = "<?xml version=\"1.0\"?><kml/>\n";
    {
        std::ofstream f(rec + ".kml", std::ios::binary);
        f << older;
    }
    // Snapshots every file in the folder as a map from name to content.
    const auto contents = [&] {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::directory_iterator(m_dir)) {
            std::ifstream f(e.path(), std::ios::binary);
            out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(f), {});
        }
        return out;
    };
    const auto before = contents();
    for (int kind : {GPSEXPORT_KIND_KML, GPSEXPORT_KIND_GPS_TXT}) {
        SCOPED_TRACE(kind);
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // In the child, any setup failure exits with code 2 without writing. The parent's read
        // then sees end of file, and halfWay is false.
        if (child == 0) {
            close(pipeFds[0]);
            // Statics, because the row callback is a captureless lambda passed as a plain function
            // pointer.
            static int s_handshake = pipeFds[1];
            static std::atomic<int> s_rows{0};
            GPSEXPORT_HANDLE h = nullptr;
            const _tagRecGroup g = MakeGroup({rec}, MakeTime(2024, 5, 1, 10, 0, 0));
            int channel = 0;
            if (GpsDataExport_OpenFile(kPlugin, &g, &channel, 1, &h) != GPSEXPORT_OK) _exit(2);
            if (GpsDataExport_ExportFile(h, kind, rec.c_str()) != GPSEXPORT_OK) _exit(2);
            const auto onRow = [](int, _tagBFrame*, int, uint32_t, uint32_t, void*) {
                // On the 200th row the callback tells the parent and then blocks the library's
                // thread forever, half way through the export.
                if (++s_rows < 200) return;
                const char c = 'w';
                if (write(s_handshake, &c, 1) != 1) _exit(2);
                for (;;)
                    pause();
            };
            GpsDataExport_SetBFrameCallBack(h, nullptr, onRow);
            GpsDataExport_Start(h, 0, 1'000'000);
            // The child's main thread sleeps until it is killed.
            for (;;)
                pause();
        }
        // Closing the write end here lets the parent's read return 0 if the child dies without
        // writing.
        close(pipeFds[1]);
        char c = 0;
        const bool halfWay = read(pipeFds[0], &c, 1) == 1;
        close(pipeFds[0]);
        // Taken while the child is blocked mid-export, to show nothing visible was written yet.
        const auto during = contents();
        // SIGKILL gives the child no chance to clean up, so only what was already on disk remains.
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(halfWay) << "the export did not reach half way";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        EXPECT_EQ(during, before) << "nothing shows while the export writes";
        EXPECT_EQ(contents(), before);
    }
}

TEST_F(ExportScript, RefusedTargetsAndKinds)
{
    const std::string rec = Write("r.avi", ScriptOf(MakeFixes(2)));
    GPSEXPORT_HANDLE h = Open(rec);
    struct Case {
        const char* what;
        int kind;
        std::string target;
    };
    const Case cases[] = {
        {"kind 3", 3, rec},
        {"kind 8", 8, rec},
        {"kinds combined", GPSEXPORT_KIND_KML | GPSEXPORT_KIND_GPS_TXT, rec},
        {"negative kind", -1, rec},
        {"empty target", GPSEXPORT_KIND_KML, ""},
        {"missing folder", GPSEXPORT_KIND_KML, (m_dir / "none" / "r.avi").string()},
        {"261 characters with the suffix", GPSEXPORT_KIND_GPS_TXT,
         (m_dir / std::string(252 - m_dir.string().size(), 'n')).string()},
        {"260 characters", GPSEXPORT_KIND_KML, std::string(260, 'n')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GpsDataExport_ExportFile(h, c.kind, c.target.c_str()), GPSEXPORT_ERROR) << c.what;
    EXPECT_EQ(GpsDataExport_ExportFile(h, GPSEXPORT_KIND_KML, nullptr), GPSEXPORT_ERROR);
    // Refused calls reserve nothing, so only r.avi is in the folder.
    EXPECT_EQ(Entries(), 1u);
    // 259 characters with the suffix still fit a 260-byte buffer.
    const std::string longest = (m_dir / std::string(250 - m_dir.string().size(), 'n')).string();
    ASSERT_EQ(GpsDataExport_ExportFile(h, GPSEXPORT_KIND_GPS_TXT, longest.c_str()), GPSEXPORT_OK);
    char full[260];
    ASSERT_EQ(GpsDataExport_GetFilePath(h, full, sizeof full), GPSEXPORT_OK);
    // 259 characters plus the terminator fill the 260-byte buffer exactly.
    EXPECT_EQ(std::strlen(full), 259u);

    ASSERT_EQ(GpsDataExport_ExportFile(h, GPSEXPORT_KIND_KML, rec.c_str()), GPSEXPORT_OK);
    // The KML path is longer than seven characters. The pre-filled "x" shows a failed call still
    // leaves an empty string.
    char small[8] = "x";
    EXPECT_EQ(GpsDataExport_GetFilePath(h, small, sizeof small), GPSEXPORT_ERROR);
    EXPECT_STREQ(small, "");
    // A start after the end is refused, and so is a negative start.
    EXPECT_EQ(GpsDataExport_Start(h, 10, 5), GPSEXPORT_ERROR);
    EXPECT_EQ(GpsDataExport_Start(h, -1, 5), GPSEXPORT_ERROR);
    EXPECT_EQ(GpsDataExport_CloseFile(h), GPSEXPORT_OK);
}

TEST_F(ExportScript, UnwritableOutputEndsWithAnError)
{
    const std::string rec = Write("w.avi", ScriptOf(MakeFixes(3)));
    GPSEXPORT_HANDLE h = Open(rec);
    ASSERT_EQ(GpsDataExport_ExportFile(h, GPSEXPORT_KIND_GPS_TXT, rec.c_str()), GPSEXPORT_OK);
    const std::string out = FilePathOf(h);
    fs::remove(out);
    // The reserved output name is now a directory, so the write fails only during the run.
    fs::create_directory(out);  // something else took the reserved name
    Collector c;
    ASSERT_TRUE(RunToEnd(h, c, 0, 60000));
    EXPECT_EQ(c.lastResult, GPSEXPORT_ERROR);
    // A failed write still ends the run with exactly one end callback, which carries the error.
    EXPECT_EQ(c.ends, 1);
    EXPECT_EQ(GpsDataExport_CloseFile(h), GPSEXPORT_OK);
}

TEST_F(ExportScript, BadHandlesAndGroupsAreRefused)
{
    // A value OpenFile never returned.
    const auto bogus = reinterpret_cast<GPSEXPORT_HANDLE>(uintptr_t(0xDEAD));
    for (GPSEXPORT_HANDLE h : {GPSEXPORT_HANDLE(nullptr), bogus}) {
        // Pre-filled so the STREQ shows GetFilePath empties the buffer even when it refuses the
        // handle.
        char buf[16] = "x";
        EXPECT_EQ(GpsDataExport_ExportFile(h, 1, "/tmp/a"), GPSEXPORT_ERROR);
        EXPECT_EQ(GpsDataExport_GetFilePath(h, buf, sizeof buf), GPSEXPORT_ERROR);
        EXPECT_STREQ(buf, "");
        EXPECT_EQ(GpsDataExport_SetBFrameCallBack(h, nullptr, nullptr), GPSEXPORT_ERROR);
        EXPECT_EQ(GpsDataExport_SetEndCallBack(h, nullptr, nullptr), GPSEXPORT_ERROR);
        EXPECT_EQ(GpsDataExport_Start(h, 0, 1), GPSEXPORT_ERROR);
        EXPECT_EQ(GpsDataExport_Stop(h), GPSEXPORT_ERROR);
        EXPECT_EQ(GpsDataExport_CloseFile(h), GPSEXPORT_ERROR);
    }
    const std::string rec = Write("g.avi", ScriptOf(MakeFixes(2)));
    _tagRecGroup g = MakeGroup({rec}, MakeTime(2024, 1, 1, 0, 0, 0));
    // Pre-set so the next check shows OpenFile clears the out handle on failure.
    GPSEXPORT_HANDLE h = bogus;
    EXPECT_EQ(GpsDataExport_OpenFile("nosuch.so", &g, nullptr, 1, &h), GPSEXPORT_ERROR);
    EXPECT_EQ(h, nullptr);
    // A channel count of 0 gives GPSEXPORT_NO_FILE, not an error.
    EXPECT_EQ(GpsDataExport_OpenFile(kPlugin, &g, nullptr, 0, &h), GPSEXPORT_NO_FILE);
    EXPECT_EQ(GpsDataExport_OpenFile(kPlugin, nullptr, nullptr, 1, &h), GPSEXPORT_ERROR);
    EXPECT_EQ(GpsDataExport_OpenFile(nullptr, &g, nullptr, 1, &h), GPSEXPORT_ERROR);
    EXPECT_EQ(GpsDataExport_OpenFile(kPlugin, &g, nullptr, 1, nullptr), GPSEXPORT_ERROR);
    _tagRecGroup missing = MakeGroup({(m_dir / "missing.avi").string()}, MakeTime(2024, 1, 1, 0, 0, 0));
    // A group whose only file does not exist is an error and leaves no handle.
    EXPECT_EQ(GpsDataExport_OpenFile(kPlugin, &missing, nullptr, 1, &h), GPSEXPORT_ERROR);
    EXPECT_EQ(h, nullptr);
    // The group claims one file but sets nothing else, which gives GPSEXPORT_NO_FILE.
    _tagRecGroup empty{};
    empty.nCount = 1;
    EXPECT_EQ(GpsDataExport_OpenFile(kPlugin, &empty, nullptr, 1, &h), GPSEXPORT_NO_FILE);
}

TEST_F(ExportScript, StopAndCloseFromInsideACallbackAreRefused)
{
    GPSEXPORT_HANDLE h = Open(Write("cb.avi", ScriptOf(MakeFixes(3))));
    struct Ctx {
        GPSEXPORT_HANDLE h;
        std::atomic<int> stopResult{-1}, closeResult{-1};
        Collector c;
    };
    Ctx ctx;
    ctx.h = h;
    // Every row callback tries Stop and CloseFile on its own handle. The end callback goes to a
    // separate Collector so the test can wait for it.
    GpsDataExport_SetBFrameCallBack(h, &ctx, [](int, _tagBFrame*, int, uint32_t, uint32_t, void* u) {
        auto* x = static_cast<Ctx*>(u);
        x->stopResult = GpsDataExport_Stop(x->h);
        x->closeResult = GpsDataExport_CloseFile(x->h);
    });
    GpsDataExport_SetEndCallBack(h, &ctx.c, &Collector::OnEnd);
    ASSERT_EQ(GpsDataExport_Start(h, 0, 60000), GPSEXPORT_OK);
    ASSERT_TRUE(ctx.c.WaitEnd());
    EXPECT_EQ(ctx.stopResult.load(), GPSEXPORT_ERROR);
    EXPECT_EQ(ctx.closeResult.load(), GPSEXPORT_ERROR);
    // The refusals inside the callback left the handle intact, so it still closes from outside.
    EXPECT_EQ(GpsDataExport_CloseFile(h), GPSEXPORT_OK);
}

}  // namespace

namespace {

TEST_F(ExportScript, ReleasingTheLibraryStopsOpenExportsFirst)
{
    // 3000 fixes make a run long enough to still be delivering rows when the library is released.
    const std::string path = Write("release.avi", ScriptOf(MakeFixes(3000)));
    GPSEXPORT_HANDLE h = Open(path);
    struct Guard {
        std::atomic<bool> released{false};
        std::atomic<int> late{0};
        std::atomic<int> rows{0};
        Waiter waiter;
    };
    Guard g;
    GpsDataExport_SetBFrameCallBack(h, &g, [](int, _tagBFrame*, int, uint32_t, uint32_t, void* u) {
        auto* gg = static_cast<Guard*>(u);
        if (gg->released) ++gg->late;
        ++gg->rows;
        gg->waiter.Notify();
    });
    ASSERT_EQ(GpsDataExport_Start(h, 0, 1'000'000), GPSEXPORT_OK);
    ASSERT_TRUE(g.waiter.Wait([&] { return g.rows > 0; }));  // released while rows are coming
    // The suite holds one reference; this is the last release, which unloads the plug-ins.
    EXPECT_EQ(GpsDataExport_UnInitialize(), GPSEXPORT_OK);
    // Set only after UnInitialize returned, so any row that sees it was delivered after the
    // release.
    g.released = true;
    const int rowsAtRelease = g.rows.load();
    EXPECT_EQ(GpsDataExport_Stop(h), GPSEXPORT_ERROR) << "the handle went with the library";
    EXPECT_EQ(GpsDataExport_UnInitialize(), GPSEXPORT_ERROR) << "not initialised any more";
    GpsDataExport_Initialize();  // for the rest of the suite
    // No row after the release. A new export of the same recording runs to its end meanwhile: a
    // reader of the released one, had it been left running, would have delivered rows by then.
    GPSEXPORT_HANDLE again = Open(path);
    Collector c;
    // 10,000 ms at 200 ms steps is 50 intervals, hence 51 frames.
    ASSERT_TRUE(RunToEnd(again, c, 0, 10'000));
    EXPECT_EQ(c.rows.size(), 51u);  // 0 to 10 s, both ends included
    EXPECT_EQ(g.late.load(), 0);
    // The row count has not moved since the release.
    EXPECT_EQ(g.rows.load(), rowsAtRelease);
    EXPECT_EQ(GpsDataExport_CloseFile(again), GPSEXPORT_OK);
}

}  // namespace

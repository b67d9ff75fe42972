// The export library on recordings written by the generator and read by the real plug-ins:
// every line of each output against the generator's drive.
#include <algorithm>
#include <cmath>

#include <recgen/AviWriter.h>
#include <recgen/Drive.h>
#include <recgen/QelsWriter.h>

#include "ExportTestSupport.h"

using namespace exporttest;

namespace {

// Degrees survive the recorders' degree-minute storage to within this.
constexpr double kPositionTolerance = 5e-6;

// Maps the speed unit codes 1, 2 and 3 to the names the export writes; any other code gives an
// empty string, so a row with an unknown unit can only match an empty field.
const char* UnitName(int u) { return u == 1 ? "km/h" : u == 2 ? "mph" : u == 3 ? "knots" : ""; }

// One information frame the export should see: its offset from the file's start and the
// drive sample it was made from.
struct Expected {
    // Microseconds from the file's first frame. For the .h264 recording it is the packet time less
    // the first packet's time; for the AVI it is the chunk index times 100 ms.
    int64_t offsetUs;
    // For the AVI this is the drive sample with its sensor scale replaced by what the chunk really
    // carried, 16 or 0.
    recgen::DriveSample drive;
};

// Hours are fixed at 10 and the minutes are ms / 60000 with no carry, so the text is right only
// for offsets under an hour. Sub-millisecond parts are dropped. Example: 2,050,000 µs gives 2050
// ms, which gives "10:00:02.050" after the day.
std::string Clock(int64_t offsetUs)  // the recordings start at 10:00:00 on 2026-12-14
{
    const int64_t ms = offsetUs / 1000;
    char b[64];
    std::snprintf(b, sizeof b, "2026-12-14 10:%02d:%02d.%03d", int(ms / 60000), int(ms / 1000 % 60), int(ms % 1000));
    return b;
}

// Both recordings are written once for the whole suite and shared read-only by every test. s_qels
// and s_avi hold, in file order, each information frame the export should report.
class ExportRecordings : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Initialised once for the suite and released in TearDownTestSuite, so every handle the
        // tests open lives inside this pair.
        GpsDataExport_Initialize();
        s_dir = MakeTempDir("gpsexport_rec");
        recgen::EncoderConfig video;
        video.width = 64;
        video.height = 48;
        video.fps = 10;
        video.gop = 10;
        // 60 frames at 10 fps. Both recordings are built from these same encoded frames.
        s_frames = recgen::EncodeFrames(video, 60);  // 6 s
        // These helpers use ASSERT inside a static void function, so a failure returns from that
        // helper only; the later size checks then catch an empty expectation list.
        WriteQels();
        WriteAvi();
    }
    static void TearDownTestSuite()
    {
        GpsDataExport_UnInitialize();
        fs::remove_all(s_dir);
    }

    static void WriteQels()
    {
        recgen::QelsRecordingPlan plan;
        plan.path = (s_dir / recgen::QelsFileName(1, 10, 0, 0, false)).string();
        plan.video.width = 64;
        plan.video.height = 48;
        plan.video.fps = 10;
        plan.video.gop = 10;
        plan.seconds = 6;
        plan.audio = recgen::AudioKind::None;
        plan.extraEvery = 3;
        // Some fixes of this drive are invalid. ExpectGpsLines checks only the time and the flag
        // for those.
        plan.drive.invalidEverySec = 4;
        plan.drive.startLongitude = -70.6483;  // west and south: negative coordinates
        plan.drive.startLatitude = -33.4569;
        const auto result = recgen::WriteQelsRecording(plan, s_frames);
        ASSERT_TRUE(result.ok) << result.error;
        s_qelsPath = plan.path;
        // Only packets that carry a drive sample become expectations. Their offsets are taken
        // against the first packet so they line up with the export's offsets from the file start.
        for (const auto& p : result.packets)
            if (p.hasDrive) s_qels.push_back({p.timeUs - result.firstTimeUs, p.drive});
        // The sub-span cases need more than ten frames to mean anything.
        ASSERT_GT(s_qels.size(), 10u);
    }

    static void WriteAvi()
    {
        recgen::AviWriterConfig cfg;
        cfg.nWidth = 64;
        cfg.nHeight = 48;
        cfg.dwRate = 10;
        cfg.bAudioStream = false;
        s_aviPath = (s_dir / recgen::MakeAviRecordingName(10, 0, 0, false, 1)).string();
        recgen::CAviWriter w;
        ASSERT_TRUE(w.Open(s_aviPath, cfg));
        recgen::DriveConfig dc;
        dc.invalidEverySec = 3;
        const recgen::Drive drive(dc);
        // One information chunk follows each video chunk, so information chunk i sits at i × 100
        // ms at 10 fps. Frame 25, for example, is at 2.5 s.
        for (size_t i = 0; i < s_frames.size(); ++i) {
            ASSERT_TRUE(w.AddVideo(s_frames[i].data.data(), s_frames[i].data.size(), s_frames[i].key));
            const int64_t t = int64_t(i) * 100'000;
            const recgen::DriveSample d = drive.At(t);
            recgen::AviInfoSample s;
            s.bValid = d.gps.valid;
            s.nSpeedUnit = static_cast<int8_t>(d.gps.speedUnit);
            // The chunk stores speed in hundredths as an unsigned 16-bit value. For example, 12.34
            // becomes 1234, and the export divides it back to the two decimals ExpectGpsLines
            // compares.
            s.wSpeed = static_cast<uint16_t>(d.gps.speed * 100);
            s.dLatitude = d.gps.latitude;
            s.dLongitude = d.gps.longitude;
            // The drive keeps heading in hundredths of a degree, but the chunk takes degrees.
            s.dHeading = d.gps.headingCenti / 100.0;
            s.bGSensor = i % 4 != 1;  // some chunks without a sensor sample
            s.nX = static_cast<int8_t>(d.sensor.x);
            s.nY = static_cast<int8_t>(d.sensor.y);
            s.nZ = static_cast<int8_t>(d.sensor.z);
            const auto payload = recgen::MakeAviInfoPayload(s);
            ASSERT_TRUE(w.AddInfo(payload.data(), payload.size()));
            // The expectation takes scale 16 where the chunk had a sensor sample and 0 where it
            // had none. The sensor test skips scale 0, and the row test compares nScale with it.
            recgen::DriveSample shown = d;
            shown.sensor.scale = s.bGSensor ? 16 : 0;
            s_avi.push_back({t, shown});
        }
        ASSERT_TRUE(w.Close());
    }

    // Opens a one-file group that starts at the recordings' 10:00:00. EXPECT rather than ASSERT
    // lets it return null on failure, so callers must check the handle.
    GPSEXPORT_HANDLE Open(const char* plugin, const std::string& path)
    {
        const _tagRecGroup g = MakeGroup({path}, MakeTime(2026, 12, 14, 10, 0, 0));
        GPSEXPORT_HANDLE h = nullptr;
        EXPECT_EQ(GpsDataExport_OpenFile(plugin, &g, g.nChannel, 1, &h), GPSEXPORT_OK) << plugin;
        return h;
    }

    // Exports `kind` of [startMs, endMs] into the shared folder; returns the lines.
    std::string Export(const char* plugin, const std::string& path, int kind, int startMs, int endMs, Collector& c)
    {
        GPSEXPORT_HANDLE h = Open(plugin, path);
        if (!h) return {};
        // Chooses the output kind and a target next to the recording. FilePathOf then reads the
        // reserved output name before any row is read.
        EXPECT_EQ(GpsDataExport_ExportFile(h, kind, path.c_str()), GPSEXPORT_OK);
        const std::string out = FilePathOf(h);
        // RunToEnd runs [startMs, endMs] and returns once the end callback has come; c.lastResult
        // is the result that callback reported.
        EXPECT_TRUE(RunToEnd(h, c, startMs, endMs));
        EXPECT_EQ(c.lastResult, GPSEXPORT_OK);
        EXPECT_EQ(GpsDataExport_Stop(h), GPSEXPORT_OK);
        EXPECT_EQ(GpsDataExport_CloseFile(h), GPSEXPORT_OK);
        return out;
    }

    // Expects a header plus one line per expected frame, in order. An invalid fix checks only time
    // and flag. Heading is whole degrees by integer division, so headingCenti 4599 must print
    // "45".
    static void ExpectGpsLines(const std::vector<std::string>& lines, const std::vector<Expected>& want)
    {
        // ASSERT so a count mismatch stops before the loop indexes past the shorter list.
        ASSERT_EQ(lines.size(), want.size() + 1);
        EXPECT_EQ(lines[0], "Time,Valid,Longitude(deg),Latitude(deg),Speed,Speed unit,Direction(deg)");
        for (size_t i = 0; i < want.size(); ++i) {
            const auto f = Split(lines[i + 1], ',');
            ASSERT_EQ(f.size(), 7u) << lines[i + 1];
            const recgen::GpsFix& g = want[i].drive.gps;
            EXPECT_EQ(f[0], Clock(want[i].offsetUs)) << i;
            EXPECT_EQ(f[1], g.valid ? "1" : "0") << i;
            if (!g.valid) continue;  // recorders leave the rest of an invalid fix unset
            EXPECT_NEAR(std::stod(f[2]), g.longitude, kPositionTolerance) << i;
            EXPECT_NEAR(std::stod(f[3]), g.latitude, kPositionTolerance) << i;
            EXPECT_EQ(f[4], F(g.speed, 2)) << i;
            EXPECT_EQ(f[5], UnitName(g.speedUnit)) << i;
            EXPECT_EQ(f[6], std::to_string(g.headingCenti / 100)) << i;
        }
    }

    // Both ends are inclusive, with milliseconds scaled to microseconds. For example, 1500..4000
    // keeps offsets 1,500,000 through 4,000,000, both included.
    static std::vector<Expected> InSpan(const std::vector<Expected>& all, int startMs, int endMs)
    {
        std::vector<Expected> v;
        for (const auto& e : all)
            if (e.offsetUs >= int64_t(startMs) * 1000 && e.offsetUs <= int64_t(endMs) * 1000) v.push_back(e);
        return v;
    }

    // Inline statics, defined in the class. They are filled in SetUpTestSuite and only read by the
    // tests.
    static inline fs::path s_dir;
    static inline std::vector<recgen::EncodedFrame> s_frames;
    static inline std::string s_qelsPath, s_aviPath;
    static inline std::vector<Expected> s_qels, s_avi;
};

// Each plug-in is run over its whole recording and over a sub-span. An end of 600000 ms lies far
// past the 6 s recording, so the whole file is taken.
TEST_F(ExportRecordings, GpsTextMatchesTheDrive)
{
    struct Case {
        const char* plugin;
        const std::string* path;
        const std::vector<Expected>* want;
        int startMs, endMs;
    };
    const Case cases[] = {
        {"recqels.so", &s_qelsPath, &s_qels, 0, 600000},
        {"recqels.so", &s_qelsPath, &s_qels, 1500, 4000},
        {"recvrn.so", &s_aviPath, &s_avi, 0, 600000},
        {"recvrn.so", &s_aviPath, &s_avi, 2000, 2500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.plugin) + " " + std::to_string(c.startMs) + ".." + std::to_string(c.endMs));
        Collector col;
        const std::string out = Export(c.plugin, *c.path, GPSEXPORT_KIND_GPS_TXT, c.startMs, c.endMs, col);
        ExpectGpsLines(ReadLines(out), InSpan(*c.want, c.startMs, c.endMs));
        // The row callback sees every frame of the span, valid or not, so its count equals the
        // number of text lines.
        EXPECT_EQ(col.rows.size(), InSpan(*c.want, c.startMs, c.endMs).size());
        // Removed so the later cases find the folder as the first case did.
        fs::remove(out);
    }
}

// The AVI reader gives the drive's samples scale 16; the .h264 reader leaves the scale 0, so its
// samples are unusable and none is listed, although every frame reaches the row callback.
TEST_F(ExportRecordings, SensorTextMatchesTheDrive)
{
    // The usable flag says whether this reader's samples carry a scale and so should appear as
    // lines.
    for (const auto& [plugin, path, want, usable] :
         {std::tuple{"recvrn.so", &s_aviPath, &s_avi, true}, std::tuple{"recqels.so", &s_qelsPath, &s_qels, false}}) {
        SCOPED_TRACE(plugin);
        Collector col;
        const std::string out = Export(plugin, *path, GPSEXPORT_KIND_SENSOR_TXT, 0, 600000, col);
        std::vector<std::string> expect = {"Time,X(g),Y(g),Z(g)"};
        for (const auto& e : *want) {
            if (!usable || e.drive.sensor.scale == 0) continue;
            // Each axis is divided by the scale 16 and printed to four decimals; x = -8, for
            // example, gives -0.5000.
            expect.push_back(Clock(e.offsetUs) + "," + F(e.drive.sensor.x / 16.0, 4) + "," +
                             F(e.drive.sensor.y / 16.0, 4) + "," + F(e.drive.sensor.z / 16.0, 4));
        }
        EXPECT_EQ(ReadLines(out), expect);
        // Both recordings hold the drive's samples.
        EXPECT_GT(std::count_if(want->begin(), want->end(), [](const auto& e) { return e.drive.sensor.scale != 0; }),
                  20);
        // Rows arrive for every frame, including those whose sensor sample is skipped in the text.
        EXPECT_EQ(col.rows.size(), want->size());
        fs::remove(out);
    }
}

TEST_F(ExportRecordings, KmlTrackHasTheValidFixes)
{
    for (const auto& [plugin, path, want] :
         {std::tuple{"recqels.so", &s_qelsPath, &s_qels}, std::tuple{"recvrn.so", &s_aviPath, &s_avi}}) {
        SCOPED_TRACE(plugin);
        Collector col;
        const std::string out = Export(plugin, *path, GPSEXPORT_KIND_KML, 0, 600000, col);
        EXPECT_EQ(fs::path(out).extension(), ".kml");
        const KmlContent k = ReadKml(out);
        std::vector<const Expected*> valid;
        for (const auto& e : *want)
            if (e.drive.gps.valid) valid.push_back(&e);
        ASSERT_GE(valid.size(), 2u);
        // The track holds only the valid fixes, in file order, with one coordinate pair each.
        ASSERT_EQ(k.line.size(), valid.size());
        for (size_t i = 0; i < valid.size(); ++i) {
            EXPECT_NEAR(k.line[i].first, valid[i]->drive.gps.longitude, kPositionTolerance) << i;
            EXPECT_NEAR(k.line[i].second, valid[i]->drive.gps.latitude, kPositionTolerance) << i;
        }
        ASSERT_EQ(k.points.size(), 2u);
        EXPECT_EQ(k.points[0].name, "Start");
        // The point time is ISO text: the space at position 10 becomes "T" and the first 19
        // characters keep whole seconds. For example, "… 10:00:02.050" becomes "…T10:00:02".
        EXPECT_EQ(k.points[0].when, Clock(valid.front()->offsetUs).replace(10, 1, "T").substr(0, 19));
        EXPECT_EQ(k.points[1].name, "End");
        EXPECT_NEAR(k.points[1].lon, valid.back()->drive.gps.longitude, kPositionTolerance);
        EXPECT_EQ(k.points[1].when, Clock(valid.back()->offsetUs).replace(10, 1, "T").substr(0, 19));
        fs::remove(out);
    }
}

// A channel that starts later than its group, exported alone: the span is the group's and every
// row carries the time its frame was recorded, not that time less the channel's lateness. A span
// before the channel starts, or one of no length between its frames, holds nothing and writes no
// file.
TEST_F(ExportRecordings, ALateChannelsRowsCarryTheirOwnTimes)
{
    constexpr int kLateMs = 6000;  // the file starts at 10:00:00, its group's first file at 09:59:54
    recgen::QelsRecordingPlan early;
    // A second recording whose header time, 09:59:54, is what makes the exported file 6 s late
    // within its group.
    early.path = (s_dir / recgen::QelsFileName(2, 9, 59, 54, false)).string();
    early.header.hour = 9;
    early.header.minute = 59;
    early.header.second = 54;
    early.video.width = 64;
    early.video.height = 48;
    early.video.fps = 10;
    early.video.gop = 10;
    // One second is enough, since this file only sets the group's start.
    early.seconds = 1;
    early.audio = recgen::AudioKind::None;
    ASSERT_TRUE(recgen::WriteQelsRecording(early, s_frames).ok);
    // The late file first: it is the one exported; the other places it.
    const _tagRecGroup g = MakeGroup({s_qelsPath, early.path}, MakeTime(2026, 12, 14, 9, 59, 54));
    // Spans are in group milliseconds. The zero-length case at 8050 ms is 2050 ms into the late
    // file.
    const struct Case {
        int startMs, endMs;  // of the group
        int result;
    } cases[] = {
        {kLateMs, kLateMs + 600000, GPSEXPORT_OK},
        {kLateMs + 1500, kLateMs + 4000, GPSEXPORT_OK},
        {0, kLateMs - 1000, GPSEXPORT_NOTHING},
        {kLateMs + 2050, kLateMs + 2050, GPSEXPORT_NOTHING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.startMs) + ".." + std::to_string(c.endMs));
        GPSEXPORT_HANDLE h = nullptr;
        // The channel list comes from the group, with a count of 2.
        ASSERT_EQ(GpsDataExport_OpenFile("recqels.so", &g, g.nChannel, 2, &h), GPSEXPORT_OK);
        ASSERT_EQ(GpsDataExport_ExportFile(h, GPSEXPORT_KIND_GPS_TXT, s_qelsPath.c_str()), GPSEXPORT_OK);
        const std::string out = FilePathOf(h);
        Collector col;
        ASSERT_TRUE(RunToEnd(h, col, c.startMs, c.endMs));
        // The end callback reports GPSEXPORT_NOTHING when the span holds no frame of the file.
        EXPECT_EQ(col.lastResult, c.result);
        EXPECT_EQ(GpsDataExport_CloseFile(h), GPSEXPORT_OK);
        // An empty span leaves no rows and no output file, not even an empty document under the
        // reserved name.
        if (c.result == GPSEXPORT_NOTHING) {
            EXPECT_TRUE(col.rows.empty());
            EXPECT_FALSE(fs::exists(out));
            continue;
        }
        // The file's own offsets: its rows are those of [start, end] less the lateness.
        const auto want = InSpan(s_qels, c.startMs - kLateMs, c.endMs - kLateMs);
        // For example, the group span 7500..10000 keeps file offsets 1500..4000, and Clock prints
        // them from 10:00:00, the file's own start.
        ExpectGpsLines(ReadLines(out), want);
        EXPECT_EQ(col.rows.size(), want.size());
        fs::remove(out);
    }
}

// No ExportFile call is made, so only the row callbacks are checked and no output is written.
TEST_F(ExportRecordings, RowCallbacksCarryTheFramesOfTheSpan)
{
    GPSEXPORT_HANDLE h = Open("recvrn.so", s_aviPath);
    ASSERT_NE(h, nullptr);
    Collector c;
    ASSERT_TRUE(RunToEnd(h, c, 1000, 3000));
    const auto want = InSpan(s_avi, 1000, 3000);
    ASSERT_EQ(c.rows.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const Row& r = c.rows[i];
        // Every information frame the AVI reader hands over is 72 bytes.
        ASSERT_EQ(r.length, 72);
        _tagGpsInfo g;
        _tagSensorInfo s;
        // The GPS record is copied from offset 4 and the sensor record from offset 48 of the
        // frame. memcpy avoids reading through misaligned pointers.
        std::memcpy(&g, r.frame.data() + 4, sizeof g);
        std::memcpy(&s, r.frame.data() + 48, sizeof s);
        EXPECT_EQ(g.bValid != 0, want[i].drive.gps.valid) << i;
        if (g.bValid) {
            EXPECT_NEAR(g.dLatitude, want[i].drive.gps.latitude, kPositionTolerance) << i;
        }
        EXPECT_EQ(s.nScale, want[i].drive.sensor.scale) << i;
        if (i > 0) {
            // Row times are in microseconds, so the 10 fps chunks are 100,000 apart.
            EXPECT_EQ(r.time - c.rows[i - 1].time, 100'000u) << i;
        }
    }
    // Closed without Stop: RunToEnd already waited for the end.
    EXPECT_EQ(GpsDataExport_CloseFile(h), GPSEXPORT_OK);
}

}  // namespace

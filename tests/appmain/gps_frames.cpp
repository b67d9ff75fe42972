// Information frames from the engine's thread: which blocks are read where, what a frame that is
// shorter than its flags announce gives, and the posted records (freed by the poster when a post fails).

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "BFrameMaker.h"
#include "InfoFrames.h"
#include "WindowMessages.h"
#include "../appviews/video_env.h"

using namespace videotest;

namespace {

// Builds a GPS block whose bValid is the given flag; wSpeed 4321 is the value the walk and post
// tests read back to show the block was found at its offset, so it must stay distinct from the
// other blocks' values.
_tagGpsInfo Gps(int valid)
{
    _tagGpsInfo g{};
    g.bValid = valid;
    g.nSpeedUnit = 1;
    g.wSpeed = 4321;
    g.dLongitude = 114.05;
    g.dLatitude = 22.54;
    return g;
}
// With a scale of 0 the table expects no sensor sample to be reported, yet the inputs block after
// it is still found, so the walk steps over the sensor block either way.
_tagSensorInfo Sensor(int scale)
{
    _tagSensorInfo s{};
    s.nX = 10, s.nY = -20, s.nZ = 30, s.nScale = static_cast<int16_t>(scale);
    return s;
}
// byInputs is the marker checked afterwards: 5 in the walk table, 9 and 1 in the post tests.
_tagIOInfo Io(uint8_t inputs)
{
    _tagIOInfo io{};
    io.byFlag0 = 1;
    io.byInputs = inputs;
    return io;
}

}  // namespace

TEST(GpsFrames, WalkTable)
{
    // One frame layout per case, with how much of it is handed to WalkBFrame and which of the
    // three blocks must come back.
    struct Case {
        const char* name;
        BFrameMaker f;
        int delivered;   // 0: the frame's own length
        int wLengthCut;  // > 0: wLength set to this
        bool gps, sensor, io;
    };
    std::vector<Case> cases = {
        {"all three", BFrameMaker().Add(BFRAME_GPS, Gps(1)).Add(BFRAME_SENSOR, Sensor(16)).Add(BFRAME_IO, Io(5)), 0, 0,
         true, true, true},
        {"invalid fix still moves the offset",
         BFrameMaker().Add(BFRAME_GPS, Gps(0)).Add(BFRAME_SENSOR, Sensor(16)).Add(BFRAME_IO, Io(5)), 0, 0, false, true,
         true},
        {"no GPS: sensor right after the head", BFrameMaker().Add(BFRAME_SENSOR, Sensor(16)).Add(BFRAME_IO, Io(5)), 0,
         0, false, true, true},
        {"values without a scale are no sample, inputs 24 further",
         BFrameMaker().Add(BFRAME_GPS, Gps(1)).Add(BFRAME_SENSOR, Sensor(0)).Add(BFRAME_IO, Io(5)), 0, 0, true, false,
         true},
        {"an empty block without a scale is none, inputs 24 further",
         BFrameMaker().Add(BFRAME_GPS, Gps(1)).Add(BFRAME_SENSOR, _tagSensorInfo{}).Add(BFRAME_IO, Io(5)), 0, 0, true,
         false, true},
        {"inputs only", BFrameMaker().Add(BFRAME_IO, Io(5)), 0, 0, false, false, true},
        {"wLength cuts the input block",
         BFrameMaker().Add(BFRAME_GPS, Gps(1)).Add(BFRAME_SENSOR, Sensor(16)).Add(BFRAME_IO, Io(5)), 0, 80, true, true,
         false},
        {"wLength cuts the GPS block: the walk stops", BFrameMaker().Add(BFRAME_GPS, Gps(1)).Add(BFRAME_IO, Io(5)), 0,
         40, false, false, false},
        {"short delivery stops before the sensor",
         BFrameMaker().Add(BFRAME_GPS, Gps(1)).Add(BFRAME_SENSOR, Sensor(16)).Add(BFRAME_IO, Io(5)), 60, 0, true, false,
         false},
        {"delivery shorter than the head", BFrameMaker().Add(BFRAME_IO, Io(5)), 3, 0, false, false, false},
    };
    // A case is mutated in place (wLength), which is why the loop takes each case by non-const
    // reference.
    for (Case& c : cases) {
        // Shrinking wLength below what the blocks use checks that the announced length limits the
        // walk: at 80 the inputs block is lost, at 40 even the GPS block is, and nothing after it
        // is read.
        if (c.wLengthCut > 0) c.f.frame.wLength = static_cast<uint16_t>(c.wLengthCut);
        const int delivered = c.delivered > 0 ? c.delivered : c.f.used;
        const BFrameBlocks b = WalkBFrame(&c.f.frame, delivered);
        EXPECT_EQ(b.bGps, c.gps) << c.name;
        EXPECT_EQ(b.bSensor, c.sensor) << c.name;
        EXPECT_EQ(b.bIo, c.io) << c.name;
        // Values are compared only for blocks reported found; a block left out carries nothing to
        // check.
        if (b.bIo) {
            EXPECT_EQ(b.io.byInputs, 5) << c.name;
        }
        if (b.bSensor) {
            EXPECT_EQ(b.sensor.nY, -20) << c.name;
        }
        if (b.bGps) {
            EXPECT_EQ(b.gps.wSpeed, 4321) << c.name;
        }
    }
    // A null frame, whatever the length claimed, reports no inputs block.
    EXPECT_FALSE(WalkBFrame(nullptr, 100).bIo);
}

TEST(GpsFrames, PostedRecordsCarryBlockAndTime)
{
    Env env;
    CRecorder target;
    ASSERT_TRUE(target.Make(100, 100));
    BFrameMaker f;
    f.Add(BFRAME_GPS, Gps(1)).Add(BFRAME_SENSOR, Sensor(16)).Add(BFRAME_IO, Io(9));
    // The expected time record joins the last two arguments of the call below: 3 in the high 32
    // bits, 0x89ABCDEF in the low 32.
    const int64_t t = (int64_t{3} << 32) | 0x89ABCDEF;
    // The return value counts the posts made, one per block found, here all three.
    EXPECT_EQ(PostBFrameInfo(target.m_hWnd, &f.frame, f.used, 0x89ABCDEF, 3), 3);
    ASSERT_TRUE(PumpUntil([&] { return target.m_msgs.size() == 3; }));
    EXPECT_EQ(target.m_msgs[0].first, WM_GPSINFO);
    EXPECT_EQ(target.m_msgs[1].first, WM_SENSORINFO);
    EXPECT_EQ(target.m_msgs[2].first, WM_IOINFO);
    // Each message carries a record pointer in both parameters; adopting them takes ownership so
    // the test frees what the poster allocated.
    auto gps = AdoptMessageRecord<_tagGpsInfo>(target.m_msgs[0].second.first);
    auto sensor = AdoptMessageRecord<_tagSensorInfo>(target.m_msgs[1].second.first);
    auto io = AdoptMessageRecord<_tagIOInfo>(target.m_msgs[2].second.first);
    EXPECT_EQ(gps->wSpeed, 4321);
    EXPECT_EQ(sensor->nZ, 30);
    EXPECT_EQ(io->byInputs, 9);
    for (int i = 0; i < 3; ++i) {
        auto time = AdoptMessageRecord<int64_t>(target.m_msgs[i].second.second);
        EXPECT_EQ(*time, t);
    }
}

TEST(GpsFrames, FailedPostsFreeTheirRecords)
{
    // Run under AddressSanitizer with leak checks this shows nothing is left behind.
    Env env;
    // Only the handle outlives the window, so every post aimed at it fails.
    HWND gone = nullptr;
    {
        CRecorder target;
        ASSERT_TRUE(target.Make(50, 50));
        gone = target.m_hWnd;
        target.DestroyWindow();
    }
    BFrameMaker f;
    f.Add(BFRAME_GPS, Gps(1)).Add(BFRAME_SENSOR, Sensor(16)).Add(BFRAME_IO, Io(1));
    // Both a destroyed window and a null handle give zero posts; the records made for them must be
    // freed by the poster.
    EXPECT_EQ(PostBFrameInfo(gone, &f.frame, f.used, 1, 0), 0);
    EXPECT_EQ(PostBFrameInfo(nullptr, &f.frame, f.used, 1, 0), 0);
    // A short pump lets anything queued be handled before the test ends.
    Pump(30);
}

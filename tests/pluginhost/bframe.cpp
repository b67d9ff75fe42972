// The information-frame parser every reader of information frames uses: which blocks it takes and
// when it calls a frame whole, against the frame's own length and the bytes delivered.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "BFrameMaker.h"
#include "RecRecords.h"

namespace {

// Builds a GPS block whose distinct field values are checked after parsing, so a block read from
// the wrong offset shows up as a mismatch.
_tagGpsInfo Gps()
{
    _tagGpsInfo g{};
    g.bValid = 1;
    g.nSpeedUnit = 1;
    g.wDirection = 271;
    g.wSpeed = 4321;
    g.dLongitude = 114.05;
    g.dLatitude = -22.54;
    return g;
}

_tagSensorInfo Sensor()
{
    _tagSensorInfo s{};
    s.nX = 10, s.nY = -20, s.nZ = 30, s.nScale = 16;
    return s;
}

_tagIOInfo Io()
{
    _tagIOInfo io{};
    io.byFlag0 = 1;
    io.byInputs = 5;
    return io;
}

// Adds the three blocks in the order GPS, sensor, inputs; the table's cases at 99 bytes treat 100
// as the end of the inputs block in this frame.
BFrameMaker All() { return BFrameMaker().Add(BFRAME_GPS, Gps()).Add(BFRAME_SENSOR, Sensor()).Add(BFRAME_IO, Io()); }

// The delivered bytes start at an odd address and end where the buffer ends, so that a read past
// them is caught by the address sanitizer and a block is never read in place.
struct Delivery {
    std::vector<uint8_t> buffer;
    // The buffer holds one pad byte plus the delivered count, and at most sizeof(frame) bytes are
    // copied, so a delivery longer than the struct is padded with zeros; for 100 delivered, bytes
    // 1 to 100 carry the frame.
    Delivery(const _tagBFrame& frame, int delivered) : buffer(static_cast<size_t>(delivered) + 1, 0)
    {
        const size_t n = std::min(static_cast<size_t>(delivered), sizeof(frame));
        std::memcpy(buffer.data() + 1, &frame, n);
    }
    // Skips the pad byte, so the parser always sees an odd address.
    const uint8_t* Data() const { return buffer.data() + 1; }
    size_t Size() const { return buffer.size() - 1; }
};

}  // namespace

TEST(ParseBFrame, LengthsAndBlocksTable)
{
    // A case with kOwn delivers as many bytes as the frame's own wLength, after any override
    // below.
    constexpr int kOwn = -1;  // delivered: exactly wLength bytes
    struct Case {
        const char* name;
        BFrameMaker f;
        uint16_t extraFlags;  // announced without a block written
        int wLength;          // 0: as built
        int delivered;
        bool whole, gps, sensor, io;
    };
    const Case cases[] = {
        {"all three blocks", All(), 0, 0, kOwn, true, true, true, true},
        {"no GPS: sensor right after the head", BFrameMaker().Add(BFRAME_SENSOR, Sensor()).Add(BFRAME_IO, Io()), 0, 0,
         kOwn, true, false, true, true},
        {"inputs only", BFrameMaker().Add(BFRAME_IO, Io()), 0, 0, kOwn, true, false, false, true},
        {"head only", BFrameMaker(), 0, 4, kOwn, true, false, false, false},
        {"unknown flag bits are no block", BFrameMaker().Add(BFRAME_GPS, Gps()), 0x0030, 0, kOwn, true, true, false,
         false},
        {"longer than its blocks", BFrameMaker().Add(BFRAME_GPS, Gps()), 0, 56, kOwn, true, true, false, false},
        {"delivered beyond wLength", BFrameMaker().Add(BFRAME_GPS, Gps()), 0, 0, 100, true, true, false, false},
        {"wLength one byte short of the inputs", All(), 0, 99, 100, false, true, true, false},
        {"wLength cuts the GPS block", BFrameMaker().Add(BFRAME_GPS, Gps()).Add(BFRAME_IO, Io()), 0, 40, kOwn, false,
         false, false, false},
        {"sensor announced, none written", BFrameMaker().Add(BFRAME_GPS, Gps()), BFRAME_SENSOR, 0, kOwn, false, true,
         false, false},
        {"short delivery stops before the sensor", All(), 0, 0, 60, false, true, false, false},
        {"delivery one byte short of the inputs", All(), 0, 0, 99, false, true, true, false},
        {"wLength beyond the record", All(), 0, 120, 120, false, true, true, true},
        {"wLength below the head", All(), 0, 3, 100, false, false, false, false},
        {"delivery shorter than the head", All(), 0, 0, 3, false, false, false, false},
        {"nothing delivered", All(), 0, 0, 0, false, false, false, false},
    };
    for (const Case& c : cases) {
        _tagBFrame frame = c.f.frame;
        // Extra flags set a bit without adding its block, so the parser must find that block's
        // bytes absent or beyond wLength.
        frame.wFlags |= c.extraFlags;
        // A wLength of 0 in the table keeps the length the maker computed; any positive value
        // overrides it, including values below the head or above the record.
        if (c.wLength > 0) frame.wLength = static_cast<uint16_t>(c.wLength);
        const Delivery d(frame, c.delivered == kOwn ? frame.wLength : c.delivered);
        BFrameData out;
        // Set beforehand so that cases failing early, such as nothing delivered, still prove the
        // parse resets each block flag.
        out.bIo = true;  // cleared by every parse
        EXPECT_EQ(ParseBFrame(d.Data(), d.Size(), out), c.whole) << c.name;
        EXPECT_EQ(out.bGps, c.gps) << c.name;
        EXPECT_EQ(out.bSensor, c.sensor) << c.name;
        EXPECT_EQ(out.bIo, c.io) << c.name;
        // Field values are checked only for blocks reported present, catching a block copied from
        // the wrong place.
        if (out.bGps) {
            const double lon = out.gps.dLongitude, lat = out.gps.dLatitude;
            EXPECT_EQ(lon, 114.05) << c.name;
            EXPECT_EQ(lat, -22.54) << c.name;
            EXPECT_EQ(out.gps.wDirection, 271) << c.name;
        }
        if (out.bSensor) {
            EXPECT_EQ(out.sensor.nY, -20) << c.name;
            EXPECT_EQ(out.sensor.nScale, 16) << c.name;
        }
        if (out.bIo) {
            EXPECT_EQ(out.io.byInputs, 5) << c.name;
        }
    }
}

TEST(ParseBFrame, CopiesOnlyTheBytesItMayRead)
{
    BFrameMaker f = All();
    // With 60 bytes claimed, only the GPS block fits inside the frame, while 100 bytes are
    // delivered.
    f.frame.wLength = 60;  // the frame claims less than was written
    const Delivery d(f.frame, 100);
    BFrameData out;
    EXPECT_FALSE(ParseBFrame(d.Data(), d.Size(), out));
    // Even a parse that is not whole keeps the head's flags and length as read.
    EXPECT_EQ(out.wFlags, BFRAME_GPS | BFRAME_SENSOR | BFRAME_IO);
    EXPECT_EQ(out.wLength, 60);
    const auto* copy = reinterpret_cast<const uint8_t*>(&out.frame);
    EXPECT_EQ(std::memcmp(copy, d.Data(), 60), 0);
    // Bytes past wLength must stay zero although the delivery held real block data there, so the
    // copy is bounded by wLength, not by the delivered size.
    for (size_t i = 60; i < sizeof(out.frame); ++i)
        ASSERT_EQ(copy[i], 0) << "byte " << i;

    // A null pointer with a nonzero size must fail and reset the length left over from the
    // previous parse.
    EXPECT_FALSE(ParseBFrame(nullptr, 100, out));
    EXPECT_EQ(out.wLength, 0);
}

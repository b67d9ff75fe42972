// The records are copied by size between the plug-ins, the engine and the program: a record written
// field by field must read back at the documented byte offsets.

// First, so the contract header is known to compile on its own.
#include "RecRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

namespace {

// memcpy reads sizeof(T) bytes at any offset, so a field that is not naturally aligned can be read
// without alignment or aliasing trouble.
template <typename T> T ReadAt(const void* pRecord, size_t nOffset)
{
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(pRecord) + nOffset, sizeof(T));
    return value;
}

}  // namespace

// Offsets follow from the field sizes: 16 paths of 260 bytes end at 4160, where the 16 channel
// ints begin; nCount is at 4160 + 64 = 4224; the 16-byte start time takes up to 4244; then
// duration, alarm, and the input names at 4252.
TEST(PlugCommonRecords, RecGroupFieldsAtDocumentedOffsets)
{
    _tagRecGroup group{};
    std::strcpy(group.szFile[1], "second");
    group.nChannel[1] = 7;
    group.nCount = 2;
    // The SYSTEMTIME fields are year, month, day of week, day, hour, minute, second and
    // milliseconds, each 2 bytes.
    group.stStart = SYSTEMTIME{2016, 12, 2, 20, 10, 11, 12, 13};
    group.nDuration = 600000;
    group.nAlarm = 0x21;
    std::strcpy(group.ioName.szName[3], "IN4");
    group.ioName.nCount = 4;

    const auto* p = reinterpret_cast<const uint8_t*>(&group);
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 260), "second");
    EXPECT_EQ(ReadAt<int32_t>(p, 4160 + 4), 7);
    EXPECT_EQ(ReadAt<int32_t>(p, 4224), 2);
    EXPECT_EQ(ReadAt<uint16_t>(p, 4228), 2016);
    EXPECT_EQ(ReadAt<uint16_t>(p, 4228 + 6), 20);   // wDay after wDayOfWeek
    EXPECT_EQ(ReadAt<uint16_t>(p, 4228 + 14), 13);  // wMilliseconds
    EXPECT_EQ(ReadAt<int32_t>(p, 4244), 600000);
    EXPECT_EQ(ReadAt<int32_t>(p, 4248), 0x21);
    // Each input name takes 20 bytes, so name 3 starts 60 bytes in, and 16 names × 20 = 320 put
    // the name count at 4252 + 320.
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 4252 + 3 * 20), "IN4");
    EXPECT_EQ(ReadAt<int32_t>(p, 4252 + 320), 4);
}

TEST(PlugCommonRecords, SmallRecordsFieldsAtDocumentedOffsets)
{
    _tagRecDay day{};
    day.nYear = 2016;
    day.nMonth = 12;
    day.nDay = 20;
    std::strcpy(day.szPath, "/r/2016-12-20/");
    // A day record holds three ints, year, month and day, followed by the path at byte 12.
    EXPECT_EQ(ReadAt<int32_t>(&day, 0), 2016);
    EXPECT_EQ(ReadAt<int32_t>(&day, 4), 12);
    EXPECT_EQ(ReadAt<int32_t>(&day, 8), 20);
    EXPECT_STREQ(reinterpret_cast<const char*>(&day) + 12, "/r/2016-12-20/");

    _tagRecFileInfo info{};
    info.stStart.wYear = 2020;
    info.nDuration = 1000;
    info.nChannel = 3;
    info.nAlarm = 1;
    info.llStartTime = 1482192000000000LL;
    info.llEndTime = 0x0102030405060708LL;
    info.nFrameRate = 25;
    EXPECT_EQ(ReadAt<uint16_t>(&info, 0), 2020);
    EXPECT_EQ(ReadAt<int32_t>(&info, 16), 1000);
    EXPECT_EQ(ReadAt<int32_t>(&info, 20), 3);
    EXPECT_EQ(ReadAt<int32_t>(&info, 24), 1);
    // llStartTime sits at 28, not a multiple of 8, so the record has no alignment padding before
    // its 64-bit fields.
    EXPECT_EQ(ReadAt<int64_t>(&info, 28), 1482192000000000LL);
    EXPECT_EQ(ReadAt<int64_t>(&info, 36), 0x0102030405060708LL);
    EXPECT_EQ(ReadAt<int32_t>(&info, 44), 25);

    _tagWaveFormat wave{1, 2, 44100, 176400, 4, 16, 0};
    // The wave record packs 2-byte tag and channels, two 4-byte rates, then 2-byte block align and
    // bits, making 16 bytes before dwReserved.
    EXPECT_EQ(ReadAt<uint16_t>(&wave, 2), 2);
    EXPECT_EQ(ReadAt<uint32_t>(&wave, 4), 44100u);
    EXPECT_EQ(ReadAt<uint32_t>(&wave, 8), 176400u);
    EXPECT_EQ(ReadAt<uint16_t>(&wave, 12), 4);
    EXPECT_EQ(ReadAt<uint16_t>(&wave, 14), 16);

    uint8_t data[4] = {};
    _tagFrameHeader frame{};
    frame.llTime = -5;
    frame.pData = data;
    frame.nLength = 1234;
    frame.nType = REC_FRAME_AUDIO;
    // The frame header holds the time at 0, an 8-byte data pointer at 8, the length at 16 and the
    // type at 24, where REC_FRAME_AUDIO reads 2.
    EXPECT_EQ(ReadAt<int64_t>(&frame, 0), -5);
    EXPECT_EQ(ReadAt<uint8_t*>(&frame, 8), data);
    EXPECT_EQ(ReadAt<int32_t>(&frame, 16), 1234);
    EXPECT_EQ(ReadAt<int32_t>(&frame, 24), 2);

    _tagGpsInfo gps{};
    gps.bValid = 1;
    gps.nSpeedUnit = 2;
    gps.wDirection = 359;
    gps.wSpeed = 12345;
    gps.dLongitude = -122.25;
    gps.dLatitude = 37.5;
    EXPECT_EQ(ReadAt<int32_t>(&gps, 4), 2);
    EXPECT_EQ(ReadAt<uint16_t>(&gps, 8), 359);
    EXPECT_EQ(ReadAt<uint16_t>(&gps, 10), 12345);
    // The doubles start at 12 and 20, after an int, an int and two shorts, with no padding to an
    // 8-byte boundary.
    EXPECT_EQ(ReadAt<double>(&gps, 12), -122.25);
    EXPECT_EQ(ReadAt<double>(&gps, 20), 37.5);

    _tagSensorInfo sensor{-1, 2, -3, 16, {}};
    // The sensor fields are 2 bytes each, so the third initializer, nZ, is at 4 and the fourth at
    // 6.
    EXPECT_EQ(ReadAt<int16_t>(&sensor, 4), -3);
    EXPECT_EQ(ReadAt<int16_t>(&sensor, 6), 16);

    _tagIOInfo io{};
    io.byInputs = 0x81;
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&io)[7], 0x81);

    _tagTerminalInfo term{};
    std::strcpy(term.szInfo[2], "PLATE");
    // Each terminal text takes 20 bytes, so szInfo[2] starts at 40.
    EXPECT_STREQ(reinterpret_cast<const char*>(&term) + 40, "PLATE");
}

// BFrameBlockOffset places the present blocks after a 4-byte header in the order GPS, sensor, IO,
// with 44 bytes of GPS and 24 of sensor. For all three: 4, 4 + 44 = 48, 48 + 24 = 72. An absent
// block gives -1.
TEST(PlugCommonRecords, InformationFrameBlocksFollowTheFlags)
{
    struct Case {
        uint16_t wFlags;
        int nGps, nSensor, nIO;
    };
    const Case cases[] = {
        {BFRAME_GPS, 4, -1, -1},
        {BFRAME_GPS | BFRAME_SENSOR, 4, 48, -1},
        {BFRAME_SENSOR, -1, 4, -1},
        {BFRAME_SENSOR | BFRAME_IO, -1, 4, 28},
        {BFRAME_GPS | BFRAME_SENSOR | BFRAME_IO, 4, 48, 72},
        {0, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wFlags);
        EXPECT_EQ(BFrameBlockOffset(c.wFlags, BFRAME_GPS), c.nGps);
        EXPECT_EQ(BFrameBlockOffset(c.wFlags, BFRAME_SENSOR), c.nSensor);
        EXPECT_EQ(BFrameBlockOffset(c.wFlags, BFRAME_IO), c.nIO);
    }

    // A GPS + sensor frame written block by block reads back at the documented places.
    _tagBFrame frame{};
    frame.wFlags = BFRAME_GPS | BFRAME_SENSOR;
    // 72 = 4-byte header + 44 bytes of GPS + 24 bytes of sensor.
    frame.wLength = 72;
    _tagGpsInfo gps{};
    gps.bValid = 1;
    gps.dLatitude = -33.9;
    _tagSensorInfo sensor{};
    sensor.nZ = -100;
    // Each block is copied in at the offset BFrameBlockOffset gives for these flags.
    std::memcpy(reinterpret_cast<uint8_t*>(&frame) + 4, &gps, sizeof(gps));
    std::memcpy(reinterpret_cast<uint8_t*>(&frame) + 48, &sensor, sizeof(sensor));
    EXPECT_EQ(ReadAt<uint16_t>(&frame, 2), 72);
    // The latitude is 20 bytes into the GPS block, and nZ is 4 bytes into the sensor block.
    EXPECT_EQ(ReadAt<double>(&frame, 4 + 20), -33.9);
    EXPECT_EQ(ReadAt<int16_t>(&frame, 48 + 4), -100);
}

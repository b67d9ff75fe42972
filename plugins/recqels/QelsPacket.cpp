/*
 * Decodes the tagged packets of a .h264 recording. TagAt classifies a 4-byte tag, and ParsePacket
 * reads and bounds the lengths behind it. A video packet's extra block gives the back distance and
 * the information frame. Every multi-byte field is read little-endian.
 */
#include "QelsPacket.h"

#include <cstring>

#include <win/ByteOrder.h>

namespace qels {

using winbase::LoadLe16;
using winbase::LoadLe32;

Tag TagAt(const uint8_t* p)
{
    if ((p[0] & 0xF0) != 0x30) return Tag::None;
    if (p[2] == 'i' && p[3] == 'p') {
        // For video, the second byte picks the kind: '0' is key, '1' is other, and anything else
        // is not a tag.
        if (p[1] == '0') return Tag::KeyVideo;
        if (p[1] == '1') return Tag::Video;
        return Tag::None;
    }
    // Audio also needs the second byte in 0x30..0x3F.
    if ((p[1] & 0xF0) == 0x30 && p[2] == 'a' && p[3] == 'a') return Tag::Audio;
    return Tag::None;
}

bool ParsePacket(const uint8_t* p, size_t avail, uint64_t room, Packet& out)
{
    // 16 bytes reach every length field: audio at 4, video at 8 and 12.
    if (avail < 16) return false;
    Packet k;
    k.tag = TagAt(p);
    switch (k.tag) {
    case Tag::KeyVideo:
    case Tag::Video: {
        const auto length = static_cast<int32_t>(LoadLe32(p + 8));
        // The length is read as signed, so a value with its top bit set is refused and the tag is
        // taken as chance bytes.
        if (length < 0) return false;
        k.headerSize = kVideoHeader;
        k.videoLength = static_cast<uint32_t>(length);
        k.extraLength = LoadLe16(p + 12);
        if (avail >= kVideoHeader) k.time = static_cast<int64_t>(winbase::LoadLe64(p + 16));
        break;
    }
    case Tag::Audio:
        k.headerSize = kAudioHeader;
        k.audioLength = LoadLe16(p + 4);
        break;
    case Tag::None:
        return false;
    }
    const uint64_t total = k.TotalSize();
    // For example, a 24-byte header with 100 extra and 5000 video bytes totals 5124, which must
    // fit both kMaxPacket and the data left.
    if (total > kMaxPacket || total > room) return false;
    out = k;
    return true;
}

double MinuteFraction(uint32_t field, uint8_t digits)
{
    int width = 1;  // digits of the field as printed plainly ("0" has one)
    for (uint32_t v = field; v >= 10; v /= 10)
        ++width;
    // With field 5 and digits 4, the width rises from 1 to 4, giving 0.0005. With field 12345 and
    // digits 4, the width stays 5, giving 0.12345.
    if (digits >= 4 && digits <= 6 && width < digits) width = digits;
    double scale = 1;
    for (int i = 0; i < width; ++i)
        scale *= 10;
    return static_cast<double>(field) / scale;
}

uint32_t BackDistance(const uint8_t* extra, size_t extraLength)
{
    return extraLength >= kMinDistanceExtra ? LoadLe32(extra + 32) : 0;
}

uint16_t BuildBFrame(const uint8_t* e, size_t extraLength, uint8_t* out)
{
    if (extraLength < kMinGpsExtra) return 0;
    _tagGpsInfo gps{};
    // Without 'A' at byte 8, the GPS block is still written, all zero with bValid 0.
    if (e[8] == 'A') {
        gps.bValid = 1;
        // Degrees at 12 and 14, whole minutes at 13 and 15: for example, 22°, 30 minutes and a
        // fraction of 0.5 give 22 + 30.5/60 ≈ 22.508.
        double lat = e[12] + (e[13] + MinuteFraction(LoadLe32(e + 16), e[28])) / 60.0;
        double lon = e[14] + (e[15] + MinuteFraction(LoadLe32(e + 20), e[28])) / 60.0;
        if (e[26] == 'S') lat = -lat;
        if (e[27] == 'W') lon = -lon;
        gps.dLatitude = lat;
        gps.dLongitude = lon;
        gps.nSpeedUnit = static_cast<int8_t>(e[9]);
        // The speed is multiplied by 100 and cut to 16 bits; the direction is divided by 100.
        gps.wSpeed = static_cast<uint16_t>(LoadLe16(e + 10) * 100u);
        gps.wDirection = static_cast<uint16_t>(LoadLe16(e + 24) / 100u);
    }
    uint16_t flags = BFRAME_GPS;
    // The frame starts with 2 bytes of flags and a 2-byte total length that counts these 4 bytes,
    // followed by the blocks.
    uint16_t length = 4;
    std::memcpy(out + length, &gps, sizeof gps);
    length += sizeof gps;
    if (e[43] != 0) {
        _tagSensorInfo sensor{};
        sensor.nX = static_cast<int8_t>(e[40]);
        sensor.nY = static_cast<int8_t>(e[41]);
        sensor.nZ = static_cast<int8_t>(e[42]);
        flags |= BFRAME_SENSOR;
        std::memcpy(out + length, &sensor, sizeof sensor);
        length += sizeof sensor;
    }
    // Bytes 44 and up are not defined by the format: whatever a recorder puts there is not read.
    std::memcpy(out, &flags, 2);
    std::memcpy(out + 2, &length, 2);
    return length;
}

}  // namespace qels

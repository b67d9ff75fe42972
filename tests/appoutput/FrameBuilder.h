#pragma once
// Builds information frames byte by byte, in a buffer exactly as long as the frame says,
// so that a read past its end is caught by the address sanitizer build.
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <RecRecords.h>

struct FramePlan {
    std::optional<_tagGpsInfo> gps;
    std::optional<_tagSensorInfo> sensor;
    bool io = false;
    int lengthDelta = 0;  // added to the honest length: negative makes a truncated frame
};

inline std::vector<uint8_t> BuildFrame(const FramePlan& s)
{
    std::vector<uint8_t> b(4);
    uint16_t flags = 0;
    if (s.gps) {
        flags |= BFRAME_GPS;
        b.resize(b.size() + sizeof(_tagGpsInfo));
        std::memcpy(b.data() + b.size() - sizeof(_tagGpsInfo), &*s.gps, sizeof(_tagGpsInfo));
    }
    if (s.sensor) {
        flags |= BFRAME_SENSOR;
        b.resize(b.size() + sizeof(_tagSensorInfo));
        std::memcpy(b.data() + b.size() - sizeof(_tagSensorInfo), &*s.sensor, sizeof(_tagSensorInfo));
    }
    if (s.io) {
        flags |= BFRAME_IO;
        b.resize(b.size() + sizeof(_tagIOInfo), 0);
    }
    const auto length = static_cast<uint16_t>(static_cast<int>(b.size()) + s.lengthDelta);
    b.resize(length < 4 ? 4 : length);
    std::memcpy(b.data(), &flags, 2);
    std::memcpy(b.data() + 2, &length, 2);
    return b;
}

inline _tagGpsInfo Gps(int valid, double lon, double lat, uint16_t dir, uint16_t speed, int unit)
{
    _tagGpsInfo g{};
    g.bValid = valid;
    g.dLongitude = lon;
    g.dLatitude = lat;
    g.wDirection = dir;
    g.wSpeed = speed;
    g.nSpeedUnit = unit;
    return g;
}

inline _tagSensorInfo Sensor(int16_t x, int16_t y, int16_t z, int16_t scale)
{
    _tagSensorInfo s{};
    s.nX = x;
    s.nY = y;
    s.nZ = z;
    s.nScale = scale;
    return s;
}

inline const _tagBFrame* AsFrame(const std::vector<uint8_t>& b)
{
    return reinterpret_cast<const _tagBFrame*>(b.data());
}

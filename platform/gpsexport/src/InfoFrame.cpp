/*
 * Checks an information frame in the reader's buffer and copies it out: the declared length must
 * fit the available bytes and the record, and every block the flags announce must fit within that
 * length before anything is copied.
 */
#include "InfoFrame.h"

#include <cstring>

namespace gpsexport {

bool ParseInfoFrame(const uint8_t* data, size_t available, InfoFrame& out)
{
    if (!data || available < 4) return false;
    uint16_t wFlags, wLength;
    std::memcpy(&wFlags, data, 2);
    std::memcpy(&wLength, data + 2, 2);
    if (wLength < 4 || wLength > available || wLength > sizeof(_tagBFrame)) return false;

    // A negative offset means the block is absent, which counts as fitting.
    const auto fits = [wLength](int at, size_t size) { return at < 0 || static_cast<size_t>(at) + size <= wLength; };
    const int gpsAt = BFrameBlockOffset(wFlags, BFRAME_GPS);
    const int sensorAt = BFrameBlockOffset(wFlags, BFRAME_SENSOR);
    const int ioAt = BFrameBlockOffset(wFlags, BFRAME_IO);
    if (!fits(gpsAt, sizeof(_tagGpsInfo)) || !fits(sensorAt, sizeof(_tagSensorInfo)) || !fits(ioAt, sizeof(_tagIOInfo)))
        return false;

    InfoFrame f;
    std::memcpy(&f.frame, data, wLength);
    f.wLength = wLength;
    if (gpsAt >= 0) {
        _tagGpsInfo g;
        std::memcpy(&g, data + gpsAt, sizeof g);
        f.gps = g;
    }
    if (sensorAt >= 0) {
        _tagSensorInfo s;
        std::memcpy(&s, data + sensorAt, sizeof s);
        f.sensor = s;
    }
    // `out` is untouched on every false return.
    out = f;
    return true;
}

}  // namespace gpsexport

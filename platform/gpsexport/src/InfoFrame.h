#pragma once
// An information frame as the export reads it: copied out of the reader's buffer and
// checked against both the reader's length and its own before any block is touched.
#include <cstddef>
#include <cstdint>
#include <optional>

#include <RecRecords.h>

namespace gpsexport {

struct InfoFrame {
    _tagBFrame frame{};  // a copy of wLength bytes, zero beyond
    uint16_t wLength = 0;
    std::optional<_tagGpsInfo> gps;
    std::optional<_tagSensorInfo> sensor;
};

// Reads the frame from `available` bytes at `data`. False (the frame is skipped) when
// the head does not fit, wLength is below the head or beyond what is available or the
// record size, or a block the flags announce does not fit in wLength.
bool ParseInfoFrame(const uint8_t* data, size_t available, InfoFrame& out);

}  // namespace gpsexport

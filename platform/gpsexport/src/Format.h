#pragma once
// Text of numbers and times for the output files: independent of the user's locale.
#include <cstdint>
#include <optional>
#include <string>

#include <win/types.h>

namespace gpsexport {

// Fixed-point text with a decimal point, e.g. Fixed(-122.4194, 6) = "-122.419400".
std::string Fixed(double value, int decimals);

// A wall-clock moment: the recording's start plus an offset.
struct WallTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
// `start` (its milliseconds included) plus `offsetUs` microseconds (may be negative).
WallTime AddMicroseconds(const SYSTEMTIME& start, int64_t offsetUs);
// Microseconds from `from` to `to` (their milliseconds included); nullopt when either is no valid
// date and time.
std::optional<int64_t> MicrosecondsBetween(const SYSTEMTIME& from, const SYSTEMTIME& to);
// "2024-05-01 10:00:01.250"
std::string FormatText(const WallTime& t);
// "2024-05-01T10:00:01" (XML date-time without a zone: the recorder's local time)
std::string FormatIso(const WallTime& t);

// Name of a GPS speed unit code: 1 km/h, 2 mph, 3 knots; others "" (unknown).
const char* SpeedUnitName(int32_t code);

}  // namespace gpsexport

// A scripted, deterministic drive: GPS fix, G-sensor and input bits as a function of time.
#pragma once

#include <cstdint>

namespace recgen {

struct GpsFix {
    bool valid = true;
    double latitude = 0;   // degrees, negative south
    double longitude = 0;  // degrees, negative west
    int speed = 0;         // whole units of speedUnit, 0..400
    int speedUnit = 1;     // 1 km/h, 2 mph, 3 knots
    int headingCenti = 0;  // heading in hundredths of a degree, 0..35999
};

struct SensorSample {
    int x = 0, y = 0, z = 0;  // -127..127
    int scale = 16;           // divisor of the AVI recorders; 0 means "no sample"
};

struct DriveSample {
    GpsFix gps;
    SensorSample sensor;
    uint8_t inputs = 0;           // bit n = input n+1; input n+1 changes every n+1 seconds
    bool inputsRecorded = false;  // the recorder stores the input states with the fix
};

struct DriveConfig {
    double startLatitude = 22.5431;  // where the drive starts
    double startLongitude = 114.0579;
    uint32_t seed = 1;          // varies speed, turns and sensor pattern
    int invalidEverySec = 0;    // when > 0: the fix is invalid for 1 s every this many seconds
    int mphEverySec = 0;        // when > 0: the fix is given in mph for 1 s every this many seconds
    int fastEverySec = 0;       // when > 0: above 150 km/h for 1 s every this many seconds
    int spikeEverySec = 0;      // when > 0: a G-sensor spike (a knock) for 1 s every this many seconds
    bool recordInputs = false;  // the input bits go into the undefined bytes 44-45 of the blocks
};

// Same config and time give the same sample, on every machine (no floating state carried over).
class Drive {
public:
    explicit Drive(const DriveConfig& config = {});
    // t: microseconds since the start of the drive (negative t is treated as 0).
    DriveSample At(int64_t tUs) const;
    const DriveConfig& Config() const { return m_config; }

private:
    DriveConfig m_config;
};

}  // namespace recgen

/*
 * Computes each drive sample directly from the time and the config, carrying no state between
 * calls. The position runs a circle of radius kRadiusDeg degrees, lapped every 600 s, that starts
 * at the configured point at an angle chosen by the seed. Speed and sensor values are sines of the
 * time, and the input bits are counters of the whole second. Periodic patterns then override
 * single seconds of the sample, in a fixed order.
 */
#include "recgen/Drive.h"

#include <cmath>

namespace recgen {
namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kRadiusDeg = 0.01;  // the loop the vehicle drives, about 2.2 km across
constexpr double kLapSeconds = 600.0;
}  // namespace

Drive::Drive(const DriveConfig& config) : m_config(config) {}

DriveSample Drive::At(int64_t tUs) const
{
    if (tUs < 0) tUs = 0;
    const double t = static_cast<double>(tUs) / 1e6;
    // The seed picks the starting angle in whole degrees; seed 1 gives 1 degree, and seeds 360
    // apart give the same loop.
    const double phase = static_cast<double>(m_config.seed % 360) * kPi / 180.0;
    const double w = 2 * kPi / kLapSeconds;
    DriveSample s;
    // Subtracting the t = 0 value of sin and cos makes the drive begin exactly at the start point.
    s.gps.latitude = m_config.startLatitude + kRadiusDeg * (std::sin(w * t + phase) - std::sin(phase));
    s.gps.longitude = m_config.startLongitude + kRadiusDeg * (std::cos(phase) - std::cos(w * t + phase));
    double heading = std::fmod((w * t + phase) * 180.0 / kPi, 360.0);
    if (heading < 0) heading += 360.0;
    // The heading is the angle swept, in hundredths of a degree; truncation and % 36000 keep it
    // within 0..35999.
    s.gps.headingCenti = static_cast<int>(heading * 100.0) % 36000;
    // The sine's amplitude of 8 keeps the normal speed within 32..48 km/h.
    s.gps.speed = 40 + static_cast<int>(std::lround(8.0 * std::sin(t / 17.0 + m_config.seed)));
    s.gps.speedUnit = 1;
    s.gps.valid = true;
    const int64_t sec = tUs / 1'000'000;
    // Each pattern marks the last second of every period.
    const auto marked = [sec](int every) { return every > 0 && sec % every == every - 1; };
    // For example, second 13 gives 152 + 6 * 4 = 176 km/h, so the range is 152..176.
    if (marked(m_config.fastEverySec)) s.gps.speed = 152 + static_cast<int>(sec % 7) * 4;
    if (marked(m_config.mphEverySec)) {
        s.gps.speedUnit = 2;
        // This runs after the fast pattern, so a second marked by both converts the fast speed;
        // 176 km/h becomes 109 mph.
        s.gps.speed = static_cast<int>(std::lround(s.gps.speed / 1.609));
    }
    // Invalid comes last and zeroes the fix, so it overrides the fast and mph patterns in the same
    // second.
    if (marked(m_config.invalidEverySec)) {
        s.gps.valid = false;
        s.gps.latitude = 0;
        s.gps.longitude = 0;
        s.gps.speed = 0;
        s.gps.headingCenti = 0;
    }
    s.sensor.x = static_cast<int>(std::lround(20.0 * std::sin(t * 0.7 + m_config.seed)));
    s.sensor.y = static_cast<int>(std::lround(10.0 * std::cos(t * 0.3)));
    s.sensor.z = 64 + static_cast<int>(std::lround(5.0 * std::sin(t * 2.0)));
    s.sensor.scale = 16;
    if (marked(m_config.spikeEverySec)) {
        // The spike's sign alternates between odd and even seconds.
        s.sensor.x = (sec & 1) ? 120 : -120;
        s.sensor.z = 127;
    }
    // Input n+1 toggles every n+1 seconds, so a few seconds of a drive show every line move.
    for (int n = 0; n < 8; ++n)
        if (((sec + m_config.seed) / (n + 1)) & 1) s.inputs = static_cast<uint8_t>(s.inputs | (1u << n));
    s.inputsRecorded = m_config.recordInputs;
    return s;
}

}  // namespace recgen

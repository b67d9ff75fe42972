// The two text outputs: a header line, then one comma-separated line per GPS fix or per
// usable G-sensor sample, each with the wall-clock time.
#include <GpsDataExport.h>

#include "OutputWriter.h"

namespace gpsexport {
namespace {

class GpsTextWriter : public OutputWriter {
public:
    void Begin(std::FILE* f, const std::string&) override
    {
        std::fputs("Time,Valid,Longitude(deg),Latitude(deg),Speed,Speed unit,Direction(deg)\n", f);
    }
    void Add(std::FILE* f, const BFrameData& frame, const WallTime& when) override
    {
        if (!frame.bGps) return;
        const _tagGpsInfo& g = frame.gps;
        std::string line = FormatText(when);
        line += ',';
        line += g.bValid ? '1' : '0';
        line += ',' + Fixed(g.dLongitude, 6) + ',' + Fixed(g.dLatitude, 6);
        line += ',' + Fixed(g.wSpeed / 100.0, 2) + ',' + SpeedUnitName(g.nSpeedUnit);
        line += ',' + std::to_string(g.wDirection) + '\n';
        std::fputs(line.c_str(), f);
    }
    void Finish(std::FILE*) override {}
};

class SensorTextWriter : public OutputWriter {
public:
    void Begin(std::FILE* f, const std::string&) override { std::fputs("Time,X(g),Y(g),Z(g)\n", f); }
    void Add(std::FILE* f, const BFrameData& frame, const WallTime& when) override
    {
        // A scale of 0 marks a sample that cannot be read (the .h264 family stores none).
        if (!frame.bSensor || frame.sensor.nScale == 0) return;
        const _tagSensorInfo& s = frame.sensor;
        const double scale = s.nScale;
        std::string line = FormatText(when);
        line += ',' + Fixed(s.nX / scale, 4) + ',' + Fixed(s.nY / scale, 4) + ',' + Fixed(s.nZ / scale, 4) + '\n';
        std::fputs(line.c_str(), f);
    }
    void Finish(std::FILE*) override {}
};

}  // namespace

std::unique_ptr<OutputWriter> MakeKmlWriter();

std::unique_ptr<OutputWriter> MakeOutputWriter(int kind)
{
    switch (kind) {
    case GPSEXPORT_KIND_KML:
        return MakeKmlWriter();
    case GPSEXPORT_KIND_GPS_TXT:
        return std::make_unique<GpsTextWriter>();
    case GPSEXPORT_KIND_SENSOR_TXT:
        return std::make_unique<SensorTextWriter>();
    default:
        return nullptr;
    }
}

}  // namespace gpsexport

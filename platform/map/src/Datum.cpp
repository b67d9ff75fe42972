// The formulas are the public ones used by the open-source coordinate converters, e.g.
// https://github.com/wandergis/coordtransform (MIT) and https://github.com/googollee/eviltransform:
// the first offset datum adds a polynomial-and-sine distortion on the Krasovsky 1940 ellipsoid
// (a = 6378245 m, e^2 = 0.00669342162296594323) inside a rectangle around the region that uses it;
// the second adds a small rotation and scaling around the origin plus a fixed shift
// (0.0065, 0.006) on top of the first.
#include "Datum.h"

#include <cmath>

namespace corda {
namespace {

constexpr double kPi = 3.1415926535897932384626;
constexpr double kXPi = kPi * 3000.0 / 180.0;
constexpr double kA = 6378245.0;
constexpr double kEe = 0.00669342162296594323;

double TransformLat(double x, double y)
{
    double ret = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x));
    ret += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    ret += (20.0 * std::sin(y * kPi) + 40.0 * std::sin(y / 3.0 * kPi)) * 2.0 / 3.0;
    ret += (160.0 * std::sin(y / 12.0 * kPi) + 320.0 * std::sin(y * kPi / 30.0)) * 2.0 / 3.0;
    return ret;
}

double TransformLon(double x, double y)
{
    double ret = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x));
    ret += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    ret += (20.0 * std::sin(x * kPi) + 40.0 * std::sin(x / 3.0 * kPi)) * 2.0 / 3.0;
    ret += (150.0 * std::sin(x / 12.0 * kPi) + 300.0 * std::sin(x / 30.0 * kPi)) * 2.0 / 3.0;
    return ret;
}

}  // namespace

bool OutOfOffsetRegion(const GeoPoint& p)
{
    return p.lon < 72.004 || p.lon > 137.8347 || p.lat < 0.8293 || p.lat > 55.8271;
}

GeoPoint Wgs84ToGcj02(const GeoPoint& p)
{
    if (OutOfOffsetRegion(p)) return p;
    double dLat = TransformLat(p.lon - 105.0, p.lat - 35.0);
    double dLon = TransformLon(p.lon - 105.0, p.lat - 35.0);
    const double radLat = p.lat / 180.0 * kPi;
    double magic = std::sin(radLat);
    magic = 1 - kEe * magic * magic;
    const double sqrtMagic = std::sqrt(magic);
    dLat = (dLat * 180.0) / ((kA * (1 - kEe)) / (magic * sqrtMagic) * kPi);
    dLon = (dLon * 180.0) / (kA / sqrtMagic * std::cos(radLat) * kPi);
    return {p.lon + dLon, p.lat + dLat};
}

GeoPoint Gcj02ToWgs84(const GeoPoint& p)
{
    if (OutOfOffsetRegion(p)) return p;
    // The forward distortion is smooth and small (under 0.01 degrees), so a fixed-point iteration
    // converges in a few steps.
    GeoPoint w = p;
    for (int i = 0; i < 30; ++i) {
        const GeoPoint g = Wgs84ToGcj02(w);
        const double dLon = g.lon - p.lon;
        const double dLat = g.lat - p.lat;
        w.lon -= dLon;
        w.lat -= dLat;
        if (std::fabs(dLon) < 1e-12 && std::fabs(dLat) < 1e-12) break;
    }
    return w;
}

GeoPoint Gcj02ToBd09(const GeoPoint& p)
{
    const double z = std::sqrt(p.lon * p.lon + p.lat * p.lat) + 0.00002 * std::sin(p.lat * kXPi);
    const double theta = std::atan2(p.lat, p.lon) + 0.000003 * std::cos(p.lon * kXPi);
    return {z * std::cos(theta) + 0.0065, z * std::sin(theta) + 0.006};
}

GeoPoint Bd09ToGcj02(const GeoPoint& p)
{
    const double x = p.lon - 0.0065;
    const double y = p.lat - 0.006;
    const double z = std::sqrt(x * x + y * y) - 0.00002 * std::sin(y * kXPi);
    const double theta = std::atan2(y, x) - 0.000003 * std::cos(x * kXPi);
    return {z * std::cos(theta), z * std::sin(theta)};
}

GeoPoint ConvertDatum(const GeoPoint& p, Datum from, Datum to)
{
    if (from == to) return p;
    GeoPoint wgs = p;
    if (from == Datum::Gcj02)
        wgs = Gcj02ToWgs84(p);
    else if (from == Datum::Bd09)
        wgs = Gcj02ToWgs84(Bd09ToGcj02(p));
    if (to == Datum::Wgs84) return wgs;
    // Going through WGS-84 would lose nothing but time; keep the direct step where there is one.
    if (from == Datum::Bd09 && to == Datum::Gcj02) return Bd09ToGcj02(p);
    if (from == Datum::Gcj02 && to == Datum::Bd09) return Gcj02ToBd09(p);
    const GeoPoint gcj = Wgs84ToGcj02(wgs);
    return to == Datum::Gcj02 ? gcj : Gcj02ToBd09(gcj);
}

}  // namespace corda

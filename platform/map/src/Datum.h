// Conversions between WGS-84 and the two offset datums used by some regional map services.
#pragma once

namespace corda {

struct GeoPoint {
    double lon = 0.0;
    double lat = 0.0;
};

enum class Datum { Wgs84 = 0, Gcj02 = 1, Bd09 = 2 };

// True outside the rectangle in which the first offset datum differs from WGS-84.
bool OutOfOffsetRegion(const GeoPoint& p);

GeoPoint Wgs84ToGcj02(const GeoPoint& p);
GeoPoint Gcj02ToWgs84(const GeoPoint& p);  // exact inverse by iteration (well below 1e-9 degrees)
GeoPoint Gcj02ToBd09(const GeoPoint& p);
GeoPoint Bd09ToGcj02(const GeoPoint& p);

GeoPoint ConvertDatum(const GeoPoint& p, Datum from, Datum to);

}  // namespace corda

/*
 * Checks the datum conversions: ConvertDatum between any two of the three datums, and the
 * Wgs84ToGcj02 and Gcj02ToWgs84 pair. Forward results are compared with published values for one
 * input to 1e-9 degrees (about a tenth of a millimetre), round trips through the first offset
 * datum to the same tolerance, and those through Bd09 to 2e-6. Outside the offset region both
 * directions are expected to return the input bit for bit.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "Datum.h"

using corda::ConvertDatum;
using corda::Datum;
using corda::GeoPoint;

namespace {

// Published pairs: the README of https://github.com/wandergis/coordtransform lists these results
// for the input (116.404, 39.915).
struct ReferencePair {
    const char* what;
    Datum from;
    Datum to;
    GeoPoint in;
    GeoPoint out;
};

// Each row gives the input in the row's from datum and the expected output in its to datum, all
// for the same input coordinates.
const ReferencePair kPublished[] = {
    {"wgs84 to gcj02", Datum::Wgs84, Datum::Gcj02, {116.404, 39.915}, {116.41024449916938, 39.91640428150164}},
    {"gcj02 to bd09", Datum::Gcj02, Datum::Bd09, {116.404, 39.915}, {116.41036949371029, 39.92133699351021}},
    {"bd09 to gcj02", Datum::Bd09, Datum::Gcj02, {116.404, 39.915}, {116.39762729119315, 39.90865673957631}},
    {"wgs84 to bd09", Datum::Wgs84, Datum::Bd09, {116.404, 39.915}, {116.41662724378733, 39.922699552216216}},
};

TEST(MapDatum, MatchesPublishedReferencePoints)
{
    for (const auto& c : kPublished) {
        const GeoPoint got = ConvertDatum(c.in, c.from, c.to);
        EXPECT_NEAR(got.lon, c.out.lon, 1e-9) << c.what;
        EXPECT_NEAR(got.lat, c.out.lat, 1e-9) << c.what;
    }
}

TEST(MapDatum, InverseReturnsTheStartingPoint)
{
    // Start points lie far apart inside the offset region, so the round trip is checked at more
    // than one place.
    const GeoPoint starts[] = {{116.404, 39.915}, {121.4998, 31.2397}, {113.2644, 23.1291}, {87.6168, 43.8256}};
    for (const GeoPoint& w : starts) {
        const GeoPoint gcj = corda::Wgs84ToGcj02(w);
        // The offset is hundreds of metres, so the round trip is not trivially the identity.
        EXPECT_GT(std::hypot(gcj.lon - w.lon, gcj.lat - w.lat), 1e-4);
        // The inverse of the first offset datum is expected to undo the forward step to within
        // 1e-9 degrees.
        const GeoPoint back = corda::Gcj02ToWgs84(gcj);
        EXPECT_NEAR(back.lon, w.lon, 1e-9);
        EXPECT_NEAR(back.lat, w.lat, 1e-9);
        // Wgs84 to Bd09 and back through ConvertDatum; 2e-6 degrees is about 0.2 m of latitude.
        const GeoPoint fromBd = ConvertDatum(ConvertDatum(w, Datum::Wgs84, Datum::Bd09), Datum::Bd09, Datum::Wgs84);
        // The published inverse of the second datum is itself approximate, to about 0.1 m.
        EXPECT_NEAR(fromBd.lon, w.lon, 2e-6);
        EXPECT_NEAR(fromBd.lat, w.lat, 2e-6);
    }
}

TEST(MapDatum, OutsideTheOffsetRegionWgs84IsKept)
{
    // Points in Europe, Japan and at 72 E, 30 N, all outside the region the offset applies to.
    const GeoPoint outside[] = {{-0.1246, 51.5007}, {139.7456, 35.6586}, {2.2945, 48.8584}, {72.0, 30.0}};
    for (const GeoPoint& p : outside) {
        const GeoPoint gcj = corda::Wgs84ToGcj02(p);
        // EXPECT_EQ and not EXPECT_NEAR: outside the region the coordinates must come back
        // unchanged, not merely close.
        EXPECT_EQ(gcj.lon, p.lon);
        EXPECT_EQ(gcj.lat, p.lat);
        // The inverse is applied to the raw point too, so it is also expected to pass outside
        // points through unchanged.
        const GeoPoint back = corda::Gcj02ToWgs84(p);
        EXPECT_EQ(back.lon, p.lon);
        EXPECT_EQ(back.lat, p.lat);
    }
}

}  // namespace

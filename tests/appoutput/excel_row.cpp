/*
 * Checks how one frame becomes the eleven values of a GPS table row and the INSERT text built from
 * them. FramePlan describes the frame: an optional GPS block, an optional sensor block, an
 * input-block flag, and a length offset. GetExcelRowValues fills an ExcelRowValues from the frame
 * and a time. BuildExcelInsertSql quotes those values in column order after a fixed head. A frame
 * too short for its blocks must be refused without touching the output, and FormatFixed6 must
 * print six decimals exactly as printf does in the C locale.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <locale>

#include "ExcelRow.h"
#include "FrameBuilder.h"

namespace {

// This column order fixes the order of the eleven quoted values in every expected string below.
const char* const kInsertHead =
    "INSERT INTO GPS ( [TIME], [VALID], [LON], [LAT], [ANGLE], [SPEED], [SPEEDUNIT], [X], [Y], [Z], [UNIT] ) VALUES(";

struct SqlCase {
    const char* what;
    FramePlan frame;
    uint64_t time;
    const char* values;  // the part after VALUES(
};

TEST(ExcelRow, InsertTextFollowsTheTableFormats)
{
    // TIME is the time divided by 100000 with integer division, and it is filled only when a GPS
    // block is present. For example, 1234567890123 gives 12345678, 250000 gives 2, and the largest
    // uint64_t gives 184467440737095. Longitude and latitude get six decimals.
    const SqlCase cases[] = {
        {"GPS only",
         {Gps(1, 116.397128, 39.916527, 270, 5230, 1), {}, false, 0},
         1234567890123ull,
         "'12345678','1','116.397128','39.916527','270','5230','1','','','','')"},
        {"sensor only, read from byte 4",
         {{}, Sensor(-5, 12, -1024, 16), false, 0},
         1234567890123ull,
         "'','','','','','','','-5','12','-1024','16')"},
        {"both, time as unsigned division; values without a scale are written raw",
         {Gps(0, 0.0, 0.0, 0, 0, 0), Sensor(32767, -32768, 0, 0), false, 0},
         std::numeric_limits<uint64_t>::max(),
         "'184467440737095','0','0.000000','0.000000','0','0','0','32767','-32768','0','0')"},
        {"an empty sensor block stays empty",
         {{}, Sensor(0, 0, 0, 0), false, 0},
         0,
         "'','','','','','','','0','0','0','0')"},
        {"neither block", {{}, {}, false, 0}, 99, "'','','','','','','','','','','')"},
        {"negative longitude and latitude",
         {Gps(1, -122.4194, -33.8688, 359, 65535, 3), {}, false, 0},
         100000,
         "'1','1','-122.419400','-33.868800','359','65535','3','','','','')"},
        {"input block after sensor is ignored",
         {{}, Sensor(1, 2, 3, 4), true, 0},
         0,
         "'','','','','','','','1','2','3','4')"},
        {"longer than its blocks",
         {Gps(1, 1.5, 2.25, 1, 2, 2), {}, false, 8},
         250000,
         "'2','1','1.500000','2.250000','1','2','2','','','','')"},
    };
    for (const auto& c : cases) {
        // A positive last FramePlan field pads the frame past its blocks, which parsing accepts;
        // the next test uses negative ones to cut it short.
        const auto bytes = BuildFrame(c.frame);
        ExcelRowValues v;
        ASSERT_TRUE(GetExcelRowValues(AsFrame(bytes), c.time, v)) << c.what;
        EXPECT_EQ(BuildExcelInsertSql(v), std::string(kInsertHead) + c.values) << c.what;
    }
}

TEST(ExcelRow, FrameTooShortForItsBlocksIsSkipped)
{
    struct ShortCase {
        const char* what;
        FramePlan frame;
    };
    const ShortCase cases[] = {
        {"GPS one byte short", {Gps(1, 1, 1, 1, 1, 1), {}, false, -1}},
        {"GPS and sensor one byte short", {Gps(1, 1, 1, 1, 1, 1), Sensor(1, 1, 1, 1), false, -1}},
        {"sensor only one byte short", {{}, Sensor(1, 1, 1, 1), false, -1}},
        {"input block cut", {Gps(1, 1, 1, 1, 1, 1), {}, true, -1}},
        {"GPS announced, head only", {Gps(1, 1, 1, 1, 1, 1), {}, false, -44}},
        {"length below the head", {{}, {}, false, -1}},
    };
    for (const auto& c : cases) {
        const auto bytes = BuildFrame(c.frame);
        ExcelRowValues v;
        // A sentinel in the first value shows that a refused frame leaves the output as it was.
        v[0] = "untouched";
        EXPECT_FALSE(GetExcelRowValues(AsFrame(bytes), 5000000, v)) << c.what;
        EXPECT_EQ(v[0], "untouched") << c.what;
    }
    ExcelRowValues v;
    EXPECT_FALSE(GetExcelRowValues(nullptr, 0, v));
}

TEST(ExcelRow, DecimalsMatchPrintfAndIgnoreTheLocale)
{
    // A global C++ locale with a decimal comma must not reach the table.
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // std::locale::global sets the C locale only for a named locale, and one built with a custom
    // facet has no name. So snprintf keeps the C point while C++ streams would print a comma.
    const std::locale old = std::locale::global(std::locale(std::locale::classic(), new Comma));
    // These values test rounding at the sixth decimal, negative zero, more digits than a double
    // keeps, and infinity.
    const double values[] = {0.0,
                             -0.0,
                             0.0000005,
                             0.0000015,
                             179.9999995,
                             -180.0,
                             1e-7,
                             123456789.123456789,
                             std::numeric_limits<double>::infinity()};
    for (double d : values) {
        char expect[512];
        std::snprintf(expect, sizeof expect, "%lf", d);  // the test runs in the "C" locale
        EXPECT_EQ(FormatFixed6(d), expect) << d;
    }
    // Restoring the old global locale keeps the comma out of later tests.
    std::locale::global(old);
}

}  // namespace

// Packet checks, the information frame and the minute-fraction rule of the .h264 reader.
#include <clocale>
#include <cstring>
#include <locale.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QelsConfig.h"
#include "QelsPacket.h"
#include "recgen/QelsWriter.h"

using namespace qels;

namespace {

// Builds a 24-byte video packet head for ParsePacket, in host byte order: the four-character tag
// at offset 0, the payload length at 8, the extra-block length at 12 and the time at 16. Bytes 4
// to 7 and 14 to 15 stay zero. The length is signed so that cases can feed negative and
// most-negative values.
std::vector<uint8_t> VideoHeader(const char* tag, int32_t videoLength, uint16_t extraLength, int64_t time)
{
    std::vector<uint8_t> h(24, 0);
    std::memcpy(h.data(), tag, 4);
    std::memcpy(h.data() + 8, &videoLength, 4);
    std::memcpy(h.data() + 12, &extraLength, 2);
    std::memcpy(h.data() + 16, &time, 8);
    return h;
}

// The GPS block follows the frame's 4-byte prefix, which holds the 16-bit flags and the 16-bit
// length that BlocksAndLengths reads. memcpy copies it into a properly aligned struct instead of
// casting the byte pointer.
_tagGpsInfo GpsOf(const uint8_t* frame)
{
    _tagGpsInfo gps;
    std::memcpy(&gps, frame + 4, sizeof gps);
    return gps;
}

// Switches LC_ALL to a locale whose decimal separator is a comma, for the life of the object.
class CommaLocale {
public:
    // The current locale name is copied into a std::string before anything else, because a later
    // setlocale call may overwrite the buffer it returns. Candidates are tried in order, and the
    // first one whose decimal separator starts with a comma is kept.
    CommaLocale()
    {
        const char* saved = std::setlocale(LC_ALL, nullptr);
        // A null answer means the query failed; "C" is then what the destructor restores.
        m_saved = saved ? saved : "C";
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                                 "ru_RU.UTF-8", "es_ES.UTF-8", "it_IT.UTF-8"}) {
            // setlocale succeeding is not enough, because some installed locales still use a dot,
            // so the separator itself is checked.
            if (std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point[0] == ',') {
                m_active = name;
                return;
            }
        }
        // Nothing matched, so the saved locale is put back: the process is left as it was, and
        // Active() reports false.
        std::setlocale(LC_ALL, m_saved.c_str());
    }
    // The destructor restores the saved locale even when an assertion inside the test returns
    // early, so later tests run under the original locale.
    ~CommaLocale() { std::setlocale(LC_ALL, m_saved.c_str()); }
    bool Active() const { return !m_active.empty(); }

private:
    std::string m_saved;
    std::string m_active;
};

// One table row. frac is the fraction written as an integer and digits is the width it is written
// with. The hemisphere letter chooses both which coordinate is filled in and the sign of the
// result.
struct GpsCase {
    uint8_t deg, min;
    uint32_t frac;
    uint8_t digits;
    char hemisphere;  // 'N'/'S' for latitude rows, 'E'/'W' for longitude rows
    double expected;
};

// Degrees + (minutes + "0." followed by the fraction, zero-padded to 4..6 digits) / 60.
const GpsCase kGpsCases[] = {
    {22, 32, 5860, 4, 'N', 22 + 32.5860 / 60},
    {22, 32, 1234, 6, 'N', 22 + 32.001234 / 60},  // six digits: 0.001234 minutes
    {22, 32, 1234, 4, 'N', 22 + 32.1234 / 60},    // four digits: 0.1234 minutes
    {22, 32, 1234, 5, 'N', 22 + 32.01234 / 60},
    {33, 52, 12345, 5, 'S', -(33 + 52.12345 / 60)},
    {151, 12, 345, 3, 'E', 151 + 12.345 / 60},  // other counts: printed plainly
    {10, 30, 5, 2, 'W', -(10 + 30.5 / 60)},
    {0, 0, 5, 4, 'N', 0.0005 / 60},
    {10, 30, 0, 6, 'E', 10 + 30.0 / 60},
    {1, 2, 1234567, 4, 'E', 1 + 2.1234567 / 60},  // more digits than the count: all of them
};

// Each row fills only the latitude or only the longitude fields of a fresh block, then builds a
// frame that must be 48 bytes long. Worked row {22, 32, 1234, 6, 'N'}: the fraction is written as
// 001234, giving 32.001234 minutes, and 22 + 32.001234 / 60 ≈ 22.5333539. The 1e-12 tolerance
// catches any digit that is lost or added.
void RunGpsTable()
{
    for (const auto& c : kGpsCases) {
        // The integer casts print uint8_t fields as numbers rather than characters.
        SCOPED_TRACE(testing::Message() << int(c.deg) << " " << int(c.min) << " " << c.frac << "/" << int(c.digits));
        recgen::QelsExtra e;
        e.fracDigits = c.digits;
        const bool latitude = c.hemisphere == 'N' || c.hemisphere == 'S';
        if (latitude) {
            e.latDeg = c.deg, e.latMin = c.min, e.latFrac = c.frac, e.ns = c.hemisphere;
        } else {
            e.lonDeg = c.deg, e.lonMin = c.min, e.lonFrac = c.frac, e.ew = c.hemisphere;
        }
        const auto block = e.Bytes();
        std::vector<uint8_t> frame(kInfoBufferSize);
        ASSERT_EQ(BuildBFrame(block.data(), block.size(), frame.data()), 48);
        const _tagGpsInfo gps = GpsOf(frame.data());
        // Rows with 'S' or 'W' expect a negative value.
        EXPECT_NEAR(latitude ? gps.dLatitude : gps.dLongitude, c.expected, 1e-12);
    }
}

}  // namespace

TEST(QelsGps, ConversionTable) { RunGpsTable(); }

// Runs the same table and the same expected values with the decimal separator switched to a comma,
// so the conversion must give the same numbers whatever the process locale is.
TEST(QelsGps, ConversionTableUnderCommaLocale)
{
    CommaLocale locale;
    // The test is skipped rather than failed on machines that have no such locale installed.
    if (!locale.Active()) GTEST_SKIP() << "no locale with a comma decimal separator is installed (e.g. de_DE.UTF-8)";
    RunGpsTable();
}

// One block is built three ways. Without the sensor, the frame and its length field are both 48,
// so the length counts the 4-byte prefix. With the sensor, the frame is 72 and the sensor block
// sits at offset 48, right after the GPS block. With status 'V', only the validity flag comes
// through.
TEST(QelsInfoFrame, BlocksAndLengths)
{
    recgen::QelsExtra e;
    e.status = 'A';
    e.speedUnit = 2;
    e.speed = 57;
    e.headingCenti = 12399;
    e.latDeg = 22, e.latMin = 30, e.lonDeg = 114, e.lonMin = 3;
    e.gx = -5, e.gy = 7, e.gz = -128;
    std::vector<uint8_t> frame(kInfoBufferSize);

    e.gPresent = 0;
    auto block = e.Bytes();
    ASSERT_EQ(BuildBFrame(block.data(), block.size(), frame.data()), 48);
    uint16_t flags, length;
    std::memcpy(&flags, frame.data(), 2);
    std::memcpy(&length, frame.data() + 2, 2);
    EXPECT_EQ(flags, BFRAME_GPS);
    EXPECT_EQ(length, 48);
    _tagGpsInfo gps = GpsOf(frame.data());
    EXPECT_EQ(gps.bValid, 1);
    EXPECT_EQ(gps.nSpeedUnit, 2);
    // Speed 57 is stored times 100, giving 5700. A heading of 12399 hundredths gives 123, so
    // 123.99 degrees is truncated, not rounded.
    EXPECT_EQ(gps.wSpeed, 5700);
    EXPECT_EQ(gps.wDirection, 123);

    e.gPresent = 1;
    block = e.Bytes();
    ASSERT_EQ(BuildBFrame(block.data(), block.size(), frame.data()), 72);
    std::memcpy(&flags, frame.data(), 2);
    EXPECT_EQ(flags, BFRAME_GPS | BFRAME_SENSOR);
    _tagSensorInfo sensor;
    std::memcpy(&sensor, frame.data() + 48, sizeof sensor);
    EXPECT_EQ(sensor.nX, -5);
    EXPECT_EQ(sensor.nY, 7);
    // -128 is the lowest value of a signed byte, so a sign extension error would show up here.
    EXPECT_EQ(sensor.nZ, -128);
    EXPECT_EQ(sensor.nScale, 0);

    // An invalid fix: only the flag, nothing else of the block.
    e.status = 'V';
    e.gPresent = 0;
    block = e.Bytes();
    ASSERT_EQ(BuildBFrame(block.data(), block.size(), frame.data()), 48);
    gps = GpsOf(frame.data());
    EXPECT_EQ(gps.bValid, 0);
    // Unary plus hands the field over as a value instead of binding a reference to it. The fields
    // of a 'V' block were filled in but must come out zero.
    EXPECT_EQ(+gps.dLatitude, 0);
    EXPECT_EQ(+gps.dLongitude, 0);
    EXPECT_EQ(gps.wSpeed, 0);
    EXPECT_EQ(gps.nSpeedUnit, 0);
}

// Blocks shorter than 44 bytes build nothing and return 0. The 0xAB sentinel at frame[0] proves
// that even the flags prefix was left unwritten.
TEST(QelsInfoFrame, ShortExtraBlocksBuildNothing)
{
    recgen::QelsExtra e;
    e.backDistance = 4242;
    std::vector<uint8_t> frame(kInfoBufferSize, 0xAB);
    // The lengths include 35 and 43, each one byte short of a threshold that is checked below.
    for (size_t length : {size_t{0}, size_t{8}, size_t{35}, size_t{43}}) {
        const auto block = e.Bytes(length);
        EXPECT_EQ(BuildBFrame(block.data(), block.size(), frame.data()), 0) << length;
        EXPECT_EQ(frame[0], 0xAB) << "nothing may be written for " << length;
    }
    // The back distance needs 36 bytes, the fix 44.
    EXPECT_EQ(BackDistance(e.Bytes(35).data(), 35), 0u);
    // 36 bytes are enough for the back distance even though a frame still needs 44.
    EXPECT_EQ(BackDistance(e.Bytes(36).data(), 36), 4242u);
    const auto block44 = e.Bytes(44);
    EXPECT_EQ(BuildBFrame(block44.data(), 44, frame.data()), 48);
}

// Bytes 44 and 45 are not defined by the format: any values there give the same frame.
TEST(QelsInfoFrame, UndefinedExtraBytesGiveNoInputBlock)
{
    struct Case {
        const char* what;
        size_t extraLength;
        uint8_t gPresent, by45, by44;
        uint16_t length, flags;
    };
    const Case cases[] = {
        {"fix, sensor and both bytes set", 48, 1, 1, 0x2A, 72, BFRAME_GPS | BFRAME_SENSOR},
        {"fix only, both bytes set", 48, 0, 1, 0x05, 48, BFRAME_GPS},
        {"46-byte block", 46, 1, 1, 0xFF, 72, BFRAME_GPS | BFRAME_SENSOR},
        {"only byte 44", 48, 1, 0, 0x3F, 72, BFRAME_GPS | BFRAME_SENSOR},
        {"44-byte block: the fix only", 44, 0, 1, 0x3F, 48, BFRAME_GPS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recgen::QelsExtra e;
        e.gPresent = c.gPresent;
        e.inputsPresent = c.by45;
        e.inputs = c.by44;
        const auto block = e.Bytes(c.extraLength);
        std::vector<uint8_t> frame(kInfoBufferSize, 0xAB);
        ASSERT_EQ(BuildBFrame(block.data(), block.size(), frame.data()), c.length);
        uint16_t flags, length;
        std::memcpy(&flags, frame.data(), 2);
        std::memcpy(&length, frame.data() + 2, 2);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(length, c.length);
        // The sentinel just past the reported length shows that the builder writes no further than
        // the length it returns.
        EXPECT_EQ(frame[c.length], 0xAB) << "nothing written past the frame";
        // BFrameBlockOffset gives -1 for a block whose flag is absent.
        EXPECT_EQ(BFrameBlockOffset(flags, BFRAME_IO), -1);
    }
}

// room is the byte count available to the packet. Totals are the head plus the payload plus the
// extra block: 24 + 100 + 48 = 172 for the key case and 24 for a zero length. Room 124 fits
// exactly, and 123 fails.
TEST(QelsPacket, LengthChecks)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> head;
        uint64_t room;
        bool ok;
        size_t total;
    };
    // Audio head: the 16-bit length 0xFFFF at bytes 4 and 5 gives a total of 8 + 65535.
    const std::vector<uint8_t> audioOk = {'0', '1', 'a', 'a', 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> audioBadSecond = {'0', 'x', 'a', 'a', 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // '?' is accepted as a first byte while '@', the next character, is not. Negative lengths and
    // lengths at or above kMaxPacket fail even with far more room, so the bound does not come from
    // room alone.
    const Case cases[] = {
        {"key", VideoHeader("00ip", 100, 48, 5), 1000, true, 172},
        {"other video, free low bits", VideoHeader("?1ip", 100, 0, 5), 1000, true, 124},
        {"fits exactly", VideoHeader("01ip", 100, 0, 5), 124, true, 124},
        {"one byte past the data", VideoHeader("01ip", 100, 0, 5), 123, false, 0},
        {"negative length", VideoHeader("00ip", -1, 0, 5), 1u << 30, false, 0},
        {"most negative length", VideoHeader("00ip", INT32_MIN, 0, 5), 1u << 30, false, 0},
        {"huge length", VideoHeader("00ip", 0x7FFFFFFF, 0, 5), 1ull << 40, false, 0},
        {"above the packet bound", VideoHeader("00ip", int32_t(kMaxPacket), 0, 5), 1ull << 40, false, 0},
        {"zero length", VideoHeader("01ip", 0, 0, 5), 1000, true, 24},
        {"first byte out of range", VideoHeader("@0ip", 10, 0, 5), 1000, false, 0},
        {"unknown kind", VideoHeader("02ip", 10, 0, 5), 1000, false, 0},
        {"audio", audioOk, 1u << 20, true, 8 + 65535},
        {"audio, bad second byte", audioBadSecond, 1000, false, 0},
    };
    for (const auto& c : cases) {
        Packet p;
        EXPECT_EQ(ParsePacket(c.head.data(), c.head.size(), c.room, p), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(p.TotalSize(), c.total) << c.name;
        }
    }
    Packet p;
    // A head buffer of 15 bytes is refused whatever its tag says.
    EXPECT_FALSE(ParsePacket(VideoHeader("00ip", 1, 0, 5).data(), 15, 1000, p)) << "needs 16 bytes";
}

// The key name is matched without regard to case, and spaces around the name and the value are
// trimmed. CRLF line ends, a section line and a leading UTF-8 byte-order mark do not matter. Empty
// text, a missing key and a value that is not a number all give 0. A line starting with '#' has a
// different key name.
TEST(QelsConfigFile, AudioTypeParsing)
{
    const struct {
        const char* text;
        int type;
    } cases[] = {
        {"AudioType=1", 1},
        {"AudioType=0", 0},
        {"", 0},
        {"Other=5\n", 0},
        {"[CONFIG]\r\nAudioType=1\r\n", 1},
        {"  audiotype = 2  \n", 2},
        {"AudioType=abc\n", 0},
        {"\xEF\xBB\xBF"
         "AudioType=1\n",
         1},
        {"# AudioType=1 in a comment line has no key of that name\n", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseQelsAudioType(c.text), c.type) << c.text;
    // A file that cannot be read gives 0, the same as a file without the key.
    EXPECT_EQ(ReadQelsAudioTypeFile("/nonexistent/folder/config.ini"), 0);
}

// Damaged recordings: cut files, overwritten data, impossible lengths. Each one opens or fails
// with 1, reads to an end and never crashes, overruns or hangs (these tests also run under
// AddressSanitizer).
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FileQels.h"
#include "QelsTestUtil.h"

using qelstest::TempDir;

namespace {

struct Outcome {
    int open = 1;
    size_t frames = 0;
    size_t video = 0;
};

// Opens, reads everything, seeks and steps; every loop is bounded so a hang fails the test.
Outcome Exercise(const std::string& path, size_t frameBound)
{
    Outcome out;
    CFileQels file;
    out.open = file.Open(path.c_str(), 0, 0, 0, 0);
    if (out.open != 0) return out;
    _tagFrameHeader f{}, i{};
    while (file.ReadFrame(&f, &i) == 0) {
        EXPECT_GE(f.nLength, 0);
        if (f.nLength > 0) {
            // Touch the first and last byte: ASan reports a frame that points outside the buffer.
            volatile uint8_t a = f.pData[0], b = f.pData[f.nLength - 1];
            (void)a;
            (void)b;
        }
        if (i.nLength > 0) {
            // The fix always, then the G-sensor block as flagged, and nothing else: the format
            // defines no input states.
            uint16_t flags, length;
            std::memcpy(&flags, i.pData, 2);
            std::memcpy(&length, i.pData + 2, 2);
            EXPECT_EQ(flags & ~(BFRAME_GPS | BFRAME_SENSOR), 0);
            EXPECT_NE(flags & BFRAME_GPS, 0);
            const int expected = 48 + ((flags & BFRAME_SENSOR) ? 24 : 0);
            EXPECT_EQ(i.nLength, expected);
            EXPECT_EQ(length, expected);
        }
        if (f.nType <= REC_FRAME_VIDEO) ++out.video;
        if (++out.frames > frameBound) {
            ADD_FAILURE() << "reading does not end";
            return out;
        }
    }
    _tagRecFileInfo info;
    file.GetFileInfo(&info);
    for (int k = 0; k <= 4; ++k) {
        // In floating point: a damaged file's times may be at the ends of the 64-bit range.
        const double d = static_cast<double>(info.llStartTime) +
                         (static_cast<double>(info.llEndTime) - static_cast<double>(info.llStartTime)) * k / 4;
        const int64_t t = d >= 9.2e18 ? INT64_MAX : d <= -9.2e18 ? INT64_MIN : static_cast<int64_t>(d);
        if (file.SeekIFrame(t, 0) == 0) {
            EXPECT_LE(file.ReadFrame(&f, &i), 1);
        }
    }
    size_t steps = 0;
    while (file.BackwardIFrame(&f, &i) == 0 && ++steps <= frameBound) {}
    EXPECT_LE(steps, frameBound);
    steps = 0;
    while (file.ForwardIFrame(&f, &i) == 0 && ++steps <= frameBound) {}
    EXPECT_LE(steps, frameBound);
    return out;
}

class QelsDamaged : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TempDir;
        auto plan = qelstest::SmallPlan(s_dir->File("whole.h264"), 1.2, 8);
        s_result = new recgen::QelsRecordingResult(recgen::WriteQelsRecording(plan));
        ASSERT_TRUE(s_result->ok);
        s_bytes = new std::vector<uint8_t>(qelstest::ReadAll(plan.path));
    }
    static void TearDownTestSuite()
    {
        delete s_bytes;
        delete s_result;
        delete s_dir;
    }
    static size_t Bound() { return s_result->packets.size() * 4 + 64; }
    static TempDir* s_dir;
    static recgen::QelsRecordingResult* s_result;
    static std::vector<uint8_t>* s_bytes;
};
TempDir* QelsDamaged::s_dir;
recgen::QelsRecordingResult* QelsDamaged::s_result;
std::vector<uint8_t>* QelsDamaged::s_bytes;

}  // namespace

TEST_F(QelsDamaged, CutAtEveryPacketBorderAndInside)
{
    const std::string path = s_dir->File("cut.h264");
    size_t complete = 0;  // packets wholly before the cut
    for (const auto& p : s_result->packets) {
        for (uint64_t cut :
             {p.offset, p.offset + 3, p.offset + 12, p.offset + 20, p.offset + p.size / 2, p.offset + p.size - 1}) {
            if (cut > s_bytes->size()) continue;
            qelstest::WriteAll(path, std::vector<uint8_t>(s_bytes->begin(), s_bytes->begin() + static_cast<long>(cut)));
            SCOPED_TRACE(cut);
            const Outcome o = Exercise(path, Bound());
            if (o.open == 0) {
                // Everything wholly before the cut is delivered; a packet cut short is not.
                EXPECT_EQ(o.frames, complete);
            }
        }
        ++complete;
    }
    // Cut inside the header and before the data.
    for (size_t cut : {size_t{0}, size_t{50}, size_t{600}, size_t{0x10000}, size_t{0x10000 + 10}}) {
        qelstest::WriteAll(path, std::vector<uint8_t>(s_bytes->begin(), s_bytes->begin() + static_cast<long>(cut)));
        EXPECT_EQ(Exercise(path, Bound()).open, 1) << cut;
    }
}

TEST_F(QelsDamaged, RandomBytesOverTheData)
{
    const std::string path = s_dir->File("noise.h264");
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        std::mt19937 rng(seed);
        std::vector<uint8_t> bytes = *s_bytes;
        const size_t dataSize = bytes.size() - 0x10000;
        // Some runs scatter single bytes, others overwrite whole stretches.
        const int spots = 1 + static_cast<int>(rng() % 40);
        for (int s = 0; s < spots; ++s) {
            const size_t at = 0x10000 + rng() % dataSize;
            const size_t len = seed % 2 ? 1 : 1 + rng() % 4000;
            for (size_t k = at; k < std::min(bytes.size(), at + len); ++k)
                bytes[k] = static_cast<uint8_t>(rng());
        }
        qelstest::WriteAll(path, bytes);
        SCOPED_TRACE(seed);
        Exercise(path, Bound() + bytes.size() / 8);
    }
}

TEST_F(QelsDamaged, ImpossibleLengthsAreSkipped)
{
    const std::string path = s_dir->File("lengths.h264");
    // Pick a video packet in the middle and give it an impossible length.
    const recgen::WrittenPacket* victim = nullptr;
    for (const auto& p : s_result->packets)
        if (p.kind == recgen::PacketKind::Video && p.offset > s_result->packets[s_result->packets.size() / 2].offset) {
            victim = &p;
            break;
        }
    ASSERT_NE(victim, nullptr);
    size_t videoTotal = 0;
    for (const auto& p : s_result->packets)
        videoTotal += p.kind != recgen::PacketKind::Audio;

    const int32_t lengths[] = {-1, -24, INT32_MIN, 0x7FFFFFFF, 0x01000000, 0x00FFFFFF, 0x7FFFFFF0};
    for (int32_t length : lengths) {
        std::vector<uint8_t> bytes = *s_bytes;
        std::memcpy(bytes.data() + victim->offset + 8, &length, 4);
        qelstest::WriteAll(path, bytes);
        SCOPED_TRACE(length);
        const Outcome o = Exercise(path, Bound());
        ASSERT_EQ(o.open, 0);
        // The broken packet alone is lost; the reader finds the next tag and goes on.
        EXPECT_EQ(o.video, videoTotal - 1);
    }
    // A huge extra-block length and a huge audio length.
    for (const auto& p : s_result->packets) {
        if (p.offset <= victim->offset) continue;
        std::vector<uint8_t> bytes = *s_bytes;
        if (p.kind == recgen::PacketKind::Audio) {
            bytes[p.offset + 4] = 0xFF;
            bytes[p.offset + 5] = 0xFF;
        } else {
            bytes[p.offset + 12] = 0xFF;
            bytes[p.offset + 13] = 0xFF;
        }
        qelstest::WriteAll(path, bytes);
        Exercise(path, Bound());
        if (p.kind == recgen::PacketKind::Audio) break;
    }
}

TEST_F(QelsDamaged, BackDistancesThatPointAnywhere)
{
    const std::string path = s_dir->File("distance.h264");
    const uint32_t distances[] = {1, 23, 24, 0x10000, 0xFFFFFFFF, 0x7FFFFFFF};
    for (uint32_t d : distances) {
        std::vector<uint8_t> bytes = *s_bytes;
        for (const auto& p : s_result->packets)
            if (p.kind == recgen::PacketKind::KeyVideo && p.extraLength >= 36)
                std::memcpy(bytes.data() + p.offset + 24 + 32, &d, 4);
        qelstest::WriteAll(path, bytes);
        CFileQels file;
        ASSERT_EQ(file.Open(path.c_str(), 0, 0, 0, 0), 0);
        _tagFrameHeader f{}, i{};
        ASSERT_EQ(file.SeekIFrame(s_result->lastTimeUs, 0), 0);
        size_t steps = 0;
        while (file.ForwardIFrame(&f, &i) == 0 && ++steps < 1000) {
            EXPECT_EQ(f.nType, REC_FRAME_KEY_VIDEO);
        }
        EXPECT_LT(steps, 1000u) << d;
    }
}

TEST_F(QelsDamaged, TimesAtTheEndsOfTheRange)
{
    const std::string path = s_dir->File("times.h264");
    // The last two differ by one, which is lost in floating point: the span comes out as nothing.
    const int64_t extremes[][2] = {{INT64_MAX, INT64_MIN},
                                   {INT64_MIN, INT64_MAX},
                                   {-1, INT64_MAX},
                                   {0, 0},
                                   {INT64_MAX - 1, INT64_MAX},
                                   {int64_t{1} << 62, (int64_t{1} << 62) + 1}};
    for (const auto& pair : extremes) {
        std::vector<uint8_t> bytes = *s_bytes;
        // The first packet (a key frame) gets one time, every later video packet the other.
        bool first = true;
        for (const auto& p : s_result->packets) {
            if (p.kind == recgen::PacketKind::Audio) continue;
            std::memcpy(bytes.data() + p.offset + 16, first ? &pair[0] : &pair[1], 8);
            first = false;
        }
        qelstest::WriteAll(path, bytes);
        SCOPED_TRACE(pair[0]);
        CFileQels file;
        ASSERT_EQ(file.Open(path.c_str(), 0, 0, 0, 0), 0);
        _tagRecFileInfo info;
        file.GetFileInfo(&info);
        EXPECT_EQ(+info.llStartTime, pair[0]);
        EXPECT_EQ(+info.llEndTime, pair[1]);
        Exercise(path, Bound());
        for (int64_t t : {INT64_MIN, int64_t{-1}, int64_t{0}, INT64_MAX}) {
            if (file.SeekIFrame(t, 0) == 0) {
                _tagFrameHeader f{}, i{};
                EXPECT_EQ(file.ReadFrame(&f, &i), 0);
            }
        }
    }
}

TEST_F(QelsDamaged, BackDistanceIntoTheHeaderIsRefused)
{
    // A key-frame tag planted in the header area, and the first key frame pointing back to it.
    std::vector<uint8_t> bytes = *s_bytes;
    const auto& first = s_result->packets.front();
    ASSERT_EQ(first.kind, recgen::PacketKind::KeyVideo);
    const uint32_t fakeAt = 0x8000;
    const uint8_t fake[24] = {'0', '0', 'i', 'p', 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(bytes.data() + fakeAt, fake, sizeof fake);
    const uint32_t distance = static_cast<uint32_t>(first.offset) - fakeAt;
    std::memcpy(bytes.data() + first.offset + 24 + 32, &distance, 4);
    const std::string path = s_dir->File("header-distance.h264");
    qelstest::WriteAll(path, bytes);

    CFileQels file;
    ASSERT_EQ(file.Open(path.c_str(), 0, 0, 0, 0), 0);
    _tagFrameHeader f{}, i{};
    ASSERT_EQ(file.ForwardIFrame(&f, &i), 0);
    EXPECT_EQ(+f.llTime, first.timeUs);
    EXPECT_EQ(file.ForwardIFrame(&f, &i), 1) << "nothing before the data region is a frame";
}

// Damaged recordings: cut, overwritten, with bad sizes or oversized chunks. Each either opens or
// fails with 1, and an opened one reads to an end; nothing crashes or hangs.
#include <cstring>
#include <random>

#include <gtest/gtest.h>
#include <win/ByteOrder.h>

#include "RecvrnFixture.h"

using namespace recvrn_test;
using recgen::AviIndex;

namespace {

// Cap on frames read in one pass. A hang-free reader stops below it, so a count equal to the cap
// means reading never reported an end.
constexpr size_t kReadLimit = 100000;

// Result of Exercise. nOpen holds Open's return, 0 or 1. nVideo counts key and plain video frames
// read and stays 0 when the open fails.
struct Outcome {
    int nOpen = 1;
    int nVideo = 0;
};

// Opens the file and drives every operation over it.
Outcome Exercise(const std::string& path)
{
    Outcome out;
    CFileH264 file;
    // Open may only succeed (0) or refuse (1). On a refusal nothing is open, so the remaining
    // calls are skipped.
    out.nOpen = file.Open(path.c_str(), 0, 0, 0, 0);
    EXPECT_TRUE(out.nOpen == 0 || out.nOpen == 1);
    if (out.nOpen != 0) return out;
    const std::vector<Frame> frames = ReadAll(file, kReadLimit);
    EXPECT_LT(frames.size(), kReadLimit) << "reading did not end";
    for (const Frame& f : frames) {
        // Only frame types 0 to 3 may appear, even in damaged data.
        EXPECT_TRUE(f.nType >= 0 && f.nType <= 3);
        // Types at or below REC_FRAME_VIDEO are the key and plain video frames, so both kinds are
        // counted.
        if (f.nType <= REC_FRAME_VIDEO) ++out.nVideo;
    }
    _tagFrameHeader frame{}, info{};
    // Once ReadAll has reached the end, a further ReadFrame must still return 1 rather than read
    // past it.
    EXPECT_EQ(file.ReadFrame(&frame, &info), 1);
    // Seek targets are zero, 1.5 s after the start (times are in microseconds, 40000 per frame)
    // and INT64_MAX. A damaged file may refuse any of them, but an accepted seek must leave a
    // reader that reaches an end.
    for (int64_t t : {int64_t(0), CFileH264::kStartTime + 1500000, INT64_MAX}) {
        if (file.SeekIFrame(t, 0) == 0) {
            EXPECT_LT(ReadAll(file, kReadLimit).size(), kReadLimit);
        }
    }
    // Return values of the steps are ignored here. Stepping back four and forward six times from
    // the start only has to return, even past either end.
    file.SeekBegin();
    for (int i = 0; i < 4; ++i)
        file.BackwardIFrame(&frame, &info);
    for (int i = 0; i < 6; ++i)
        file.ForwardIFrame(&frame, &info);
    EXPECT_LT(ReadAll(file, kReadLimit).size(), kReadLimit);
    return out;
}

// Writes v little-endian, lowest byte first: 0x12345678 becomes 78 56 34 12 at b[at..at+3]. The
// caller keeps at+3 inside b.
void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

}  // namespace

TEST(Damage, CutsAtEveryChunkBorderAndInsideChunks)
{
    TempDir dir;
    for (AviIndex index : {AviIndex::Absolute, AviIndex::None}) {
        SCOPED_TRACE(int(index));
        RecordingPlan plan;
        plan.nFrames = 30;
        plan.nGop = 10;
        plan.nInfoEvery = 4;
        plan.index = index;
        const std::string whole = dir.Make("whole.avi");
        const auto chunks = WriteRecording(whole, plan);
        const std::vector<uint8_t> bytes = ReadBytes(whole);
        const std::string cut = dir.Make("cut.avi");

        std::vector<size_t> cuts;
        // Cuts every 5 bytes through the headers and up to 16 bytes past the start of the first
        // chunk, so its 8-byte head is cut too.
        for (size_t at = 0; at < size_t(chunks.front().llPos) + 16; at += 5)
            cuts.push_back(at);  // the headers, every few bytes
        for (const auto& c : chunks) {
            const size_t pos = size_t(c.llPos);
            // For each chunk, cuts fall at its start, inside its tag, right after its 8-byte head,
            // halfway through its data and right at the end of its data.
            for (size_t at : {pos, pos + 3, pos + 8, pos + 8 + c.dwSize / 2, pos + 8 + c.dwSize})
                cuts.push_back(at);
        }
        for (size_t at : cuts) {
            SCOPED_TRACE(at);
            WriteBytes(cut,
                       std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(std::min(at, bytes.size()))));
            const Outcome o = Exercise(cut);
            // A recording cut inside its data plays every video chunk that is whole.
            int whole = 0;
            // A video chunk counts as whole when its 8-byte head and data end at or before the
            // cut. A chunk at 1000 with size 500 counts from a cut at 1508.
            for (const auto& c : chunks) {
                if (!memcmp(c.tag, "00db", 4) && size_t(c.llPos) + 8 + c.dwSize <= at) ++whole;
            }
            // With at least one whole video chunk the file must open and yield exactly those
            // frames. Without one, it must be refused with 1.
            if (whole > 0) {
                EXPECT_EQ(o.nOpen, 0);
                EXPECT_EQ(o.nVideo, whole);
            } else {
                EXPECT_EQ(o.nOpen, 1);
            }
        }
    }
}

TEST(Damage, RandomOverwrites)
{
    TempDir dir;
    RecordingPlan plan;
    plan.nFrames = 40;
    plan.nGop = 10;
    plan.bRecLists = true;
    const std::string whole = dir.Make("whole.avi");
    WriteRecording(whole, plan);
    const std::vector<uint8_t> bytes = ReadBytes(whole);
    const std::string damaged = dir.Make("damaged.avi");
    // A fixed seed makes every round repeat the same damage, so a failing round can be rerun.
    std::mt19937 rng(20161220);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::vector<uint8_t> b = bytes;
        // Each round makes 1 to 8 overwrites of 1 to 16 bytes each, clipped at the end of the
        // file.
        const int nWrites = 1 + int(rng() % 8);
        for (int w = 0; w < nWrites; ++w) {
            // Half of the damage goes into the headers, where it matters most.
            const size_t span = (rng() & 1) ? 400 : b.size();
            const size_t at = rng() % span;
            const size_t len = 1 + rng() % 16;
            for (size_t i = at; i < std::min(at + len, b.size()); ++i)
                b[i] = uint8_t(rng() % 3 == 0 ? 0xFF : rng());
        }
        WriteBytes(damaged, b);
        Exercise(damaged);
    }
}

TEST(Damage, BadSizeFields)
{
    TempDir dir;
    for (AviIndex index : {AviIndex::Relative, AviIndex::None}) {
        RecordingPlan plan;
        plan.nFrames = 20;
        plan.nGop = 5;
        plan.index = index;
        const std::string whole = dir.Make("whole.avi");
        const auto chunks = WriteRecording(whole, plan);
        const std::vector<uint8_t> bytes = ReadBytes(whole);
        // Offset 4 is the size field of the outer RIFF header.
        std::vector<size_t> sizeFields = {4};
        for (const char* tag : {"hdrl", "avih", "strl", "strh", "strf", "JUNK", "movi", "idx1"}) {
            // Only the first occurrence of each tag is damaged. Tags that are absent, such as idx1
            // when no index is written, are skipped.
            const size_t at = FindText(bytes, tag);
            if (at == std::string::npos) continue;
            // A list's size sits before its type, a chunk's after its tag.
            const bool isListType = !strcmp(tag, "hdrl") || !strcmp(tag, "strl") || !strcmp(tag, "movi");
            // For "LIST" <size> "hdrl", the size is 4 bytes before the type. For "avih" <size>, it
            // is 4 bytes after the tag.
            sizeFields.push_back(isListType ? at - 4 : at + 4);
        }
        for (const auto& c : chunks)
            sizeFields.push_back(size_t(c.llPos) + 4);
        const std::string damaged = dir.Make("damaged.avi");
        for (size_t field : sizeFields) {
            const uint32_t original = winbase::LoadLe32(&bytes[field]);
            // Each field gets zero, tiny sizes, off-by-one sizes and huge ones. 0xFFFFFFF8 plus an
            // 8-byte head wraps a 32-bit sum to zero, and original - 1 on a zero field wraps to
            // 0xFFFFFFFF.
            for (uint32_t v : {0u, 1u, 3u, original - 1, original + 1, 0x7FFFFFFFu, 0xFFFFFFF8u, 0xFFFFFFFFu}) {
                SCOPED_TRACE(std::to_string(field) + " = " + std::to_string(v));
                std::vector<uint8_t> b = bytes;
                PutLe32(b, field, v);
                WriteBytes(damaged, b);
                Exercise(damaged);
            }
        }
    }
}

TEST(Damage, ChunkLargerThanTheReadBufferIsPassedOver)
{
    TempDir dir;
    for (AviIndex index : {AviIndex::Absolute, AviIndex::None}) {
        SCOPED_TRACE(int(index));
        RecordingPlan plan;
        plan.nFrames = 30;
        // The oversized chunk must be passed over without ending the read of the rest.
        plan.nBigFrame = 600001;
        plan.index = index;
        const std::string path = dir.Make("big.avi");
        WriteRecording(path, plan);
        CFileH264 file;
        ASSERT_EQ(file.Open(path.c_str(), 0, 0, 0, 0), 0);
        std::vector<int64_t> times;
        for (const Frame& f : ReadAll(file)) {
            if (f.nType <= REC_FRAME_VIDEO) times.push_back(f.llTime);
        }
        // Of 30 video frames, 29 come out. The second time is two frame periods after the first,
        // so frame 1 is the one passed over, and the last is still frame 29.
        ASSERT_EQ(times.size(), 29u);
        EXPECT_EQ(times[0], CFileH264::kStartTime);
        EXPECT_EQ(times[1], CFileH264::kStartTime + 2 * 40000);  // frame 1 was passed over
        EXPECT_EQ(times.back(), CFileH264::kStartTime + 29 * 40000);
    }
}

// Recorders pre-allocate their files: a long run of zeros after the data must not make the open
// or the reading crawl through it chunk head by chunk head with a read each.
TEST(Damage, LongZeroTail)
{
    TempDir dir;
    for (AviIndex index : {AviIndex::Absolute, AviIndex::None}) {
        SCOPED_TRACE(int(index));
        RecordingPlan plan;
        plan.nFrames = 10;
        plan.index = index;
        const std::string path = dir.Make("zeros.avi");
        WriteRecording(path, plan);
        std::vector<uint8_t> bytes = ReadBytes(path);
        // Appends 16 MiB of zero bytes after the recording's last byte.
        bytes.resize(bytes.size() + 16 * 1024 * 1024, 0);
        WriteBytes(path, bytes);
        const Outcome o = Exercise(path);
        // The zero tail must neither stop the open nor cost any of the 10 video frames.
        EXPECT_EQ(o.nOpen, 0);
        EXPECT_EQ(o.nVideo, 10);
    }
}

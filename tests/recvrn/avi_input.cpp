// The container reader: what opens, where the tables point, and how the index source is chosen.
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "RecvrnFixture.h"
#include "container/AviInput.h"

using namespace recvrn_test;
using recgen::AviIndex;

namespace {

// Opens the file with the last argument set to true. AviCloseInput runs in the destructor on every
// path, whether the open succeeded or not.
struct Opened {
    recvrn::AviInput avi;
    int nResult = 1;
    explicit Opened(const std::string& path) { nResult = recvrn::AviOpenInputFile(&avi, path.c_str(), true); }
    ~Opened() { recvrn::AviCloseInput(&avi); }
};

// Writes a 32-bit value low byte first, as AVI stores its fields.
void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

}  // namespace

struct OpenFailureCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    // nFrames is the recording length before damage, and 0 yields a file with no video entries at
    // all.
    int nFrames;
};

// Each damage is applied to a recording with idx1 and to one without. Both AviOpenInputFile and
// CFileH264::Open must return 1. "vids" begins the video strh, so +20 and +24 are its dwScale and
// dwRate fields.
TEST(AviInput, RefusesFilesThatAreNotPlayable)
{
    const OpenFailureCase cases[] = {
        {"not RIFF", [](std::vector<uint8_t>& b) { memcpy(&b[0], "RIFX", 4); }, 10},
        {"not AVI", [](std::vector<uint8_t>& b) { memcpy(&b[8], "WAVE", 4); }, 10},
        {"no hdrl", [](std::vector<uint8_t>& b) { memcpy(&b[FindText(b, "hdrl")], "hdrx", 4); }, 10},
        {"no movi", [](std::vector<uint8_t>& b) { memcpy(&b[FindText(b, "movi")], "mova", 4); }, 10},
        {"no video strf", [](std::vector<uint8_t>& b) { memcpy(&b[FindText(b, "strf")], "strx", 4); }, 10},
        {"no video strh", [](std::vector<uint8_t>& b) { memcpy(&b[FindText(b, "vids")], "xids", 4); }, 10},
        {"no video entries", [](std::vector<uint8_t>&) {}, 0},
        {"dwScale 0", [](std::vector<uint8_t>& b) { PutLe32(b, FindText(b, "vids") + 20, 0); }, 10},
        {"dwRate 0", [](std::vector<uint8_t>& b) { PutLe32(b, FindText(b, "vids") + 24, 0); }, 10},
        {"shorter than a RIFF head", [](std::vector<uint8_t>& b) { b.resize(11); }, 10},
    };
    TempDir dir;
    for (const OpenFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (AviIndex index : {AviIndex::Absolute, AviIndex::None}) {
            // Every iteration reuses and overwrites the same path.
            const std::string path = dir.Make("f.avi");
            RecordingPlan plan;
            plan.nFrames = c.nFrames;
            plan.index = index;
            WriteRecording(path, plan);
            std::vector<uint8_t> bytes = ReadBytes(path);
            c.damage(bytes);
            WriteBytes(path, bytes);
            Opened o(path);
            EXPECT_EQ(o.nResult, 1);
            CFileH264 file;
            EXPECT_EQ(file.Open(path.c_str(), 0, 0, 0, 0), 1);
        }
    }
}

// For absolute, relative and absent indexes alike, each table entry must hold the position of its
// chunk header and the chunk's size. Audio entries carry the bytes before them, 0, 320, 640 and so
// on, and 60 chunks make llAudioBytes 19200.
TEST(AviInput, TablesPointAtChunkHeadersWhateverTheIndexSource)
{
    TempDir dir;
    RecordingPlan plan;
    plan.nFrames = 60;
    const AviIndex kinds[] = {AviIndex::Absolute, AviIndex::Relative, AviIndex::None};
    for (AviIndex index : kinds) {
        SCOPED_TRACE(int(index));
        plan.index = index;
        const std::string path = dir.Make("t.avi");
        const auto chunks = WriteRecording(path, plan);
        Opened o(path);
        ASSERT_EQ(o.nResult, 0);
        std::vector<recgen::CAviWriter::Chunk> video, audio, extra;
        for (const auto& c : chunks) {
            if (!memcmp(c.tag, "00db", 4))
                video.push_back(c);
            else if (!memcmp(c.tag, "01wb", 4))
                audio.push_back(c);
            else if (!memcmp(c.tag, "02eb", 4))
                extra.push_back(c);
        }
        ASSERT_EQ(o.avi.videoTable.size(), video.size());
        ASSERT_EQ(o.avi.audioTable.size(), audio.size());
        ASSERT_EQ(o.avi.extraTable.size(), extra.size());
        EXPECT_EQ(o.avi.nVideoFrames, 60);
        for (size_t i = 0; i < video.size(); ++i) {
            EXPECT_EQ(o.avi.videoTable[i].llPos, video[i].llPos) << i;
            EXPECT_EQ(o.avi.videoTable[i].nSize, video[i].dwSize) << i;
            EXPECT_EQ(o.avi.videoTable[i].nFlags, (i % 25 == 0) ? 0x10u : 0u) << i;
        }
        int64_t before = 0;
        for (size_t i = 0; i < audio.size(); ++i) {
            EXPECT_EQ(o.avi.audioTable[i].llPos, audio[i].llPos);
            EXPECT_EQ(o.avi.audioTable[i].llBytesBefore, before);
            before += audio[i].dwSize;
        }
        EXPECT_EQ(o.avi.llAudioBytes, before);
        for (size_t i = 0; i < extra.size(); ++i)
            EXPECT_EQ(o.avi.extraTable[i].llPos, extra[i].llPos);
        // The data ends after the last chunk of the tables, padding included.
        const auto& last = chunks.back();
        // The end is the last header position, plus 8 header bytes, plus the size, plus a pad byte
        // when the size is odd. A 53-byte chunk at 1000 ends at 1062.
        EXPECT_EQ(o.avi.llDataEnd, last.llPos + 8 + last.dwSize + (last.dwSize & 1));
        EXPECT_EQ(o.avi.llIdx1Start != 0, index != AviIndex::None);
        EXPECT_EQ(std::string(o.avi.szVideoTag, 4), "00db");
        EXPECT_EQ(std::string(o.avi.szAudioTag, 4), "01wb");
        EXPECT_EQ(std::string(o.avi.szExtraTag, 4), "02eb");
        EXPECT_DOUBLE_EQ(o.avi.dFrameRate, 25.0);
        EXPECT_EQ(o.avi.nWidth, 320);
        EXPECT_EQ(o.avi.nHeight, 240);
    }
}

TEST(AviInput, IndexWhoseFirstVideoEntryFitsNeitherBaseIsRebuilt)
{
    TempDir dir;
    const std::string path = dir.Make("r.avi");
    RecordingPlan plan;
    plan.nFrames = 30;
    const auto chunks = WriteRecording(path, plan);
    std::vector<uint8_t> bytes = ReadBytes(path);
    // The search starts at the last chunk so that no payload bytes are mistaken for the index.
    const size_t idx1 = FindText(bytes, "idx1", size_t(chunks.back().llPos));
    ASSERT_NE(idx1, std::string::npos);
    // idx1+8 is the first 16-byte entry, and its offset field is 8 bytes in. The value 3 matches
    // neither a file-based nor a movi-based position, so the index is dropped (llIdx1Start 0) and
    // the tables are rebuilt by scanning.
    PutLe32(bytes, idx1 + 8 + 8, 3);  // first entry's offset names no chunk either way
    WriteBytes(path, bytes);
    Opened o(path);
    ASSERT_EQ(o.nResult, 0);
    EXPECT_EQ(o.avi.llIdx1Start, 0);
    ASSERT_EQ(o.avi.videoTable.size(), 30u);
    EXPECT_EQ(o.avi.videoTable[0].llPos, chunks[0].llPos);
    // Rebuilt key flags come from the payload: a start code followed by a sequence parameter set.
    for (size_t i = 0; i < 30; ++i)
        EXPECT_EQ(o.avi.videoTable[i].nFlags, (i % 25 == 0) ? 0x10u : 0u) << i;
}

// With no index, the scan must enter each LIST "rec " and find its first chunk, the video one.
// Otherwise video entries would go missing.
TEST(AviInput, ScanStepsIntoListsAtTheirFirstChunk)
{
    TempDir dir;
    const std::string path = dir.Make("l.avi");
    RecordingPlan plan;
    plan.nFrames = 20;
    plan.bRecLists = true;
    plan.index = AviIndex::None;
    const auto chunks = WriteRecording(path, plan);
    Opened o(path);
    ASSERT_EQ(o.nResult, 0);
    // Each list starts with its video chunk; none may be lost.
    ASSERT_EQ(o.avi.videoTable.size(), 20u);
    ASSERT_EQ(o.avi.audioTable.size(), 20u);
    EXPECT_EQ(o.avi.videoTable[0].llPos, chunks[0].llPos);
}

// With zero audio channels, the audio stream number becomes 99 and its tag "99wb", which no chunk
// carries. No audio is found, and the video is unaffected.
TEST(AviInput, AudioFormatWithoutChannelsMeansNoAudio)
{
    TempDir dir;
    const std::string path = dir.Make("a.avi");
    RecordingPlan plan;
    plan.nFrames = 10;
    plan.nAudioChannels = 0;
    WriteRecording(path, plan);
    Opened o(path);
    ASSERT_EQ(o.nResult, 0);
    EXPECT_EQ(o.avi.nAudioStream, 99);
    EXPECT_EQ(std::string(o.avi.szAudioTag, 4), "99wb");
    EXPECT_EQ(o.avi.nAudioChunks, 0);
    EXPECT_EQ(o.avi.videoTable.size(), 10u);
}

// Strings sit 64 bytes apart, and the one written at offset 0 reads "ONE". A 70-byte header holds
// that string and 6 bytes of the next. The reader keeps what is there and leaves bytes 70 to 263
// zero, so "TWOTWO" is followed by a zero.
TEST(AviInput, ShortPrivateHeaderIsReadAsFarAsItGoes)
{
    TempDir dir;
    const std::string path = dir.Make("j.avi");
    RecordingPlan plan;
    plan.nFrames = 5;
    plan.nPrivateHeaderSize = 70;  // holds string 1 (at 0) and 6 bytes of string 2 (at 64)
    plan.identity = {"ZERO-STRING", "ONE", "TWOTWOTWO", "THREE", "FOUR"};
    WriteRecording(path, plan);
    Opened o(path);
    ASSERT_EQ(o.nResult, 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(o.avi.privateHeader), "ONE");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(o.avi.privateHeader + 64), 7), std::string("TWOTWO\0", 7));
    for (size_t i = 70; i < 264; ++i)
        ASSERT_EQ(o.avi.privateHeader[i], 0) << i;
}

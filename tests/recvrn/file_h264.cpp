// The AVI recording reader: frame sequences, times, audio and information frames, seeking and
// stepping through key frames.
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <LogFile.h>
#include <win/ByteOrder.h>

#include "RecvrnFixture.h"
#include "log/VrnLog.h"

using namespace recvrn_test;
using recgen::AviIndex;

namespace {

// Start time of every recording written here. Frame n lies at kStart + n * 40000 microseconds at
// 25 fps.
constexpr int64_t kStart = CFileH264::kStartTime;

// The writer's payloads carry their frame number as a little-endian 16-bit value at bytes 5 and 6.
// Payloads of 6 bytes or fewer give -1, since byte 6 would not exist.
int FrameNumberOf(const Frame& f) { return f.data.size() > 6 ? winbase::LoadLe16(&f.data[5]) : -1; }

// A failed open is recorded, but reading still goes on, because EXPECT does not stop the test.
std::vector<Frame> ReadRecording(const std::string& path)
{
    CFileH264 file;
    EXPECT_EQ(file.Open(path.c_str(), 0, 0, 0, 0), 0);
    return ReadAll(file);
}

// In an information frame the GPS block follows the two 16-bit head words, flags and length, at
// byte 4. memcpy copies it out without relying on alignment.
_tagGpsInfo GpsOf(const Frame& f)
{
    _tagGpsInfo g;
    memcpy(&g, f.data.data() + 4, sizeof g);
    return g;
}

// The sensor block of a 72-byte information frame starts at byte 48.
_tagSensorInfo SensorOf(const Frame& f)
{
    _tagSensorInfo s;
    memcpy(&s, f.data.data() + 48, sizeof s);
    return s;
}

}  // namespace

TEST(FileH264, ThreeIndexVariantsGiveTheSameFrames)
{
    TempDir dir;
    RecordingPlan plan;
    plan.nFrames = 120;
    std::vector<std::vector<Frame>> seqs;
    // The same plan is written with an absolute index, a relative index and no index. All three
    // must read to frame sequences equal to the first.
    for (AviIndex index : {AviIndex::Absolute, AviIndex::Relative, AviIndex::None}) {
        plan.index = index;
        const std::string path = dir.Make("v" + std::to_string(int(index)) + ".avi");
        WriteRecording(path, plan);
        seqs.push_back(ReadRecording(path));
    }
    const std::vector<Frame>& ref = seqs[0];
    // 120 video frames, 120 audio frames, 5 information frames, the last video chunk included.
    ASSERT_EQ(ref.size(), 245u);
    EXPECT_EQ(seqs[1], ref);
    EXPECT_EQ(seqs[2], ref);

    int nVideo = 0;
    for (const Frame& f : ref) {
        if (f.nType == REC_FRAME_KEY_VIDEO || f.nType == REC_FRAME_VIDEO) {
            EXPECT_EQ(FrameNumberOf(f), nVideo);
            // The default plan puts a key frame every 25 frames, so frames 0, 25, 50, 75 and 100
            // are keys.
            EXPECT_EQ(f.nType, nVideo % 25 == 0 ? REC_FRAME_KEY_VIDEO : REC_FRAME_VIDEO) << nVideo;
            EXPECT_EQ(f.llTime, kStart + int64_t(nVideo) * 40000) << nVideo;
            EXPECT_EQ(f.data, VideoPayload(nVideo, nVideo % 25 == 0));
            ++nVideo;
        }
    }
    EXPECT_EQ(nVideo, 120);
}

TEST(FileH264, FrameTimesAndDurationFollowTheFrameRate)
{
    TempDir dir;
    RecordingPlan plan;
    // Frames are 40000 microseconds apart at 25 fps.
    plan.nFrames = 15000;  // ten minutes at 25 fps
    plan.bAudio = false;
    plan.nInfoEvery = 0;
    const std::string path = dir.Make("long.avi");
    WriteRecording(path, plan);
    CFileH264 file;
    ASSERT_EQ(file.Open(path.c_str(), 0, 0, 0, 0), 0);
    _tagRecFileInfo info{};
    file.GetFileInfo(&info);
    // nDuration is in milliseconds: 15000 frames * 40 ms = 600000.
    EXPECT_EQ(info.nDuration, 600000);
    EXPECT_EQ(int64_t(info.llStartTime), kStart);
    // End time is one frame period past the last frame's start: 15000 * 40000 microseconds, not
    // 14999 * 40000.
    EXPECT_EQ(int64_t(info.llEndTime), kStart + 600000000LL);
    EXPECT_EQ(info.nFrameRate, 25);
    // FrameTime(n) is kStart + n * 40000 here: frame 50 lies 2 s in.
    EXPECT_EQ(file.FrameTime(50), kStart + 2000000);
    const std::vector<Frame> frames = ReadAll(file);
    ASSERT_EQ(frames.size(), 15000u);
    EXPECT_EQ(frames[50].llTime, kStart + 2000000);
    EXPECT_EQ(frames.back().llTime, kStart + 14999LL * 40000);
}

TEST(FileH264, AudioFramesCarryTheEngineHeadAndTheLastVideoTime)
{
    TempDir dir;
    RecordingPlan plan;
    plan.nFrames = 30;
    const std::string path = dir.Make("a.avi");
    WriteRecording(path, plan);
    const std::vector<Frame> frames = ReadRecording(path);
    int64_t lastVideo = -1;
    int nAudio = 0;
    for (const Frame& f : frames) {
        if (f.nType == REC_FRAME_AUDIO) {
            // Each audio frame is a 4-byte head (00 01 F0 00) followed by 320 bytes of PCM, 324
            // bytes in all.
            ASSERT_EQ(f.data.size(), 324u);
            EXPECT_EQ(f.data[0], 0x00);
            EXPECT_EQ(f.data[1], 0x01);
            EXPECT_EQ(f.data[2], 0xF0);
            EXPECT_EQ(f.data[3], 0x00);
            const std::vector<uint8_t> pcm(f.data.begin() + 4, f.data.end());
            EXPECT_EQ(pcm, AudioPayload(nAudio));
            // Audio takes the time of the latest video frame read before it, not a time of its
            // own.
            EXPECT_EQ(f.llTime, lastVideo);
            ++nAudio;
        } else if (f.nType != REC_FRAME_INFO) {
            lastVideo = f.llTime;
        }
    }
    EXPECT_EQ(nAudio, 30);
}

TEST(FileH264, InformationFramesFromChunks)
{
    TempDir dir;
    RecordingPlan plan;
    plan.nFrames = 100;  // information after frames 0, 25, 50, 75
    const std::string path = dir.Make("i.avi");
    WriteRecording(path, plan);
    std::vector<Frame> infos;
    for (const Frame& f : ReadRecording(path)) {
        if (f.nType == REC_FRAME_INFO) infos.push_back(f);
    }
    ASSERT_EQ(infos.size(), 4u);
    for (size_t k = 0; k < infos.size(); ++k) {
        SCOPED_TRACE(k);
        const int nFrame = int(k) * 25;
        // Sample the writer stored after frame nFrame, used to check what the reader decoded from
        // it.
        const recgen::AviInfoSample s = InfoSample(nFrame);
        const Frame& f = infos[k];
        ASSERT_EQ(f.data.size(), 72u);
        // The two head words are copied out in host order: block flags, then total frame length.
        uint16_t head[2];
        memcpy(head, f.data.data(), 4);
        EXPECT_EQ(head[0], 3);  // GPS and sensor blocks
        EXPECT_EQ(head[1], 72);
        EXPECT_EQ(f.llTime, kStart + int64_t(nFrame) * 40000);  // the video frame before it
        const _tagGpsInfo g = GpsOf(f);
        EXPECT_EQ(g.nSpeedUnit, 1);
        EXPECT_EQ(g.wSpeed, s.wSpeed);  // copied as stored, valid or not
        // A valid sample keeps its coordinates within 2e-6 degrees, with direction 90. An invalid
        // one has zero coordinates and direction, while its speed is kept.
        if (s.bValid) {
            EXPECT_EQ(g.bValid, 1);
            EXPECT_NEAR(double(g.dLatitude), s.dLatitude, 2e-6);
            EXPECT_NEAR(double(g.dLongitude), s.dLongitude, 2e-6);
            EXPECT_EQ(g.wDirection, 90);
        } else {
            EXPECT_EQ(g.bValid, 0);
            EXPECT_EQ(double(g.dLatitude), 0.0);
            EXPECT_EQ(double(g.dLongitude), 0.0);
            EXPECT_EQ(g.wDirection, 0);
        }
        const _tagSensorInfo sensor = SensorOf(f);
        // A sample with a G-sensor gives scale 16 and its axes. Without one, scale and axes stay
        // zero.
        if (s.bGSensor) {
            EXPECT_EQ(sensor.nScale, 16);
            EXPECT_EQ(sensor.nX, s.nX);  // sign-extended
            EXPECT_EQ(sensor.nY, s.nY);
            EXPECT_EQ(sensor.nZ, s.nZ);
        } else {
            EXPECT_EQ(sensor.nScale, 0);
            EXPECT_EQ(sensor.nX, 0);
        }
    }
    // Both hemispheres and both fix states were met.
    EXPECT_GT(double(GpsOf(infos[0]).dLatitude), 0);
    EXPECT_LT(double(GpsOf(infos[1]).dLatitude), 0);
    EXPECT_LT(double(GpsOf(infos[1]).dLongitude), 0);
    EXPECT_EQ(GpsOf(infos[3]).bValid, 0);
    EXPECT_EQ(SensorOf(infos[2]).nScale, 0);
}

TEST(FileH264, InformationCoordinatesAreCutToSevenDecimals)
{
    // Hand-built 48-byte payload. Degrees are at bytes 12 and 14, whole minutes at 13 and 15, and
    // ten-thousandths of a minute as 32-bit values at 16 and 20. Bytes 26 and 27 hold the
    // hemisphere letters.
    uint8_t p[48] = {};
    p[8] = 'A';
    p[12] = 22;  // 22 deg 32.5860' N
    p[13] = 32;
    const uint32_t latFrac = 5860, lonFrac = 3474;
    memcpy(p + 16, &latFrac, 4);
    p[14] = 114;  // 114 deg 3.3474' W
    p[15] = 3;
    memcpy(p + 20, &lonFrac, 4);
    p[26] = 'N';
    p[27] = 'W';
    uint8_t out[100];
    // BuildInfoFrame returns the frame length it wrote, 72.
    ASSERT_EQ(CFileH264::BuildInfoFrame(p, 48, out), 72);
    _tagGpsInfo g;
    memcpy(&g, out + 4, sizeof g);
    // Degrees are cut, not rounded, to seven decimals: 22 + trunc((32/60 + 5860/600000) * 1e7) *
    // 1e-7. 'W' makes the longitude negative, as the second expectation shows.
    EXPECT_DOUBLE_EQ(double(g.dLatitude), 22 + std::trunc((32 / 60.0 + 5860 / 600000.0) * 1e7) * 1e-7);
    EXPECT_DOUBLE_EQ(double(g.dLongitude), -(114 + std::trunc((3 / 60.0 + 3474 / 600000.0) * 1e7) * 1e-7));
}

// Bytes 44 and 45 are not defined by the format: any values there give the same frame.
TEST(FileH264, UndefinedPayloadBytesGiveNoInputBlock)
{
    struct Case {
        const char* pszWhat;
        int nSize;  // payload bytes handed over
        uint8_t by44, by45;
    };
    const Case cases[] = {
        {"both set", 48, 0x2D, 1},
        {"byte 45 is the last byte given", 46, 0x2D, 1},
        {"only byte 44", 48, 0x2D, 0},
        {"all bits", 48, 0xFF, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        recgen::AviInfoSample s;
        s.bGSensor = true;
        s.nX = 3;
        // Sample with a G-sensor and nX 3. Bytes 44 and 45 are then overwritten with each case's
        // values.
        auto p = recgen::MakeAviInfoPayload(s);
        p[44] = c.by44;
        p[45] = c.by45;
        uint8_t out[112];
        // 0xAB fill marks bytes not written, so anything past the 72-byte frame shows up.
        memset(out, 0xAB, sizeof out);
        ASSERT_EQ(CFileH264::BuildInfoFrame(p.data(), c.nSize, out), 72);
        _tagBFrame frame;
        memcpy(&frame, out, sizeof frame);
        EXPECT_EQ(frame.wLength, 72);
        // Only GPS and sensor blocks are flagged, whatever bytes 44 and 45 hold or whether byte 45
        // is given at all.
        EXPECT_EQ(frame.wFlags, BFRAME_GPS | BFRAME_SENSOR);
        EXPECT_EQ(out[72], 0xAB) << "nothing written past the frame";
        _tagSensorInfo sensor;
        // BFrameBlockOffset finds where the sensor block sits from the frame's flags.
        memcpy(&sensor, out + BFrameBlockOffset(frame.wFlags, BFRAME_SENSOR), sizeof sensor);
        EXPECT_EQ(sensor.nX, 3);
    }
}

TEST(FileH264, ShortInformationChunkIsZeroBeyondItsSize)
{
    // A 40-byte chunk: the G-sensor bytes 40-43 lie beyond it and must not come from the next chunk.
    TempDir dir;
    const std::string path = dir.Make("s.avi");
    recgen::AviWriterConfig config;
    recgen::CAviWriter w;
    ASSERT_TRUE(w.Open(path, config));
    const std::vector<uint8_t> key = VideoPayload(0, true);
    w.AddVideo(key.data(), key.size(), true);
    recgen::AviInfoSample s;
    s.wSpeed = 777;
    s.bGSensor = true;
    s.nX = 9;
    const auto payload = recgen::MakeAviInfoPayload(s);
    // Only the first 40 of the payload's bytes are stored, so the G-sensor fields are cut off.
    w.AddInfo(payload.data(), 40);
    const std::vector<uint8_t> next = VideoPayload(1, false);
    w.AddVideo(next.data(), next.size(), false);
    ASSERT_TRUE(w.Close());

    const std::vector<Frame> frames = ReadRecording(path);
    ASSERT_EQ(frames.size(), 3u);
    ASSERT_EQ(frames[1].nType, REC_FRAME_INFO);
    EXPECT_EQ(GpsOf(frames[1]).wSpeed, 777);
    // The GPS part lies within the 40 bytes, so speed and validity survive.
    EXPECT_EQ(GpsOf(frames[1]).bValid, 1);
    const _tagSensorInfo sensor = SensorOf(frames[1]);
    // Scale and axis are zero although the sample had a G-sensor and nX 9. The following video
    // chunk's bytes are not taken for them.
    EXPECT_EQ(sensor.nScale, 0);
    EXPECT_EQ(sensor.nX, 0);
    EXPECT_EQ(frames[2].nType, REC_FRAME_VIDEO);
}

TEST(FileH264, FileInfoIdentityAndWaveFormat)
{
    TempDir dir;
    struct Case {
        bool bAudio;
        uint16_t nChannels;
        uint16_t nExpectChannels;
    } cases[] = {{true, 1, 1}, {true, 2, 2}, {true, 0, 0}, {false, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nChannels);
        RecordingPlan plan;
        plan.nFrames = 50;
        plan.bAudio = c.bAudio;
        plan.nAudioChannels = c.nChannels;
        plan.identity = {"SERIAL-0123456789ABCDEF", "Driver", "PLATE-1", "Second", "FIRMWARE-1.2.3"};
        const std::string path = dir.Make("w.avi");
        WriteRecording(path, plan);
        CFileH264 file;
        // The second argument of Open, 7 here, comes back both as the codec from GetWaveFormat and
        // as nChannel from GetFileInfo.
        ASSERT_EQ(file.Open(path.c_str(), 7, 0, 0, 0), 0);
        _tagWaveFormat wf{};
        int frameSize = 0, codec = 0, param = 0;
        EXPECT_EQ(file.GetWaveFormat(&wf, &frameSize, &codec, &param), 0);
        // The wave format is PCM at 8000 Hz and 16 bits. nBlockAlign follows the channel count,
        // while nAvgBytesPerSec stays 16000 for every case.
        EXPECT_EQ(wf.wFormatTag, 1);
        EXPECT_EQ(wf.nChannels, c.nExpectChannels);
        EXPECT_EQ(wf.nSamplesPerSec, 8000u);
        EXPECT_EQ(wf.wBitsPerSample, 16);
        EXPECT_EQ(wf.nBlockAlign, 2 * c.nExpectChannels);
        EXPECT_EQ(wf.nAvgBytesPerSec, 16000u);
        EXPECT_EQ(frameSize, 1920);
        EXPECT_EQ(codec, 7);
        EXPECT_EQ(param, 3);

        _tagRecFileInfo info{};
        file.GetFileInfo(&info);
        EXPECT_EQ(info.nChannel, 7);
        EXPECT_EQ(info.nAlarm, 0);
        // 50 frames at 25 fps last 2000 ms.
        EXPECT_EQ(info.nDuration, 2000);
        EXPECT_EQ(info.nFrameRate, 25);

        _tagTerminalInfo term{};
        EXPECT_EQ(file.GetTerminalInfo(&term), 0);
        EXPECT_STREQ(term.szInfo[0], "SERIAL-0123456789AB");  // 19 characters
        EXPECT_STREQ(term.szInfo[1], "Driver");
        EXPECT_STREQ(term.szInfo[2], "PLATE-1");
        EXPECT_STREQ(term.szInfo[3], "Second");
        EXPECT_STREQ(term.szInfo[4], "FIRMWARE-");  // 9 characters
        _tagIOName io{};
        EXPECT_EQ(file.GetIOName(&io), 0);
        // Six input names are reported, the first GENERAL and the sixth SCHEDULE.
        EXPECT_EQ(io.nCount, 6);
        EXPECT_STREQ(io.szName[0], "GENERAL");
        EXPECT_STREQ(io.szName[5], "SCHEDULE");
    }
}

TEST(FileH264, FrameRateFromRateAndScale)
{
    TempDir dir;
    RecordingPlan plan;
    plan.nFrames = 30;
    // 30000/1001 is about 29.97 fps.
    plan.dwRate = 30000;
    plan.dwScale = 1001;
    const std::string path = dir.Make("ntsc.avi");
    WriteRecording(path, plan);
    CFileH264 file;
    ASSERT_EQ(file.Open(path.c_str(), 0, 0, 0, 0), 0);
    _tagRecFileInfo info{};
    file.GetFileInfo(&info);
    // The rate is cut to 29, not rounded to 30.
    EXPECT_EQ(info.nFrameRate, 29);
    // 30 frames * 1001 / 30000 s = 1.001 s, or 1001 ms.
    EXPECT_EQ(info.nDuration, 1001);
    const std::vector<Frame> frames = ReadAll(file);
    int n = 0;
    for (const Frame& f : frames) {
        if (f.nType <= REC_FRAME_VIDEO) {
            // Times read must equal FrameTime for every video frame, so both use the same rate and
            // scale.
            EXPECT_EQ(f.llTime, file.FrameTime(n++));
        }
    }
    // Frame 30 lies at 30 * 1001000 / 30 = 1001000 microseconds past the start.
    EXPECT_EQ(file.FrameTime(30), kStart + 1001000);
}

// Seeking: the last key frame at or before the target, or a key frame that follows within a second
// when the one before is further away; the frame read next is exactly that key frame.
TEST(FileH264, SeekIFrameDeliversTheChosenKeyFrame)
{
    TempDir dir;
    RecordingPlan plan;
    plan.nFrames = 260;
    plan.nGop = 50;  // key frames every 2 s: 0, 50, ..., 250
    struct Case {
        const char* name;
        int64_t llTarget;
        int nExpectFrame;
    } cases[] = {
        {"0.6 s after a key", kStart + 2000000 + 600000, 50},
        {"exactly the last key", kStart + 10000000, 250},
        {"just before the last key", kStart + 10000000 - 1, 250},
        {"between keys, next one near", kStart + 2000000 + 1500000, 100},
        {"before the start", kStart - 5000000, 0},
        {"far before the start", 0, 0},
        {"after the end", kStart + 60000000, 250},
        {"first key", kStart, 0},
    };
    for (AviIndex index : {AviIndex::Absolute, AviIndex::Relative, AviIndex::None}) {
        plan.index = index;
        const std::string path = dir.Make("seek.avi");
        WriteRecording(path, plan);
        CFileH264 file;
        ASSERT_EQ(file.Open(path.c_str(), 0, 0, 0, 0), 0);
        // Without an index the key-frame list grows as far as the seeks need.
        if (index != AviIndex::None) {
            // With an index, all six keys are known right after the open.
            ASSERT_EQ(file.IFrames().size(), 6u);
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " index " + std::to_string(int(index)));
            ASSERT_EQ(file.SeekIFrame(c.llTarget, 0), 0);
            _tagFrameHeader frame{}, info{};
            ASSERT_EQ(file.ReadFrame(&frame, &info), 0);
            EXPECT_EQ(frame.nType, REC_FRAME_KEY_VIDEO);
            EXPECT_EQ(int64_t(frame.llTime), kStart + int64_t(c.nExpectFrame) * 40000);
            const std::vector<uint8_t> expect = VideoPayload(c.nExpectFrame, true);
            ASSERT_EQ(size_t(frame.nLength), expect.size());
            EXPECT_EQ(std::vector<uint8_t>(frame.pData, frame.pData + frame.nLength), expect);
            // Reading goes on with the next frame.
            do
                ASSERT_EQ(file.ReadFrame(&frame, &info), 0);
            while (frame.nType > REC_FRAME_VIDEO);
            EXPECT_EQ(int64_t(frame.llTime), kStart + int64_t(c.nExpectFrame + 1) * 40000);
        }
        // After all eight seeks, even the file without an index has found all six keys.
        EXPECT_EQ(file.IFrames().size(), 6u);
    }
}

// Reading again over bytes already read (a seek back, a key-frame step, the start again) gives
// the same frames as the first pass: nothing handed out earlier changed what the file says.
TEST(FileH264, ReadingAgainAfterGoingBackGivesTheSameFrames)
{
    TempDir dir;
    RecordingPlan plan;
    plan.nFrames = 120;  // key frames 0, 25, 50, 75, 100; audio after every frame
    const std::string path = dir.Make("again.avi");
    WriteRecording(path, plan);
    CFileH264 file;
    ASSERT_EQ(file.Open(path.c_str(), 0, 0, 0, 0), 0);
    const std::vector<Frame> first = ReadAll(file);
    // 120 video, 120 audio and 5 information frames.
    ASSERT_EQ(first.size(), 245u);
    // Where key video frame n stands in the first pass.
    auto indexOfKey = [&](int n) {
        for (size_t i = 0; i < first.size(); ++i)
            if (first[i].nType == REC_FRAME_KEY_VIDEO && first[i].llTime == kStart + int64_t(n) * 40000) return i;
        ADD_FAILURE() << "no key frame " << n;
        return first.size();
    };
    enum class Back { Seek, Step, Start };
    struct Case {
        const char* name;
        size_t nReadFirst;  // frames read from the current place before going back
        Back how;
        int nKey;  // the key frame reading starts again from
    } cases[] = {
        {"seek back from the end", 0, Back::Seek, 50},     {"seek back from the middle", 30, Back::Seek, 25},
        {"seek back to the first key", 40, Back::Seek, 0}, {"start again", 200, Back::Start, 0},
        {"step back a key frame", 130, Back::Step, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the beginning and reads nReadFirst frames before going back.
        ASSERT_EQ(file.SeekBegin(), 0);
        ReadAll(file, c.nReadFirst);
        size_t from = 0;
        if (c.how == Back::Seek) {
            ASSERT_EQ(file.SeekIFrame(kStart + int64_t(c.nKey) * 40000, 0), 0);
            // Reading then resumes at the key frame itself, so the expected frames start at its
            // own position.
            from = indexOfKey(c.nKey);
        } else if (c.how == Back::Start) {
            ASSERT_EQ(file.SeekBegin(), 0);
        } else {
            _tagFrameHeader frame{}, info{};
            ASSERT_EQ(file.ForwardIFrame(&frame, &info), 0);  // the key frame at the current time
            // 130 frames read cover about 64 video frames, so the first step lands on key 50 and
            // the second on key 25.
            ASSERT_EQ(file.ForwardIFrame(&frame, &info), 0);  // the one before it
            EXPECT_EQ(int64_t(frame.llTime), kStart + int64_t(c.nKey) * 40000);
            // Reading goes on after the key frame handed out.
            from = indexOfKey(c.nKey) + 1;
        }
        const std::vector<Frame> again = ReadAll(file);
        ASSERT_LE(from, first.size());
        const std::vector<Frame> expect(first.begin() + std::ptrdiff_t(from), first.end());
        // Every frame after the restart point must match the first pass in type, time and bytes,
        // and the count must match too.
        ASSERT_EQ(again.size(), expect.size());
        for (size_t i = 0; i < again.size(); ++i)
            EXPECT_TRUE(again[i] == expect[i]) << "frame " << i << ": type " << again[i].nType << " at "
                                               << again[i].llTime << ", " << again[i].data.size() << " bytes";
    }
}

// A file without an index that was closed properly is not read at open; reading it front to back
// builds the same tables a scan would, and stepping or seeking past what was read scans on. A file
// cut short cannot trust its headers' counts and is scanned at open.
TEST(FileH264, FileWithoutIndexBuildsItsTablesWhileRead)
{
    TempDir dir;
    RecordingPlan plan;
    plan.nFrames = 260;
    plan.nGop = 50;
    plan.bRecLists = true;
    plan.index = AviIndex::Absolute;
    const std::string indexed = dir.Make("indexed.avi");
    WriteRecording(indexed, plan);
    plan.index = AviIndex::None;
    const std::string bare = dir.Make("bare.avi");
    WriteRecording(bare, plan);

    CFileH264 reference;
    ASSERT_EQ(reference.Open(indexed.c_str(), 0, 0, 0, 0), 0);
    const std::vector<Frame> expected = ReadAll(reference);
    const recvrn::AviInput& whole = reference.Container();
    // Compares the tables built from a file against the reference built from its index. Video
    // entries are compared on position, size and key flag, audio entries on the bytes before them,
    // and only the count of the extra table.
    auto sameTables = [&](const recvrn::AviInput& a) {
        ASSERT_EQ(a.videoTable.size(), whole.videoTable.size());
        for (size_t i = 0; i < a.videoTable.size(); ++i) {
            EXPECT_EQ(a.videoTable[i].llPos, whole.videoTable[i].llPos) << i;
            EXPECT_EQ(a.videoTable[i].nSize, whole.videoTable[i].nSize) << i;
            EXPECT_EQ(a.videoTable[i].nFlags & recvrn::AVI_KEYFRAME, whole.videoTable[i].nFlags & recvrn::AVI_KEYFRAME)
                << i;
        }
        ASSERT_EQ(a.audioTable.size(), whole.audioTable.size());
        for (size_t i = 0; i < a.audioTable.size(); ++i)
            EXPECT_EQ(a.audioTable[i].llBytesBefore, whole.audioTable[i].llBytesBefore) << i;
        EXPECT_EQ(a.extraTable.size(), whole.extraTable.size());
    };

    {
        SCOPED_TRACE("read front to back");
        CFileH264 file;
        ASSERT_EQ(file.Open(bare.c_str(), 0, 0, 0, 0), 0);
        // A file without an index but with complete headers defers its scan at open.
        EXPECT_TRUE(file.Container().bIndexDeferred);
        _tagRecFileInfo got{}, want{};
        file.GetFileInfo(&got);
        reference.GetFileInfo(&want);
        // The duration comes from the headers, so it already equals the indexed file's before
        // anything is read.
        EXPECT_EQ(got.nDuration, want.nDuration);
        const std::vector<Frame> frames = ReadAll(file);
        ASSERT_EQ(frames.size(), expected.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].nType, expected[i].nType) << i;
            EXPECT_EQ(frames[i].llTime, expected[i].llTime) << i;
            EXPECT_EQ(frames[i].data, expected[i].data) << i;
        }
        sameTables(file.Container());
        // Reading to the end has found every key: 0, 50, ..., 250.
        EXPECT_EQ(file.IFrames().size(), 6u);
    }
    {
        SCOPED_TRACE("key frames stepped past what was read");
        CFileH264 file;
        ASSERT_EQ(file.Open(bare.c_str(), 0, 0, 0, 0), 0);
        _tagFrameHeader frame{}, info{};
        // BackwardIFrame moves to later key frames. Starting right after the open, it must scan on
        // and give keys 0, 50, ..., 250 with their payloads.
        for (int k = 0; k < 6; ++k) {
            ASSERT_EQ(file.BackwardIFrame(&frame, &info), 0) << k;
            EXPECT_EQ(int64_t(frame.llTime), kStart + int64_t(k) * 50 * 40000);
            EXPECT_EQ(std::vector<uint8_t>(frame.pData, frame.pData + frame.nLength), VideoPayload(k * 50, true));
        }
        // A seventh step finds no later key and is refused.
        EXPECT_EQ(file.BackwardIFrame(&frame, &info), 1);
        // Reading on from the last key frame gives the frames after it.
        ASSERT_EQ(file.ReadFrame(&frame, &info), 0);
        while (frame.nType > REC_FRAME_VIDEO)
            ASSERT_EQ(file.ReadFrame(&frame, &info), 0);
        // After key 250 the next video frame is 251, at 251 * 40000 microseconds.
        EXPECT_EQ(int64_t(frame.llTime), kStart + 251 * 40000);
        ReadAll(file);
        // Tables after steps and a full read must still match the indexed file's.
        sameTables(file.Container());
    }
    {
        SCOPED_TRACE("cut short");
        const std::string cut = dir.Make("cut.avi");
        std::filesystem::copy_file(bare, cut);
        // Half the file is kept, so the headers' frame counts overstate the data.
        std::filesystem::resize_file(cut, std::filesystem::file_size(bare) / 2);
        CFileH264 file;
        ASSERT_EQ(file.Open(cut.c_str(), 0, 0, 0, 0), 0);
        EXPECT_FALSE(file.Container().bIndexDeferred);
        const size_t frames = file.Container().videoTable.size();
        // Between 100 and 160 of the 260 video frames remain after cutting the file in half.
        EXPECT_GT(frames, 100u);
        EXPECT_LT(frames, 160u);
        // The duration of what is there, not the header's 260 frames.
        _tagRecFileInfo got{};
        file.GetFileInfo(&got);
        // Duration is 40 ms for each video chunk found, e.g. 130 chunks give 5200 ms.
        EXPECT_EQ(got.nDuration, int32_t(frames * 40));
    }
}

// A file without an index longer than the read buffer: the chunks that straddle a buffer's end
// are read in whole and still join the tables with their own tag.
TEST(FileH264, TablesBuiltWhileReadingSpanBufferLoads)
{
    TempDir dir;
    RecordingPlan plan;
    plan.nFrames = 3000;  // about 1.3 MB: several buffer loads, each ending inside some chunk
    plan.index = AviIndex::Absolute;
    const std::string indexed = dir.Make("indexed.avi");
    WriteRecording(indexed, plan);
    plan.index = AviIndex::None;
    const std::string bare = dir.Make("bare.avi");
    WriteRecording(bare, plan);
    // The data spans more than two buffer loads, so at least two loads end somewhere inside the
    // file.
    ASSERT_GT(std::filesystem::file_size(bare), 2u * CFileH264::kBufferSize);

    CFileH264 reference;
    ASSERT_EQ(reference.Open(indexed.c_str(), 0, 0, 0, 0), 0);
    const std::vector<Frame> expected = ReadAll(reference);
    CFileH264 file;
    ASSERT_EQ(file.Open(bare.c_str(), 0, 0, 0, 0), 0);
    ASSERT_TRUE(file.Container().bIndexDeferred);
    const std::vector<Frame> frames = ReadAll(file);
    ASSERT_EQ(frames.size(), expected.size());
    // Frames read must be equal to the indexed file's, byte for byte.
    EXPECT_TRUE(frames == expected);

    const recvrn::AviInput& want = reference.Container();
    const recvrn::AviInput& got = file.Container();
    ASSERT_EQ(got.videoTable.size(), want.videoTable.size());
    for (size_t i = 0; i < got.videoTable.size(); ++i)
        EXPECT_EQ(got.videoTable[i].llPos, want.videoTable[i].llPos) << i;
    ASSERT_EQ(got.audioTable.size(), want.audioTable.size());
    for (size_t i = 0; i < got.audioTable.size(); ++i)
        EXPECT_EQ(got.audioTable[i].llPos, want.audioTable[i].llPos) << i;
    EXPECT_EQ(got.extraTable.size(), want.extraTable.size());
    // 3000 frames with a key every 25 give 120 keys.
    EXPECT_EQ(file.IFrames().size(), 120u);
}

TEST(FileH264, SteppingVisitsEveryKeyFrameBothWays)
{
    TempDir dir;
    RecordingPlan plan;
    plan.nFrames = 130;  // keys at 0, 25, 50, 75, 100, 125
    for (AviIndex index : {AviIndex::Absolute, AviIndex::None}) {
        SCOPED_TRACE(int(index));
        plan.index = index;
        const std::string path = dir.Make("step.avi");
        WriteRecording(path, plan);
        CFileH264 file;
        ASSERT_EQ(file.Open(path.c_str(), 0, 0, 0, 0), 0);
        ASSERT_EQ(file.SeekBegin(), 0);
        _tagFrameHeader frame{}, info{};
        std::vector<int> later;
        // From the start, BackwardIFrame walks to later keys. The 20-step cap ends the loop if it
        // never refuses.
        while (file.BackwardIFrame(&frame, &info) == 0) {
            EXPECT_EQ(frame.nType, REC_FRAME_KEY_VIDEO);
            const int n = int((frame.llTime - kStart) / 40000);
            EXPECT_EQ(std::vector<uint8_t>(frame.pData, frame.pData + frame.nLength), VideoPayload(n, true));
            later.push_back(n);
            ASSERT_LT(later.size(), 20u);
        }
        EXPECT_EQ(later, (std::vector<int>{0, 25, 50, 75, 100, 125}));

        std::vector<int> earlier;
        // ForwardIFrame walks back down to key 0 and then refuses.
        while (file.ForwardIFrame(&frame, &info) == 0) {
            EXPECT_EQ(frame.nType, REC_FRAME_KEY_VIDEO);
            earlier.push_back(int((frame.llTime - kStart) / 40000));
            ASSERT_LT(earlier.size(), 20u);
        }
        EXPECT_EQ(earlier, (std::vector<int>{125, 100, 75, 50, 25, 0}));
        // While stepping to earlier frames, a step to later ones is refused until a frame is read.
        EXPECT_EQ(file.BackwardIFrame(&frame, &info), 1);

        // Sequential reading resumes right after the key frame last handed out.
        ASSERT_EQ(file.ReadFrame(&frame, &info), 0);
        // Each video frame is followed by its audio, so reading on after key 0 first gives that
        // audio, then video frame 1.
        EXPECT_EQ(frame.nType, REC_FRAME_AUDIO);
        do
            ASSERT_EQ(file.ReadFrame(&frame, &info), 0);
        while (frame.nType > REC_FRAME_VIDEO);
        EXPECT_EQ(int64_t(frame.llTime), kStart + 40000);
    }
}

TEST(FileH264, ChunkMissingFromTheIndexShiftsNoLaterKeyFlagOrTime)
{
    TempDir dir;
    RecordingPlan plan;
    plan.nFrames = 80;
    const std::string full = dir.Make("full.avi");
    WriteRecording(full, plan);
    // Frame 10 is left out of the index. The frames read, with their key flags and times, must
    // still match the full file one for one.
    plan.nSkipIndexOfFrame = 10;
    const std::string holed = dir.Make("holed.avi");
    WriteRecording(holed, plan);
    const std::vector<Frame> ref = ReadRecording(full);
    const std::vector<Frame> got = ReadRecording(holed);
    ASSERT_EQ(got.size(), ref.size());
    for (size_t i = 0; i < ref.size(); ++i) {
        EXPECT_EQ(got[i].nType, ref[i].nType) << i;
        EXPECT_EQ(got[i].llTime, ref[i].llTime) << i;
        EXPECT_EQ(got[i].data, ref[i].data) << i;
    }
}

TEST(FileH264, OnlyTheKeyFlagMarksKeyFrames)
{
    TempDir dir;
    const std::string path = dir.Make("flags.avi");
    recgen::AviWriterConfig config;
    config.bAudioStream = false;
    recgen::CAviWriter w;
    ASSERT_TRUE(w.Open(path, config));
    // Only 0x10, the AVI key-frame flag, counts. 0x01 and 0x100 alone do not, while 0x11 does, so
    // frames 0 and 3 are keys.
    const uint32_t flags[] = {0x10, 0x01, 0x100, 0x11, 0x00};
    for (int i = 0; i < 5; ++i) {
        const std::vector<uint8_t> v = VideoPayload(i, i == 0);
        w.AddChunk("00db", v.data(), v.size(), flags[i], true);
    }
    ASSERT_TRUE(w.Close());
    CFileH264 file;
    ASSERT_EQ(file.Open(path.c_str(), 0, 0, 0, 0), 0);
    ASSERT_EQ(file.IFrames().size(), 2u);
    EXPECT_EQ(file.IFrames()[0].nFrame, 0);
    EXPECT_EQ(file.IFrames()[1].nFrame, 3);
    const std::vector<Frame> frames = ReadAll(file);
    ASSERT_EQ(frames.size(), 5u);
    // Type 0 marks key video and 1 plain video.
    const int expect[] = {0, 1, 1, 0, 1};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(frames[size_t(i)].nType, expect[i]) << i;
}

// A chunk head that straddles the end of the read buffer after a long stretch without any chunk
// must still be found: the last 7 bytes of the buffer are carried over.
TEST(FileH264, ChunkHeadAcrossABufferRefillIsFound)
{
    TempDir dir;
    const std::string path = dir.Make("straddle.avi");
    // Chunks start on even offsets; every even cut inside a chunk head, and one just outside.
    for (int cut : {2, 4, 6, 8}) {
        SCOPED_TRACE(cut);
        recgen::AviWriterConfig config;
        config.bAudioStream = false;
        config.index = AviIndex::Absolute;
        recgen::CAviWriter w;
        ASSERT_TRUE(w.Open(path, config));
        const std::vector<uint8_t> v0 = VideoPayload(0, true);
        w.AddVideo(v0.data(), v0.size(), true);
        // Bytes that hold no chunk head, read over byte by byte, so that the next chunk's head
        // begins `cut` bytes before the end of the first buffer load.
        const int64_t p0 = int64_t(v0.size() + (v0.size() & 1));
        // Two 8-byte heads (v0's and the filler's) plus p0 plus fill put v1's head at kBufferSize
        // - cut. For cut 8 the whole head ends right at the buffer's end.
        const size_t fill = size_t(CFileH264::kBufferSize - cut - 16 - p0);
        const std::vector<uint8_t> filler(fill, 0xEE);
        // A tag of 0xEE bytes is no chunk the reader knows, so its bytes are passed over.
        w.AddChunk("\xEE\xEE\xEE\xEE", filler.data(), filler.size(), 0, false);
        const std::vector<uint8_t> v1 = VideoPayload(1, false);
        w.AddVideo(v1.data(), v1.size(), false);
        ASSERT_TRUE(w.Close());
        // Checks that v1's chunk starts where the arithmetic placed it, relative to the movi data.
        ASSERT_EQ(w.Chunks()[2].llPos - w.MoviStart(), CFileH264::kBufferSize - cut);

        CFileH264 file;
        ASSERT_EQ(file.Open(path.c_str(), 0, 0, 0, 0), 0);
        const std::vector<Frame> frames = ReadAll(file);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[1].data, v1);
        EXPECT_EQ(frames[1].llTime, kStart + 40000);
    }
}

// Positions beyond 4 GiB (a sparse file: a long padding chunk between the first and second frame).
TEST(FileH264, DataBeyondFourGiB)
{
    TempDir dir;
    const std::string small = dir.Make("small.avi");
    recgen::AviWriterConfig config;
    config.bAudioStream = false;
    config.index = AviIndex::None;
    recgen::CAviWriter w;
    ASSERT_TRUE(w.Open(small, config));
    const std::vector<uint8_t> v0 = VideoPayload(0, true), v1 = VideoPayload(1, true), v2 = VideoPayload(2, false);
    const std::vector<uint8_t> pad(16, 0);
    w.AddVideo(v0.data(), v0.size(), true);
    w.AddChunk("JUNK", pad.data(), pad.size(), 0, false);
    w.AddVideo(v1.data(), v1.size(), true);
    w.AddVideo(v2.data(), v2.size(), false);
    ASSERT_TRUE(w.Close());
    const std::vector<uint8_t> bytes = ReadBytes(small);
    const int64_t junk = w.Chunks()[1].llPos;
    // Offset of the "movi" type. The list's size field is the 4 bytes before it, and the size
    // counts from the type on.
    const int64_t moviType = w.MoviStart() - 4;
    // The movi list is as long as its size field allows; the second frame starts where it ends.
    const uint32_t moviSize = 0xFFFFFFFEu;
    // The movi list ends at moviType + 0xFFFFFFFE, beyond 4 GiB. The second frame is placed there.
    const int64_t second = moviType + moviSize;
    // JUNK's size is set so that its data ends exactly at the second frame.
    const uint32_t junkSize = uint32_t(second - (junk + 8));

    const std::string big = dir.Make("big.avi");
    FILE* f = fopen(big.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Keeps the file up to JUNK's data, then patches the two size fields little-endian.
    std::vector<uint8_t> head(bytes.begin(), bytes.begin() + junk + 8);
    for (int i = 0; i < 4; ++i) {
        head[size_t(moviType - 4 + i)] = uint8_t(moviSize >> (8 * i));
        head[size_t(junk + 4 + i)] = uint8_t(junkSize >> (8 * i));
    }
    ASSERT_EQ(fwrite(head.data(), 1, head.size(), f), head.size());
    // Seeking past the end leaves a hole that takes no disk space on file systems with sparse
    // files.
    ASSERT_EQ(fseeko(f, off_t(second), SEEK_SET), 0);
    // Skips the original 16 pad bytes, so v1 and everything after it land at `second`.
    const size_t tail = size_t(junk + 8 + 16);
    ASSERT_EQ(fwrite(bytes.data() + tail, 1, bytes.size() - tail, f), bytes.size() - tail);
    ASSERT_EQ(fclose(f), 0);
    struct stat sb;
    ASSERT_EQ(stat(big.c_str(), &sb), 0);
    // More than 64 MiB allocated means the hole was filled in, and the test is skipped rather than
    // writing gigabytes.
    if (int64_t(sb.st_blocks) * 512 > 64 * 1024 * 1024)
        GTEST_SKIP() << "the temporary folder does not keep sparse files";

    CFileH264 file;
    ASSERT_EQ(file.Open(big.c_str(), 0, 0, 0, 0), 0);
    ASSERT_EQ(file.Container().videoTable.size(), 3u);
    // The second frame's position must keep its bits above 32.
    EXPECT_EQ(file.Container().videoTable[1].llPos, second);
    EXPECT_GT(second, int64_t(0xFFFFFFFF));
    const std::vector<Frame> frames = ReadAll(file);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1].data, v1);
    EXPECT_EQ(frames[1].nType, REC_FRAME_KEY_VIDEO);
    EXPECT_EQ(frames[2].data, v2);
    // Seeking to frame 1's time must reach the key frame v1 beyond 4 GiB.
    ASSERT_EQ(file.SeekIFrame(kStart + 40000, 0), 0);
    _tagFrameHeader frame{}, info{};
    ASSERT_EQ(file.ReadFrame(&frame, &info), 0);
    EXPECT_EQ(std::vector<uint8_t>(frame.pData, frame.pData + frame.nLength), v1);
    // Removes the large file at once rather than leaving it for the folder's cleanup.
    unlink(big.c_str());
}

TEST(FileH264, RefusalsWithoutAFileOrWithoutKeyFrames)
{
    _tagFrameHeader frame{}, info{};
    CFileH264 closed;
    // Without an open file, every call is refused with 1.
    EXPECT_EQ(closed.SeekBegin(), 1);
    EXPECT_EQ(closed.ReadFrame(&frame, &info), 1);
    EXPECT_EQ(closed.SeekIFrame(kStart, 0), 1);
    EXPECT_EQ(closed.BackwardIFrame(&frame, &info), 1);
    EXPECT_EQ(closed.ForwardIFrame(&frame, &info), 1);
    _tagTerminalInfo term;
    // The structure is filled with 0x5A first. Even a refused GetTerminalInfo must leave the third
    // string empty.
    memset(&term, 0x5A, sizeof term);
    EXPECT_EQ(closed.GetTerminalInfo(&term), 1);
    EXPECT_EQ(term.szInfo[2][0], 0);

    // Video without a single key flag: it reads, but there is nothing to seek to.
    TempDir dir;
    const std::string path = dir.Make("nokey.avi");
    recgen::AviWriterConfig config;
    recgen::CAviWriter w;
    ASSERT_TRUE(w.Open(path, config));
    for (int i = 0; i < 5; ++i) {
        const std::vector<uint8_t> v = VideoPayload(i, false);
        w.AddVideo(v.data(), v.size(), false);
    }
    ASSERT_TRUE(w.Close());
    CFileH264 file;
    ASSERT_EQ(file.Open(path.c_str(), 0, 0, 0, 0), 0);
    // Without key frames, seeks and steps are refused, but sequential reading and SeekBegin still
    // work.
    EXPECT_EQ(file.SeekIFrame(kStart, 0), 1);
    EXPECT_EQ(file.BackwardIFrame(&frame, &info), 1);
    EXPECT_EQ(file.ForwardIFrame(&frame, &info), 1);
    EXPECT_EQ(ReadAll(file).size(), 5u);
    EXPECT_EQ(file.SeekBegin(), 0);
    EXPECT_EQ(ReadAll(file).size(), 5u);
    EXPECT_EQ(file.Close(), 0);
    // After Close, reading is refused again.
    EXPECT_EQ(file.ReadFrame(&frame, &info), 1);
}

namespace {

// Opens a recording, reads it, steps through its key frames both ways and seeks a closed reader:
// every path that has a diagnostic line.
void DriveReader(const std::string& path)
{
    CFileH264 file;
    ASSERT_EQ(file.Open(path.c_str(), 0, 0, 0, 0), 0);
    ReadAll(file);
    _tagFrameHeader frame{}, info{};
    file.ForwardIFrame(&frame, &info);
    file.BackwardIFrame(&frame, &info);
    recvrn::AviInput closed;
    // AviSeekStart on an AviInput that was never opened returns -1 and writes its diagnostic line.
    EXPECT_EQ(recvrn::AviSeekStart(&closed), -1);
}

std::string ReadText(const std::string& path)
{
    // Reads the whole file as bytes; a file that cannot be opened gives an empty string.
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace

// The reader's diagnostic lines never reach the host's standard output; they are debug lines of
// the log, written only when LOG.INI asks for that level.
TEST(FileH264, DiagnosticLinesGoToTheDebugLogOnly)
{
    TempDir dir;
    // The recording lies in a dated folder under a name the generator builds, as a recorder would
    // store it.
    const std::string path = dir.Make("2016-05-04/" + recgen::MakeAviRecordingName(10, 0, 0, false, 0));
    RecordingPlan plan;
    plan.nFrames = 30;
    plan.nGop = 10;
    WriteRecording(path, plan);

    const std::string out = dir.Make("stdout.txt");
    // stdout is flushed before the swap, so earlier output stays where it was.
    fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int capture = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(saved, 0);
    ASSERT_GE(capture, 0);
    // File descriptor 1 now writes into `capture` until it is restored from `saved`.
    ASSERT_EQ(dup2(capture, STDOUT_FILENO), STDOUT_FILENO);
    DriveReader(path);
    // Flushed again before restoring, so anything the reader printed lands in the capture file.
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(capture);
    // Nothing the reader did may reach standard output.
    EXPECT_EQ(ReadText(out), "");

    for (int level : {1, 2}) {
        SCOPED_TRACE(level);
        const std::string program = dir.Make("program" + std::to_string(level) + "/LOG.INI");
        // LOG.INI sets the log level for this program folder. Level 1 writes the debug lines,
        // level 2 writes none.
        std::ofstream(program) << "[LOG]\nLEVEL=" << level << "\n";
        CLogFile::Environment env;
        // The program folder ends with a slash, for the folder where LOG.INI was written.
        env.programDir = std::filesystem::path(program).parent_path().wstring() + L"/";
        env.programName = L"Korvane";
        CLogFile log(env);
        // The reader's debug writer is swapped for this log and restored afterwards, so later
        // tests use the earlier one.
        CLogFile* previous = recvrn::SetDebugLogWriter(&log);
        DriveReader(path);
        recvrn::SetDebugLogWriter(previous);
        // The file name is taken before Close. It stays empty when no line was written.
        const std::wstring written = log.GetFileName();
        log.Close();
        if (level == 2) {
            EXPECT_TRUE(written.empty());  // nothing was written, not even a file made
            continue;
        }
        ASSERT_FALSE(written.empty());
        const std::string text = ReadText(std::filesystem::path(written).string());
        // The open line gives the counts 30, 30 and 2. With 30 frames, the default plan writes 30
        // video chunks, 30 audio chunks and information after frames 0 and 25.
        EXPECT_NE(text.find("---AviOpenInputFile:------nvi:30-------nai:30----nadd:2----"), std::string::npos) << text;
        EXPECT_NE(text.find("-------------------------------ForwardIFrame--------------------------------"),
                  std::string::npos);
        EXPECT_NE(text.find("-------------------------------BackwardIFrame--------------------------------"),
                  std::string::npos);
        EXPECT_NE(text.find("AviSeekStart:avi file open mode error,should be AVI_MODE_READ"), std::string::npos);
    }
}

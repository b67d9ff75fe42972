// CFileQels on generated recordings: opening, the frame sequence, seeking and key-frame stepping.
#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FileQels.h"
#include "QelsConfig.h"
#include "QelsTestUtil.h"
#include "recgen/Tone.h"

using qelstest::TempDir;
using recgen::PacketKind;

namespace {

// Keeps the reader and the written packet list together.
struct Opened {
    // The reader is held through a unique_ptr so that an Opened can be returned by value from
    // OpenPath without copying or moving the reader object itself.
    std::unique_ptr<CFileQels> file = std::make_unique<CFileQels>();
    // Starts at 1, the value every test treats as a refused open, so an Opened that never went
    // through Open reads as not opened.
    int result = 1;
};

// Passes zero for all four remaining Open arguments. The tests expect 0 on success and 1 on
// refusal.
Opened OpenPath(const std::string& path)
{
    Opened o;
    o.result = o.file->Open(path.c_str(), 0, 0, 0, 0);
    return o;
}

// Returns pointers into `packets` for the key video packets, in written order. They stay valid
// only while that vector is alive and unchanged, such as the suite-wide result.
std::vector<const recgen::WrittenPacket*> Keys(const std::vector<recgen::WrittenPacket>& packets)
{
    std::vector<const recgen::WrittenPacket*> keys;
    for (const auto& p : packets)
        if (p.kind == PacketKind::KeyVideo) keys.push_back(&p);
    return keys;
}

// Writes one recording for the whole suite. Each test then opens its own reader on it and compares
// what it reads with the plan and with the packet list the writer returns.
class QelsRecording : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The directory, plan and result are heap objects so that they are built once and outlive
        // every test of the suite. They are freed in TearDownTestSuite in the reverse order of
        // creation.
        s_dir = new TempDir;
        auto plan = qelstest::SmallPlan(s_dir->File("rec.h264"), 4, 10);
        // Negative coordinates exercise the south and west sign handling that
        // FrameSequenceMatchesWhatWasWritten checks with EXPECT_LT. invalidEverySec gives frames
        // with invalid fixes, and that test requires at least one of them.
        plan.drive.startLatitude = -33.8688;  // south and west: both signs
        plan.drive.startLongitude = -70.6693;
        plan.drive.invalidEverySec = 3;
        // Lower case on purpose. ModelIds shows that the model comparison ignores case.
        plan.header.model = "ipc_260_57xx";
        s_plan = new recgen::QelsRecordingPlan(plan);
        s_result = new recgen::QelsRecordingResult(recgen::WriteQelsRecording(plan));
        ASSERT_TRUE(s_result->ok) << s_result->error;
    }
    static void TearDownTestSuite()
    {
        delete s_result;
        delete s_plan;
        delete s_dir;
    }
    static TempDir* s_dir;
    static recgen::QelsRecordingPlan* s_plan;
    static recgen::QelsRecordingResult* s_result;
};
// Out-of-class definitions of the static members. They are null until SetUpTestSuite runs.
TempDir* QelsRecording::s_dir;
recgen::QelsRecordingPlan* QelsRecording::s_plan;
recgen::QelsRecordingResult* QelsRecording::s_result;

}  // namespace

// The generator can fill bytes 44 and 45 of the extra block, which the format leaves undefined: the
// information frames are the same whatever a recorder puts there.
TEST(QelsInputs, UndefinedExtraBytesGiveNoInputBlock)
{
    TempDir dir;
    // Writes the same plan twice, with and without input bytes recorded, to two files. Each file
    // must give the same information frames.
    for (bool filled : {true, false}) {
        SCOPED_TRACE(filled);
        auto plan = qelstest::SmallPlan(dir.File(filled ? "in.h264" : "plain.h264"), 8, 10);
        plan.drive.recordInputs = filled;
        const recgen::QelsRecordingResult written = recgen::WriteQelsRecording(plan);
        ASSERT_TRUE(written.ok) << written.error;
        Opened o = OpenPath(plan.path);
        ASSERT_EQ(o.result, 0);
        int infos = 0;
        for (const auto& w : written.packets) {
            // Each written packet costs exactly one ReadFrame call, in order. Packets without
            // drive data still consume a read before they are skipped.
            _tagFrameHeader frame{}, info{};
            ASSERT_EQ(o.file->ReadFrame(&frame, &info), 0);
            if (!w.hasDrive) continue;
            ++infos;
            _tagBFrame bf{};
            // The length is bounded by the size of bf before the copy, so a longer information
            // frame fails the test instead of overrunning bf.
            ASSERT_LE(static_cast<size_t>(info.nLength), sizeof bf);
            std::memcpy(&bf, info.pData, static_cast<size_t>(info.nLength));
            // Only the GPS and sensor flags may be set, whether or not bytes 44 and 45 were
            // filled. No input block appears.
            EXPECT_EQ(bf.wFlags, BFRAME_GPS | BFRAME_SENSOR) << "at " << w.timeUs;
            // This is the same 72-byte length the suite recording gives, so the filled bytes add
            // nothing to the frame.
            EXPECT_EQ(info.nLength, 72);
        }
        // Requiring more than 8 information frames keeps the loop from passing with almost no
        // drive packets checked.
        EXPECT_GT(infos, 8);
    }
}

TEST_F(QelsRecording, OpenReportsTimesIdentityAndDefaults)
{
    Opened o = OpenPath(s_plan->path);
    ASSERT_EQ(o.result, 0);
    _tagRecFileInfo info;
    o.file->GetFileInfo(&info);
    // Unary plus turns the field into a plain temporary value before EXPECT_EQ takes its arguments
    // by reference.
    EXPECT_EQ(+info.llStartTime, s_result->firstTimeUs);
    EXPECT_EQ(+info.llEndTime, s_result->lastTimeUs);
    // Duration is the time span divided by 1000. For example, a span of 4'000'000 gives 4000.
    EXPECT_EQ(info.nDuration, (s_result->lastTimeUs - s_result->firstTimeUs) / 1000);
    EXPECT_EQ(info.stStart.wYear, s_plan->header.year);
    EXPECT_EQ(info.stStart.wMonth, s_plan->header.month);
    EXPECT_EQ(info.stStart.wDay, s_plan->header.day);
    EXPECT_EQ(info.stStart.wHour, s_plan->header.hour);
    // Only the year, month, day and hour are compared with the header. Day of week, frame rate,
    // channel and alarm are expected at the fixed values 0, 25, 0 and 0.
    EXPECT_EQ(info.stStart.wDayOfWeek, 0);
    EXPECT_EQ(info.nFrameRate, 25);
    EXPECT_EQ(info.nChannel, 0);
    EXPECT_EQ(info.nAlarm, 0);

    _tagTerminalInfo term;
    EXPECT_EQ(o.file->GetTerminalInfo(&term), 0);
    // The first four terminal strings come from the plan header, and the fifth is expected empty.
    EXPECT_STREQ(term.szInfo[0], s_plan->header.info[0].c_str());
    EXPECT_STREQ(term.szInfo[1], s_plan->header.info[1].c_str());
    EXPECT_STREQ(term.szInfo[2], s_plan->header.info[2].c_str());
    EXPECT_STREQ(term.szInfo[3], s_plan->header.info[3].c_str());
    EXPECT_STREQ(term.szInfo[4], "");
    _tagIOName io;
    EXPECT_EQ(o.file->GetIOName(&io), 0);
    // Four IO names are reported, and the first is empty.
    EXPECT_EQ(io.nCount, 4);
    EXPECT_STREQ(io.szName[0], "");

    _tagWaveFormat wf;
    int frameSize = 0, codec = -1, param = 0;
    // Expects 16000 bytes per second: 8000 samples × 2 bytes × 1 channel, the values the
    // wave-format test checks. Codec 0 relies on the global audio type being 0, which
    // AudioTypeAndSampleSizes restores after building its A-law reader.
    o.file->GetWaveFormat(&wf, &frameSize, &codec, &param);
    EXPECT_EQ(wf.nAvgBytesPerSec, 16000u);
    EXPECT_EQ(frameSize, 1280);
    EXPECT_EQ(codec, 0);
    EXPECT_EQ(param, 1);
}

TEST_F(QelsRecording, FrameSequenceMatchesWhatWasWritten)
{
    Opened o = OpenPath(s_plan->path);
    ASSERT_EQ(o.result, 0);
    // Seeded with the first time, so an audio packet before any video would be expected at the
    // recording start.
    int64_t lastVideo = s_result->firstTimeUs;
    size_t withInfo = 0, withSensor = 0, invalid = 0;
    for (const auto& w : s_result->packets) {
        _tagFrameHeader frame{}, info{};
        info.nLength = 777;  // stale value a frame without information must clear
        ASSERT_EQ(o.file->ReadFrame(&frame, &info), 0) << "packet at " << w.offset;
        // The payload is compared by length and then by FNV-1a hash of the bytes the reader hands
        // back.
        ASSERT_EQ(frame.nLength, static_cast<int32_t>(w.payloadLength));
        EXPECT_EQ(recgen::Fnv1a(frame.pData, static_cast<size_t>(frame.nLength)), w.payloadHash);
        switch (w.kind) {
        case PacketKind::KeyVideo:
        case PacketKind::Video:
            EXPECT_EQ(frame.nType, w.kind == PacketKind::KeyVideo ? REC_FRAME_KEY_VIDEO : REC_FRAME_VIDEO);
            EXPECT_EQ(+frame.llTime, w.timeUs);
            lastVideo = w.timeUs;
            break;
        case PacketKind::Audio:
            EXPECT_EQ(frame.nType, REC_FRAME_AUDIO);
            // Audio packets carry no time of their own in this check. Each must report the time of
            // the most recent video packet.
            EXPECT_EQ(+frame.llTime, lastVideo) << "audio takes the last video time";
            EXPECT_EQ(frame.nReserved2, 0);
            break;
        }
        if (!w.hasDrive) {
            EXPECT_EQ(info.nLength, 0);
            continue;
        }
        ++withInfo;
        ASSERT_EQ(info.nType, REC_FRAME_INFO);
        EXPECT_EQ(+info.llTime, w.timeUs);
        _tagBFrame bf;
        std::memcpy(&bf, info.pData, static_cast<size_t>(info.nLength));
        // The block's own length field must agree with the information frame length.
        EXPECT_EQ(bf.wLength, info.nLength);
        _tagGpsInfo gps;
        // The GPS block sits at the start of byBlocks. The sensor block is read 44 bytes further
        // on.
        std::memcpy(&gps, bf.byBlocks, sizeof gps);
        const auto& d = w.drive;
        if (d.gps.valid) {
            EXPECT_EQ(gps.bValid, 1);
            // Four fraction digits of a minute: within 0.00005 / 60 degrees.
            EXPECT_NEAR(gps.dLatitude, d.gps.latitude, 1e-6);
            // 0.00005 / 60 is about 8.3e-7 degrees, which fits inside the 1e-6 tolerance.
            EXPECT_NEAR(gps.dLongitude, d.gps.longitude, 1e-6);
            EXPECT_LT(+gps.dLatitude, 0);
            EXPECT_LT(+gps.dLongitude, 0);
            // Speed is stored times 100, and heading goes from hundredths to whole degrees by
            // integer division. For example, 9050 gives 90.
            EXPECT_EQ(gps.wSpeed, d.gps.speed * 100);
            EXPECT_EQ(gps.wDirection, d.gps.headingCenti / 100);
            EXPECT_EQ(gps.nSpeedUnit, d.gps.speedUnit);
        } else {
            ++invalid;
            EXPECT_EQ(gps.bValid, 0);
            // An invalid fix must report a zero latitude along with bValid 0.
            EXPECT_EQ(+gps.dLatitude, 0);
        }
        ASSERT_EQ(bf.wFlags, BFRAME_GPS | BFRAME_SENSOR);
        ASSERT_EQ(bf.wLength, 72);
        ++withSensor;
        _tagSensorInfo s;
        // The sensor block starts at byte 44 of byBlocks, after the GPS block.
        std::memcpy(&s, bf.byBlocks + 44, sizeof s);
        EXPECT_EQ(s.nX, d.sensor.x);
        EXPECT_EQ(s.nY, d.sensor.y);
        EXPECT_EQ(s.nZ, d.sensor.z);
        EXPECT_EQ(s.nScale, 0);
    }
    // These counts keep the loop from passing vacuously: several information frames, at least one
    // invalid fix, and a sensor block in every information frame.
    EXPECT_GT(withInfo, 10u);
    EXPECT_GT(invalid, 0u);
    EXPECT_EQ(withSensor, withInfo);
    _tagFrameHeader frame{}, info{};
    // Once the data is exhausted, ReadFrame returns 1. Repeating the call leaves it at the end
    // rather than wrapping.
    EXPECT_EQ(o.file->ReadFrame(&frame, &info), 1) << "end of data";
    EXPECT_EQ(o.file->ReadFrame(&frame, &info), 1) << "stays at the end";

    // SeekBegin starts the same sequence again.
    ASSERT_EQ(o.file->SeekBegin(), 0);
    // After SeekBegin, the first read again yields the first written packet.
    ASSERT_EQ(o.file->ReadFrame(&frame, &info), 0);
    EXPECT_EQ(+frame.llTime, s_result->packets.front().timeUs);
}

TEST(QelsOpen, ModelIds)
{
    TempDir dir;
    auto plan = qelstest::SmallPlan(dir.File("x.h264"), 0.5, 5);
    // Matching ignores case but must be exact otherwise. An extra character, a suffix, a missing
    // character, an empty id or a trailing space are each refused.
    const struct {
        const char* model;
        int result;
    } cases[] = {
        {"QTZ_DVR_10XX", 0},  {"qtz_dvr_10xx", 0},   {"IPC_260_57XX", 0}, {"Ipc_260_57xX", 0},
        {"QTZ_DVR_10XY", 1},  {"QTZ_DVR_10XX_2", 1}, {"QTZ_DVR_10X", 1},  {"", 1},
        {"IPC_260_57XX ", 1},
    };
    // One encoding, many headers.
    const auto frames = recgen::EncodeFrames(plan.video, 13);
    // The frames are encoded once and reused. Each case rewrites the same path with only the
    // header model changed.
    ASSERT_FALSE(frames.empty());
    for (const auto& c : cases) {
        plan.header.model = c.model;
        ASSERT_TRUE(recgen::WriteQelsRecording(plan, frames).ok);
        EXPECT_EQ(OpenPath(plan.path).result, c.result) << "'" << c.model << "'";
    }
}

TEST(QelsOpen, RefusedFiles)
{
    TempDir dir;
    // A header that fills its 292 bytes after the id offset with no NUL is compared within the header.
    std::vector<uint8_t> header(0x10000, 0);
    // Fills 512 bytes with 'Q', from offset 80 up to 592, leaving no NUL there. The rest of the 64
    // KiB header stays zero.
    std::memset(header.data() + 80, 'Q', 592 - 80);
    qelstest::WriteAll(dir.File("unterminated.h264"), header);
    EXPECT_EQ(OpenPath(dir.File("unterminated.h264")).result, 1);

    // A 100-byte file is far shorter than the 0x10000-byte header region and must be refused, as
    // must a missing path and a directory.
    qelstest::WriteAll(dir.File("short.h264"), std::vector<uint8_t>(100, 0));
    EXPECT_EQ(OpenPath(dir.File("short.h264")).result, 1);
    EXPECT_EQ(OpenPath(dir.File("missing.h264")).result, 1);
    EXPECT_EQ(OpenPath(dir.Path().string()).result, 1) << "a folder is not a recording";

    // Video without any key frame, and a header without data.
    recgen::QelsWriter w;
    // `{}` gives the writer a default header.
    ASSERT_TRUE(w.Open(dir.File("nokey.h264"), {}));
    const std::vector<uint8_t> data(300, 0x11);
    // Twenty non-key frames, 40000 apart from time 1000, with no key frame anywhere. Open must
    // refuse the file.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(w.WriteVideo(data.data(), data.size(), false, 1000 + i * 40000));
    ASSERT_TRUE(w.Finish());
    EXPECT_EQ(OpenPath(dir.File("nokey.h264")).result, 1);
    // The same writer is reused after Finish for a second file that holds only a header.
    ASSERT_TRUE(w.Open(dir.File("empty.h264"), {}));
    ASSERT_TRUE(w.Finish());
    EXPECT_EQ(OpenPath(dir.File("empty.h264")).result, 1);

    // A reader that was never opened returns 1 from each of these calls.
    CFileQels closed;
    _tagFrameHeader f{}, i{};
    EXPECT_EQ(closed.ReadFrame(&f, &i), 1);
    EXPECT_EQ(closed.SeekBegin(), 1);
    EXPECT_EQ(closed.SeekIFrame(0, 0), 1);
    EXPECT_EQ(closed.BackwardIFrame(&f, &i), 1);
    EXPECT_EQ(closed.ForwardIFrame(&f, &i), 1);
    _tagTerminalInfo term;
    EXPECT_EQ(closed.GetTerminalInfo(&term), 1);
}

TEST(QelsOpen, EndOfDataFieldBoundsTheData)
{
    TempDir dir;
    auto plan = qelstest::SmallPlan(dir.File("eod.h264"), 2, 10);
    // The header records where the data ends, followed by 300000 extra bytes. The end time, frame
    // count and a seek to the last time show that nothing past the recorded end is parsed.
    plan.writeEndOfData = true;
    plan.trailingBytes = 300000;  // pre-allocated space after the data
    const auto r = recgen::WriteQelsRecording(plan);
    ASSERT_TRUE(r.ok);
    Opened o = OpenPath(plan.path);
    ASSERT_EQ(o.result, 0);
    _tagRecFileInfo info;
    o.file->GetFileInfo(&info);
    EXPECT_EQ(+info.llEndTime, r.lastTimeUs);
    size_t frames = 0;
    _tagFrameHeader f{}, i{};
    // Counts successful reads until the first nonzero result.
    while (o.file->ReadFrame(&f, &i) == 0)
        ++frames;
    EXPECT_EQ(frames, r.packets.size());
    EXPECT_EQ(o.file->SeekIFrame(r.lastTimeUs, 0), 0);
}

TEST(QelsRead, PacketWithoutExtraBlockClearsTheInformationFrame)
{
    TempDir dir;
    recgen::QelsWriter w;
    ASSERT_TRUE(w.Open(dir.File("a.h264"), {}));
    const std::vector<uint8_t> data(200, 0x22);
    recgen::QelsExtra e;
    e.latDeg = 10;
    // A key frame with an extra block at time 5000 gives a 48-byte information frame.
    ASSERT_TRUE(w.WriteVideo(data.data(), data.size(), true, 5000, &e));
    // Without an extra block, the information frame must come back with zero length.
    ASSERT_TRUE(w.WriteVideo(data.data(), data.size(), false, 45000));
    ASSERT_TRUE(w.WriteVideo(data.data(), data.size(), false, 85000, &e, 40));  // too short for a fix
    ASSERT_TRUE(w.Finish());
    Opened o = OpenPath(dir.File("a.h264"));
    ASSERT_EQ(o.result, 0);
    _tagFrameHeader f{}, i{};
    ASSERT_EQ(o.file->ReadFrame(&f, &i), 0);
    EXPECT_EQ(i.nLength, 48);
    EXPECT_EQ(+i.llTime, 5000);
    ASSERT_EQ(o.file->ReadFrame(&f, &i), 0);
    EXPECT_EQ(i.nLength, 0);
    // Resets the length to 48, so the third read must clear it again rather than leave the
    // previous value.
    i.nLength = 48;
    ASSERT_EQ(o.file->ReadFrame(&f, &i), 0);
    EXPECT_EQ(i.nLength, 0);
    // The payload starts right after the 40-byte block and begins with the written byte 0x22.
    EXPECT_EQ(f.nLength, 200) << "the video data follows the 40-byte block";
    EXPECT_EQ(f.pData[0], 0x22);
}

// Packets placed around the first refill border (the buffer holds 512000 bytes from 0x10000).
TEST(QelsRead, RefillBorders)
{
    // The first refill border lies at file offset 0x10000 + 512000 = 577536.
    constexpr uint64_t kBorder = 0x10000 + 512000;
    struct Case {
        const char* name;
        uint64_t secondAt;  // where the second packet's tag starts
    };
    const Case cases[] = {
        {"first packet ends exactly at the border", 0},  // 0: right after the first packet
        {"tag in the last byte of the buffer", kBorder - 1}, {"tag in the last two bytes", kBorder - 2},
        {"tag inside the carried bytes", kBorder - 10},      {"tag at the first carried byte", kBorder - 15},
        {"tag just before the carried bytes", kBorder - 16}, {"tag right after the border", kBorder},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recgen::QelsWriter w;
        const std::string path = dir.File("border.h264");
        ASSERT_TRUE(w.Open(path, {}));
        // First packet: a key frame that fills the buffer up to the border exactly in case 0.
        const size_t firstData = c.secondAt == 0 ? 512000 - 24 : 1000;
        std::vector<uint8_t> data(firstData, 0x00);
        ASSERT_TRUE(w.WriteVideo(data.data(), data.size(), true, 100));
        if (c.secondAt) {
            // Zero bytes fill the gap up to secondAt, so the second packet's tag starts exactly
            // there. The reader is expected to reach it across this padding.
            ASSERT_TRUE(w.PadTo(c.secondAt, 0x00));
        }
        std::vector<uint8_t> second(500, 0x5A);
        ASSERT_TRUE(w.WriteVideo(second.data(), second.size(), false, 200));
        // A third, short packet shows that reading continues correctly after the packet that
        // straddled the border.
        ASSERT_TRUE(w.WriteVideo(second.data(), 100, false, 300));
        ASSERT_TRUE(w.Finish());

        Opened o = OpenPath(path);
        ASSERT_EQ(o.result, 0);
        _tagFrameHeader f{}, i{};
        ASSERT_EQ(o.file->ReadFrame(&f, &i), 0);
        EXPECT_EQ(+f.llTime, 100);
        EXPECT_EQ(f.nLength, static_cast<int32_t>(firstData));
        ASSERT_EQ(o.file->ReadFrame(&f, &i), 0);
        EXPECT_EQ(+f.llTime, 200);
        EXPECT_EQ(f.nLength, 500);
        // Checking the last payload byte confirms that the whole 500-byte payload was delivered,
        // not just its start.
        EXPECT_EQ(f.pData[499], 0x5A);
        ASSERT_EQ(o.file->ReadFrame(&f, &i), 0);
        EXPECT_EQ(+f.llTime, 300);
        EXPECT_EQ(o.file->ReadFrame(&f, &i), 1);
    }
}

TEST(QelsRead, PacketsLargerThanTheBuffer)
{
    TempDir dir;
    recgen::QelsWriter w;
    ASSERT_TRUE(w.Open(dir.File("big.h264"), {}));
    // 512000 equals the buffer size, and 700000 and 3 MiB exceed it. The small packets before and
    // after check that reading stays aligned around them.
    const std::vector<size_t> sizes = {1000, 512000, 700000, 3 * 1024 * 1024, 2000};
    std::vector<uint64_t> hashes;
    for (size_t k = 0; k < sizes.size(); ++k) {
        std::vector<uint8_t> data(sizes[k]);
        for (size_t j = 0; j < data.size(); ++j)
            data[j] = static_cast<uint8_t>(j * 7 + k);
        hashes.push_back(recgen::Fnv1a(data.data(), data.size()));
        recgen::QelsExtra e;
        ASSERT_TRUE(w.WriteVideo(data.data(), data.size(), true, int64_t(k) * 40000, &e));
        // An audio packet follows each video packet, so each loop below reads one video frame and
        // then one audio frame.
        ASSERT_TRUE(w.WriteAudio(data.data(), 320));
    }
    ASSERT_TRUE(w.Finish());
    Opened o = OpenPath(dir.File("big.h264"));
    ASSERT_EQ(o.result, 0);
    for (size_t k = 0; k < sizes.size(); ++k) {
        _tagFrameHeader f{}, i{};
        ASSERT_EQ(o.file->ReadFrame(&f, &i), 0) << k;
        ASSERT_EQ(f.nLength, static_cast<int32_t>(sizes[k]));
        EXPECT_EQ(recgen::Fnv1a(f.pData, sizes[k]), hashes[k]) << k;
        EXPECT_EQ(i.nLength, 48);
        ASSERT_EQ(o.file->ReadFrame(&f, &i), 0);
        EXPECT_EQ(f.nType, REC_FRAME_AUDIO);
    }
    // The buffer must have grown to hold at least the 3 MiB frame.
    EXPECT_GE(o.file->BufferCapacity(), sizes[3]);
    // Key-frame stepping reads the big frames too.
    ASSERT_EQ(o.file->SeekBegin(), 0);
    for (size_t k = 0; k < sizes.size(); ++k) {
        _tagFrameHeader f{}, i{};
        // Every video packet here is a key frame, so stepping from the beginning visits each big
        // frame in written order.
        ASSERT_EQ(o.file->BackwardIFrame(&f, &i), 0) << k;
        EXPECT_EQ(recgen::Fnv1a(f.pData, sizes[k]), hashes[k]) << k;
    }
}

class QelsSeek : public testing::Test {
protected:
    // Two-second groups of pictures, so that "within a second" and "after" differ.
    static void SetUpTestSuite()
    {
        s_dir = new TempDir;
        auto plan = qelstest::SmallPlan(s_dir->File("seek.h264"), 9, 50);
        // The path is kept on the heap alongside the result for the lifetime of the suite.
        s_path = new std::string(plan.path);
        s_result = new recgen::QelsRecordingResult(recgen::WriteQelsRecording(plan));
        ASSERT_TRUE(s_result->ok);
    }
    static void TearDownTestSuite()
    {
        delete s_result;
        delete s_path;
        delete s_dir;
    }
    static TempDir* s_dir;
    static std::string* s_path;
    static recgen::QelsRecordingResult* s_result;
};
TempDir* QelsSeek::s_dir;
std::string* QelsSeek::s_path;
recgen::QelsRecordingResult* QelsSeek::s_result;

TEST_F(QelsSeek, SeekTable)
{
    Opened o = OpenPath(*s_path);
    ASSERT_EQ(o.result, 0);
    const auto keys = Keys(s_result->packets);
    ASSERT_GE(keys.size(), 4u);
    const int64_t start = s_result->firstTimeUs, end = s_result->lastTimeUs;
    // The key frame a seek to t lands on: the last one at or before t when it is at most a second
    // earlier, else the first one after t (or the last one of the file).
    auto expected = [&](int64_t t) {
        // Starts at the first key frame, so a time before every key frame still has a candidate.
        const recgen::WrittenPacket* before = keys.front();
        for (auto* k : keys)
            if (k->timeUs <= t) before = k;
        // Example with key frames at 0 and 2 s: t = 0.4 s lands on 0, since it is 0.4 s back. t =
        // 1.5 s is 1.5 s past 0, so it lands on the key frame at 2 s.
        if (t - before->timeUs <= 1'000'000) return before->timeUs;
        for (auto* k : keys)
            if (k->timeUs >= t) return k->timeUs;
        return keys.back()->timeUs;
    };
    // The probes cover both ends, a time 1.5 s in, one 0.1 s before the end, and for each key
    // frame its exact time, a point 0.4 s into its group and a point 1.6 s into it.
    std::vector<int64_t> times = {start, end, start + 1'500'000, end - 100'000};
    for (auto* k : keys) {
        times.push_back(k->timeUs);              // exact key times
        times.push_back(k->timeUs + 400'000);    // early in the group
        times.push_back(k->timeUs + 1'600'000);  // late in the group
    }
    for (int64_t t : times) {
        // Probes 1.6 s past late key frames can fall beyond the end. Those are skipped here
        // because out-of-range seeks are tested separately below.
        if (t > end) continue;
        SCOPED_TRACE(t - start);
        ASSERT_EQ(o.file->SeekIFrame(t, 0), 0);
        _tagFrameHeader f{}, i{};
        ASSERT_EQ(o.file->ReadFrame(&f, &i), 0);
        EXPECT_EQ(f.nType, REC_FRAME_KEY_VIDEO);
        EXPECT_EQ(+f.llTime, expected(t));
        // Every landing key frame must also carry a 72-byte information frame.
        EXPECT_EQ(i.nLength, 72) << "key frames carry the drive";
    }
    // Any time outside [start, end], including the int64 extremes, makes SeekIFrame return 1.
    EXPECT_EQ(o.file->SeekIFrame(start - 1, 0), 1);
    EXPECT_EQ(o.file->SeekIFrame(end + 1, 0), 1);
    EXPECT_EQ(o.file->SeekIFrame(INT64_MIN, 0), 1);
    EXPECT_EQ(o.file->SeekIFrame(INT64_MAX, 0), 1);
}

TEST_F(QelsSeek, KeyFrameSteppingBothWays)
{
    Opened o = OpenPath(*s_path);
    ASSERT_EQ(o.result, 0);
    const auto keys = Keys(s_result->packets);
    _tagFrameHeader f{}, i{};
    // Later key frames from the start to the end.
    for (auto* k : keys) {
        // On a fresh reader, the first call yields the first key frame. Each further call yields
        // the next later one.
        ASSERT_EQ(o.file->BackwardIFrame(&f, &i), 0);
        EXPECT_EQ(+f.llTime, k->timeUs);
        EXPECT_EQ(f.nType, REC_FRAME_KEY_VIDEO);
        EXPECT_EQ(static_cast<uint32_t>(f.nLength), k->payloadLength);
        EXPECT_EQ(+i.llTime, k->timeUs);
    }
    EXPECT_EQ(o.file->BackwardIFrame(&f, &i), 1) << "no key frame after the last";
    // Earlier key frames from the last one back to the first.
    for (size_t n = keys.size(); n-- > 0;) {
        // After BackwardIFrame has run past the last key frame, the first ForwardIFrame yields
        // that last key frame itself.
        ASSERT_EQ(o.file->ForwardIFrame(&f, &i), 0) << n;
        EXPECT_EQ(+f.llTime, keys[n]->timeUs);
    }
    EXPECT_EQ(o.file->ForwardIFrame(&f, &i), 1) << "the first key frame has no predecessor";
    // Reading resumes at the key frame delivered last.
    ASSERT_EQ(o.file->ReadFrame(&f, &i), 0);
    EXPECT_EQ(+f.llTime, keys.front()->timeUs);
    ASSERT_EQ(o.file->ReadFrame(&f, &i), 0);
    // After the first key frame, the next read is a non-key packet.
    EXPECT_NE(f.nType, REC_FRAME_KEY_VIDEO);

    // From a seek in the middle: backwards stepping starts at the key frame there.
    ASSERT_EQ(o.file->SeekIFrame(keys[2]->timeUs, 0), 0);
    // The first ForwardIFrame after a seek yields the key frame the seek landed on. The second
    // yields the one before it.
    ASSERT_EQ(o.file->ForwardIFrame(&f, &i), 0);
    EXPECT_EQ(+f.llTime, keys[2]->timeUs);
    ASSERT_EQ(o.file->ForwardIFrame(&f, &i), 0);
    EXPECT_EQ(+f.llTime, keys[1]->timeUs);
}

TEST(QelsSeekEdge, NoKeyFrameNearTheEstimate)
{
    // One key frame at the start, then only other pictures: a seek just after the start estimates
    // a position inside the key packet, where neither direction finds a key frame.
    TempDir dir;
    recgen::QelsWriter w;
    ASSERT_TRUE(w.Open(dir.File("onekey.h264"), {}));
    const std::vector<uint8_t> data(4000, 0x10);
    ASSERT_TRUE(w.WriteVideo(data.data(), data.size(), true, 0));
    for (int k = 1; k < 100; ++k)
        ASSERT_TRUE(w.WriteVideo(data.data(), data.size(), false, k * 40000));
    ASSERT_TRUE(w.Finish());
    Opened o = OpenPath(dir.File("onekey.h264"));
    ASSERT_EQ(o.result, 0);
    // A seek exactly to the key frame's time succeeds. A seek 100 later fails, as the comment
    // above explains.
    EXPECT_EQ(o.file->SeekIFrame(0, 0), 0);
    EXPECT_EQ(o.file->SeekIFrame(100, 0), 1);
    // A seek far from it walks back to it.
    ASSERT_EQ(o.file->SeekIFrame(3'000'000, 0), 0);
    _tagFrameHeader f{}, i{};
    ASSERT_EQ(o.file->ReadFrame(&f, &i), 0);
    EXPECT_EQ(f.nType, REC_FRAME_KEY_VIDEO);
    // The walk-back lands on the only key frame, at time 0.
    EXPECT_EQ(+f.llTime, 0);
}

// A search reads a window of the file and parses each packet header it finds there; a header that
// the window holds only in part (16 bytes are enough to be taken for a packet) is read whole from
// the file, never parsed from the part the window holds.
TEST(QelsSeekEdge, KeyFrameHeaderAcrossTheEndOfASearchWindow)
{
    const std::vector<uint8_t> payload(1000, 0x10);
    const std::vector<uint8_t> filler(9000, 0x20);
    const size_t chunk = 8000;
    // Each value is how many bytes of the second key frame's header fall inside the search window.
    // 16 is the smallest amount the comment above says is taken for a packet.
    for (const size_t inWindow : {size_t{16}, size_t{20}, size_t{23}, size_t{24}, size_t{40}}) {
        SCOPED_TRACE(inWindow);
        TempDir dir;
        const std::string path = dir.File("border.h264");
        recgen::QelsWriter w;
        ASSERT_TRUE(w.Open(path, {}));
        ASSERT_TRUE(w.WriteVideo(payload.data(), payload.size(), true, 0, nullptr, 0));
        // The second key frame's header starts `inWindow` bytes before the end of the window that
        // the search after the first key frame reads (64 KiB from its end).
        const uint64_t at = w.Position() + 0x10000 - inWindow;
        int64_t time = 40000;
        // Each loop write consumes chunk + kVideoHeader bytes. The loop stops while the gap is
        // still more than one header, so the final filler's data length, gap − kVideoHeader, is
        // positive and puts the next header exactly at `at`.
        while (at - w.Position() > chunk + 2 * qels::kVideoHeader) {
            ASSERT_TRUE(w.WriteVideo(filler.data(), chunk, false, time, nullptr, 0));
            time += 40000;
        }
        ASSERT_TRUE(w.WriteVideo(filler.data(), at - w.Position() - qels::kVideoHeader, false, time, nullptr, 0));
        ASSERT_EQ(w.Position(), at);
        // Two key frames follow, at 5 s and 6 s. Stepping must deliver all three key frames whole,
        // with 1000-byte payloads.
        ASSERT_TRUE(w.WriteVideo(payload.data(), payload.size(), true, 5'000'000, nullptr, 0));
        ASSERT_TRUE(w.WriteVideo(payload.data(), payload.size(), true, 6'000'000, nullptr, 0));
        ASSERT_TRUE(w.Finish());

        Opened o = OpenPath(path);
        ASSERT_EQ(o.result, 0);
        _tagFrameHeader f{}, i{};
        for (const int64_t expected : {int64_t{0}, int64_t{5'000'000}, int64_t{6'000'000}}) {
            ASSERT_EQ(o.file->BackwardIFrame(&f, &i), 0) << expected;
            EXPECT_EQ(+f.llTime, expected);
            EXPECT_EQ(static_cast<size_t>(f.nLength), payload.size());
        }
    }
}

TEST(QelsWaveFormat, AudioTypeAndSampleSizes)
{
    // The audio type is read when a reader is constructed. The A-law reader still reports codec 1
    // after the global value is set back to 0.
    SetQelsAudioType(1);
    CFileQels alaw;
    SetQelsAudioType(0);
    CFileQels pcm;
    int codec = -1, frameSize = 0;
    _tagWaveFormat wf;
    // A null param pointer is accepted.
    alaw.GetWaveFormat(&wf, &frameSize, &codec, nullptr);
    EXPECT_EQ(codec, 1);
    EXPECT_EQ(frameSize, 1280);
    pcm.GetWaveFormat(&wf, &frameSize, &codec, nullptr);
    EXPECT_EQ(codec, 0);
    EXPECT_EQ(wf.nChannels, 1);
    EXPECT_EQ(wf.nSamplesPerSec, 8000u);
    EXPECT_EQ(wf.wBitsPerSample, 16);

    // These arguments return 1 and leave the format at mono and 16 bits, with block align 2 (1
    // channel × 16 bits / 8).
    EXPECT_EQ(pcm.SetWaveFormat(0, 2, 16000, 12), 1);
    pcm.GetWaveFormat(&wf, &frameSize, &codec, nullptr);
    EXPECT_EQ(wf.nChannels, 1);
    EXPECT_EQ(wf.wBitsPerSample, 16);
    EXPECT_EQ(wf.nBlockAlign, 2);
    // These arguments return 4, and the frame size then becomes 8192.
    EXPECT_EQ(pcm.SetWaveFormat(4, 2, 16000, 16), 4);
    pcm.GetWaveFormat(&wf, &frameSize, &codec, nullptr);
    EXPECT_EQ(frameSize, 8192);
}

TEST(QelsRead, WorkedGpsExampleThroughTheFile)
{
    // Fraction 1234: with six digits 0.001234 minutes, with four 0.1234 minutes.
    TempDir dir;
    recgen::QelsWriter w;
    ASSERT_TRUE(w.Open(dir.File("gps.h264"), {}));
    const std::vector<uint8_t> data(64, 0x44);
    recgen::QelsExtra e;
    e.latDeg = 22, e.latMin = 32, e.latFrac = 1234, e.ns = 'S';
    e.lonDeg = 114, e.lonMin = 3, e.lonFrac = 1234, e.ew = 'W';
    e.speed = 88, e.headingCenti = 9050, e.speedUnit = 3;
    // The same fraction, 1234, is written with 6 digits on the first packet and with 4 on the
    // second.
    e.fracDigits = 6;
    ASSERT_TRUE(w.WriteVideo(data.data(), data.size(), true, 1000, &e));
    e.fracDigits = 4;
    ASSERT_TRUE(w.WriteVideo(data.data(), data.size(), false, 41000, &e));
    ASSERT_TRUE(w.Finish());
    Opened o = OpenPath(dir.File("gps.h264"));
    ASSERT_EQ(o.result, 0);
    // The minutes expected for 6 and for 4 fraction digits, in packet order.
    const double minutes[] = {32.001234, 32.1234};
    const double lonMinutes[] = {3.001234, 3.1234};
    for (int k = 0; k < 2; ++k) {
        _tagFrameHeader f{}, i{};
        ASSERT_EQ(o.file->ReadFrame(&f, &i), 0);
        ASSERT_EQ(i.nLength, 48);
        _tagGpsInfo gps;
        // The GPS block is read 4 bytes into the information data.
        std::memcpy(&gps, i.pData + 4, sizeof gps);
        // For example, 22 + 32.001234 / 60 = 22.5333539…, negated because of 'S'. Longitude is
        // negated likewise for 'W'.
        EXPECT_NEAR(gps.dLatitude, -(22 + minutes[k] / 60), 1e-12);
        EXPECT_NEAR(gps.dLongitude, -(114 + lonMinutes[k] / 60), 1e-12);
        // Speed 88 becomes 8800, and heading 9050 becomes 90 by integer division.
        EXPECT_EQ(gps.wSpeed, 8800);
        EXPECT_EQ(gps.wDirection, 90);
        EXPECT_EQ(gps.nSpeedUnit, 3);
    }
}

// The recording generator: H.264 pictures, the scripted drive, tones and the .h264 file layout.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "recgen/Command.h"
#include "recgen/Drive.h"
#include "recgen/Encoder.h"
#include "recgen/QelsWriter.h"
#include "recgen/Tone.h"
#include "win/ByteOrder.h"

namespace fs = std::filesystem;

namespace {

// NAL unit types of an Annex-B access unit.
std::vector<int> NalTypes(const std::vector<uint8_t>& au)
{
    // Scans for the three-byte start code 00 00 01 and keeps the low 5 bits of the next byte, the
    // H.264 nal_unit_type. A four-byte start code is found too, since its last three bytes match.
    std::vector<int> types;
    // i + 3 < size guarantees the NAL header byte after the start code exists.
    for (size_t i = 0; i + 3 < au.size(); ++i) {
        if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1) {
            types.push_back(au[i + 3] & 0x1F);
            // Jumps to the header byte; the loop's ++i then moves past it.
            i += 3;
        }
    }
    return types;
}

bool Has(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return winbase::LoadLe32(&b.at(at)); }

struct TempDir {
    // The process id plus the object's address keeps two TempDirs alive at once from sharing a
    // folder.
    fs::path path = fs::temp_directory_path() /
                    ("recgen-" + std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    TempDir() { fs::create_directories(path); }
    ~TempDir()
    {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when removal fails.
        fs::remove_all(path, ec);
    }
};

}  // namespace

TEST(RecgenEncoder, KeyFramesAtTheIntervalAsAnnexB)
{
    recgen::EncoderConfig c;
    c.width = 96;
    c.height = 64;
    c.fps = 30;
    c.gop = 7;
    // With gop 7, frames 0, 7, 14 and 21 of the 22 are key frames.
    const auto frames = recgen::EncodeFrames(c, 22);
    ASSERT_EQ(frames.size(), 22u);
    for (const auto& f : frames) {
        SCOPED_TRACE(f.index);
        ASSERT_GE(f.data.size(), 5u);
        EXPECT_EQ(f.data[0], 0);
        EXPECT_EQ(f.data[1], 0);
        EXPECT_EQ(f.key, f.index % 7 == 0);
        // Presentation time in microseconds, truncated: frame 1 at 30 fps is 33333.
        EXPECT_EQ(f.ptsUs, f.index * 1'000'000 / 30);
        const auto nals = NalTypes(f.data);
        // Key frames are IDR pictures that carry their parameter sets; the others are not IDR.
        EXPECT_EQ(Has(nals, 5), f.key);
        EXPECT_EQ(Has(nals, 7), f.key);
        EXPECT_EQ(Has(nals, 8), f.key);
        if (!f.key) {
            EXPECT_TRUE(Has(nals, 1));
        }
    }
    // A noisy picture makes a big frame (the readers' big-packet path).
    c.noise = true;
    c.quality = 0;
    const auto noisy = recgen::EncodeFrames(c, 1);
    ASSERT_EQ(noisy.size(), 1u);
    // A noisy picture at quality 0 must cost over four times the flat first key frame.
    EXPECT_GT(noisy[0].data.size(), frames[0].data.size() * 4);
}

// Footage for benchmarks: a recorder's rate at 704x576 (the rate follows the area), key frames
// where asked, and pictures that differ all over from one to the next (noise, panning).
TEST(RecgenEncoder, RealisticFootageAtARecordersRate)
{
    recgen::EncoderConfig c;
    c.width = 704;
    c.height = 576;
    c.fps = 25;
    c.gop = 25;
    c.realistic = true;
    const auto frames = recgen::EncodeFrames(c, 75);
    ASSERT_EQ(frames.size(), 75u);
    size_t bytes = 0;
    for (const auto& f : frames) {
        EXPECT_EQ(f.key, f.index % 25 == 0);
        bytes += f.data.size();
    }
    // 75 frames at 25 fps span 3 seconds, so bytes*8/3/1e6 is megabits per second.
    const double mbits = bytes * 8.0 / 3.0 / 1e6;
    EXPECT_GT(mbits, 1.5);
    EXPECT_LT(mbits, 2.7);
    // A flat card at the same settings would cost a small part of that.
    c.realistic = false;
    size_t flat = 0;
    for (const auto& f : recgen::EncodeFrames(c, 75))
        flat += f.data.size();
    // Flat footage must come to less than a third of the realistic byte count.
    EXPECT_LT(flat * 3, bytes);

    // 4:2:0 planes: each chroma plane is half the luma size in both directions.
    std::vector<uint8_t> y1(704 * 576), y2(704 * 576), u(352 * 288), v(352 * 288);
    recgen::DrawTestPicture(y1.data(), 704, u.data(), 352, v.data(), 352, 704, 576, 1, 10, false, true);
    recgen::DrawTestPicture(y2.data(), 704, u.data(), 352, v.data(), 352, 704, 576, 1, 11, false, true);
    size_t differing = 0;
    for (size_t i = 0; i < y1.size(); ++i)
        differing += y1[i] != y2[i];
    // Pictures 10 and 11 of channel 1 with the trailing flag set must differ in over 80% of luma
    // samples.
    EXPECT_GT(differing, y1.size() * 8 / 10);
}

TEST(RecgenEncoder, RefusesBadSettings)
{
    for (auto [w, h, fps, gop] :
         {std::tuple{63, 48, 25, 10}, {64, 47, 25, 10}, {8, 8, 25, 10}, {64, 48, 0, 10}, {64, 48, 25, 0}}) {
        recgen::EncoderConfig c;
        c.width = w, c.height = h, c.fps = fps, c.gop = gop;
        recgen::Encoder e(c);
        EXPECT_FALSE(e.IsOpen());
        EXPECT_FALSE(e.Error().empty());
        recgen::EncodedFrame f;
        EXPECT_FALSE(e.EncodeNext(f));
    }
}

TEST(RecgenPicture, ShowsChannelAndNumber)
{
    const int w = 120, h = 90;
    auto draw = [&](int channel, int index) {
        std::vector<uint8_t> y(w * h), u(w * h / 4), v(w * h / 4);
        recgen::DrawTestPicture(y.data(), w, u.data(), w / 2, v.data(), w / 2, w, h, channel, index, false);
        // The U plane is appended so the comparison covers luma and one chroma plane.
        y.insert(y.end(), u.begin(), u.end());
        return y;
    };
    EXPECT_EQ(draw(1, 5), draw(1, 5));
    EXPECT_NE(draw(1, 5), draw(2, 5));
    EXPECT_NE(draw(1, 5), draw(1, 6));
}

TEST(RecgenDrive, DeterministicAndInRange)
{
    recgen::DriveConfig c;
    c.startLatitude = -33.9;
    c.startLongitude = -70.6;
    c.invalidEverySec = 4;
    const recgen::Drive a(c), b(c);
    int invalid = 0;
    // 20 seconds sampled every 250 ms gives 80 samples.
    for (int64_t t = 0; t < 20'000'000; t += 250'000) {
        const auto s = a.At(t), s2 = b.At(t);
        EXPECT_EQ(s.gps.latitude, s2.gps.latitude);
        EXPECT_EQ(s.sensor.x, s2.sensor.x);
        if (!s.gps.valid) {
            ++invalid;
            EXPECT_EQ(s.gps.latitude, 0);
            EXPECT_EQ(s.gps.longitude, 0);
            // Invalid fixes fall only in the fourth second of each four. For example, t = 3.25 s
            // gives 3 % 4 == 3.
            EXPECT_EQ((t / 1'000'000) % 4, 3);
            continue;
        }
        EXPECT_LT(s.gps.latitude, -33.8);
        EXPECT_GT(s.gps.latitude, -34.0);
        EXPECT_LT(s.gps.longitude, -70.5);
        EXPECT_GE(s.gps.headingCenti, 0);
        EXPECT_LT(s.gps.headingCenti, 36000);
        EXPECT_GE(s.gps.speed, 30);
        EXPECT_LE(s.gps.speed, 50);
        EXPECT_LE(std::abs(s.sensor.x), 127);
        EXPECT_EQ(s.sensor.scale, 16);
    }
    EXPECT_EQ(invalid, 20);  // one second in four, sampled four times a second
    // A negative time gives the same position as time 0.
    EXPECT_EQ(a.At(-5).gps.latitude, a.At(0).gps.latitude);
}

TEST(RecgenTone, PayloadsOfEachCode)
{
    const auto tone = recgen::ToneSamples(1000, 8000, 2, 0, 8);
    // 8 sample frames times 2 interleaved channels make 16 values.
    ASSERT_EQ(tone.size(), 16u);
    EXPECT_EQ(tone[0], 0);
    EXPECT_EQ(tone[0], tone[1]) << "channels interleaved";
    // Index 4 is frame 2, channel 0. At 8000 Hz a 1000 Hz period is 8 frames, so frame 2 is the
    // quarter-period peak.
    EXPECT_EQ(tone[4], 8000) << "a quarter period of 1000 Hz at 8000 Hz is the peak";

    const auto pcm = recgen::PcmPayload({0x1234, -2});
    // Little-endian 16-bit samples: 0x1234 becomes 34 12, and -2 becomes FE FF.
    EXPECT_EQ(pcm, (std::vector<uint8_t>{0x34, 0x12, 0xFE, 0xFF}));
    const auto avi = recgen::AviPcmPayload({0x1234});
    // Four fixed bytes precede the little-endian samples.
    EXPECT_EQ(avi, (std::vector<uint8_t>{0x00, 0x01, 0xF0, 0x00, 0x34, 0x12}));

    // G.711 A-law: the even bits inverted, zero codes 0xD5; decoding comes back within one step.
    EXPECT_EQ(recgen::LinearToALaw(0), 0xD5);
    EXPECT_EQ(recgen::LinearToALaw(-1), 0x55);
    // Decoding gives the middle of the smallest step, so 0 comes back as 8 and -1 as -8.
    EXPECT_EQ(recgen::ALawToLinear(0xD5), 8);
    EXPECT_EQ(recgen::ALawToLinear(0x55), -8);
    // Stepping by 37 samples the whole 16-bit range. The allowed error is max(16, |x|/16), so x =
    // 20000 may be off by 1250.
    for (int x = -32768; x <= 32767; x += 37) {
        const int back = recgen::ALawToLinear(recgen::LinearToALaw(static_cast<int16_t>(x)));
        const int step = std::max(16, std::abs(x) / 16);
        EXPECT_LE(std::abs(back - x), step) << x;
    }
    // A-law uses one byte per sample, so the payload length equals the sample count.
    EXPECT_EQ(recgen::ALawPayload(tone).size(), tone.size());
}

TEST(RecgenQels, FileLayout)
{
    TempDir dir;
    const std::string path = (dir.path / "a.h264").string();
    recgen::QelsWriter w;
    recgen::QelsHeaderInfo h;
    h.year = 2031, h.month = 2, h.day = 3, h.hour = 4, h.minute = 5, h.second = 6;
    h.model = "IPC_260_57XX";
    h.info[0] = "0123456789ABCDEFGHIJ";  // longer than its field
    h.info[2] = "PLATE";
    ASSERT_TRUE(w.Open(path, h));
    const std::vector<uint8_t> video(100, 0xAA);
    recgen::QelsExtra e;
    ASSERT_TRUE(w.WriteVideo(video.data(), video.size(), true, 123456789, &e));
    ASSERT_TRUE(w.WriteVideo(video.data(), 10, false, 123496789));
    const std::vector<uint8_t> audio(6, 0x33);
    ASSERT_TRUE(w.WriteAudio(audio.data(), audio.size()));
    ASSERT_TRUE(w.WriteVideo(video.data(), video.size(), true, 123536789, &e, 40));
    EXPECT_FALSE(w.WriteAudio(video.data(), 70000)) << "audio lengths are 16-bit";
    ASSERT_TRUE(w.Finish(true, 100));

    const auto b = ReadAll(path);
    // A 64 KiB header, then the packets. The first key packet is 24 + 48 extra + 100 = 172. The
    // delta packet is 24 + 10 = 34. The audio packet is 8 + 6 = 14. The second key packet is 24 +
    // 40 extra + 100 = 164. Finish adds 100 bytes of filler.
    ASSERT_EQ(b.size(), 0x10000u + 172 + 34 + 14 + 164 + 100);
    // The year is stored as an offset from 2000, so 2031 is written as 31.
    EXPECT_EQ(b[37], 31);
    EXPECT_EQ(b[38], 2);
    EXPECT_EQ(b[39], 3);
    EXPECT_EQ(b[40], 4);
    EXPECT_EQ(b[41], 5);
    EXPECT_EQ(b[42], 6);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[80])), "IPC_260_57XX");
    // The first info field is cut to 15 characters and a terminator.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[372])), "0123456789ABCDE");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[512])), "PLATE");
    EXPECT_EQ(U32(b, 68), 0x10000u + 172 + 34 + 14 + 164) << "end of data before the filler";

    size_t at = 0x10000;
    EXPECT_EQ(std::string(b.begin() + at, b.begin() + at + 4), "00ip");
    EXPECT_EQ(U32(b, at + 8), 100u);
    // Byte 12 of a video packet holds its extra-block length: 48 here, 0 for the delta frame
    // below, 40 for the last packet.
    EXPECT_EQ(b[at + 12], 48);
    EXPECT_EQ(U32(b, at + 16), 123456789u);
    EXPECT_EQ(b[at + 24 + 8], 'A');
    EXPECT_EQ(U32(b, at + 24 + 32), 0u) << "first key frame: no previous one";
    EXPECT_EQ(b[at + 24 + 48], 0xAA);
    at += 172;
    EXPECT_EQ(std::string(b.begin() + at, b.begin() + at + 4), "01ip");
    EXPECT_EQ(b[at + 12], 0);
    at += 34;
    EXPECT_EQ(std::string(b.begin() + at, b.begin() + at + 4), "01aa");
    EXPECT_EQ(b[at + 4], 6);
    at += 14;
    EXPECT_EQ(std::string(b.begin() + at, b.begin() + at + 4), "00ip");
    EXPECT_EQ(b[at + 12], 40);
    // The second key packet's distance back to the first is 172 + 34 + 14 = 220.
    EXPECT_EQ(U32(b, at + 24 + 32), at - 0x10000) << "back distance to the previous key packet";

    ASSERT_EQ(w.Packets().size(), 4u);
    EXPECT_EQ(w.Packets()[2].timeUs, 123496789) << "audio is stamped with the last video time";
}

TEST(RecgenQels, ExtraFromDriveRoundsMinutes)
{
    recgen::DriveSample s;
    s.gps.latitude = -(22 + 59.99999 / 60);  // rounds up into the next degree
    s.gps.longitude = 114 + 3.12345 / 60;
    s.gps.speed = 61;
    s.gps.headingCenti = 27050;
    const auto e = recgen::ExtraFromDrive(s, 4);
    // 59.99999 minutes rounds to 60.0000 at four places, which carries into degree 23 with minute
    // 0.
    EXPECT_EQ(e.latDeg, 23);
    EXPECT_EQ(e.latMin, 0);
    EXPECT_EQ(e.latFrac, 0u);
    EXPECT_EQ(e.ns, 'S');
    EXPECT_EQ(e.lonDeg, 114);
    EXPECT_EQ(e.lonMin, 3);
    EXPECT_EQ(e.lonFrac, 1235u);  // 0.12345 to four digits, half up
    EXPECT_EQ(e.ew, 'E');
    EXPECT_EQ(e.speed, 61);
    EXPECT_EQ(e.gPresent, 1);
    s.gps.valid = false;
    // An invalid fix sets the status letter to 'V'.
    EXPECT_EQ(recgen::ExtraFromDrive(s, 4).status, 'V');
}

TEST(RecgenQels, NamesAndDays)
{
    const struct {
        int ch, h, m, s;
        bool alarm;
        const char* name;
    } cases[] = {
        {1, 0, 0, 0, false, "REC-01-000000-000000-000000.h264"},
        {4, 23, 59, 58, true, "REC-04-235958-000000-000010.h264"},
        {10, 1, 2, 3, false, "REC-0:-010203-000000-000000.h264"},
    };
    for (const auto& c : cases) {
        const std::string n = recgen::QelsFileName(c.ch, c.h, c.m, c.s, c.alarm);
        EXPECT_EQ(n, c.name);
        // Channel 10 comes out as "0:", the character after '9', so every name keeps 32
        // characters.
        EXPECT_EQ(n.size(), 32u);
    }
    EXPECT_EQ(recgen::DayFolderName(2026, 3, 7), "2026-03-07");

    TempDir dir;
    recgen::QelsDayPlan day;
    day.channels = 3;
    day.clips = {{8, 0, 0, 0.2, false}, {9, 30, 15, 0.2, true}};
    day.video.width = 32, day.video.height = 32;
    std::string error;
    const auto files = recgen::WriteQelsDay(dir.path.string(), day, &error);
    // Two clips on each of 3 channels make 6 files. The second clip's 09:30:15 start and alarm
    // flag appear in the checked name.
    ASSERT_EQ(files.size(), 6u) << error;
    EXPECT_TRUE(fs::exists(dir.path / "2026-12-14" / "REC-03-093015-000000-000010.h264"));
}

namespace {
int g_calls = 0;
int CountingCommand(int argc, char**)
{
    ++g_calls;
    // Returns argc so the test can see how many arguments the command received.
    return argc;
}
}  // namespace

TEST(RecgenCommands, RegistryAndDispatch)
{
    EXPECT_TRUE(recgen::RegisterCommand("count-test", "count-test ...", &CountingCommand));
    // A name already registered is refused.
    EXPECT_FALSE(recgen::RegisterCommand("count-test", "again", &CountingCommand));
    ASSERT_NE(recgen::FindCommand("demo"), nullptr) << "the library registers its own commands";
    ASSERT_NE(recgen::FindCommand("qels"), nullptr);
    EXPECT_EQ(recgen::FindCommand("nope"), nullptr);

    char prog[] = "recgen", cmd[] = "count-test", arg[] = "x", unknown[] = "nope";
    char* argv1[] = {prog, cmd, arg};
    EXPECT_EQ(recgen::RunMain(3, argv1), 2);  // the command sees argv[0] = its name, 2 arguments
    EXPECT_EQ(g_calls, 1);
    char* argv2[] = {prog, unknown};
    // An unknown command gives 2, and so does a call with no command at all.
    EXPECT_EQ(recgen::RunMain(2, argv2), 2);
    EXPECT_EQ(recgen::RunMain(1, argv2), 2);

    TempDir dir;
    std::string out = (dir.path / "cli.h264").string();
    char qels[] = "qels", seconds[] = "--seconds", one[] = "1", width[] = "--width", w64[] = "64";
    char height[] = "--height", h48[] = "48";
    char* argv3[] = {prog, qels, out.data(), seconds, one, width, w64, height, h48};
    ASSERT_EQ(recgen::RunMain(9, argv3), 0);
    const auto bytes = ReadAll(out);
    ASSERT_GT(bytes.size(), 0x10000u + 24);
    // The first packet starts right after the 64 KiB header, so its tag begins at 0x10000.
    EXPECT_EQ(bytes[0x10001], '0');
    EXPECT_EQ(bytes[0x10002], 'i');
    char bad[] = "--bogus";
    char* argv4[] = {prog, qels, out.data(), bad, one};
    // An unknown option makes the qels command fail with 2.
    EXPECT_EQ(recgen::RunMain(5, argv4), 2);
}

// `avi --size WxH` writes pictures of that size (the AVI main header's width and height); sizes the
// encoder cannot take are refused before anything is written.
TEST(RecgenCommands, AviSizeOption)
{
    TempDir dir;
    const std::string root = (dir.path / "avi").string();
    char prog[] = "recgen", avi[] = "avi", seconds[] = "--seconds", one[] = "1", channels[] = "--channels",
         size[] = "--size";
    char* rootArg = const_cast<char*>(root.c_str());
    const struct {
        const char* value;
        bool ok;
    } cases[] = {{"64x48", true}, {"65x48", false}, {"64", false}, {"8x8", false}, {"4096x48", false}};
    for (const auto& c : cases) {
        // The root is cleared each round, so a refused case is judged on an empty folder.
        fs::remove_all(root);
        std::string value = c.value;
        char* argv[] = {prog, avi, rootArg, seconds, one, channels, one, size, value.data()};
        EXPECT_EQ(recgen::RunMain(9, argv), c.ok ? 0 : 2) << c.value;
        std::vector<fs::path> files;
        if (fs::exists(root))
            for (const auto& e : fs::recursive_directory_iterator(root))
                if (e.is_regular_file()) files.push_back(e.path());
        if (!c.ok) {
            EXPECT_TRUE(files.empty()) << c.value;
            continue;
        }
        ASSERT_EQ(files.size(), 1u);
        const auto bytes = ReadAll(files[0].string());
        ASSERT_GT(bytes.size(), 72u);
        // In a RIFF AVI the avih chunk id sits at byte 24. The main header's width and height
        // follow at 64 and 68.
        ASSERT_EQ(std::string(bytes.begin() + 24, bytes.begin() + 28), "avih");
        EXPECT_EQ(U32(bytes, 64), 64u);  // dwWidth
        EXPECT_EQ(U32(bytes, 68), 48u);  // dwHeight
    }
}

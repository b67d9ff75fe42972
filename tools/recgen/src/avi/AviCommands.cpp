// The AVI sub-command of recgen, `avi` (a recorder folder tree of AVI recordings), and the AVI
// days of `demo`.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "recgen/AviWriter.h"
#include "recgen/Command.h"
#include "recgen/Drive.h"
#include "recgen/Encoder.h"
#include "recgen/QelsWriter.h"
#include "recgen/Tone.h"

namespace recgen {
namespace {

// Example: speed 55 becomes 5500, and a heading of 12345 hundredths becomes 123.45 degrees.
AviInfoSample InfoFromDrive(const DriveSample& d)
{
    AviInfoSample s;
    s.bValid = d.gps.valid;
    s.nSpeedUnit = int8_t(d.gps.speedUnit);
    // The AVI recorders store the speed in hundredths of the unit.
    s.wSpeed = uint16_t(d.gps.speed * 100);
    s.dLatitude = d.gps.latitude;
    s.dLongitude = d.gps.longitude;
    s.dHeading = d.gps.headingCenti / 100.0;
    s.bGSensor = d.sensor.scale != 0;
    s.nX = int8_t(d.sensor.x);
    s.nY = int8_t(d.sensor.y);
    s.nZ = int8_t(d.sensor.z);
    s.bInputs = d.inputsRecorded;
    s.nInputs = d.inputs;
    return s;
}

// Writes one channel's file for a clip: a picture per frame up to the clip length and the pictures
// given, an 8000 Hz mono tone after each picture when audio is on, and an info chunk once a
// second. *error must be non-null.
bool WriteChannel(const std::string& path, const AviTreePlan& plan, const AviClipPlan& clip, int channel,
                  const std::vector<EncodedFrame>& pictures, std::string* error)
{
    AviWriterConfig config;
    config.nWidth = plan.width;
    config.nHeight = plan.height;
    config.dwRate = uint32_t(plan.fps);
    config.dwScale = 1;
    config.bAudioStream = plan.audio;
    config.index = plan.index;
    config.privateHeader = MakeAviPrivateHeader(plan.identity);
    CAviWriter w;
    if (!w.Open(path, config)) {
        *error = "cannot write " + path + ": " + strerror(errno);
        return false;
    }
    DriveConfig dc;
    // Per-clip seed: plan seed 13 with a clip at 8:45 gives 13 + 525 = 538.
    dc.seed = plan.seed + uint32_t(clip.hour * 60 + clip.minute);
    dc.invalidEverySec = plan.invalidEverySec;
    dc.mphEverySec = plan.mphEverySec;
    dc.fastEverySec = plan.fastEverySec;
    dc.spikeEverySec = plan.spikeEverySec;
    dc.recordInputs = plan.inputs;
    const Drive drive(dc);
    const int count = clip.seconds * plan.fps;
    // At 25 fps each picture gets 320 samples.
    const int samplesPerFrame = 8000 / plan.fps;
    for (int i = 0; i < count && size_t(i) < pictures.size(); ++i) {
        const EncodedFrame& f = pictures[size_t(i)];
        w.AddVideo(f.data.data(), f.data.size(), f.key);
        if (plan.audio) {
            const auto pcm =
                PcmPayload(ToneSamples(440 + 110 * channel, 8000, 1, int64_t(i) * samplesPerFrame, samplesPerFrame));
            w.AddAudio(pcm.data(), pcm.size());
        }
        // Info goes on pictures 0, fps, 2·fps and so on, stamped with the drive at that picture's
        // time.
        if (i % plan.fps == 0) {
            const auto info = MakeAviInfoPayload(InfoFromDrive(drive.At(int64_t(i) * 1000000 / plan.fps)));
            w.AddInfo(info.data(), info.size());
        }
    }
    if (!w.Close()) {
        *error = "cannot finish " + path;
        return false;
    }
    return true;
}

// Accepts a whole base-10 number with nothing trailing, within lo..hi inclusive.
bool ParseInt(const char* text, int lo, int hi, int& out)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno || !end || *end || end == text || v < lo || v > hi) return false;
    out = int(v);
    return true;
}

int RunAvi(int argc, char** argv)
{
    const char* usage = FindCommand("avi")->usage.c_str();
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return 2;
    }
    AviTreePlan plan;
    plan.root = argv[1];
    AviClipPlan clip;
    for (int i = 2; i < argc; ++i) {
        const std::string key = argv[i];
        // These two flags take no value; every other option consumes the next argument.
        if (key == "--no-audio") {
            plan.audio = false;
            continue;
        }
        if (key == "--alarm") {
            clip.alarm = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "recgen avi: %s needs a value\nusage: %s\n", key.c_str(), usage);
            return 2;
        }
        const char* value = argv[++i];
        bool ok = true;
        int hms = 0;
        if (key == "--date") {
            // sscanf fills plan before the checks, but a bad date ends the run anyway. Days run
            // 1..31 whatever the month.
            ok = std::sscanf(value, "%4d-%2d-%2d", &plan.year, &plan.month, &plan.day) == 3 && plan.year >= 1970 &&
                 plan.year <= 2050 && plan.month >= 1 && plan.month <= 12 && plan.day >= 1 && plan.day <= 31;
        } else if (key == "--start") {
            // HHMMSS is read as one number: "143005" gives 14:30:05 and "0930" gives 930, i.e.
            // 00:09:30. The 235959 cap keeps hours at 23 or less, and the mod checks reject
            // minutes or seconds of 60 or more.
            ok = ParseInt(value, 0, 235959, hms) && hms % 100 < 60 && hms / 100 % 100 < 60;
            clip.hour = hms / 10000;
            clip.minute = hms / 100 % 100;
            clip.second = hms % 100;
        } else if (key == "--seconds") {
            ok = ParseInt(value, 1, 7200, clip.seconds);
        } else if (key == "--channels") {
            ok = ParseInt(value, 1, 16, plan.channels);
        } else if (key == "--fps") {
            ok = ParseInt(value, 1, 60, plan.fps);
        } else if (key == "--size") {
            // Width and height must be even, from 16x16 up to 1920x1088.
            ok = std::sscanf(value, "%dx%d", &plan.width, &plan.height) == 2 && plan.width >= 16 &&
                 plan.width <= 1920 && plan.height >= 16 && plan.height <= 1088 && plan.width % 2 == 0 &&
                 plan.height % 2 == 0;
        } else if (key == "--gop") {
            ok = ParseInt(value, 1, 600, plan.gop);
        } else if (key == "--index") {
            const std::string v = value;
            ok = v == "absolute" || v == "relative" || v == "none";
            plan.index = v == "relative" ? AviIndex::Relative : v == "none" ? AviIndex::None : AviIndex::Absolute;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "recgen avi: bad option %s %s\nusage: %s\n", key.c_str(), value, usage);
            return 2;
        }
    }
    // The command writes a single clip across all channels.
    plan.clips = {clip};
    std::string error;
    if (!WriteAviTree(plan, &error)) {
        std::fprintf(stderr, "recgen avi: %s\n", error.c_str());
        return 1;
    }
    std::printf("recgen avi: %d recordings in %s/%s\n", plan.channels, plan.root.c_str(),
                DayFolderName(plan.year, plan.month, plan.day).c_str());
    return 0;
}

// Two AVI days next to the .h264 days: one indexed, one without an index (as a recorder leaves
// a recording cut by power loss), each with a long clip and a short alarm clip on four channels.
int WriteAviDemo(const std::string& root)
{
    // Registered as a demo writer, so RunDemo calls this after the .h264 demo with the same
    // folder; plan fields not set here keep their defaults.
    AviTreePlan plan;
    plan.root = root;
    plan.year = 2026;
    plan.month = 12;
    plan.clips = {AviClipPlan{8, 45, 0, 90, false}, AviClipPlan{16, 20, 10, 30, true}};
    plan.inputs = true;
    for (int day : {13, 14}) {
        plan.day = day;
        // Day 13 gets an absolute index and day 14 none; the seed is the day number.
        plan.index = day == 13 ? AviIndex::Absolute : AviIndex::None;
        plan.seed = uint32_t(day);
        std::string error;
        if (!WriteAviTree(plan, &error)) {
            std::fprintf(stderr, "recgen demo: %s\n", error.c_str());
            return 1;
        }
    }
    std::printf("recgen demo: AVI recordings in %s\n", root.c_str());
    return 0;
}

// Runs during static initialisation; because of &&, the demo writer is registered only if
// registering avi returned true.
const bool kRegistered =
    RegisterCommand("avi",
                    "avi <folder> [--date YYYY-MM-DD --start HHMMSS --seconds N --channels N (1-16) "
                    "--fps F --gop G --size WxH --index absolute|relative|none --no-audio --alarm]",
                    &RunAvi) &&
    RegisterDemoWriter("avi", &WriteAviDemo);

}  // namespace

// Checks the plan, encodes pictures for the longest clip, then writes one file per clip and
// channel into the day folder, clip by clip. It stops at the first failure and leaves earlier
// files on disk.
bool WriteAviTree(const AviTreePlan& plan, std::string* error)
{
    namespace fs = std::filesystem;
    std::string ignored;
    // A null error is pointed at a local, so callees can always write to it.
    if (!error) error = &ignored;
    if (plan.channels < 1 || plan.channels > 16 || plan.fps < 1) {
        *error = "bad channel count or frame rate";
        return false;
    }
    int longest = 0;
    // With no clips, longest stays 0, EncodeFrames gets 0 pictures and returns empty, and the
    // check below fails.
    for (const AviClipPlan& c : plan.clips)
        longest = std::max(longest, c.seconds);
    // Each channel's pictures are encoded once, in parallel, and reused for every clip.
    std::vector<std::vector<EncodedFrame>> pictures(size_t(plan.channels));
    std::vector<std::thread> workers;
    for (int ch = 0; ch < plan.channels; ++ch) {
        // Each thread writes only its own slot and only reads plan and longest.
        workers.emplace_back([&, ch] {
            EncoderConfig c;
            c.width = plan.width;
            c.height = plan.height;
            c.fps = plan.fps;
            c.gop = plan.gop;
            c.channel = ch + 1;
            pictures[size_t(ch)] = EncodeFrames(c, longest * plan.fps);
        });
    }
    for (auto& t : workers)
        t.join();
    for (const auto& p : pictures) {
        if (p.empty()) {
            *error = "H.264 encoding failed";
            return false;
        }
    }
    const fs::path dir = fs::path(plan.root) / DayFolderName(plan.year, plan.month, plan.day);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        *error = "cannot create " + dir.string() + ": " + ec.message();
        return false;
    }
    for (const AviClipPlan& clip : plan.clips) {
        // Channels count from 0 here, and that index goes to both the file name and the tone
        // pitch.
        for (int ch = 0; ch < plan.channels; ++ch) {
            const std::string path =
                (dir / MakeAviRecordingName(clip.hour, clip.minute, clip.second, clip.alarm, ch)).string();
            if (!WriteChannel(path, plan, clip, ch, pictures[size_t(ch)], error)) return false;
        }
    }
    return true;
}

}  // namespace recgen

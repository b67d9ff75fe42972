// The .h264 sub-commands of recgen: `qels` (one file) and `demo` (the demo folder tree).
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "recgen/Command.h"
#include "recgen/QelsWriter.h"

namespace recgen {
namespace {

// Accepts only a whole base-10 number with nothing after it, within ±1,000,000. errno catches
// strtol overflow, and end == text rejects empty or non-numeric text; out is untouched on failure.
bool ParseInt(const char* text, int& out)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno || !end || *end || end == text || v < -1000000 || v > 1000000) return false;
    out = static_cast<int>(v);
    return true;
}

// Reads "--key value" options into the plan; false on an unknown key or a bad number.
bool ApplyVideoOption(const std::string& key, const char* value, QelsRecordingPlan& plan)
{
    int v = 0;
    // Every key takes a number, so a non-numeric value fails before the key is even looked at.
    if (!ParseInt(value, v)) return false;
    // --audio maps 0 to no audio, 1 to PCM and any other number to A-law; --eod treats any
    // non-zero number as true.
    if (key == "--width")
        plan.video.width = v;
    else if (key == "--height")
        plan.video.height = v;
    else if (key == "--fps")
        plan.video.fps = v;
    else if (key == "--gop")
        plan.video.gop = v;
    else if (key == "--channel")
        plan.video.channel = v;
    else if (key == "--seconds")
        plan.seconds = v;
    else if (key == "--digits")
        plan.fracDigits = v;
    else if (key == "--audio")
        plan.audio = v == 0 ? AudioKind::None : v == 1 ? AudioKind::Pcm : AudioKind::ALaw;
    else if (key == "--eod")
        plan.writeEndOfData = v != 0;
    else
        return false;
    return true;
}

int RunQels(int argc, char** argv)
{
    // Exit code 2 marks a usage error and 1 a failed write.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s\n", FindCommand("qels")->usage.c_str());
        return 2;
    }
    QelsRecordingPlan plan;
    plan.path = argv[1];
    // Options come in key/value pairs after the path, so a key with nothing after it is reported
    // as a bad option.
    for (int i = 2; i < argc; i += 2) {
        if (i + 1 >= argc || !ApplyVideoOption(argv[i], argv[i + 1], plan)) {
            std::fprintf(stderr, "recgen qels: bad option '%s'\n", argv[i]);
            return 2;
        }
    }
    // This overload encodes the pictures itself from plan.video before writing.
    const auto r = WriteQelsRecording(plan);
    if (!r.ok) {
        std::fprintf(stderr, "recgen qels: %s\n", r.error.c_str());
        return 1;
    }
    std::printf("%s: %zu packets, %llu bytes\n", plan.path.c_str(), r.packets.size(),
                static_cast<unsigned long long>(r.dataEnd));
    return 0;
}

struct DemoDay {
    int year, month, day;
};

// Three days, four channels, a long clip and a short alarm clip per day. Each channel's pictures
// are encoded once (in parallel) and reused for every file of that channel.
int WriteQelsDemo(const std::string& root)
{
    namespace fs = std::filesystem;
    const DemoDay days[] = {{2026, 12, 10}, {2026, 12, 11}, {2026, 12, 12}};
    const QelsClip clips[] = {{9, 30, 0, 120, false}, {14, 5, 20, 60, true}};
    const int channels = 4;
    EncoderConfig base;
    base.width = 352;
    base.height = 288;
    base.fps = 25;
    base.gop = 25;
    // One picture run covers the longest clip: 120 s × 25 fps = 3000 pictures, of which the 60 s
    // clip uses the first 1500.
    const int count = 120 * base.fps;

    // Each worker writes only its own slot and only reads base, so the threads share no written
    // state; joining them all before the check makes every result visible.
    std::vector<std::vector<EncodedFrame>> frames(channels);
    std::vector<std::thread> workers;
    for (int ch = 0; ch < channels; ++ch) {
        workers.emplace_back([&, ch] {
            EncoderConfig c = base;
            c.channel = ch + 1;
            frames[static_cast<size_t>(ch)] = EncodeFrames(c, count);
        });
    }
    for (auto& t : workers)
        t.join();
    // An empty vector is how EncodeFrames reports failure.
    for (const auto& f : frames) {
        if (f.empty()) {
            std::fprintf(stderr, "recgen demo: H.264 encoding failed\n");
            return 1;
        }
    }
    // On success this reaches 3 days × 2 clips × 4 channels = 24.
    int files = 0;
    for (const auto& d : days) {
        const fs::path dir = fs::path(root) / DayFolderName(d.year, d.month, d.day);
        std::error_code ec;
        // A failure stops the run, and the days already written stay on disk.
        fs::create_directories(dir, ec);
        if (ec) {
            std::fprintf(stderr, "recgen demo: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
            return 1;
        }
        for (const auto& clip : clips) {
            for (int ch = 1; ch <= channels; ++ch) {
                QelsRecordingPlan rs;
                rs.path = (dir / QelsFileName(ch, clip.hour, clip.minute, clip.second, clip.alarm)).string();
                rs.header.year = d.year;
                rs.header.month = d.month;
                rs.header.day = d.day;
                rs.header.hour = clip.hour;
                rs.header.minute = clip.minute;
                rs.header.second = clip.second;
                rs.video = base;
                rs.video.channel = ch;
                rs.seconds = clip.seconds;
                // The seed mixes day and clip hour, e.g. day 10 at 9:30 gives 109, so each day and
                // clip pair gets its own drive.
                rs.drive.seed = static_cast<uint32_t>(d.day * 10 + clip.hour);
                rs.drive.recordInputs = true;
                // Times are microseconds since midnight: 9:30:00 is 34,200 s, i.e. 34,200,000,000
                // µs.
                rs.timeBaseUs = (static_cast<int64_t>(clip.hour) * 3600 + clip.minute * 60 + clip.second) * 1'000'000;
                // ch - 1 because channels here count from 1 while the vector counts from 0.
                const auto r = WriteQelsRecording(rs, frames[static_cast<size_t>(ch - 1)]);
                if (!r.ok) {
                    std::fprintf(stderr, "recgen demo: %s\n", r.error.c_str());
                    return 1;
                }
                ++files;
            }
        }
    }
    std::printf("recgen demo: %d .h264 recordings in %s\n", files, root.c_str());
    return 0;
}

int RunDemo(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s\n", FindCommand("demo")->usage.c_str());
        return 2;
    }
    // The time covers the .h264 demo and every registered demo writer.
    const auto start = std::chrono::steady_clock::now();
    int rc = WriteQelsDemo(argv[1]);
    // Registered writers run in turn with the same folder; the first non-zero result stops the
    // rest and becomes the exit code.
    for (const auto& [name, write] : DemoWriters()) {
        if (rc != 0) break;
        rc = write(argv[1]);
        if (rc != 0) std::fprintf(stderr, "recgen demo: the %s writer failed\n", name.c_str());
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (rc == 0) std::printf("recgen demo: done in %.1f s\n", secs);
    return rc;
}

// Runs during static initialisation, before main; because of &&, demo is registered only if
// registering qels returned true.
const bool kRegistered = RegisterCommand("qels",
                                         "qels <file.h264> [--seconds N --width W --height H --fps F --gop G "
                                         "--channel C --digits D --audio 0|1|2 --eod 0|1]",
                                         &RunQels) &&
                         RegisterCommand("demo", "demo <folder>   (demo recordings for the player)", &RunDemo);

}  // namespace
}  // namespace recgen

// Loose groups of .h264 recordings (channels started apart, of different lengths) and the
// `loose` sub-command that writes one.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "recgen/Command.h"
#include "recgen/QelsWriter.h"

namespace recgen {

// Writes one file per listed channel into the day folder, each starting at the group time plus its
// offset and holding exactly its picture count. Returns the written paths, or an empty list with
// *error set (when error is non-null) at the first problem; files written before that stay on
// disk.
std::vector<std::string> WriteQelsLooseGroup(const std::string& root, const QelsLooseGroupPlan& plan,
                                             std::string* error)
{
    namespace fs = std::filesystem;
    auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return std::vector<std::string>{};
    };
    const fs::path dayDir = fs::path(root) / DayFolderName(plan.year, plan.month, plan.day);
    std::error_code ec;
    fs::create_directories(dayDir, ec);
    if (ec) return fail("cannot create " + dayDir.string() + ": " + ec.message());
    // Group start as seconds since midnight, e.g. 10:00:00 gives 36000.
    const int groupSecond = (plan.hour * 60 + plan.minute) * 60 + plan.second;
    std::vector<std::string> written;
    for (const QelsLooseChannel& c : plan.channels) {
        const int second = groupSecond + c.startSecond;
        // The channel must be a single digit for the file name, and the shifted start must stay
        // within the same day.
        if (c.channel < 0 || c.channel > 9 || c.startSecond < 0 || c.pictures < 1 || second >= 86400)
            return fail("bad loose channel " + std::to_string(c.channel));
        QelsRecordingPlan rs;
        rs.header.year = plan.year;
        rs.header.month = plan.month;
        rs.header.day = plan.day;
        // Example: 36000 plus a start of 4 is 36004, giving 10:00:04.
        rs.header.hour = second / 3600;
        rs.header.minute = second / 60 % 60;
        rs.header.second = second % 60;
        rs.path =
            (dayDir / QelsFileName(c.channel, rs.header.hour, rs.header.minute, rs.header.second, false)).string();
        rs.video = plan.video;
        rs.video.channel = c.channel;
        // Length comes from the picture count: 1 picture at 25 fps is 0.04 s, which
        // WriteQelsRecording rounds back to 1 picture; max keeps a zero fps from dividing.
        rs.seconds = static_cast<double>(c.pictures) / std::max(1, plan.video.fps);
        rs.audio = plan.audio;
        rs.drive = plan.drive;
        rs.extraEvery = plan.extraEvery;
        // The file timeline is the time of day, as for the recorder's other files.
        rs.timeBaseUs = static_cast<int64_t>(second) * 1'000'000;
        // The drive is sampled from the channel's own offset into the group, so a channel that
        // starts later sees the drive further along.
        rs.driveOffsetUs = static_cast<int64_t>(c.startSecond) * 1'000'000;
        // Each channel encodes exactly its own pictures; nothing is shared between channels.
        const auto r = WriteQelsRecording(rs, EncodeFrames(rs.video, c.pictures));
        if (!r.ok) return fail(r.error);
        written.push_back(rs.path);
    }
    return written;
}

namespace {

// "channel:start:pictures", e.g. "1:4:1".
bool ParseChannel(const std::string& text, QelsLooseChannel& out)
{
    int a = 0, b = 0, c = 0;
    char tail = 0;
    // A fourth conversion means text follows the three numbers, so only an exact "a:b:c" gets
    // through.
    if (std::sscanf(text.c_str(), "%d:%d:%d%c", &a, &b, &c, &tail) != 3) return false;
    out.channel = a;
    out.startSecond = b;
    out.pictures = c;
    // out is filled before the range check, so it holds the parsed values even when false is
    // returned.
    return a >= 0 && a <= 9 && b >= 0 && b < 3600 && c >= 1 && c <= 100000;
}

int RunLoose(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s\n", FindCommand("loose")->usage.c_str());
        return 2;
    }
    QelsLooseGroupPlan plan;
    plan.video.width = 352;
    plan.video.height = 288;
    // Every argument after the folder is one channel spec.
    for (int i = 2; i < argc; ++i) {
        QelsLooseChannel c;
        if (!ParseChannel(argv[i], c)) {
            std::fprintf(stderr, "recgen loose: bad channel '%s' (channel:start:pictures)\n", argv[i]);
            return 2;
        }
        plan.channels.push_back(c);
    }
    std::string error;
    const auto files = WriteQelsLooseGroup(argv[1], plan, &error);
    // An empty list is how WriteQelsLooseGroup reports failure.
    if (files.empty()) {
        std::fprintf(stderr, "recgen loose: %s\n", error.c_str());
        return 1;
    }
    for (const auto& f : files)
        std::printf("%s\n", f.c_str());
    return 0;
}

const bool kRegistered = RegisterCommand(
    "loose", "loose <folder> <channel:start:pictures>...   (a group whose channels started apart)", &RunLoose);

}  // namespace
}  // namespace recgen

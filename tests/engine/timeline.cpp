// One timeline per group: a loose group (channels started seconds apart, of different lengths, the
// first one a single picture) plays in step by recording time, panes outside their channel's span
// are black, information frames come from the reference channel, seeks deliver the frame of the
// picture they land on, and a seek after the end stays paused.
#include "EngineSupport.h"

#include <Shots.h>

#include <play/GroupTimeline.h>

#include <recgen/Drive.h>
#include <recgen/QelsWriter.h>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

using namespace enginetest;

namespace {

// The loose group: recorder channel, start after the group's start (s), pictures.
struct LooseChannel {
    int channel;
    int startSecond;
    int pictures;
};
constexpr LooseChannel kLoose[] = {
    {1, 4, 1},    // a single picture at 4 s
    {2, 0, 200},  // 0 .. 7.96 s: the reference (covers the most)
    {3, 3, 175},  // 3 .. 9.96 s: the group's end
};
constexpr int kLooseCount = 3;
constexpr int64_t kFrameUs = 1000000 / kFps;
constexpr int kGroupMs = 3000 + 174 * 1000 / kFps;  // 9960

struct LooseFolder {
    std::string root, day;
};

const LooseFolder& Loose()
{
    static const LooseFolder folder = [] {
        LooseFolder f;
        f.root = Recordings().root + "/loose/";
        recgen::QelsLooseGroupPlan plan;
        plan.video.width = kWidth;
        plan.video.height = kHeight;
        plan.video.fps = kFps;
        plan.video.gop = kGop;
        for (const auto& c : kLoose)
            plan.channels.push_back({c.channel, c.startSecond, c.pictures});
        std::string error;
        EXPECT_EQ(recgen::WriteQelsLooseGroup(f.root, plan, &error).size(), 3u) << error;
        f.day = f.root + recgen::DayFolderName(2026, 12, 14) + "/";
        return f;
    }();
    return folder;
}

// The picture of a channel recorded at a group time: -1 outside the channel's span (its last
// picture stays shown for one frame time).
int ExpectedPicture(const LooseChannel& c, int64_t groupUs)
{
    const int64_t rel = groupUs - c.startSecond * 1000000LL;
    if (rel < 0 || rel > (c.pictures - 1) * kFrameUs + kFrameUs) return -1;
    return static_cast<int>(std::min<int64_t>(rel / kFrameUs, c.pictures - 1));
}

// The picture number near `around` that the image shows best.
int IdentifyNear(const QImage& image, int channel, int around, int reach = 4)
{
    int best = -1;
    double bestDiff = 1e9;
    for (int i = std::max(0, around - reach); i <= around + reach; ++i) {
        double d = Difference(image, ReferencePicture(channel, i));
        if (d < bestDiff) {
            bestDiff = d;
            best = i;
        }
    }
    return bestDiff < 20 ? best : -1;
}

bool IsBlack(const QImage& image)
{
    if (image.isNull()) return false;
    QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (qRed(row[x]) > 8 || qGreen(row[x]) > 8 || qBlue(row[x]) > 8) return false;
        }
    }
    return true;
}

struct InfoLog {
    std::mutex lock;
    std::vector<int64_t> times;
    std::vector<_tagGpsInfo> fixes;
    std::atomic<int> ends{0};

    static void OnFrame(int, const _tagBFrame* frame, int, DWORD low, DWORD high, void* user)
    {
        auto* log = static_cast<InfoLog*>(user);
        std::lock_guard<std::mutex> guard(log->lock);
        log->times.push_back(static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low));
        _tagGpsInfo fix{};
        if (reinterpret_cast<const uint8_t*>(frame)[0] & 1)
            std::memcpy(&fix, reinterpret_cast<const uint8_t*>(frame) + 4, sizeof(fix));
        log->fixes.push_back(fix);
    }
    static void OnEnd(int, void* user) { ++static_cast<InfoLog*>(user)->ends; }
    std::vector<int64_t> Times()
    {
        std::lock_guard<std::mutex> guard(lock);
        return times;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(lock);
        times.clear();
        fixes.clear();
    }
};

// A playback handle of one group shown in its own windows, its information frames and ends logged.
class Handle : public GroupPlayback {
public:
    Handle(const std::string& root, const std::string& day, int count) : GroupPlayback(root, day, count)
    {
        if (rc == 0) {
            AVPLAY_SetBFrameCallBack(h, &log, InfoLog::OnFrame);
            AVPLAY_SetEndCallBack(h, &log, InfoLog::OnEnd);
            AVPLAY_GetFileInfo(h, &info);
        }
    }
    ~Handle() { Close(); }  // before the log goes

    InfoLog log;
    _tagRecFileInfo info{};
};

// Every pane shows the picture its channel recorded at the group time, or black outside its span.
void ExpectPanesAt(const Handle& s, int64_t groupUs, int lag = 0)
{
    for (int k = 0; k < kLooseCount; ++k) {
        SCOPED_TRACE(testing::Message() << "pane " << k << " at " << groupUs / 1000 << " ms");
        const int expected = ExpectedPicture(kLoose[k], groupUs);
        QImage shown = s.Shown(k);
        if (expected < 0) {
            EXPECT_TRUE(IsBlack(shown));
            continue;
        }
        const int got = IdentifyNear(shown, kLoose[k].channel, expected, lag + 2);
        EXPECT_LE(got, expected);
        EXPECT_GE(got, expected - lag);
    }
}

SYSTEMTIME At(int h, int m, int sec)
{
    SYSTEMTIME st{};
    st.wYear = 2026;
    st.wMonth = 12;
    st.wDay = 14;
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(m);
    st.wSecond = static_cast<WORD>(sec);
    return st;
}

_tagRecFileInfo FileInfo(SYSTEMTIME start, int64_t firstUs, int durationMs)
{
    _tagRecFileInfo info{};
    info.stStart = start;
    info.nDuration = durationMs;
    info.llStartTime = firstUs;
    info.llEndTime = firstUs + durationMs * 1000LL;
    info.nFrameRate = 25;
    return info;
}

}  // namespace

TEST(EngineTimeline, ReferenceChannelAndGroupTimes)
{
    using vexor::GroupTimeline;
    struct Case {
        const char* label;
        std::vector<std::optional<_tagRecFileInfo>> files;  // empty: a file that did not open
        int reference;
        int64_t lengthUs;
    } cases[] = {
        {"channels of one span: the lowest",
         {FileInfo(At(10, 0, 0), 0, 3000), FileInfo(At(10, 0, 0), 500, 3000)},
         0,
         3000000},
        {"a single picture first: the lowest that covers",
         {FileInfo(At(10, 0, 4), 0, 0), FileInfo(At(10, 0, 0), 0, 9000), FileInfo(At(10, 0, 2), 0, 7000)},
         1,
         9000000},
        {"none covers: the one covering most",
         {FileInfo(At(10, 0, 4), 0, 0), FileInfo(At(10, 0, 0), 0, 7960), FileInfo(At(10, 0, 3), 0, 6960)},
         1,
         9960000},
        {"equal cover: the lowest of them",
         {FileInfo(At(10, 0, 0), 0, 4000), FileInfo(At(10, 0, 4), 0, 4000), FileInfo(At(10, 0, 2), 0, 2000)},
         0,
         8000000},
        {"a frame short still covers", {FileInfo(At(10, 0, 0), 0, 2960), FileInfo(At(10, 0, 0), 0, 3000)}, 0, 3000000},
        {"a later channel covers more than an earlier short one",
         {FileInfo(At(10, 0, 0), 0, 1000), FileInfo(At(10, 0, 1), 0, 5000)},
         1,
         6000000},
        {"a file that did not open has no say", {std::nullopt, FileInfo(At(10, 0, 1), 7, 5000)}, 1, 5000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<const _tagRecFileInfo*> infos;
        for (const auto& f : c.files)
            infos.push_back(f ? &*f : nullptr);
        GroupTimeline timeline(infos);
        EXPECT_EQ(timeline.Reference(), c.reference);
        EXPECT_EQ(timeline.Length(), c.lengthUs);
    }

    // Times map through each channel's offset; the start is the earliest channel's.
    const _tagRecFileInfo a = FileInfo(At(23, 59, 58), 86398000000LL, 4000);
    const _tagRecFileInfo b = FileInfo(At(10, 0, 0), 1000, 1000);  // on the next day
    _tagRecFileInfo bNext = b;
    bNext.stStart.wDay = 15;
    bNext.stStart.wHour = 0;
    GroupTimeline timeline({&a, &bNext});
    EXPECT_EQ(timeline.Start().wDay, 14);
    EXPECT_EQ(timeline.Start().wHour, 23);
    EXPECT_EQ(timeline.Start().wSecond, 58);
    EXPECT_EQ(timeline.At(1).llOffset, 2000000);
    EXPECT_EQ(timeline.FileTime(1, 2500000), 1000 + 500000);
    EXPECT_EQ(timeline.GroupTime(0, 86398000000LL + 1234), 1234);
    EXPECT_EQ(timeline.GroupTime(1, timeline.FileTime(1, 2700000)), 2700000);
    EXPECT_FALSE(timeline.Covers(1, 1999999));
    EXPECT_TRUE(timeline.Covers(1, 2000000));
    EXPECT_TRUE(timeline.Covers(1, 3000000 + 40000));  // the last picture stays one frame time
    EXPECT_FALSE(timeline.Covers(1, 3000000 + 40001));
}

TEST(EngineTimeline, LooseGroupFileInfoIsTheSearchStartAndTheWholeLength)
{
    Handle s(Loose().root, Loose().day, kLooseCount);
    ASSERT_TRUE(s.Ok());
    ASSERT_EQ(s.groups.size(), 1u);
    ASSERT_EQ(s.groups[0].nCount, kLooseCount);
    const SYSTEMTIME searched = s.groups[0].stStart;
    EXPECT_EQ(s.info.stStart.wHour, searched.wHour);
    EXPECT_EQ(s.info.stStart.wMinute, searched.wMinute);
    EXPECT_EQ(s.info.stStart.wSecond, searched.wSecond);
    EXPECT_EQ(s.info.stStart.wDay, searched.wDay);
    EXPECT_EQ(s.info.stStart.wSecond, 0);
    // From the earliest start (channel 2) to the latest end (channel 3), longer than any channel.
    EXPECT_EQ(s.info.nDuration, kGroupMs);
    int total = -1;
    ASSERT_EQ(AVPLAY_SetPlayTime(s.h, 20000), 0);  // past the end: the end
    EXPECT_EQ(AVPLAY_GetPlayTime(s.h, &total), 0);
    EXPECT_EQ(total, kGroupMs);
}

TEST(EngineTimeline, PanesShowThePictureRecordedAtTheGroupTimeOrBlack)
{
    Handle s(Loose().root, Loose().day, kLooseCount);
    ASSERT_TRUE(s.Ok());
    // Before playing: the channels not started yet are black, not what the window showed before.
    EXPECT_TRUE(IsBlack(s.Shown(0)));
    EXPECT_TRUE(IsBlack(s.Shown(2)));
    // Seeks, forwards and back, into and out of each channel's span.
    for (int ms : {1000, 3500, 4000, 4020, 5000, 8500, 9960, 2960, 200, 7960, 4000}) {
        ASSERT_EQ(AVPLAY_SetPlayTime(s.h, ms), 0);
        EXPECT_EQ(s.PlayTime(), ms);
        ExpectPanesAt(s, ms * 1000LL);
        if (ms == 4000) {
            // The three panes side by side at 4 s: every channel shows its picture of 4 s.
            QImage row(kWidth * kLooseCount + 2 * (kLooseCount - 1), kHeight, QImage::Format_RGB32);
            row.fill(Qt::gray);
            QPainter painter(&row);
            for (int k = 0; k < kLooseCount; ++k)
                painter.drawImage(QRect(k * (kWidth + 2), 0, kWidth, kHeight), s.Shown(k));
            painter.end();
            WriteShot(row, "engine-loose-group-4s.png");
        }
    }
    // Playing at normal speed: from 3.9 s (channel 1 not started, channel 3 just started) on
    // past channel 1's single picture, paused at whatever time the clock reached. A pane behind
    // the clock when it stops catches up with it: then every pane shows its picture of that time.
    ASSERT_EQ(AVPLAY_SetPlayTime(s.h, 3900), 0);
    ASSERT_EQ(AVPLAY_Play(s.h), 0);
    ASSERT_TRUE(WaitFor([&] { return s.PlayTime() >= 4200; }, 20000));
    ASSERT_EQ(AVPLAY_Pause(s.h, 1), 0);
    const int paused = s.PlayTime();
    auto caughtUp = [&] {
        for (int k = 0; k < kLooseCount; ++k) {
            const int expected = ExpectedPicture(kLoose[k], paused * 1000LL);
            const QImage shown = s.Shown(k);
            if (expected < 0 ? !IsBlack(shown) : IdentifyNear(shown, kLoose[k].channel, expected, 2) != expected)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(WaitFor(caughtUp, 20000));
    ExpectPanesAt(s, paused * 1000LL);
}

TEST(EngineTimeline, InformationFramesComeFromTheReferenceChannelOverThePlayThrough)
{
    Handle s(Loose().root, Loose().day, kLooseCount);
    ASSERT_TRUE(s.Ok());
    ASSERT_EQ(AVPLAY_SetPlayRate(s.h, 3), 0);
    ASSERT_EQ(AVPLAY_Play(s.h), 0);
    ASSERT_TRUE(WaitFor([&] { return s.log.ends.load() > 0; }, 30000));
    EXPECT_EQ(s.PlayTime(), kGroupMs);
    std::lock_guard<std::mutex> guard(s.log.lock);
    // Channel 2 carries a frame with every fifth picture: 40 of them from 0 to 7.8 s.
    ASSERT_EQ(s.log.times.size(), 40u);
    recgen::Drive drive;
    for (size_t i = 0; i < s.log.times.size(); ++i) {
        const int64_t rel = static_cast<int64_t>(i) * 5 * kFrameUs;
        EXPECT_EQ(s.log.times[i], s.info.llStartTime + rel) << i;
        const auto sample = drive.At(rel);
        EXPECT_EQ(s.log.fixes[i].bValid != 0, sample.gps.valid) << i;
        if (s.log.fixes[i].bValid) {
            EXPECT_NEAR(s.log.fixes[i].dLatitude, sample.gps.latitude, 2e-4) << i;
        }
    }
}

TEST(EngineTimeline, SeekDeliversTheFrameOfItsLandingPicture)
{
    struct Target {
        const char* label;
        bool avi;
        int ms;
        int64_t landingUs;  // group time of the picture the seek lands on (one that carries a frame)
    } targets[] = {
        {"h264 key frame", false, 2000, 2000000},
        {"h264 mid-group picture with a frame", false, 2200, 2200000},
        {"h264 between frames: the last one before", false, 2290, 2200000},
        {"avi key frame", true, 1600, 1600000},
        {"avi mid-group", true, 1520, 1520000},
    };
    for (const auto& t : targets) {
        SCOPED_TRACE(t.label);
        Handle s(t.avi ? Recordings().aviRoot : Loose().root, t.avi ? Recordings().aviDay : Loose().day, 2);
        ASSERT_TRUE(s.Ok());
        ASSERT_EQ(AVPLAY_SetPlayTime(s.h, t.ms), 0);
        const auto times = s.log.Times();
        ASSERT_FALSE(times.empty());
        EXPECT_EQ(times.front(), s.info.llStartTime + t.landingUs);
        // Playing on delivers the following frames, not the landing one again.
        s.log.Clear();
        ASSERT_EQ(AVPLAY_Play(s.h), 0);
        ASSERT_TRUE(WaitFor([&] { return !s.log.Times().empty(); }, 20000));
        EXPECT_GT(s.log.Times().front(), s.info.llStartTime + t.landingUs);
    }
}

TEST(EngineTimeline, SeekAfterTheEndShowsThePictureAndStaysPaused)
{
    Handle s(Loose().root, Loose().day, kLooseCount);
    ASSERT_TRUE(s.Ok());
    ASSERT_EQ(AVPLAY_SetPlayTime(s.h, 9000), 0);
    ASSERT_EQ(AVPLAY_SetPlayRate(s.h, 2), 0);
    ASSERT_EQ(AVPLAY_Play(s.h), 0);
    ASSERT_TRUE(WaitFor([&] { return s.log.ends.load() > 0; }, 20000));
    ASSERT_EQ(AVPLAY_SetPlayTime(s.h, 5000), 0);
    ExpectPanesAt(s, 5000000);
    // Ending a pause is not playing: the handle stopped at the end. A second handle of the same
    // group really plays on from the same time at the same rate; once its clock and pictures have
    // moved 200 ms on, this one's would have too, had it been playing.
    ASSERT_EQ(AVPLAY_Pause(s.h, 0), 0);
    Handle control(Loose().root, Loose().day, kLooseCount);
    ASSERT_TRUE(control.Ok());
    ASSERT_EQ(AVPLAY_SetPlayTime(control.h, 5000), 0);
    ASSERT_EQ(AVPLAY_SetPlayRate(control.h, 2), 0);
    ASSERT_EQ(AVPLAY_Play(control.h), 0);
    ASSERT_TRUE(WaitFor([&] { return control.PlayTime() >= 5200; }, 20000));
    // Paused there, its panes catch up with its clock and stay: no race with its playing on.
    ASSERT_EQ(AVPLAY_Pause(control.h, 1), 0);
    const int moved = ExpectedPicture(kLoose[1], 5200000);  // the reference channel's pane
    const int reached = ExpectedPicture(kLoose[1], control.PlayTime() * 1000LL);
    ASSERT_TRUE(WaitFor([&] { return IdentifyNear(control.Shown(1), kLoose[1].channel, reached, 8) >= moved; }, 20000));
    EXPECT_EQ(s.PlayTime(), 5000);
    ExpectPanesAt(s, 5000000);
    EXPECT_EQ(s.log.ends.load(), 1);
    // Play goes on from there, and the end comes once more.
    ASSERT_EQ(AVPLAY_Play(s.h), 0);
    ASSERT_TRUE(WaitFor([&] { return s.PlayTime() > 5000; }, 20000));
    ASSERT_TRUE(WaitFor([&] { return s.log.ends.load() == 2; }, 20000));
}

TEST(EngineTimeline, StepsMoveEveryPaneToTheReferenceChannelsNextTime)
{
    Handle s(Loose().root, Loose().day, kLooseCount);
    ASSERT_TRUE(s.Ok());
    ASSERT_EQ(AVPLAY_SetPlayTime(s.h, 3960), 0);
    ExpectPanesAt(s, 3960000);
    // Forward across channel 1's single picture (shown 4.00-4.04 s), then one back.
    struct Step {
        int direction;
        int64_t groupUs;
    } steps[] = {{0, 4000000}, {0, 4040000}, {0, 4080000}, {1, 4040000}};
    for (const auto& step : steps) {
        ASSERT_EQ(AVPLAY_PlayOneFrame(s.h, step.direction, 0), 0);
        EXPECT_EQ(s.PlayTime(), step.groupUs / 1000);
        ExpectPanesAt(s, step.groupUs);
    }
}

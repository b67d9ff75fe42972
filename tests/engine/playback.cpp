// Playback through the engine on generated recordings of both formats.
#include "EngineSupport.h"

#include <Waiter.h>

#include <recgen/Drive.h>
#include <win/ByteOrder.h>

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace enginetest;

namespace {

struct Format {
    const char* label;
    std::string Fixture::*root;
    std::string Fixture::*day;
    bool infoOnEveryFrame;  // AVI recordings carry one information chunk per picture
};

const Format kFormats[] = {
    {"h264", &Fixture::qelsRoot, &Fixture::qelsDay, false},
    {"avi", &Fixture::aviRoot, &Fixture::aviDay, true},
};

// An open playback handle of the format's group, shown in its own windows.
class Session : public GroupPlayback {
public:
    Session(const Format& format, int count = kChannels, int flag = 1)
        : GroupPlayback(Recordings().*format.root, Recordings().*format.day, count, flag)
    {
    }
    int ShownIndex(int channel) const { return IdentifyFrame(Shown(channel), channel + 1); }
};

struct CallbackLog {
    std::mutex lock;
    std::vector<int64_t> times;
    std::vector<_tagGpsInfo> fixes;
    std::vector<int> lengths;
    std::atomic<int> ends{0};
    std::atomic<bool> stopped{false};
    std::atomic<int> afterStop{0};

    static void OnFrame(int, const _tagBFrame* frame, int length, DWORD low, DWORD high, void* user)
    {
        auto* log = static_cast<CallbackLog*>(user);
        if (log->stopped) ++log->afterStop;
        std::lock_guard<std::mutex> guard(log->lock);
        log->times.push_back(static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low));
        log->lengths.push_back(length);
        _tagGpsInfo fix{};
        if (reinterpret_cast<const uint8_t*>(frame)[0] & 1)
            std::memcpy(&fix, reinterpret_cast<const uint8_t*>(frame) + 4, sizeof(fix));
        log->fixes.push_back(fix);
    }
    static void OnEnd(int, void* user)
    {
        auto* log = static_cast<CallbackLog*>(user);
        if (log->stopped) ++log->afterStop;
        ++log->ends;
    }
};

}  // namespace

TEST(EnginePlayback, PlaysToTheEndWithOneEndCallbackAndEveryInformationFrame)
{
    for (const auto& format : kFormats) {
        SCOPED_TRACE(format.label);
        Session s(format);
        ASSERT_TRUE(s.Ok());
        CallbackLog log;
        ASSERT_EQ(AVPLAY_SetBFrameCallBack(s.h, &log, CallbackLog::OnFrame), 0);
        ASSERT_EQ(AVPLAY_SetEndCallBack(s.h, &log, CallbackLog::OnEnd), 0);
        _tagRecFileInfo info{};
        ASSERT_EQ(AVPLAY_GetFileInfo(s.h, &info), 0);
        EXPECT_NEAR(info.nDuration, kSeconds * 1000, 100);
        ASSERT_EQ(AVPLAY_SetPlayRate(s.h, 3), 0);
        ASSERT_EQ(AVPLAY_Play(s.h), 0);
        ASSERT_TRUE(WaitFor([&] { return log.ends.load() > 0; }, 20000));
        // Every channel comes to show its last picture.
        auto allLast = [&] {
            for (int ch = 0; ch < kChannels; ++ch) {
                if (s.ShownIndex(ch) != kFrames - 1) return false;
            }
            return true;
        };
        EXPECT_TRUE(WaitFor(allLast, 20000));
        for (int ch = 0; ch < kChannels; ++ch)
            EXPECT_EQ(s.ShownIndex(ch), kFrames - 1) << "channel " << ch;
        EXPECT_NEAR(s.PlayTime(), info.nDuration, 100);
        // No second end: Stop joins the channel threads, and no callback comes after it returns,
        // so every end of this play-through has come by then.
        ASSERT_EQ(AVPLAY_Stop(s.h), 0);
        EXPECT_EQ(log.ends.load(), 1);

        std::lock_guard<std::mutex> guard(log.lock);
        const size_t expected = format.infoOnEveryFrame ? kFrames : (kFrames + 4) / 5;
        ASSERT_EQ(log.times.size(), expected);
        recgen::Drive drive;
        for (size_t i = 0; i < log.times.size(); ++i) {
            int frame = format.infoOnEveryFrame ? static_cast<int>(i) : static_cast<int>(i) * 5;
            int64_t rel = static_cast<int64_t>(frame) * 1000000 / kFps;
            // Times are on the GetFileInfo timeline.
            EXPECT_EQ(log.times[i], info.llStartTime + rel) << i;
            auto sample = drive.At(rel);
            const _tagGpsInfo& fix = log.fixes[i];
            EXPECT_EQ(fix.bValid != 0, sample.gps.valid) << i;
            if (fix.bValid) {
                EXPECT_NEAR(fix.dLatitude, sample.gps.latitude, 2e-4) << i;
                EXPECT_NEAR(fix.dLongitude, sample.gps.longitude, 2e-4) << i;
            }
            EXPECT_GE(log.lengths[i], 48);
        }
    }
}

TEST(EnginePlayback, SeekShowsThePictureAtOrJustBeforeTheTarget)
{
    for (const auto& format : kFormats) {
        SCOPED_TRACE(format.label);
        Session s(format, 2);
        ASSERT_TRUE(s.Ok());
        // Paused (never started) and while playing paused: the new picture is there at once.
        for (int phase = 0; phase < 2; ++phase) {
            if (phase == 1) {
                ASSERT_EQ(AVPLAY_Play(s.h), 0);
                ASSERT_EQ(AVPLAY_Pause(s.h, 1), 0);
            }
            for (int ms : {0, 1000, 1230, 2000, 590, 2960}) {
                ASSERT_EQ(AVPLAY_SetPlayTime(s.h, ms), 0);
                int expected = ms * kFps / 1000;
                EXPECT_EQ(s.ShownIndex(0), expected) << "target " << ms;
                EXPECT_EQ(s.ShownIndex(1), expected) << "target " << ms;
                EXPECT_NEAR(s.PlayTime(), ms, 1);
            }
        }
    }
}

TEST(EnginePlayback, SeeksAheadThenStepsShowEveryPictureInOrder)
{
    // Seeks a little ahead read on from the shown picture; the frame read past the target must
    // still be the next one shown.
    for (const auto& format : kFormats) {
        SCOPED_TRACE(format.label);
        Session s(format, 1);
        ASSERT_TRUE(s.Ok());
        struct Move {
            int seekMs;  // -1: one step forward
            int expected;
        } moves[] = {
            {400, 10},  {1230, 30}, {-1, 31},   {-1, 32},  // ahead past a key frame
            {1300, 32}, {-1, 33},                          // ahead inside the same group
            {2450, 61}, {-1, 62},   {1000, 25}, {-1, 26},  // further ahead, then back
            {2960, 74},
        };
        for (const auto& move : moves) {
            SCOPED_TRACE(move.seekMs);
            if (move.seekMs >= 0) {
                ASSERT_EQ(AVPLAY_SetPlayTime(s.h, move.seekMs), 0);
            } else {
                ASSERT_EQ(AVPLAY_PlayOneFrame(s.h, 0, 0), 0);
                // A step sets the clock to the picture's own time, exactly.
                EXPECT_EQ(s.PlayTime(), move.expected * 1000 / kFps);
            }
            EXPECT_EQ(s.ShownIndex(0), move.expected);
        }
        EXPECT_EQ(AVPLAY_PlayOneFrame(s.h, 0, 0), 1);  // nothing after the last picture
    }
}

TEST(EnginePlayback, RateStepsScaleTheClock)
{
    const Format& format = kFormats[0];
    // Information frames come as their pictures fall due: one at or past a time proves the clock
    // got there. Made before the session, whose end joins the thread that may still be calling it.
    struct Progress {
        std::atomic<int64_t> latest{0};
        Waiter waiter;
        static void OnFrame(int, const _tagBFrame*, int, DWORD low, DWORD high, void* user)
        {
            auto* self = static_cast<Progress*>(user);
            self->latest = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
            self->waiter.Notify();
        }
    } progress;
    Session s(format, 1);
    ASSERT_TRUE(s.Ok());
    _tagRecFileInfo info{};
    ASSERT_EQ(AVPLAY_GetFileInfo(s.h, &info), 0);
    ASSERT_EQ(AVPLAY_SetBFrameCallBack(s.h, &progress, Progress::OnFrame), 0);
    struct Case {
        int step;
        double factor;
        int startMs;  // each case starts past where the one before stopped, so a frame of that one
                      // arriving late can never look like progress of this one
    } cases[] = {{0, 1.0, 0}, {1, 2.0, 1000}, {-2, 0.25, 2000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        ASSERT_EQ(AVPLAY_SetPlayTime(s.h, c.startMs), 0);
        ASSERT_EQ(AVPLAY_SetPlayRate(s.h, c.step), 0);
        const int start = s.PlayTime();
        // About 100 ms of wall time at any rate, then up to the next information frame: far
        // inside the recording even at the fastest step.
        const int advance = static_cast<int>(100 * c.factor);
        const int64_t target = info.llStartTime + static_cast<int64_t>(start + advance) * 1000;
        // The clock runs from inside Play to inside Pause; bracketing both calls by the wall
        // clock bounds the time it ran, however late a loaded machine schedules this thread.
        using Clock = std::chrono::steady_clock;
        auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
        const auto beforePlay = Clock::now();
        ASSERT_EQ(AVPLAY_Play(s.h), 0);
        const auto afterPlay = Clock::now();
        ASSERT_TRUE(progress.waiter.Wait([&] { return progress.latest.load() >= target; }));
        const auto beforePause = Clock::now();
        ASSERT_EQ(AVPLAY_Pause(s.h, 1), 0);
        const auto afterPause = Clock::now();
        const double media = s.PlayTime() - start;
        ASSERT_GE(media, advance);
        // The position is in whole milliseconds: 2 ms of rounding either way.
        EXPECT_GE(media + 2, c.factor * ms(beforePause - afterPlay));
        EXPECT_LE(media - 2, c.factor * ms(afterPause - beforePlay));
    }
    EXPECT_EQ(AVPLAY_SetPlayRate(s.h, 7), 1);
    EXPECT_EQ(AVPLAY_SetPlayRate(s.h, -7), 1);
}

TEST(EnginePlayback, SingleStepsAndKeyFrameSteps)
{
    for (const auto& format : kFormats) {
        SCOPED_TRACE(format.label);
        Session s(format, 1);
        ASSERT_TRUE(s.Ok());
        ASSERT_EQ(AVPLAY_SetPlayTime(s.h, 400), 0);
        ASSERT_EQ(s.ShownIndex(0), 10);
        ASSERT_EQ(AVPLAY_PlayOneFrame(s.h, 0, 0), 0);
        EXPECT_EQ(s.ShownIndex(0), 11);
        ASSERT_EQ(AVPLAY_PlayOneFrame(s.h, 0, 0), 0);
        EXPECT_EQ(s.ShownIndex(0), 12);
        ASSERT_EQ(AVPLAY_PlayOneFrame(s.h, 1, 0), 0);
        EXPECT_EQ(s.ShownIndex(0), 11);

        // Key frames later (the plug-in's "backward" export), then earlier.
        ASSERT_EQ(AVPLAY_PlayOneFrame(s.h, 0, 1), 0);
        int k1 = s.ShownIndex(0);
        EXPECT_EQ(k1 % kGop, 0);
        EXPECT_GT(k1, 10);
        ASSERT_EQ(AVPLAY_PlayOneFrame(s.h, 0, 1), 0);
        int k2 = s.ShownIndex(0);
        EXPECT_EQ(k2, k1 + kGop);
        ASSERT_EQ(AVPLAY_PlayOneFrame(s.h, 1, 1), 0);
        int k3 = s.ShownIndex(0);
        EXPECT_EQ(k3 % kGop, 0);
        EXPECT_LT(k3, k2);
        EXPECT_EQ(AVPLAY_PlayOneFrame(s.h, 2, 0), 1);
    }
}

TEST(EnginePlayback, KeyFrameModesPlayOnlyKeyFramesWithoutEndAtTheStart)
{
    const Format& format = kFormats[0];
    Session s(format, 1);
    ASSERT_TRUE(s.Ok());
    CallbackLog log;
    AVPLAY_SetEndCallBack(s.h, &log, CallbackLog::OnEnd);
    // Forward through key frames to the end: one end notice.
    ASSERT_EQ(AVPLAY_SetFrameMode(s.h, 2), 0);
    ASSERT_EQ(AVPLAY_SetPlayRate(s.h, 3), 0);
    ASSERT_EQ(AVPLAY_Play(s.h), 0);
    ASSERT_TRUE(WaitFor([&] { return log.ends.load() > 0; }, 20000));
    EXPECT_EQ(s.ShownIndex(0) % kGop, 0);
    // Backwards through key frames from the middle to the start: no end notice.
    ASSERT_EQ(AVPLAY_Pause(s.h, 1), 0);
    ASSERT_EQ(AVPLAY_SetPlayTime(s.h, 2000), 0);
    ASSERT_EQ(AVPLAY_SetFrameMode(s.h, 1), 0);
    ASSERT_EQ(AVPLAY_Play(s.h), 0);
    ASSERT_TRUE(WaitFor([&] { return s.ShownIndex(0) == 0; }, 20000));
    // No end at the start: a short look once the first picture is shown.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(log.ends.load(), 1);
    EXPECT_EQ(AVPLAY_SetFrameMode(s.h, 3), 1);
}

TEST(EnginePlayback, FirstFrameAndCapturesAtFullSize)
{
    for (const auto& format : kFormats) {
        SCOPED_TRACE(format.label);
        Session s(format, 1, 0);  // thumbnail open
        ASSERT_TRUE(s.Ok());
        // No picture yet (as a channel that starts later in its group): no size, rather than 0 x 0.
        int cx = -1, cy = -1;
        EXPECT_EQ(AVPLAY_GetVideoSize(s.h, 0, &cx, &cy), 1);
        EXPECT_EQ(cx, -1);
        EXPECT_EQ(cy, -1);
        ASSERT_EQ(AVPLAY_PlayFirstFrame(s.h), 0);
        ASSERT_EQ(AVPLAY_GetVideoSize(s.h, 0, &cx, &cy), 0);
        EXPECT_EQ(cx, kWidth);
        EXPECT_EQ(cy, kHeight);

        std::string bmp = TempPath(std::string("first-") + format.label + ".bmp");
        std::string jpg = TempPath(std::string("first-") + format.label + ".jpg");
        ASSERT_EQ(AVPLAY_CaptureBMP(s.h, 0, bmp.c_str()), 0);
        ASSERT_EQ(AVPLAY_CaptureJPEG(s.h, 0, jpg.c_str()), 0);

        // A standard 24-bit bottom-up BMP.
        std::ifstream in(bmp, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GE(bytes.size(), 54u);
        auto u32 = [&](size_t at) { return winbase::LoadLe32(&bytes.at(at)); };
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
        EXPECT_EQ(u32(2), bytes.size());
        EXPECT_EQ(u32(18), static_cast<uint32_t>(kWidth));
        EXPECT_EQ(u32(22), static_cast<uint32_t>(kHeight));
        EXPECT_EQ(bytes[28], 24);
        EXPECT_EQ(bytes.size(), 54u + ((kWidth * 3 + 3) & ~3) * kHeight);

        QImage fromBmp(QString::fromStdString(bmp));
        QImage fromJpg(QString::fromStdString(jpg));
        ASSERT_FALSE(fromBmp.isNull());
        ASSERT_FALSE(fromJpg.isNull());
        QImage reference = ReferencePicture(1, 0);
        EXPECT_LT(Difference(fromBmp, reference), 8.0);
        EXPECT_LT(Difference(fromJpg, reference), 10.0);
        EXPECT_EQ(IdentifyFrame(fromBmp, 1), 0);
        EXPECT_EQ(IdentifyFrame(fromJpg, 1), 0);
    }
}

TEST(EnginePlayback, OnScreenTextMirrorAndZoomShowInThePicture)
{
    Session s(kFormats[0], 2);
    ASSERT_TRUE(s.Ok());
    ASSERT_EQ(AVPLAY_SetPlayTime(s.h, 1000), 0);
    const QImage base = s.Shown(0);
    ASSERT_FALSE(base.isNull());

    // Red text on every channel, at the top left of a 720 x 576 layout.
    ASSERT_EQ(AVPLAY_ShowOSDText(s.h, -1, 0, "ALARM 1", 10, 10, 0, 0x0000FF), 0);
    QImage withText = s.Shown(0);
    int red = 0;
    for (int y = 0; y < kHeight / 4; ++y)
        for (int x = 0; x < kWidth / 2; ++x) {
            QRgb p = withText.pixel(x, y);
            red += qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
        }
    EXPECT_GT(red, 10);
    EXPECT_GT(Difference(s.Shown(1), base), 0.0);  // the other channel got it too
    // An empty text clears the line.
    ASSERT_EQ(AVPLAY_ShowOSDText(s.h, -1, 0, "", 10, 10, 0, 0x0000FF), 0);
    EXPECT_LT(Difference(s.Shown(0), base), 0.01);

    ASSERT_EQ(AVPLAY_SetMirrorMode(s.h, 0, 1), 0);
    EXPECT_LT(Difference(s.Shown(0), base.mirrored(true, false)), 0.01);
    EXPECT_GT(Difference(s.Shown(0), base), 5.0);
    ASSERT_EQ(AVPLAY_SetMirrorMode(s.h, 0, 0), 0);
    EXPECT_LT(Difference(s.Shown(0), base), 0.01);

    ASSERT_EQ(AVPLAY_SetZoom(s.h, 0, 500, 500, 200), 0);
    QImage zoomed = s.Shown(0);
    QImage expected = base.copy(kWidth / 4, kHeight / 4, kWidth / 2, kHeight / 2)
                          .scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(Difference(zoomed, expected), 3.0);
    EXPECT_GT(Difference(zoomed, base), 5.0);
    // Panning right by a quarter of the pane shows more of the left side.
    ASSERT_EQ(AVPLAY_SetOffsetStart(s.h, 0, 1, 500, 500), 0);
    ASSERT_EQ(AVPLAY_SetOffsetEnd(s.h, 0, 1000, 500), 0);
    QImage panned = s.Shown(0);
    QImage left = base.copy(0, kHeight / 4, kWidth / 2, kHeight / 2)
                      .scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(Difference(panned, left), 3.0);
    ASSERT_EQ(AVPLAY_SetOffsetStart(s.h, 0, 0, 0, 0), 0);
    ASSERT_EQ(AVPLAY_SetZoom(s.h, 0, 500, 500, 100), 0);
    EXPECT_LT(Difference(s.Shown(0), base), 0.01);
    // The capture is the picture itself, without text, zoom or mirror.
    ASSERT_EQ(AVPLAY_ShowOSDText(s.h, 0, 1, "TEXT", 10, 10, 0, 0xFFFFFF), 0);
    ASSERT_EQ(AVPLAY_SetMirrorMode(s.h, 0, 1), 0);
    std::string bmp = TempPath("plain.bmp");
    ASSERT_EQ(AVPLAY_CaptureBMP(s.h, 0, bmp.c_str()), 0);
    EXPECT_LT(Difference(QImage(QString::fromStdString(bmp)), base), 0.01);
}

TEST(EnginePlayback, FirstPictureNoticeOncePerChannel)
{
    Session s(kFormats[1]);
    ASSERT_TRUE(s.Ok());
    TestWindow grid;
    CallbackLog log;
    AVPLAY_SetEndCallBack(s.h, &log, CallbackLog::OnEnd);
    ASSERT_EQ(AVPLAY_SetMsgInitDraw(s.h, grid.Handle(), kInitDrawMessage), 0);
    AVPLAY_SetPlayRate(s.h, 3);
    ASSERT_EQ(AVPLAY_Play(s.h), 0);
    ASSERT_TRUE(WaitFor([&] { return log.ends.load() > 0; }, 20000));
    ASSERT_TRUE(WaitFor([&] { return grid.InitDraws().size() >= kChannels; }, 5000));
    // A seek shows new pictures but no new notice.
    ASSERT_EQ(AVPLAY_SetPlayTime(s.h, 500), 0);
    WaitFor([] { return false; }, 100);
    auto draws = grid.InitDraws();
    std::sort(draws.begin(), draws.end());
    EXPECT_EQ(draws, (std::vector<int>{0, 1, 2, 3}));
}

TEST(EnginePlayback, NoCallbackAfterStopReturns)
{
    CallbackLog log;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        Session s(kFormats[round % 2], 2);
        ASSERT_TRUE(s.Ok());
        log.stopped = false;
        AVPLAY_SetBFrameCallBack(s.h, &log, CallbackLog::OnFrame);
        AVPLAY_SetEndCallBack(s.h, &log, CallbackLog::OnEnd);
        AVPLAY_SetPlayRate(s.h, 2 + round % 5);
        // Stops at varying points: at once, or after some information frames came (before and
        // after a seek), counted rather than timed.
        auto frames = [&] {
            std::lock_guard<std::mutex> guard(log.lock);
            return log.times.size();
        };
        // A seek after the end leaves the clock standing, so the end counts as "far enough" too.
        const int ends = log.ends;
        auto framesOrEnd = [&](size_t seen, int more) {
            return WaitFor([&] { return frames() >= seen + static_cast<size_t>(more) || log.ends > ends; }, 20000);
        };
        AVPLAY_Play(s.h);
        ASSERT_TRUE(framesOrEnd(frames(), round % 3));
        AVPLAY_SetPlayTime(s.h, 700 * (round % 4));
        ASSERT_TRUE(framesOrEnd(frames(), round % 2));
        ASSERT_EQ(AVPLAY_Stop(s.h), 0);
        log.stopped = true;
        // Nothing may come now; the callbacks demonstrably ran, so a short look is enough.
        WaitFor([] { return false; }, 20);
        EXPECT_EQ(log.afterStop.load(), 0);
    }
    std::lock_guard<std::mutex> guard(log.lock);
    EXPECT_FALSE(log.times.empty());  // the callbacks did run while playing
}

TEST(EnginePlayback, BadArgumentsAndHandlesFail)
{
    Session s(kFormats[0], 2);
    ASSERT_TRUE(s.Ok());
    int cx = 0, cy = 0;
    EXPECT_EQ(AVPLAY_GetVideoSize(s.h, 2, &cx, &cy), 1);
    EXPECT_EQ(AVPLAY_GetVideoSize(s.h, -1, &cx, &cy), 1);
    EXPECT_EQ(AVPLAY_CaptureBMP(s.h, 9, TempPath("x.bmp").c_str()), 1);
    EXPECT_EQ(AVPLAY_CaptureBMP(s.h, 0, nullptr), 1);
    // Nothing decoded yet: no picture to capture, and no file left behind.
    EXPECT_EQ(AVPLAY_CaptureJPEG(s.h, 0, TempPath("none.jpg").c_str()), 1);
    EXPECT_FALSE(std::filesystem::exists(TempPath("none.jpg")));
    EXPECT_EQ(AVPLAY_ShowOSDText(s.h, 5, 0, "x", 0, 0, 0, 0), 1);
    EXPECT_EQ(AVPLAY_ShowOSDText(s.h, 0, 4, "x", 0, 0, 0, 0), 1);
    EXPECT_EQ(AVPLAY_SetMirrorMode(s.h, 3, 1), 1);
    EXPECT_EQ(AVPLAY_SetZoom(s.h, 7, 500, 500, 200), 1);
    EXPECT_EQ(AVPLAY_PlaySound(s.h, 4), 1);
    EXPECT_EQ(AVPLAY_SetPlayTime(s.h, -5), 1);
    EXPECT_EQ(AVPLAY_Play(12345), 1);
    EXPECT_EQ(AVPLAY_CloseFile(12345), 1);
    int ms = 0;
    EXPECT_EQ(AVPLAY_GetPlayTime(0, &ms), 1);

    int h = 0;
    EXPECT_EQ(AVPLAY_OpenFile(s.plugin.c_str(), nullptr, nullptr, nullptr, 1, nullptr, 0, 1, &h), 1);
    EXPECT_EQ(AVPLAY_OpenFile("nosuch.so", &s.groups[0], nullptr, nullptr, 1, nullptr, 0, 1, &h), 1);
    _tagRecGroup missing = s.groups[0];
    std::strcpy(missing.szFile[0], "/nonexistent/REC-01-100000-261214-0000000.h264");
    EXPECT_EQ(AVPLAY_OpenFile(s.plugin.c_str(), &missing, nullptr, nullptr, 1, nullptr, 0, 1, &h), 1);
    EXPECT_EQ(h, 0);
}

TEST(EnginePlayback, GoneWindowAndSoundWithoutDevice)
{
    auto groups = GroupsOf(Recordings().qelsRoot, Recordings().qelsDay);
    ASSERT_FALSE(groups.empty());
    TestWindow window;
    HWND hWnd = window.Handle();
    window.Destroy();
    int h = 0;
    ASSERT_EQ(AVPLAY_OpenFile("recqels.so", &groups[0], groups[0].nChannel, &hWnd, 1, nullptr, 0, 1, &h), 0);
    CallbackLog log;
    AVPLAY_SetEndCallBack(h, &log, CallbackLog::OnEnd);
    EXPECT_EQ(AVPLAY_PlaySound(h, 0), 0);
    EXPECT_EQ(AVPLAY_SetVolume(h, 30), 0);
    AVPLAY_SetPlayRate(h, 2);
    ASSERT_EQ(AVPLAY_Play(h), 0);
    EXPECT_TRUE(WaitFor([&] { return log.ends.load() > 0; }, 20000));
    EXPECT_EQ(AVPLAY_StopSound(h), 0);
    EXPECT_EQ(AVPLAY_CaptureBMP(h, 0, TempPath("gone.bmp").c_str()), 0);  // the picture exists all the same
    EXPECT_EQ(AVPLAY_CloseFile(h), 0);
}

TEST(EnginePlayback, FirstGpsFixComesFromASeparateReader)
{
    Session s(kFormats[0], 1);
    ASSERT_TRUE(s.Ok());
    ASSERT_EQ(AVPLAY_SetPlayTime(s.h, 2000), 0);
    _tagGpsInfo fix{};
    ASSERT_EQ(AVPLAY_ReadFirstGPSInfo(s.h, 0, 500, &fix), 0);
    recgen::Drive drive;
    auto sample = drive.At(0);
    ASSERT_TRUE(sample.gps.valid);
    EXPECT_NEAR(fix.dLatitude, sample.gps.latitude, 2e-4);
    EXPECT_NEAR(fix.dLongitude, sample.gps.longitude, 2e-4);
    EXPECT_EQ(s.ShownIndex(0), 50);  // playback did not move
    EXPECT_EQ(AVPLAY_ReadFirstGPSInfo(s.h, 1, 500, &fix), 1);
}

TEST(EnginePlayback, WatermarkVerdictShowsAndHardwareFallsBackSilently)
{
    // No VA-API device in the test machine: asking for hardware decoding still plays.
    ASSERT_EQ(AVPLAY_SetDxva2Mode(1), 0);
    ASSERT_EQ(AVPLAY_SetVideoParam(1), 0);
    Session s(kFormats[0], 1);
    AVPLAY_SetDxva2Mode(0);
    ASSERT_TRUE(s.Ok());
    ASSERT_EQ(AVPLAY_SetPlayTime(s.h, 1000), 0);
    EXPECT_EQ(s.ShownIndex(0), 25);
    // The generated pictures carry no recorder mark: the verdict is the red line at the bottom.
    auto redAtBottom = [&] {
        QImage shown = s.Shown(0);
        int red = 0;
        for (int y = kHeight * 3 / 4; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                QRgb p = shown.pixel(x, y);
                red += qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
            }
        return red;
    };
    EXPECT_GT(redAtBottom(), 10);
    ASSERT_EQ(AVPLAY_SetVideoParam(0), 0);
    ASSERT_EQ(AVPLAY_SetPlayTime(s.h, 1000), 0);
    EXPECT_EQ(redAtBottom(), 0);
}

namespace {

// Where the engine is shut down and started again while a handle's own end callback closes it.
enum class ShutDown {
    Beside,        // UnInitialize on the test's thread while the callback still runs
    Inside,        // UnInitialize inside the callback
    ReinitBeside,  // UnInitialize inside; the test's thread starts the engine again and plays
                   // while the callback still runs, so the reaper still holds the old handle
    ReinitInside,  // UnInitialize, Initialize and a fresh handle played, all inside the callback
};

// Opens the first group of the .h264 day, shows its first picture and closes it.
bool PlayFreshHandle()
{
    std::string plugin;
    auto groups = GroupsOf(Recordings().qelsRoot, Recordings().qelsDay, &plugin);
    if (groups.empty()) return false;
    int h = 0;
    if (AVPLAY_OpenFile(plugin.c_str(), &groups[0], groups[0].nChannel, nullptr, 1, nullptr, 0, 1, &h) != 0)
        return false;
    bool shown = AVPLAY_PlayFirstFrame(h) == 0;
    return AVPLAY_CloseFile(h) == 0 && shown;
}

// True once AVPLAY_UnInitialize has begun: the engine refuses to recognise a known recording.
bool EngineStopped(const std::string& path)
{
    char name[AVPLAY_PLUGIN_NAME_LEN] = {};
    return AVPLAY_CheckFileName(path.c_str(), name) != 0;
}

struct CloseInside {
    int h = 0;
    ShutDown mode = ShutDown::Beside;
    std::string file;  // a recording of the group, to see the engine stop
    std::atomic<int> closeRc{-1};
    std::atomic<int> uninitRc{-1};
    std::atomic<int> reinitRc{-1};
    std::atomic<bool> sawStop{false};
    std::atomic<bool> uninitDone{false};
    std::atomic<bool> mainPlayed{false};
    std::atomic<bool> waitedForMain{false};
    std::atomic<bool> returned{false};

    Waiter waiter;  // the test's thread says when it has played

    // Inside the callback until the engine's shutdown, running on the test's thread, has begun.
    // The engine announces no such moment, so its answers are asked for, every millisecond, with a
    // deadline far beyond any scheduling delay.
    static bool SeeEngineStop(const std::string& file)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!EngineStopped(file)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    static void OnEnd(int, void* user)
    {
        auto* self = static_cast<CloseInside*>(user);
        self->closeRc = AVPLAY_CloseFile(self->h);
        switch (self->mode) {
        case ShutDown::Beside:
            // Still inside the callback while the engine shuts down on the other thread, which
            // cannot finish before this callback has returned.
            self->sawStop = SeeEngineStop(self->file);
            break;
        case ShutDown::Inside:
            self->uninitRc = AVPLAY_UnInitialize();
            break;
        case ShutDown::ReinitBeside:
            self->uninitRc = AVPLAY_UnInitialize();
            self->uninitDone = true;
            self->waitedForMain = self->waiter.Wait([&] { return self->mainPlayed.load(); });
            break;
        case ShutDown::ReinitInside:
            self->uninitRc = AVPLAY_UnInitialize();
            self->reinitRc = AVPLAY_Initialize() == 0 && PlayFreshHandle() ? 0 : 1;
            break;
        }
        self->returned = true;
    }
};

}  // namespace

TEST(EnginePlayback, CloseInsideItsOwnCallbackThenUnInitialize)
{
    // The handle's files are closed only after the callback has returned, through plug-ins that
    // must still be loaded then, also when the engine was started again meanwhile.
    const std::pair<ShutDown, const char*> cases[] = {
        {ShutDown::Beside, "shut down beside the callback"},
        {ShutDown::Inside, "shut down inside the callback"},
        {ShutDown::ReinitBeside, "started again beside the callback"},
        {ShutDown::ReinitInside, "started again inside the callback"},
    };
    for (const auto& [mode, title] : cases) {
        SCOPED_TRACE(title);
        ASSERT_EQ(AVPLAY_Initialize(), 0);
        std::string plugin;
        auto groups = GroupsOf(Recordings().qelsRoot, Recordings().qelsDay, &plugin);
        ASSERT_FALSE(groups.empty());
        CloseInside state;
        state.mode = mode;
        state.file = groups[0].szFile[0];
        ASSERT_EQ(AVPLAY_OpenFile(plugin.c_str(), &groups[0], groups[0].nChannel, nullptr, 1, nullptr, 0, 1, &state.h),
                  0);
        AVPLAY_SetEndCallBack(state.h, &state, CloseInside::OnEnd);
        AVPLAY_SetPlayRate(state.h, 6);
        ASSERT_EQ(AVPLAY_Play(state.h), 0);
        if (mode == ShutDown::Beside) {
            ASSERT_TRUE(WaitFor([&] { return state.closeRc != -1; }, 30000));
            state.uninitRc = AVPLAY_UnInitialize();
            // Returns only once the handle closed inside the callback is gone.
            EXPECT_TRUE(state.returned.load());
            EXPECT_TRUE(state.sawStop.load());
        }
        if (mode == ShutDown::ReinitBeside) {
            ASSERT_TRUE(WaitFor([&] { return state.uninitDone.load(); }, 30000));
            EXPECT_FALSE(state.returned.load());
            EXPECT_EQ(AVPLAY_Initialize(), 0);
            EXPECT_TRUE(PlayFreshHandle());
            state.mainPlayed = true;
            state.waiter.Notify();
        }
        ASSERT_TRUE(WaitFor([&] { return state.returned.load(); }, 30000));
        EXPECT_EQ(state.closeRc, 0);
        EXPECT_EQ(state.uninitRc, 0);
        if (mode == ShutDown::ReinitBeside) {
            EXPECT_TRUE(state.waitedForMain.load());
        }
        if (mode == ShutDown::ReinitInside) {
            EXPECT_EQ(state.reinitRc, 0);
        }

        // The engine starts again (or still runs) and plays.
        ASSERT_EQ(AVPLAY_Initialize(), 0);
        EXPECT_TRUE(PlayFreshHandle());
    }
    // Shut down and started with nothing left over: the plug-ins load afresh.
    ASSERT_EQ(AVPLAY_UnInitialize(), 0);
    ASSERT_EQ(AVPLAY_Initialize(), 0);
    EXPECT_TRUE(PlayFreshHandle());
}

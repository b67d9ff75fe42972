// Conversion outputs, checked by opening them with libavformat.
#include "EngineSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

using namespace enginetest;

namespace {

// Collects every conversion callback. State 0 is a progress report and any other state is the
// final word. closed is set by the test after a stop, and afterClose counts any callbacks that
// arrive after that.
struct Progress {
    std::mutex lock;
    std::vector<std::pair<int, int>> calls;  // state, ms
    std::atomic<bool> closed{false};
    std::atomic<int> afterClose{0};
    static void On(int state, int ms, void* user)
    {
        auto* p = static_cast<Progress*>(user);
        // This is counted before taking the lock; both fields are atomic.
        if (p->closed) ++p->afterClose;
        std::lock_guard<std::mutex> guard(p->lock);
        p->calls.emplace_back(state, ms);
    }
    bool Finished()
    {
        std::lock_guard<std::mutex> guard(lock);
        // The conversion is finished once the last recorded call carries a nonzero state.
        return !calls.empty() && calls.back().first != 0;
    }
};

struct StreamFacts {
    int videoStreams = 0, audioStreams = 0;
    AVCodecID videoCodec = AV_CODEC_ID_NONE, audioCodec = AV_CODEC_ID_NONE;
    int width = 0, height = 0;
    int videoPackets = 0;
    double seconds = 0;       // from the first picture to the end of the last
    double soundSeconds = 0;  // the sound packets' durations added up
};

// Returns all-zero facts when the file cannot be opened. If a file has several streams of one
// kind, the last one's index is the one used for packets.
StreamFacts Inspect(const std::string& path)
{
    StreamFacts facts;
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return facts;
    avformat_find_stream_info(ctx, nullptr);
    int video = -1, audio = -1;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVCodecParameters* par = ctx->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            ++facts.videoStreams;
            facts.videoCodec = par->codec_id;
            facts.width = par->width;
            facts.height = par->height;
            video = static_cast<int>(i);
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            ++facts.audioStreams;
            facts.audioCodec = par->codec_id;
            audio = static_cast<int>(i);
        }
    }
    AVPacket* packet = av_packet_alloc();
    int64_t last = 0, first = -1;
    while (av_read_frame(ctx, packet) >= 0) {
        if (packet->stream_index == video) {
            ++facts.videoPackets;
            // Falls back to the decode time when a packet has no presentation time.
            int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (first < 0) first = pts;
            // The end is the latest pts+duration. With a time base of 1/25 and 51 packets at pts 0
            // to 50, each lasting 1, seconds is (51-0)/25 = 2.04.
            last = std::max(last, pts + packet->duration);
        } else if (packet->stream_index == audio) {
            facts.soundSeconds += static_cast<double>(packet->duration) * av_q2d(ctx->streams[audio]->time_base);
        }
        av_packet_unref(packet);
    }
    // With no video stream or no video packets, seconds stays 0.
    if (video >= 0 && first >= 0) facts.seconds = (last - first) * av_q2d(ctx->streams[video]->time_base);
    av_packet_free(&packet);
    avformat_close_input(&ctx);
    return facts;
}

}  // namespace

TEST(EngineConvert, AviCopiesOneChannelWithItsSound)
{
    std::string plugin;
    auto groups = GroupsOf(Recordings().aviRoot, Recordings().aviDay, &plugin);
    ASSERT_FALSE(groups.empty());
    int widths[16], heights[16], c = 0;
    ASSERT_EQ(
        AVPLAY_OpenConvert(plugin.c_str(), &groups[0], groups[0].nChannel, 1, 0, 0, nullptr, 0, widths, heights, &c),
        0);
    EXPECT_EQ(widths[0], kWidth);
    EXPECT_EQ(heights[0], kHeight);
    // A width of 0 in the second slot shows that only one channel was opened.
    EXPECT_EQ(widths[1], 0);
    Progress progress;
    ASSERT_EQ(AVPLAY_SetConvertCallBack(c, &progress, Progress::On), 0);
    std::string out = TempPath("copy.avi");
    ASSERT_EQ(AVPLAY_StartConvert(c, 0, 2000, out.c_str(), 300000), 0);
    // Completion is judged by the callback's final word, not by the return value of StartConvert.
    ASSERT_TRUE(WaitFor([&] { return progress.Finished(); }, 30000));
    ASSERT_EQ(AVPLAY_StopConvert(c), 0);
    ASSERT_EQ(AVPLAY_CloseConvert(c), 0);
    {
        std::lock_guard<std::mutex> guard(progress.lock);
        EXPECT_EQ(progress.calls.back(), std::make_pair(1, 2000));
        // The first and last calls are skipped: every call in between must be a progress report
        // (state 0), and its time must not go backwards.
        for (size_t i = 1; i + 1 < progress.calls.size(); ++i) {
            EXPECT_EQ(progress.calls[i].first, 0);
            EXPECT_GE(progress.calls[i].second, progress.calls[i - 1].second);
        }
    }
    StreamFacts facts = Inspect(out);
    EXPECT_EQ(facts.videoStreams, 1);
    EXPECT_EQ(facts.videoCodec, AV_CODEC_ID_H264);
    EXPECT_EQ(facts.width, kWidth);
    EXPECT_EQ(facts.height, kHeight);
    EXPECT_EQ(facts.audioStreams, 1);
    EXPECT_EQ(facts.audioCodec, AV_CODEC_ID_PCM_S16LE);
    // 2*kFps+1 = 51 with a tolerance of one, so 50 to 52 packets pass.
    EXPECT_NEAR(facts.videoPackets, 2 * kFps + 1, 1);
    EXPECT_NEAR(facts.seconds, 2.0, 0.1);
}

TEST(EngineConvert, Mp4CombinesTheChannelsInAGrid)
{
    std::string plugin;
    auto groups = GroupsOf(Recordings().qelsRoot, Recordings().qelsDay, &plugin);
    ASSERT_FALSE(groups.empty());
    int widths[16], heights[16], c = 0;
    ASSERT_EQ(AVPLAY_OpenConvert(plugin.c_str(), &groups[0], groups[0].nChannel, kChannels, 1, 1, nullptr, 0, widths,
                                 heights, &c),
              0);
    // All four channels report the picture size of the recording.
    for (int i = 0; i < kChannels; ++i) {
        EXPECT_EQ(widths[i], kWidth);
        EXPECT_EQ(heights[i], kHeight);
    }
    Progress progress;
    AVPLAY_SetConvertCallBack(c, &progress, Progress::On);
    std::string out = TempPath("grid.mp4");
    ASSERT_EQ(AVPLAY_StartConvert(c, 1000, 3000, out.c_str(), 0), 0);
    ASSERT_TRUE(WaitFor([&] { return progress.Finished(); }, 60000));
    AVPLAY_CloseConvert(c);
    {
        std::lock_guard<std::mutex> guard(progress.lock);
        EXPECT_EQ(progress.calls.back().first, 1);
        // Progress times are on the group's timeline, so the first report is not earlier than the
        // span start of 1000 ms.
        EXPECT_GE(progress.calls.front().second, 1000);
    }
    StreamFacts facts = Inspect(out);
    EXPECT_EQ(facts.videoCodec, AV_CODEC_ID_H264);
    // Four channels in a 2 by 2 grid double both sides: 352 by 288.
    EXPECT_EQ(facts.width, 2 * kWidth);
    EXPECT_EQ(facts.height, 2 * kHeight);
    EXPECT_EQ(facts.audioCodec, AV_CODEC_ID_AAC);
    EXPECT_NEAR(facts.videoPackets, 2 * kFps, 2);
    EXPECT_NEAR(facts.seconds, 2.0, 0.15);
    // The chosen channel's sound of the span, no more and no less: the AAC encoder adds a frame of
    // 1 024 samples (8 kHz here) in front and pads its last one.
    EXPECT_GE(facts.soundSeconds, 2.0 - 0.04);
    // The upper bound is 2 + 2*1024/8000 = 2.256 s.
    EXPECT_LE(facts.soundSeconds, 2.0 + 2 * 1024 / 8000.0);
}

TEST(EngineConvert, StopEndsCallbacksAndBadStartsAreRefused)
{
    std::string plugin;
    auto groups = GroupsOf(Recordings().qelsRoot, Recordings().qelsDay, &plugin);
    ASSERT_FALSE(groups.empty());
    int widths[16], heights[16], c = 0;
    ASSERT_EQ(AVPLAY_OpenConvert(plugin.c_str(), &groups[0], groups[0].nChannel, kChannels, 1, 0, nullptr, 0, widths,
                                 heights, &c),
              0);
    // Each of these is refused with 1: no path, a start after the end, and a folder that does not
    // exist.
    EXPECT_EQ(AVPLAY_StartConvert(c, 0, 1000, nullptr, 0), 1);
    EXPECT_EQ(AVPLAY_StartConvert(c, 2000, 1000, TempPath("r.mp4").c_str(), 0), 1);
    EXPECT_EQ(AVPLAY_StartConvert(c, 0, 1000, "/nonexistent/dir/out.mp4", 0), 1);
    Progress progress;
    AVPLAY_SetConvertCallBack(c, &progress, Progress::On);
    std::string out = TempPath("stopped.mp4");
    ASSERT_EQ(AVPLAY_StartConvert(c, 0, 3000, out.c_str(), 0), 0);
    // Stopped once the conversion is demonstrably under way. The limit only decides a conversion
    // that never reports: it is the one the other conversions here get, as a sanitizer build on a
    // busy machine can take many seconds to its first picture.
    ASSERT_TRUE(WaitFor(
        [&] {
            std::lock_guard<std::mutex> guard(progress.lock);
            return !progress.calls.empty();
        },
        60000));
    ASSERT_EQ(AVPLAY_StopConvert(c), 0);
    // Set only after StopConvert has returned, so any callback that arrives later raises
    // afterClose.
    progress.closed = true;
    // Nothing may come now; a short look is enough after the callbacks ran.
    WaitFor([] { return false; }, 100);
    EXPECT_EQ(progress.afterClose.load(), 0);
    EXPECT_EQ(AVPLAY_CloseConvert(c), 0);
    // A second close and a start on the closed handle are both refused with 1.
    EXPECT_EQ(AVPLAY_CloseConvert(c), 1);
    EXPECT_EQ(AVPLAY_StartConvert(c, 0, 1000, out.c_str(), 0), 1);
}

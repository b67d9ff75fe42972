// The decoder's key-frame gate: after opening, a flush, damaged data or a wait for a key frame,
// frames are skipped until a key frame, so that no picture is built on pictures never decoded.
#include <decode/VideoDecoder.h>

#include <recgen/Encoder.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <vector>

using namespace vexor;
using Fed = VideoDecoder::Fed;

TEST(EngineDecoderGate, FramesAreSkippedUntilAKeyFrameAfterEveryBreak)
{
    recgen::EncoderConfig config;
    config.width = 64;
    config.height = 48;
    config.gop = 5;
    recgen::Encoder encoder(config);
    ASSERT_TRUE(encoder.IsOpen()) << encoder.Error();
    std::vector<recgen::EncodedFrame> frames(12);
    for (auto& f : frames)
        ASSERT_TRUE(encoder.EncodeNext(f));
    ASSERT_TRUE(frames[0].key && frames[5].key && frames[10].key && !frames[1].key);

    VideoDecoder decoder;
    ASSERT_TRUE(decoder.Open());
    enum Before { None, Flush, WaitForKey };
    struct Step {
        Before before;
        int frame;  // -1: a frame without bytes (damaged)
        Fed fed;
    };
    const Step steps[] = {
        {None, 1, Fed::Skipped},  // just opened
        {None, 0, Fed::Decoded},        {None, 1, Fed::Decoded},
        {None, -1, Fed::Damaged},       {None, 2, Fed::Skipped},  // after damage
        {None, 5, Fed::Decoded},        {None, 6, Fed::Decoded},
        {Flush, 7, Fed::Skipped},       {None, 10, Fed::Decoded},  // after a flush
        {WaitForKey, 11, Fed::Skipped},                            // key frames only
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "frame " << step.frame);
        if (step.before == Flush) decoder.Flush();
        if (step.before == WaitForKey) decoder.WaitForKey();
        std::vector<AvFramePtr> pictures;
        static const uint8_t none[1] = {0};
        const bool damaged = step.frame < 0;
        const auto& f = frames[static_cast<size_t>(damaged ? 0 : step.frame)];
        const Fed fed = damaged
                            ? decoder.Feed(none, 0, 0, false, pictures)
                            : decoder.Feed(f.data.data(), static_cast<int>(f.data.size()), f.ptsUs, f.key, pictures);
        EXPECT_EQ(fed, step.fed);
        EXPECT_EQ(decoder.IsWaitingForKey(), fed != Fed::Decoded);
        if (fed == Fed::Decoded) {
            // No reordering: each access unit gives its own picture at once.
            ASSERT_EQ(pictures.size(), 1u);
            EXPECT_EQ(pictures[0]->pts, f.ptsUs);
        } else {
            EXPECT_TRUE(pictures.empty());
        }
    }
}

// Recordings repeat their parameter sets before every key frame, and the decoder leaves out a copy
// equal to the last one it took. A changed set (another picture size under the same ids), the old
// one again after it, and the sets of the first key frame after a flush must all still reach the
// decoder: each picture comes at its own size.
TEST(EngineDecoderGate, RepeatedParameterSetsAreLeftOutChangedOnesFollowed)
{
    auto encode = [](int width, int height, int count) {
        recgen::EncoderConfig config;
        config.width = width;
        config.height = height;
        config.gop = 3;
        recgen::Encoder encoder(config);
        std::vector<recgen::EncodedFrame> frames(static_cast<size_t>(count));
        for (auto& f : frames)
            if (!encoder.EncodeNext(f)) frames.clear();
        return frames;
    };
    const auto small = encode(64, 48, 9), large = encode(96, 64, 3);
    ASSERT_EQ(small.size(), 9u);
    ASSERT_EQ(large.size(), 3u);
    ASSERT_TRUE(small[0].key && small[3].key && small[6].key && large[0].key);

    VideoDecoder decoder;
    ASSERT_TRUE(decoder.Open());
    struct Step {
        const char* what;
        const std::vector<uint8_t>& data;
        bool flushBefore;
        int width;  // of the picture it gives
    };
    const Step steps[] = {
        {"first key frame", small[0].data, false, 64},
        {"picture after it", small[1].data, false, 64},
        {"key frame, same sets", small[3].data, false, 64},
        {"picture after it", small[4].data, false, 64},
        {"key frame, changed sets", large[0].data, false, 96},
        {"picture after it", large[1].data, false, 96},
        {"key frame, the first sets again", small[3].data, false, 64},
        {"picture after it", small[4].data, false, 64},
        {"key frame, changed sets again", large[0].data, false, 96},
        {"key frame after a flush", small[6].data, true, 64},
        {"picture after it", small[7].data, false, 64},
    };
    int64_t pts = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.flushBefore) decoder.Flush();
        std::vector<AvFramePtr> pictures;
        EXPECT_EQ(decoder.Feed(step.data.data(), static_cast<int>(step.data.size()), ++pts, true, pictures),
                  Fed::Decoded);
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0]->width, step.width);
    }
}

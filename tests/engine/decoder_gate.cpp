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

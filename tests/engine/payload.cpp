// Audio payloads of the plug-ins and the colour of on-screen text.
#include <audio/AudioPayload.h>
#include <render/Compositor.h>

#include <gtest/gtest.h>

#include <vector>

using namespace vexor;

TEST(EnginePayload, AudioFramesDecodeByCodecCode)
{
    // Codec 0 takes little-endian 16-bit samples: 0x34, 0x12 gives 0x1234 and 0xFF, 0xFF gives -1.
    const std::vector<uint8_t> pcm = {0x34, 0x12, 0xFF, 0xFF};
    const std::vector<uint8_t> avi = {0x00, 0x01, 0xF0, 0x00, 0x34, 0x12, 0x00, 0x80};
    // Codec 7 expects a four-byte head before the samples; a changed first byte, or a frame no
    // longer than the head, is refused.
    const std::vector<uint8_t> aviBadHead = {0x01, 0x01, 0xF0, 0x00, 0x34, 0x12};
    const std::vector<uint8_t> alaw = {0xD5, 0x55, 0x2A};
    struct Case {
        int codec;
        std::vector<uint8_t> bytes;
        bool ok;
        std::vector<int16_t> samples;
    } cases[] = {
        {0, pcm, true, {0x1234, -1}}, {7, avi, true, {0x1234, -32768}}, {7, aviBadHead, false, {}},
        {7, {0x00, 0x01}, false, {}}, {1, alaw, true, {8, -8, -32256}}, {4, pcm, false, {}},
    };
    for (const auto& c : cases) {
        std::vector<int16_t> out;
        EXPECT_EQ(DecodeAudioFrame(c.codec, c.bytes.data(), c.bytes.size(), out), c.ok) << c.codec;
        EXPECT_EQ(out, c.samples) << c.codec;
    }
    std::vector<int16_t> out;
    // Null data with a nonzero length fails rather than being read.
    EXPECT_FALSE(DecodeAudioFrame(0, nullptr, 4, out));
}

TEST(EnginePayload, PlayableFormatsFollowTheTable)
{
    _tagWaveFormat wave{};
    wave.nChannels = 2;
    wave.nSamplesPerSec = 16000;
    PcmFormat format;
    // Codec 0 keeps the wave's rate and channel count; codec 1 gives 8000 Hz mono whatever the
    // wave says.
    ASSERT_TRUE(AudioPlayable(0, wave, format));
    EXPECT_EQ(format.nRate, 16000);
    EXPECT_EQ(format.nChannels, 2);
    ASSERT_TRUE(AudioPlayable(1, wave, format));
    EXPECT_EQ(format.nRate, 8000);
    EXPECT_EQ(format.nChannels, 1);
    ASSERT_TRUE(AudioPlayable(7, wave, format));
    EXPECT_EQ(format.nRate, 8000);
    wave.nChannels = 0;  // an AVI recording without sound
    // Codec 7 depends on the wave: zero channels makes it unplayable, while codec 4 is never
    // playable.
    EXPECT_FALSE(AudioPlayable(7, wave, format));
    EXPECT_FALSE(AudioPlayable(4, wave, format));
}

TEST(EnginePayload, ColourRefIsRedInTheLowByte)
{
    // The low byte is red and the high byte blue, so 0x0000FF is pure red.
    EXPECT_EQ(ColourFromRef(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(ColourFromRef(0xFF0000), QColor(0, 0, 255));
    EXPECT_EQ(ColourFromRef(0x00FF00), QColor(0, 255, 0));
}

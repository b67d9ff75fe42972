// Defaults and audio format rule of the file base.

// First, so the header is known to compile on its own.
#include "RecFile.h"

#include <gtest/gtest.h>

#include <cstring>

#include "FakeRecorder.h"

// A CFakeFile that was never opened reports fixed defaults from every getter.
TEST(PlugCommonRecFile, FreshReaderReportsDefaults)
{
    CFakeFile file;
    _tagWaveFormat wave;
    // The 0xEE fill shows whether the getter writes every field; any field left alone would keep
    // that pattern.
    std::memset(&wave, 0xEE, sizeof(wave));
    int nFrameSize = -1, nCodec = -1, nParam = -1;
    // The defaults are 8000 Hz mono at 16 bits: block align 1 × 16 / 8 = 2, and byte rate 8000 × 2
    // = 16000.
    EXPECT_EQ(file.GetWaveFormat(&wave, &nFrameSize, &nCodec, &nParam), 0);
    EXPECT_EQ(wave.wFormatTag, 1);
    EXPECT_EQ(wave.nChannels, 1);
    EXPECT_EQ(wave.nSamplesPerSec, 8000u);
    EXPECT_EQ(wave.nAvgBytesPerSec, 16000u);
    EXPECT_EQ(wave.nBlockAlign, 2);
    EXPECT_EQ(wave.wBitsPerSample, 16);
    EXPECT_EQ(wave.dwReserved, 0u);
    EXPECT_EQ(nFrameSize, 1280);
    EXPECT_EQ(nCodec, 0);
    EXPECT_EQ(nParam, 1);

    _tagRecFileInfo info;
    std::memset(&info, 0xEE, sizeof(info));
    EXPECT_EQ(file.GetFileInfo(&info), 0);
    _tagRecFileInfo expected{};
    expected.nFrameRate = 25;
    // Every byte must be zero except the frame rate of 25, so no 0xEE byte may survive the copy.
    EXPECT_EQ(std::memcmp(&info, &expected, sizeof(info)), 0);

    // Before Open the identity and names are invalid (1) but still copied, all zero.
    _tagTerminalInfo terminal;
    std::memset(&terminal, 0xEE, sizeof(terminal));
    EXPECT_EQ(file.GetTerminalInfo(&terminal), 1);
    const _tagTerminalInfo zeroTerminal{};
    EXPECT_EQ(std::memcmp(&terminal, &zeroTerminal, sizeof(terminal)), 0);
    _tagIOName ioName;
    std::memset(&ioName, 0xEE, sizeof(ioName));
    EXPECT_EQ(file.GetIOName(&ioName), 1);
    const _tagIOName zeroNames{};
    EXPECT_EQ(std::memcmp(&ioName, &zeroNames, sizeof(ioName)), 0);

    int nReserved = -1;
    // The reserved value is reported as 0 with success.
    EXPECT_EQ(file.GetReserved(&nReserved), 0);
    EXPECT_EQ(nReserved, 0);
}

// SetWaveFormat returns the block align, channels × bits / 8. The byte rate is the sample rate ×
// the block align; for example 2 × 16 / 8 = 4 and 44100 × 4 = 176400.
TEST(PlugCommonRecFile, SetWaveFormatDerivesBlockAlignAndByteRate)
{
    struct Case {
        int nCodec, nChannels, nRate, nBits;
        int nBlockAlign;
        uint32_t nAvgBytes;
        int nFrameSize;
    };
    const Case cases[] = {
        {0, 1, 8000, 16, 2, 16000, 1280},   {7, 2, 8000, 16, 4, 32000, 1280}, {1, 1, 8000, 8, 1, 8000, 1280},
        {4, 2, 44100, 16, 4, 176400, 8192}, {0, 0, 8000, 16, 0, 0, 1280},  // an AVI without audio
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nChannels << "x" << c.nRate << "x" << c.nBits);
        CFakeFile file;
        EXPECT_EQ(file.SetWaveFormat(c.nCodec, c.nChannels, c.nRate, c.nBits), c.nBlockAlign);
        _tagWaveFormat wave{};
        int nFrameSize = 0, nCodec = -1;
        // A null fourth output is accepted.
        file.GetWaveFormat(&wave, &nFrameSize, &nCodec, nullptr);
        EXPECT_EQ(wave.nChannels, c.nChannels);
        EXPECT_EQ(wave.nSamplesPerSec, static_cast<uint32_t>(c.nRate));
        EXPECT_EQ(wave.wBitsPerSample, c.nBits);
        EXPECT_EQ(wave.nBlockAlign, c.nBlockAlign);
        EXPECT_EQ(wave.nAvgBytesPerSec, c.nAvgBytes);
        EXPECT_EQ(nFrameSize, c.nFrameSize);
        EXPECT_EQ(nCodec, c.nCodec);
    }
}

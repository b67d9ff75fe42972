/*
 * Turns the plug-ins' audio payloads into interleaved 16-bit samples and says which codec codes
 * can be played, with the PCM rate and channel count to open the output with.
 */
#include "AudioPayload.h"

#include <win/ByteOrder.h>

namespace vexor {

int16_t ALawToLinear(uint8_t value)
{
    // For 0xD5 the XOR gives 0x80, which is segment 0 and step 0. That makes t = 8, and the set
    // sign bit returns +8.
    value ^= 0x55;
    int t = (value & 0x0F) << 4;
    int segment = (value & 0x70) >> 4;
    switch (segment) {
    case 0:
        t += 8;
        break;
    case 1:
        t += 0x108;
        break;
    // Each higher segment doubles the range, so segment 3 with step 0 gives 0x108 << 2 = 1056.
    default:
        t += 0x108;
        t <<= segment - 1;
    }
    return static_cast<int16_t>((value & 0x80) ? t : -t);
}

bool AudioPlayable(int codecType, const _tagWaveFormat& wave, PcmFormat& format)
{
    // Channel counts other than 1 or 2 fall back to mono.
    int channels = wave.nChannels >= 1 && wave.nChannels <= 2 ? wave.nChannels : 1;
    switch (codecType) {
    case kAudioPcm16:
        format.nRate =
            wave.nSamplesPerSec >= 4000 && wave.nSamplesPerSec <= 48000 ? static_cast<int>(wave.nSamplesPerSec) : 8000;
        format.nChannels = channels;
        return true;
    case kAudioALaw:
        format.nRate = 8000;
        format.nChannels = 1;
        return true;
    case kAudioAviPcm16:
        format.nRate = 8000;
        format.nChannels = channels;
        return wave.nChannels > 0;
    default:
        return false;
    }
}

bool DecodeAudioFrame(int codecType, const uint8_t* data, size_t size, std::vector<int16_t>& out)
{
    out.clear();
    if (!data) return false;
    switch (codecType) {
    case kAudioAviPcm16:
        // The 4-byte head is checked and skipped, and the rest is then read as plain PCM. An odd
        // trailing byte is dropped.
        if (size < 4 || data[0] != 0x00 || data[1] != 0x01 || data[2] != 0xF0 || data[3] != 0x00) return false;
        data += 4;
        size -= 4;
        [[fallthrough]];
    case kAudioPcm16:
        out.reserve(size / 2);
        for (size_t i = 0; i + 1 < size; i += 2)
            out.push_back(static_cast<int16_t>(winbase::LoadLe16(data + i)));
        return true;
    case kAudioALaw:
        out.reserve(size);
        for (size_t i = 0; i < size; ++i)
            out.push_back(ALawToLinear(data[i]));
        return true;
    default:
        return false;
    }
}

}  // namespace vexor

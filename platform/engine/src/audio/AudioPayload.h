#pragma once
// Audio payloads of the plug-ins, by the codec code of AVFILE_FEGetWaveFormat. The recording
// generator writes the same table:
//   0  16-bit signed little-endian PCM, rate and channels of the wave format (.h264 recordings)
//   1  G.711 A-law, 8000 Hz (.h264 recordings with AudioType set)
//   7  4-byte frame head 00 01 F0 00, then 16-bit little-endian PCM (AVI recordings)
// Any other code is not played.

#include <cstdint>
#include <vector>

#include <RecRecords.h>

namespace vexor {

enum : int { kAudioPcm16 = 0, kAudioALaw = 1, kAudioAviPcm16 = 7 };

struct PcmFormat {
    int nRate = 8000;
    int nChannels = 1;
};

// Whether frames of this codec can be played, and the PCM format they decode to.
bool AudioPlayable(int codecType, const _tagWaveFormat& wave, PcmFormat& format);
// Decodes one audio frame to interleaved 16-bit samples; false for damaged or unknown payloads.
bool DecodeAudioFrame(int codecType, const uint8_t* data, size_t size, std::vector<int16_t>& out);
// One A-law byte to a 16-bit sample.
int16_t ALawToLinear(uint8_t value);

}  // namespace vexor

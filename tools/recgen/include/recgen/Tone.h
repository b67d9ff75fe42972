// PCM tones and the audio payloads that the readers hand out.
//   code 0: 16-bit signed little-endian PCM
//   code 1: G.711 A-law, 8000 Hz
//   code 7: (AVI) a 4-byte head 00 01 F0 00, then 16-bit little-endian PCM
#pragma once

#include <cstdint>
#include <vector>

namespace recgen {

// `count` frames (one sample per channel each) of a sine tone, starting at frame `first`;
// interleaved, amplitude about a quarter of full scale.
std::vector<int16_t> ToneSamples(int frequencyHz, int sampleRate, int channels, int64_t first, int count);

std::vector<uint8_t> PcmPayload(const std::vector<int16_t>& samples);  // code 0
uint8_t LinearToALaw(int16_t sample);
int16_t ALawToLinear(uint8_t code);
std::vector<uint8_t> ALawPayload(const std::vector<int16_t>& samples);    // code 1
std::vector<uint8_t> AviPcmPayload(const std::vector<int16_t>& samples);  // code 7, with head

inline constexpr uint8_t kAviAudioHead[4] = {0x00, 0x01, 0xF0, 0x00};

}  // namespace recgen

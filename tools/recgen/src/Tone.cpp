/*
 * Makes a sine test tone and turns its samples into audio payloads: little-endian 16-bit PCM,
 * G.711 A-law with one byte per sample, or PCM behind the first four bytes of kAviAudioHead for
 * AVI. ALawToLinear turns one A-law byte back into a 16-bit value.
 */
#include "recgen/Tone.h"

#include <cmath>
#include <cstdlib>

namespace recgen {

std::vector<int16_t> ToneSamples(int frequencyHz, int sampleRate, int channels, int64_t first, int count)
{
    std::vector<int16_t> out;
    // A non-positive rate, channel count or sample count gives an empty vector.
    if (sampleRate <= 0 || channels <= 0 || count <= 0) return out;
    out.reserve(static_cast<size_t>(count) * static_cast<size_t>(channels));
    const double w = 2.0 * 3.14159265358979323846 * frequencyHz / sampleRate;
    for (int i = 0; i < count; ++i) {
        // Phase from the integer position keeps long runs free of drift.
        const int64_t n = (first + i) % sampleRate;
        // Peak amplitude is 8000, and each value is repeated once per channel, interleaved.
        const auto value = static_cast<int16_t>(std::lround(8000.0 * std::sin(w * static_cast<double>(n))));
        for (int c = 0; c < channels; ++c)
            out.push_back(value);
    }
    return out;
}

std::vector<uint8_t> PcmPayload(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> out;
    out.reserve(samples.size() * 2);
    for (int16_t s : samples) {
        // Low byte first: -2 (0xFFFE) becomes FE FF.
        const auto u = static_cast<uint16_t>(s);
        out.push_back(static_cast<uint8_t>(u & 0xFF));
        out.push_back(static_cast<uint8_t>(u >> 8));
    }
    return out;
}

// G.711 A-law, segment encoding of the 13-bit magnitude.
uint8_t LinearToALaw(int16_t sample)
{
    // Worked example: 8000 gives pcm 1000, segment 5, code 0x5F, and after the 0xD5 mask 0x8A;
    // ALawToLinear(0x8A) returns 8064.
    int pcm = sample >> 3;  // 13 significant bits
    uint8_t mask;
    if (pcm >= 0) {
        mask = 0xD5;
    } else {
        mask = 0x55;
        // Negative values use -pcm - 1 as magnitude, so -1 maps to 0 and -4096 to 4095.
        pcm = -pcm - 1;
    }
    if (pcm > 0xFFF) pcm = 0xFFF;
    int segment = 0;
    // The segment is the number of shifts needed to clear pcm >> 5: 1000 >> 5 = 31 takes five, so
    // segment 5.
    for (int v = pcm >> 5; v != 0 && segment < 7; v >>= 1)
        ++segment;
    uint8_t code;
    if (segment == 0)
        code = static_cast<uint8_t>(pcm >> 1);
    else
        code = static_cast<uint8_t>((segment << 4) | ((pcm >> segment) & 0x0F));
    return static_cast<uint8_t>(code ^ mask);
}

int16_t ALawToLinear(uint8_t code)
{
    code ^= 0x55;
    int value = (code & 0x0F) << 4;
    const int segment = (code & 0x70) >> 4;
    if (segment == 0)
        value += 8;
    else
        value = (value + 0x108) << (segment - 1);
    // After the XOR, bit 0x80 set marks a positive sample.
    return static_cast<int16_t>((code & 0x80) ? value : -value);
}

std::vector<uint8_t> ALawPayload(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> out;
    out.reserve(samples.size());
    for (int16_t s : samples)
        out.push_back(LinearToALaw(s));
    return out;
}

std::vector<uint8_t> AviPcmPayload(const std::vector<int16_t>& samples)
{
    // Output begins with the first four bytes of kAviAudioHead, followed by the PCM bytes.
    std::vector<uint8_t> out(kAviAudioHead, kAviAudioHead + 4);
    const std::vector<uint8_t> pcm = PcmPayload(samples);
    out.insert(out.end(), pcm.begin(), pcm.end());
    return out;
}

}  // namespace recgen

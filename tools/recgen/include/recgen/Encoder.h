// H.264 encoding of synthetic test pictures for generated recordings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace recgen {

struct EncoderConfig {
    int width = 320;     // even, >= 16
    int height = 240;    // even, >= 16
    int fps = 25;        // frames per second, 1..120
    int gop = 25;        // a key frame every gop pictures (1 = every picture)
    int channel = 1;     // shown on the picture
    int quality = 28;    // x264 CRF; 0 is lossless (large frames)
    bool noise = false;  // fill the picture with noise: makes big, hard-to-compress frames
    // Footage as a recorder films it: a textured scene panning past with sensor noise, encoded
    // at a recorder's rate (about 2 Mbit/s at 704x576, in proportion to the area) with settings
    // that cost a decoder what real recordings cost. For benchmarks; quality is then unused.
    bool realistic = false;
};

// One Annex-B access unit (start codes included; a key frame carries SPS and PPS).
struct EncodedFrame {
    std::vector<uint8_t> data;
    bool key = false;
    int64_t index = 0;  // picture number, 0-based
    int64_t ptsUs = 0;  // index * 1e6 / fps, rounded down
};

// Encodes pictures that show the channel and the picture number on a moving background.
// Fast settings: ultrafast, zerolatency, no B-frames, one access unit out per picture in.
class Encoder {
public:
    explicit Encoder(const EncoderConfig& config);
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // False when no H.264 encoder is available or the settings were refused (see Error()).
    bool IsOpen() const;
    const std::string& Error() const;
    const EncoderConfig& Config() const;

    // Encodes the next picture (numbered from 0) into out. False on an encoder error.
    bool EncodeNext(EncodedFrame& out);
    int64_t NextIndex() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Draws the synthetic picture for picture `index` into planar YUV 4:2:0 planes (exposed so that
// writers of other containers and tests can make the same pictures).
void DrawTestPicture(uint8_t* y, int yStride, uint8_t* u, int uStride, uint8_t* v, int vStride, int width, int height,
                     int channel, int64_t index, bool noise, bool realistic = false);

}  // namespace recgen

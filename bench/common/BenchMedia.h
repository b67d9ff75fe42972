// What the engine and window benchmarks share: the footage and the recordings made of it, and the
// bare libraries' decoding and conversion that their baselines run, so that every baseline decodes
// and converts the same way.
#pragma once

#include <recgen/Encoder.h>

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace benchmedia {

constexpr int kWidth = 704, kHeight = 576, kFps = 25, kGop = 25;

// Footage of kWidth x kHeight with a key frame every kGop pictures, each starting a closed group of
// pictures (so the footage may run again from its first picture). `recorder`: as a recorder films
// it, a textured scene panning past with sensor noise at about 2 Mbit/s; else the generator's light
// footage (a moving background with the picture's number), which decodes several times faster.
std::vector<recgen::EncodedFrame> EncodeFootage(int pictures, bool recorder = true);

// Writes `pictures` pictures of `frames` (over again from the first past its end) as one AVI
// recording per channel 0 .. channels-1 in the folder `day`, all starting at 10:00:00; with
// `audio`, 640 bytes of silent 8 kHz PCM after each picture. The recordings' paths in channel order
// (empty when one could not be written).
std::vector<std::string> WriteAviChannels(const std::string& day, const std::vector<recgen::EncodedFrame>& frames,
                                          int pictures, int channels, bool audio);

// An H.264 decoder set up as the engine's playback sets up one per channel: one thread (no frame
// delay), the decoder's fast shortcuts on.
class Decoder {
public:
    explicit Decoder(int threads = 1);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Decodes one access unit; `picture` is called with each picture that comes out (valid only
    // during the call). False when the decoder refused the packet.
    bool Decode(const uint8_t* data, size_t size, const std::function<void(AVFrame*)>& picture);
    // The pictures still held, then ready for a new stream.
    void Drain(const std::function<void(AVFrame*)>& picture);
    // Forgets what it holds, as after a seek.
    void Flush();

private:
    bool Receive(const std::function<void(AVFrame*)>& picture);
    AVCodecContext* m_ctx = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
};

// Decodes `frames` once; the pictures, which the caller frees (av_frame_free).
std::vector<AVFrame*> DecodeAll(const std::vector<recgen::EncodedFrame>& frames);

// Converts pictures to RGB32 as the engine does for a window: at the picture's own size point
// sampled; at another size bilinear, an odd width made one pixel wider (swscale is about five times
// faster to an even width) of which the image shows all but the last column. Images nobody holds
// any more are reused, as the engine reuses its. One per thread.
class RgbConverter {
public:
    RgbConverter() = default;
    ~RgbConverter();
    RgbConverter(const RgbConverter&) = delete;
    RgbConverter& operator=(const RgbConverter&) = delete;

    // The picture at `size` (empty: its own); a null image when it cannot be converted.
    QImage Convert(const AVFrame* picture, QSize size = QSize());

private:
    SwsContext* m_sws = nullptr;
    std::vector<QImage> m_pool;
    size_t m_next = 0;
};

}  // namespace benchmedia

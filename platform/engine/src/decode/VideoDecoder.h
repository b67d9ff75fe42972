#pragma once
// H.264 decoding of one channel with libavcodec: VA-API when asked and available, else software.

#include <cstdint>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVBufferRef;

namespace vexor {

struct AvFrameDeleter {
    void operator()(AVFrame* frame) const;
};
using AvFramePtr = std::unique_ptr<AVFrame, AvFrameDeleter>;

class VideoDecoder {
public:
    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Process-wide wish for hardware decoding (AVPLAY_SetDxva2Mode); takes effect on the next Open.
    static void SetHardwareWanted(bool wanted);

    bool Open();
    // Drops every buffered picture (after a seek or a key-frame step).
    void Flush();
    // Feeds one access unit stamped with pts (microseconds) and appends every picture it gives,
    // in software memory, stamped with its pts. False when the data could not be decoded.
    bool Decode(const uint8_t* data, int size, int64_t pts, std::vector<AvFramePtr>& out);
    bool IsHardware() const { return m_hwDevice != nullptr; }
    // Whether pictures may come out in another order than their packets went in.
    bool Reorders() const;

private:
    bool OpenCodec(bool hardware);
    void Release();

    AVCodecContext* m_ctx = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_spare = nullptr;  // an empty frame kept for the next picture
    AVBufferRef* m_hwDevice = nullptr;
};

}  // namespace vexor

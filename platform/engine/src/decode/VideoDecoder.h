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

    // threads 1: one thread, every picture out as soon as its packet is in (playback). Otherwise
    // libavcodec's frame and slice threads (0: as many as it sees fit), which hold pictures back by
    // a few packets and give the last ones on Drain: for work that cares about throughput only.
    bool Open(int threads = 1);
    // At the end of the input: appends the pictures the decoder still holds.
    void Drain(std::vector<AvFramePtr>& out);
    // Drops every buffered picture (after a seek or a key-frame step); decoding goes on at the
    // next key frame.
    void Flush();

    // What became of a fed frame.
    enum class Fed { Decoded, Skipped, Damaged };
    // Feeds one access unit stamped with pts (microseconds) and appends every picture it gives,
    // in software memory, stamped with its pts. After opening, a flush, damaged data or
    // WaitForKey, frames are skipped until a key frame: they depend on pictures the decoder never
    // saw and would show garbage. Damaged data makes the decoder wait for the next key frame.
    Fed Feed(const uint8_t* data, int size, int64_t pts, bool key, std::vector<AvFramePtr>& out);
    // Skips frames until the next key frame (key frames only, at the fastest rates).
    void WaitForKey() { m_bNeedKey = true; }
    bool IsWaitingForKey() const { return m_bNeedKey; }
    bool IsHardware() const { return m_hwDevice != nullptr; }
    // Whether pictures may come out in another order than their packets went in.
    bool Reorders() const;

private:
    bool Decode(const uint8_t* data, int size, int64_t pts, std::vector<AvFramePtr>& out);
    bool OpenCodec(bool hardware, int threads);
    void Receive(std::vector<AvFramePtr>& out);
    void Release();
    // Copies an access unit into the packet, leaving out parameter sets equal to the last ones
    // the decoder took.
    bool FillPacket(const uint8_t* data, int size);

    // The last sequence and picture parameter sets given to the decoder (empty: none since the
    // decoder was opened or flushed).
    std::vector<uint8_t> m_lastSps, m_lastPps;

    AVCodecContext* m_ctx = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_spare = nullptr;  // an empty frame kept for the next picture
    AVBufferRef* m_hwDevice = nullptr;
    bool m_bNeedKey = true;
};

}  // namespace vexor

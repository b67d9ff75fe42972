#include "VideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
#include <libavutil/log.h>
}

#include <atomic>
#include <cstring>

namespace vexor {

namespace {
std::atomic<bool> g_hardwareWanted{false};

AVPixelFormat PickHardwareFormat(AVCodecContext*, const AVPixelFormat* formats)
{
    for (const AVPixelFormat* p = formats; *p != AV_PIX_FMT_NONE; ++p) {
        if (*p == AV_PIX_FMT_VAAPI) return *p;
    }
    return formats[0];
}
}  // namespace

void AvFrameDeleter::operator()(AVFrame* frame) const { av_frame_free(&frame); }

VideoDecoder::VideoDecoder() = default;

VideoDecoder::~VideoDecoder() { Release(); }

void VideoDecoder::SetHardwareWanted(bool wanted) { g_hardwareWanted = wanted; }

void VideoDecoder::Release()
{
    m_lastSps.clear();
    m_lastPps.clear();
    avcodec_free_context(&m_ctx);
    av_packet_free(&m_packet);
    av_frame_free(&m_spare);
    av_buffer_unref(&m_hwDevice);
}

bool VideoDecoder::OpenCodec(bool hardware, int threads)
{
    Release();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec) return false;
    m_ctx = avcodec_alloc_context3(codec);
    m_packet = av_packet_alloc();
    if (!m_ctx || !m_packet) return false;
    // Playback: one thread per channel, since frame threading would delay every picture by several
    // frames. Throughput work may ask for more.
    m_ctx->thread_count = threads;
    if (threads != 1) m_ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    m_ctx->flags2 |= AV_CODEC_FLAG2_FAST;
    if (hardware) {
        if (av_hwdevice_ctx_create(&m_hwDevice, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0) < 0) return false;
        m_ctx->hw_device_ctx = av_buffer_ref(m_hwDevice);
        m_ctx->get_format = PickHardwareFormat;
    }
    return avcodec_open2(m_ctx, codec, nullptr) >= 0;
}

bool VideoDecoder::Open(int threads)
{
    m_bNeedKey = true;
    static std::atomic<bool> quiet{false};
    if (!quiet.exchange(true)) av_log_set_level(AV_LOG_FATAL);  // damaged recordings are expected; errors are results
    if (g_hardwareWanted && OpenCodec(true, 1)) return true;
    // Hardware refused or not wanted: software, silently.
    return OpenCodec(false, threads);
}

bool VideoDecoder::Reorders() const
{
    // Unknown before the first picture: then take it that they may.
    return !m_ctx || m_ctx->has_b_frames != 0 || m_ctx->frame_number == 0;
}

void VideoDecoder::Flush()
{
    if (m_ctx) avcodec_flush_buffers(m_ctx);
    m_bNeedKey = true;
    m_lastSps.clear();
    m_lastPps.clear();
}

VideoDecoder::Fed VideoDecoder::Feed(const uint8_t* data, int size, int64_t pts, bool key, std::vector<AvFramePtr>& out)
{
    if (m_bNeedKey && !key) return Fed::Skipped;
    m_bNeedKey = false;
    if (!Decode(data, size, pts, out)) {
        m_bNeedKey = true;
        m_lastSps.clear();  // the decoder may not have taken them
        m_lastPps.clear();
        return Fed::Damaged;
    }
    return Fed::Decoded;
}

bool VideoDecoder::Decode(const uint8_t* data, int size, int64_t pts, std::vector<AvFramePtr>& out)
{
    if (!m_ctx || !data || size <= 0) return false;
    if (!FillPacket(data, size)) return false;
    m_packet->pts = pts;
    m_packet->dts = pts;
    int rc = avcodec_send_packet(m_ctx, m_packet);
    if (rc == AVERROR(EAGAIN)) {
        // Pictures must be taken out before this packet goes in (threaded decoding).
        Receive(out);
        rc = avcodec_send_packet(m_ctx, m_packet);
    }
    if (rc < 0) return false;
    Receive(out);
    return true;
}

namespace {
// The start of the next Annex B start code (00 00 01) at or after from, or size.
int NextStartCode(const uint8_t* data, int from, int size)
{
    for (int i = from; i + 2 < size; ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return i;
    return size;
}
}  // namespace

bool VideoDecoder::FillPacket(const uint8_t* data, int size)
{
    av_packet_unref(m_packet);
    if (av_new_packet(m_packet, size) < 0) return false;
    // Recorders repeat their parameter sets before every key frame. libavcodec parses each copy
    // into a new buffer (a picture parameter set takes about 170 KB) before it lets the old one
    // go, which leaves a hole that size in the heap of every playing channel's thread. A copy
    // equal to the last one the decoder took changes nothing and is left out. Only the units
    // before the first slice are looked at.
    int start = NextStartCode(data, 0, size);
    if (start > 0 && (start > 1 || data[0] != 0)) start = size;  // not Annex B: taken whole
    if (start < size) std::memcpy(m_packet->data, data, static_cast<size_t>(start));
    int kept = start;
    while (start < size) {
        const int unit = start + 3;
        if (unit >= size) break;
        const int type = data[unit] & 0x1F;
        if (type != 7 && type != 8 && type != 6 && type != 9) break;  // a slice: the rest goes as it is
        int end = NextStartCode(data, unit, size);
        const int next = end;
        if (type == 6 || type == 9) {  // supplemental information, delimiter: kept
            std::memcpy(m_packet->data + kept, data + start, static_cast<size_t>(next - start));
            kept += next - start;
            start = next;
            continue;
        }
        while (end > unit && data[end - 1] == 0)
            --end;  // zero bytes before a start code belong to no unit
        std::vector<uint8_t>& last = type == 7 ? m_lastSps : m_lastPps;
        const bool same = !last.empty() && static_cast<size_t>(end - unit) == last.size() &&
                          std::memcmp(data + unit, last.data(), last.size()) == 0;
        if (!same) {
            last.assign(data + unit, data + end);
            // A new sequence set drops the picture sets built on it: the next one must go in.
            if (type == 7) m_lastPps.clear();
            std::memcpy(m_packet->data + kept, data + start, static_cast<size_t>(next - start));
            kept += next - start;
        }
        start = next;
    }
    if (start >= size) {
        // Parameter sets alone: given whole, so that the decoder sees the unit it was handed.
        std::memcpy(m_packet->data, data, static_cast<size_t>(size));
        return true;
    }
    std::memcpy(m_packet->data + kept, data + start, static_cast<size_t>(size - start));
    av_shrink_packet(m_packet, kept + (size - start));
    return true;
}

void VideoDecoder::Drain(std::vector<AvFramePtr>& out)
{
    if (!m_ctx || avcodec_send_packet(m_ctx, nullptr) < 0) return;
    Receive(out);
}

void VideoDecoder::Receive(std::vector<AvFramePtr>& out)
{
    for (;;) {
        // The frame that received nothing last time is used again: most packets give one picture,
        // and the last try of every call gives none.
        AvFramePtr frame(m_spare ? m_spare : av_frame_alloc());
        m_spare = nullptr;
        if (!frame) return;
        const int rc = avcodec_receive_frame(m_ctx, frame.get());
        if (rc < 0) {
            m_spare = frame.release();
            return;
        }
        if (frame->format == AV_PIX_FMT_VAAPI) {
            AvFramePtr soft(av_frame_alloc());
            if (!soft || av_hwframe_transfer_data(soft.get(), frame.get(), 0) < 0) continue;
            av_frame_copy_props(soft.get(), frame.get());
            frame = std::move(soft);
        }
        frame->pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        out.push_back(std::move(frame));
    }
}

}  // namespace vexor

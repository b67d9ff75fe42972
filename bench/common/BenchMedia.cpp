/*
 * Builds benchmark media and turns it back into pictures: encoded footage from recgen is written
 * into one AVI recording per channel, decoded as H.264 through libavcodec, and converted to BGRA
 * images with swscale. Decoder owns a codec context, a packet and a frame; Decode feeds one packet
 * and hands each ready picture to a callback, and Drain empties the decoder and leaves it ready
 * for a new stream. DecodeAll returns its own references to every picture, which the caller must
 * free. RgbConverter keeps its scaler and a small image pool across calls.
 */
#include "BenchMedia.h"

#include <recgen/AviWriter.h>
#include <recgen/QelsWriter.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace benchmedia {

std::vector<recgen::EncodedFrame> EncodeFootage(int pictures, bool recorder)
{
    recgen::EncoderConfig config;
    config.width = kWidth;
    config.height = kHeight;
    config.fps = kFps;
    config.gop = kGop;
    // The recorder flag becomes the encoder's realistic setting.
    config.realistic = recorder;
    return recgen::EncodeFrames(config, pictures);
}

// Each channel file repeats the frames in a cycle: 3 frames and 7 pictures give 0, 1, 2, 0, 1, 2,
// 0; with audio, one 640-byte zero block follows each picture. Any open, write or close failure
// returns an empty list, while files of earlier channels stay on disk.
std::vector<std::string> WriteAviChannels(const std::string& day, const std::vector<recgen::EncodedFrame>& frames,
                                          int pictures, int channels, bool audio)
{
    if (frames.empty()) return {};
    recgen::AviWriterConfig config;
    config.nWidth = kWidth;
    config.nHeight = kHeight;
    config.dwRate = kFps;
    config.bAudioStream = audio;
    const std::vector<uint8_t> silence(640, 0);
    std::vector<std::string> paths;
    for (int ch = 0; ch < channels; ++ch) {
        const std::string path = day + recgen::MakeAviRecordingName(10, 0, 0, false, ch);
        recgen::CAviWriter writer;
        bool ok = writer.Open(path, config);
        for (int k = 0; ok && k < pictures; ++k) {
            const auto& f = frames[static_cast<size_t>(k) % frames.size()];
            ok = writer.AddVideo(f.data.data(), f.data.size(), f.key) &&
                 (!audio || writer.AddAudio(silence.data(), silence.size()));
        }
        if (!writer.Close() || !ok) return {};
        paths.push_back(path);
    }
    return paths;
}

Decoder::Decoder(int threads)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    m_ctx = avcodec_alloc_context3(codec);
    m_ctx->thread_count = threads;
    // One thread decodes alone; any other count asks for frame and slice threading.
    if (threads != 1) m_ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    // The engine's decoders take the decoder's shortcuts too.
    m_ctx->flags2 |= AV_CODEC_FLAG2_FAST;
    // A failed open frees the context and leaves m_ctx null, which Decode, Drain and Flush check
    // before use.
    if (avcodec_open2(m_ctx, codec, nullptr) < 0) avcodec_free_context(&m_ctx);
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
}

Decoder::~Decoder()
{
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_ctx);
}

bool Decoder::Receive(const std::function<void(AVFrame*)>& picture)
{
    // Pulls pictures until the decoder needs more input or is finished; the frame is unreferenced
    // after each callback, so a callback keeping a picture must take its own reference.
    while (avcodec_receive_frame(m_ctx, m_frame) >= 0) {
        picture(m_frame);
        av_frame_unref(m_frame);
    }
    return true;
}

bool Decoder::Decode(const uint8_t* data, size_t size, const std::function<void(AVFrame*)>& picture)
{
    // The data is copied into a fresh packet of its size; waiting pictures are collected even when
    // sending fails, and the result reports the send alone.
    if (!m_ctx || av_new_packet(m_packet, static_cast<int>(size)) < 0) return false;
    std::memcpy(m_packet->data, data, size);
    const int rc = avcodec_send_packet(m_ctx, m_packet);
    av_packet_unref(m_packet);
    Receive(picture);
    return rc >= 0;
}

void Decoder::Drain(const std::function<void(AVFrame*)>& picture)
{
    if (!m_ctx) return;
    // A null packet marks the end of the stream so the decoder releases the pictures it still
    // holds; the flush afterwards lets it take a new stream.
    avcodec_send_packet(m_ctx, nullptr);
    Receive(picture);
    avcodec_flush_buffers(m_ctx);
}

void Decoder::Flush()
{
    if (m_ctx) avcodec_flush_buffers(m_ctx);
}

std::vector<AVFrame*> DecodeAll(const std::vector<recgen::EncodedFrame>& frames)
{
    std::vector<AVFrame*> pictures;
    Decoder decoder;
    // Each picture is referenced into a new frame, since the decoder reuses its own frame after
    // the callback.
    auto keep = [&](AVFrame* picture) {
        AVFrame* copy = av_frame_alloc();
        if (copy && av_frame_ref(copy, picture) >= 0)
            pictures.push_back(copy);
        else
            av_frame_free(&copy);
    };
    for (const auto& f : frames)
        decoder.Decode(f.data.data(), f.data.size(), keep);
    decoder.Drain(keep);
    return pictures;
}

RgbConverter::~RgbConverter() { sws_freeContext(m_sws); }

QImage RgbConverter::Convert(const AVFrame* picture, QSize size)
{
    // A null or empty picture, like a failed scaler, gives an empty image.
    if (!picture || picture->width <= 0 || picture->height <= 0) return QImage();
    const bool scaled = !size.isEmpty() && size != QSize(picture->width, picture->height);
    if (!scaled) size = QSize(picture->width, picture->height);
    // Scaled output rows are rounded up to an even width, 641 becomes 642, while the image keeps
    // width 641 and the 642-pixel stride; unscaled output uses point sampling at the picture's own
    // size.
    const int made = scaled ? (size.width() + 1) & ~1 : size.width();
    m_sws = sws_getCachedContext(m_sws, picture->width, picture->height, static_cast<AVPixelFormat>(picture->format),
                                 made, size.height(), AV_PIX_FMT_BGRA, scaled ? SWS_BILINEAR : SWS_POINT, nullptr,
                                 nullptr, nullptr);
    if (!m_sws) return QImage();
    const qsizetype stride = static_cast<qsizetype>(made) * 4;
    // A pooled image is reused only when its size and stride match and it is detached, meaning no
    // other image still shares its pixels.
    auto free = std::find_if(m_pool.begin(), m_pool.end(), [&](const QImage& image) {
        return image.size() == size && image.bytesPerLine() == stride && image.isDetached();
    });
    QImage image;
    if (free != m_pool.end()) {
        image = std::move(*free);
        *free = QImage();
    } else {
        auto* pixels = static_cast<uchar*>(av_malloc(static_cast<size_t>(stride) * static_cast<size_t>(size.height())));
        if (!pixels) return QImage();
        // The new image owns its av_malloc buffer, which av_free releases when the last image
        // sharing it goes.
        image = QImage(pixels, size.width(), size.height(), stride, QImage::Format_RGB32, av_free, pixels);
        // A few kept: enough for the one being painted, the one waiting and the one being made.
        if (m_pool.size() < 4) m_pool.emplace_back();
        // A new image takes a pool slot in turn, replacing the slot's previous image.
        free = m_pool.begin() + static_cast<std::ptrdiff_t>(m_next++ % m_pool.size());
    }
    uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    int dstStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(m_sws, picture->data, picture->linesize, 0, picture->height, dst, dstStride);
    *free = image;
    return image;
}

}  // namespace benchmedia

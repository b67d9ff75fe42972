#include "recgen/Encoder.h"

#include <algorithm>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace recgen {
namespace {

// 5x7 glyphs, one row per byte, bit 4 = leftmost column. Digits, then 'C' and a space.
const uint8_t kGlyphs[12][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},  // C
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // space
};

// Writes to the luma plane only, drawing each glyph dot as a scale x scale square and advancing 6
// dots per character, which leaves a one-dot gap. Off-picture pixels are clipped, and characters
// other than digits and 'C' draw as blank cells. Lit dots get 235 and unlit dots 16, so each cell
// also blanks the background behind it.
void DrawText(uint8_t* y, int stride, int width, int height, int x0, int y0, int scale, const std::string& text)
{
    int x = x0;
    for (char c : text) {
        // Index 11 is the blank glyph, the default for any unsupported character.
        int g = 11;
        if (c >= '0' && c <= '9')
            g = c - '0';
        else if (c == 'C')
            g = 10;
        for (int row = 0; row < 7; ++row) {
            for (int col = 0; col < 5; ++col) {
                bool on = (kGlyphs[g][row] >> (4 - col)) & 1;
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx) {
                        int px = x + col * scale + dx, py = y0 + row * scale + dy;
                        if (px >= 0 && px < width && py >= 0 && py < height) y[py * stride + px] = on ? 235 : 16;
                    }
                }
            }
        }
        x += 6 * scale;
    }
}

// Scrambles the bits with shifts and odd multipliers, so neighbouring pixel or block numbers give
// unrelated-looking values.
uint32_t Mix(uint32_t v)
{
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v;
}

}  // namespace

void DrawTestPicture(uint8_t* y, int yStride, uint8_t* u, int uStride, uint8_t* v, int vStride, int width, int height,
                     int channel, int64_t index, bool noise, bool realistic)
{
    // In the plain pattern, the diagonal ramp of 48..175 slides 3 pixels per picture and wraps
    // every 128 steps.
    const int shift = static_cast<int>(index * 3);
    for (int row = 0; row < height; ++row) {
        uint8_t* line = y + row * yStride;
        for (int col = 0; col < width; ++col) {
            if (realistic) {
                // Blocks of varying brightness with soft texture, panning two pixels a picture, and
                // a little noise that differs in every picture, as a camera's sensor gives.
                const int sx = col + static_cast<int>(index * 2), sy = row + static_cast<int>(index / 2);
                // Each 32x32 block of the panned scene gets one hashed brightness in 40..189, and
                // the channel number makes this differ per channel.
                const uint32_t block = Mix(static_cast<uint32_t>((sx >> 5) * 7349 + (sy >> 5) * 1931 + channel));
                const int base = 40 + static_cast<int>(block % 150);
                const int texture = static_cast<int>((sx * 3 + sy * 5) & 0x1F) - 16;
                // The grain is -6..6 and is rehashed with the picture index, so it changes in
                // every picture.
                const int grain = static_cast<int>(Mix(static_cast<uint32_t>(row * width + col) ^
                                                       static_cast<uint32_t>(index * 2654435761u)) %
                                                   13) -
                                  6;
                // Clamping to 16..235 keeps luma inside the limited video range.
                line[col] = static_cast<uint8_t>(std::clamp(base + texture + grain, 16, 235));
            } else if (noise)
                line[col] = static_cast<uint8_t>(
                    Mix(static_cast<uint32_t>(row * width + col) ^ static_cast<uint32_t>(index * 7919)));
            else
                line[col] = static_cast<uint8_t>(48 + ((col + row + shift) & 0x7F));
        }
    }
    // A box that moves across the picture so that motion is visible.
    const int box = std::max(4, height / 8);
    // At 320x240 the box is 30 pixels, so bx = index * 4 mod 290 and the box sits at row 208. The
    // max(1, ...) keeps the modulus positive when the box is as wide as the picture.
    const int bx = static_cast<int>((index * 4) % std::max(1, width - box));
    const int by = height - box - 2 > 0 ? height - box - 2 : 0;
    for (int row = by; row < std::min(height, by + box); ++row)
        for (int col = bx; col < std::min(width, bx + box); ++col)
            y[row * yStride + col] = 200;
    // Chroma is flat per channel: channel % 3 and (channel / 3) % 3 each pick 88, 128 or 168,
    // giving channels 0..8 distinct tints. Channel 1, for example, gets U 128 and V 88.
    const uint8_t cu = static_cast<uint8_t>(128 + 40 * ((channel % 3) - 1));
    const uint8_t cv = static_cast<uint8_t>(128 + 40 * (((channel / 3) % 3) - 1));
    for (int row = 0; row < height / 2; ++row) {
        // Each chroma row gets only width / 2 bytes because 4:2:0 planes are half size in both
        // directions.
        std::memset(u + row * uStride, cu, static_cast<size_t>(width / 2));
        std::memset(v + row * vStride, cv, static_cast<size_t>(width / 2));
    }
    // The channel and picture number at the top right: the player's on-screen text lines start at
    // the top left, and would otherwise be drawn over them.
    const int scale = std::max(1, height / 60);
    std::string label(1, 'C');
    label += std::to_string(channel);
    const std::string number = std::to_string(index);
    auto right = [&](const std::string& text) {
        // Each character takes 6 * scale pixels; adding back the last character's one-dot gap
        // makes the text end 4 pixels from the right edge.
        return width - 4 - static_cast<int>(text.size()) * 6 * scale + scale;
    };
    DrawText(y, yStride, width, height, right(label), 4, scale, label);
    // The number sits 9 dots lower: the 7 rows of the glyph plus a 2-row gap.
    DrawText(y, yStride, width, height, right(number), 4 + 9 * scale, scale, number);
}

// Owns the codec context, frame and packet, and next counts the pictures encoded so far. The
// av_*_free calls accept null pointers, so the destructor also works after a Setup that stopped
// partway.
struct Encoder::Impl {
    EncoderConfig config;
    std::string error;
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int64_t next = 0;

    ~Impl()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&ctx);
    }

    bool Setup()
    {
        // (width | height) & 1 is nonzero when either dimension is odd.
        if (config.width < 16 || config.height < 16 || (config.width | config.height) & 1) {
            error = "picture size must be even and at least 16x16";
            return false;
        }
        if (config.fps < 1 || config.fps > 120 || config.gop < 1) {
            error = "frame rate must be 1..120 and the key interval at least 1";
            return false;
        }
        // The encoder's statistics would drown the output of tests and of the demo writer.
        av_log_set_level(AV_LOG_ERROR);
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        // The fallback accepts any H.264 encoder; the x264-specific options below are then left
        // unset.
        if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
        if (!codec) {
            error = "no H.264 encoder in libavcodec";
            return false;
        }
        ctx = avcodec_alloc_context3(codec);
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (!ctx || !frame || !packet) {
            error = "out of memory";
            return false;
        }
        ctx->width = config.width;
        ctx->height = config.height;
        ctx->pix_fmt = AV_PIX_FMT_YUV420P;
        ctx->time_base = AVRational{1, config.fps};
        ctx->framerate = AVRational{config.fps, 1};
        ctx->gop_size = config.gop;
        // With keyint_min equal to gop, and with scenecut=0 under libx264, key frames fall only on
        // the gop boundaries that EncodeNext requests.
        ctx->keyint_min = config.gop;
        ctx->max_b_frames = 0;
        ctx->thread_count = 1;  // one access unit out per picture in, deterministic
        if (std::strcmp(codec->name, "libx264") == 0 && config.realistic) {
            // A recorder's main-profile stream at a fixed rate: CABAC and the deblocking filter
            // that "ultrafast" leaves out are what a decoder spends its time on.
            const int64_t rate = 2000000LL * config.width * config.height / (704 * 576);
            ctx->bit_rate = rate;
            ctx->rc_max_rate = rate * 3 / 2;
            ctx->rc_buffer_size = static_cast<int>(rate);
            av_opt_set(ctx->priv_data, "preset", "veryfast", 0);
            av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
            av_opt_set(ctx->priv_data, "profile", "main", 0);
            av_opt_set(ctx->priv_data, "forced-idr", "1", 0);
            av_opt_set(ctx->priv_data, "x264-params", "scenecut=0:repeat-headers=1:bframes=0", 0);
        } else if (std::strcmp(codec->name, "libx264") == 0) {
            av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
            av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
            av_opt_set(ctx->priv_data, "crf", std::to_string(config.quality).c_str(), 0);
            av_opt_set(ctx->priv_data, "forced-idr", "1", 0);
            av_opt_set(ctx->priv_data, "x264-params", "scenecut=0:repeat-headers=1", 0);
        }
        if (avcodec_open2(ctx, codec, nullptr) < 0) {
            error = "the H.264 encoder refused the settings";
            return false;
        }
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = config.width;
        frame->height = config.height;
        if (av_frame_get_buffer(frame, 0) < 0) {
            error = "out of memory";
            return false;
        }
        return true;
    }
};

Encoder::Encoder(const EncoderConfig& config) : m_impl(std::make_unique<Impl>())
{
    m_impl->config = config;
    if (!m_impl->Setup()) avcodec_free_context(&m_impl->ctx);
}

Encoder::~Encoder() = default;

bool Encoder::IsOpen() const { return m_impl->ctx != nullptr; }
const std::string& Encoder::Error() const { return m_impl->error; }
const EncoderConfig& Encoder::Config() const { return m_impl->config; }
int64_t Encoder::NextIndex() const { return m_impl->next; }

bool Encoder::EncodeNext(EncodedFrame& out)
{
    Impl& im = *m_impl;
    if (!im.ctx) return false;
    // The encoder may still reference the previous frame's buffers; av_frame_make_writable gives
    // the frame its own copy if needed, before drawing overwrites it.
    if (av_frame_make_writable(im.frame) < 0) return false;
    const int64_t index = im.next;
    DrawTestPicture(im.frame->data[0], im.frame->linesize[0], im.frame->data[1], im.frame->linesize[1],
                    im.frame->data[2], im.frame->linesize[2], im.config.width, im.config.height, im.config.channel,
                    index, im.config.noise, im.config.realistic);
    im.frame->pts = index;
    const bool wantKey = index % im.config.gop == 0;
    im.frame->pict_type = wantKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(im.ctx, im.frame) < 0) return false;
    out.data.clear();
    bool key = false;
    for (;;) {
        int r = avcodec_receive_packet(im.ctx, im.packet);
        // Draining until EAGAIN collects every packet produced for this picture. An empty result
        // is treated as an error below, rather than waiting for later pictures.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
        if (r < 0) return false;
        out.data.insert(out.data.end(), im.packet->data, im.packet->data + im.packet->size);
        key = key || (im.packet->flags & AV_PKT_FLAG_KEY);
        av_packet_unref(im.packet);
    }
    if (out.data.empty()) {
        im.error = "the encoder held a picture back";
        return false;
    }
    out.key = key;
    out.index = index;
    // For example, fps 25 and index 7 give 7000000 / 25 = 280000 µs, because integer division
    // rounds down.
    out.ptsUs = index * 1'000'000 / im.config.fps;
    // next advances only on success, so a failed call leaves the picture number unchanged.
    ++im.next;
    return true;
}

}  // namespace recgen

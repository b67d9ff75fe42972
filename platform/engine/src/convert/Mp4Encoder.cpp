/*
 * Writes an MP4 from pictures and optional 16-bit PCM. Open makes the H.264 encoder, and for sound
 * an AAC encoder, a converter from interleaved S16 to planar float and a FIFO; then it writes the
 * header. During the run AddSound queues converted samples, and EncodePicture encodes one picture
 * and then every whole AAC frame queued, so the two streams' packets interleave. Flush drains both
 * encoders and then Finish writes the trailer. If the sound setup fails, Open still succeeds and
 * the file is silent.
 */
#include "Mp4Encoder.h"

#include "Mp4VideoSettings.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

namespace vexor {

Mp4Encoder::~Mp4Encoder()
{
    av_packet_free(&m_packet);
    av_frame_free(&m_samples);
    swr_free(&m_swr);
    if (m_fifo) av_audio_fifo_free(m_fifo);
    avcodec_free_context(&m_audio);
    avcodec_free_context(&m_video);
}

bool Mp4Encoder::Open(const std::string& path, int width, int height, int fps, const PcmFormat* sound)
{
    if (!m_out.Create(path, "mp4")) return false;
    AVFormatContext* ctx = m_out.Context();
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    // Any H.264 encoder is used when libx264 is not there.
    if (!h264) h264 = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!h264) return false;
    m_video = avcodec_alloc_context3(h264);
    if (!m_video) return false;
    SetMp4VideoSettings(m_video, width, height, fps, (ctx->oformat->flags & AVFMT_GLOBALHEADER) != 0);
    if (avcodec_open2(m_video, h264, nullptr) < 0) return false;
    m_picture = avformat_new_stream(ctx, nullptr);
    if (!m_picture || avcodec_parameters_from_context(m_picture->codecpar, m_video) < 0) return false;
    // The stream starts in the encoder's 1/fps time base. The muxer may change it when the header
    // is written, so Drain rescales every packet.
    m_picture->time_base = m_video->time_base;

    if (sound) {
        m_pcm = *sound;
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        // A failure anywhere in the sound setup leaves m_sound null, and Open goes on without
        // sound.
        if (aac && (m_audio = avcodec_alloc_context3(aac))) {
            m_audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
            m_audio->sample_rate = m_pcm.nRate;
            av_channel_layout_default(&m_audio->ch_layout, m_pcm.nChannels);
            m_audio->bit_rate = 64000;
            m_audio->time_base = AVRational{1, m_pcm.nRate};
            if (ctx->oformat->flags & AVFMT_GLOBALHEADER) m_audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            AVChannelLayout layout;
            av_channel_layout_default(&layout, m_pcm.nChannels);
            // Only the sample format changes here; the rate and the channel layout stay the same.
            if (avcodec_open2(m_audio, aac, nullptr) >= 0 &&
                swr_alloc_set_opts2(&m_swr, &layout, AV_SAMPLE_FMT_FLTP, m_pcm.nRate, &layout, AV_SAMPLE_FMT_S16,
                                    m_pcm.nRate, 0, nullptr) >= 0 &&
                swr_init(m_swr) >= 0) {
                m_sound = avformat_new_stream(ctx, nullptr);
                m_fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, m_pcm.nChannels, 4096);
                if (m_sound && m_fifo && avcodec_parameters_from_context(m_sound->codecpar, m_audio) >= 0)
                    m_sound->time_base = m_audio->time_base;
                else
                    m_sound = nullptr;
            }
        }
    }
    // The header can only be written once every stream has been added.
    if (!m_out.Begin()) return false;
    m_packet = av_packet_alloc();
    m_samples = av_frame_alloc();
    return m_packet && m_samples;
}

void Mp4Encoder::AddSound(const int16_t* samples, size_t count)
{
    if (!m_sound || count == 0) return;
    // count holds values for all channels: 1600 stereo values make 800 sample frames.
    int frames = static_cast<int>(count) / m_pcm.nChannels;
    uint8_t* planes[8] = {};
    int lines = 0;
    if (av_samples_alloc(planes, &lines, m_pcm.nChannels, frames, AV_SAMPLE_FMT_FLTP, 0) < 0) return;
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples)};
    int got = swr_convert(m_swr, planes, frames, in, frames);
    if (got > 0) av_audio_fifo_write(m_fifo, reinterpret_cast<void**>(planes), got);
    // av_samples_alloc puts all the planes in one buffer that starts at planes[0].
    av_freep(&planes[0]);
}

bool Mp4Encoder::EncodePicture(AVFrame* picture, int64_t index)
{
    // Picture pts counts frames in 1/fps: index 50 at 25 fps is 2 s.
    picture->pts = index;
    return avcodec_send_frame(m_video, picture) >= 0 && Drain(m_video, m_picture) && EncodeSound(false);
}

bool Mp4Encoder::Flush()
{
    if (avcodec_send_frame(m_video, nullptr) < 0 || !Drain(m_video, m_picture) || !EncodeSound(true)) return false;
    if (m_sound) return avcodec_send_frame(m_audio, nullptr) >= 0 && Drain(m_audio, m_sound);
    return true;
}

// Writes every packet the encoder has ready.
bool Mp4Encoder::Drain(AVCodecContext* encoder, AVStream* stream)
{
    for (;;) {
        int rc = avcodec_receive_packet(encoder, m_packet);
        // EAGAIN means the encoder needs more input; EOF comes after a flush.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) return false;
        // Each picture lasts one frame. Without a duration the container gives the last picture
        // none, and players cut it off at the end.
        if (encoder == m_video && m_packet->duration <= 0) m_packet->duration = 1;
        av_packet_rescale_ts(m_packet, encoder->time_base, stream->time_base);
        m_packet->stream_index = stream->index;
        if (av_interleaved_write_frame(m_out.Context(), m_packet) < 0) return false;
    }
}

// Encodes the queued sound in the encoder's frame size; at the flush the rest too, padded.
bool Mp4Encoder::EncodeSound(bool flush)
{
    if (!m_sound) return true;
    const int frameSize = m_audio->frame_size > 0 ? m_audio->frame_size : 1024;
    // With a frame size of 1024 and 2500 samples queued, two frames are encoded and 452 samples
    // wait. At the flush the third frame carries those 452 samples and 572 samples of silence.
    while (av_audio_fifo_size(m_fifo) >= frameSize || (flush && av_audio_fifo_size(m_fifo) > 0)) {
        int take = std::min(frameSize, av_audio_fifo_size(m_fifo));
        av_frame_unref(m_samples);
        m_samples->format = AV_SAMPLE_FMT_FLTP;
        m_samples->sample_rate = m_pcm.nRate;
        av_channel_layout_default(&m_samples->ch_layout, m_pcm.nChannels);
        // Every frame is a full frame size and is silenced first, so a short read at the flush
        // leaves silent padding.
        m_samples->nb_samples = frameSize;
        if (av_frame_get_buffer(m_samples, 0) < 0) return false;
        av_samples_set_silence(m_samples->extended_data, 0, frameSize, m_pcm.nChannels, AV_SAMPLE_FMT_FLTP);
        av_audio_fifo_read(m_fifo, reinterpret_cast<void**>(m_samples->extended_data), take);
        // Sound pts counts samples, which matches the encoder's time base of one over the rate.
        m_samples->pts = m_nSoundPts;
        m_nSoundPts += frameSize;
        if (avcodec_send_frame(m_audio, m_samples) < 0 || !Drain(m_audio, m_sound)) return false;
    }
    return true;
}

}  // namespace vexor

#include "Converter.h"

#include "../audio/AudioPayload.h"
#include "../decode/VideoDecoder.h"
#include "../thread/Reaper.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vexor {

namespace {

thread_local const Converter* t_pCurrentConverter = nullptr;

// Owns an output file being written; removes it unless it was finished.
struct Output {
    AVFormatContext* ctx = nullptr;
    bool bHeader = false;
    bool bDone = false;
    std::string path;
    ~Output()
    {
        if (ctx) {
            if (bHeader && !bDone)
                av_write_trailer(ctx);
            if (ctx->pb)
                avio_closep(&ctx->pb);
            avformat_free_context(ctx);
        }
        if (!bDone && !path.empty())
            std::remove(path.c_str());
    }
    bool Create(const std::string& file, const char* format)
    {
        path = file;
        if (avformat_alloc_output_context2(&ctx, nullptr, format, file.c_str()) < 0 || !ctx)
            return false;
        return true;
    }
    bool Begin()
    {
        if (avio_open(&ctx->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
            return false;
        bHeader = avformat_write_header(ctx, nullptr) >= 0;
        return bHeader;
    }
    bool Finish()
    {
        // Tried once only: after a failed trailer (a full disk) the muxer's state is spent, and a
        // second one from the destructor would run on freed buffers.
        bHeader = false;
        bDone = av_write_trailer(ctx) >= 0;
        return bDone;
    }
};

struct CodecCtx {
    AVCodecContext* p = nullptr;
    ~CodecCtx() { avcodec_free_context(&p); }
};

// The size of a channel's pictures, from its first decodable key frame; the reader goes back to
// the start afterwards.
bool ProbeSize(ChannelSource& source, int& width, int& height)
{
    VideoDecoder decoder;
    if (!decoder.Open())
        return false;
    Frame frame;
    std::vector<AvFramePtr> pictures;
    for (int n = 0; n < 500 && source.Read(frame); ++n) {
        if (!frame.IsVideo())
            continue;
        pictures.clear();
        if (decoder.Feed(frame.data.data(), static_cast<int>(frame.data.size()), frame.llTime, frame.IsKey(),
                         pictures) == VideoDecoder::Fed::Decoded &&
            !pictures.empty()) {
            width = pictures[0]->width;
            height = pictures[0]->height;
            break;
        }
    }
    source.SeekBegin();
    return width > 0 && height > 0;
}

// Positions the reader on the last key frame at or before `target` (file time) and hands it out;
// later reads go on after it. Readers may land on a key frame up to a second after the time
// asked for, so an answer past the target is retried further back. A target before the first
// key frame gets the first one.
bool StartAtKeyFrame(ChannelSource& source, int64_t target, Frame& key)
{
    constexpr int kMaxFramesToKey = 2000;
    const int64_t fileStart = source.FileInfo().llStartTime;
    int64_t tryAt = target;
    int64_t backoff = 1000000;
    for (int attempt = 0; attempt < 8; ++attempt) {
        bool positioned = tryAt <= fileStart ? source.SeekBegin() : source.SeekTime(tryAt);
        if (!positioned && !source.SeekBegin())
            return false;
        bool found = false;
        for (int n = 0; n < kMaxFramesToKey && source.Read(key); ++n) {
            if (key.IsKey()) {
                found = true;
                break;
            }
        }
        if (!found)
            return false;
        if (key.llTime <= target || tryAt <= fileStart)
            return true;
        tryAt = std::max(fileStart, tryAt - backoff);
        backoff *= 2;
    }
    return false;
}

}  // namespace

Converter::~Converter()
{
    Stop();
}

bool Converter::IsOwnThread() const
{
    return t_pCurrentConverter == this;
}

int Converter::Open(pluginhost::Plugin* plugin, const _tagRecGroup* group, const int* channels, int count, int mp4,
                    int audio, int* widths, int* heights, std::unique_ptr<Converter>& out)
{
    if (!plugin || !group || count <= 0)
        return AVPLAY_FAIL;
    int n = std::min({count, std::clamp(group->nCount, 0, 16), 16});
    if (!mp4)
        n = std::min(n, 1);  // AVI holds one channel
    if (n <= 0)
        return AVPLAY_FAIL;
    std::unique_ptr<Converter> conv(new Converter());
    if (!conv->m_hold.Take())
        return AVPLAY_FAIL;
    conv->m_plugin = plugin;
    conv->m_bMp4 = mp4 != 0;
    conv->m_nAudio = audio >= 0 && audio < n ? audio : 0;
    if (widths)
        std::memset(widths, 0, 16 * sizeof(int));
    if (heights)
        std::memset(heights, 0, 16 * sizeof(int));
    for (int i = 0; i < n; ++i) {
        Input input;
        input.source = std::make_unique<ChannelSource>();
        char path[261];
        std::memcpy(path, group->szFile[i], 260);
        path[260] = '\0';
        int channel = channels ? channels[i] : group->nChannel[i];
        if (!input.source->Open(plugin, path, channel))
            return AVPLAY_FAIL;
        if (!ProbeSize(*input.source, input.nWidth, input.nHeight))
            return AVPLAY_FAIL;
        if (widths)
            widths[i] = input.nWidth;
        if (heights)
            heights[i] = input.nHeight;
        conv->m_inputs.push_back(std::move(input));
    }
    std::vector<const _tagRecFileInfo*> known;
    for (const Input& input : conv->m_inputs)
        known.push_back(&input.source->FileInfo());
    conv->m_timeline = GroupTimeline::OfGroup(plugin, *group, known);
    out = std::move(conv);
    return AVPLAY_OK;
}

int Converter::SetCallBack(void* user, AVPLAY_CONVERT_CALLBACK cb)
{
    std::lock_guard<std::recursive_mutex> guard(m_cbLock);
    m_pUser = user;
    m_pfn = cb;
    return AVPLAY_OK;
}

int Converter::Start(int startMs, int endMs, const char* path, int option)
{
    if (!path || !path[0] || startMs < 0 || endMs < startMs || m_thread.joinable())
        return AVPLAY_FAIL;
    m_nStartMs = startMs;
    m_nEndMs = endMs;
    m_nOption = std::max(option, 0);
    m_path = path;
    // The target must be writable now, so that a bad path is a refused start, not a late failure.
    FILE* probe = std::fopen(path, "ab");
    if (!probe)
        return AVPLAY_FAIL;
    std::fclose(probe);
    m_bCancel = false;
    {
        std::lock_guard<std::recursive_mutex> guard(m_cbLock);
        m_bCallbacksOn = true;
    }
    m_thread = std::thread([this] { Run(); });
    return AVPLAY_OK;
}

int Converter::Stop()
{
    m_bCancel = true;
    {
        std::lock_guard<std::recursive_mutex> guard(m_cbLock);
        m_bCallbacksOn = false;
    }
    // From inside a callback the thread ends after the callback returns; the destructor joins it
    // (and is never run on that thread: such a handle goes to the reaper).
    if (m_thread.joinable() && !IsOwnThread())
        m_thread.join();
    return AVPLAY_OK;
}

void Converter::Report(int state, int ms)
{
    std::lock_guard<std::recursive_mutex> guard(m_cbLock);
    if (m_bCallbacksOn && m_pfn)
        m_pfn(state, ms, m_pUser);
}

void Converter::Run()
{
    EngineThreadScope engineThread;
    t_pCurrentConverter = this;
    bool ok = m_bMp4 ? RunMp4() : RunAvi();
    if (!Cancelled()) {
        if (ok)
            Report(1, m_nEndMs);
        else
            Report(-1, 0);
        std::lock_guard<std::recursive_mutex> guard(m_cbLock);
        m_bCallbacksOn = false;  // nothing after the last word
    }
    t_pCurrentConverter = nullptr;
}

bool Converter::RunAvi()
{
    Input& in = m_inputs[0];
    ChannelSource& src = *in.source;
    const _tagRecFileInfo& info = src.FileInfo();
    const int fps = info.nFrameRate > 0 && info.nFrameRate <= 120 ? info.nFrameRate : 25;
    const int64_t start = m_timeline.FileTime(0, static_cast<int64_t>(m_nStartMs) * 1000);
    const int64_t end = m_timeline.FileTime(0, static_cast<int64_t>(m_nEndMs) * 1000);

    // A stream copy can only begin on a key frame: the last one at or before the span start.
    Frame frame;
    if (!StartAtKeyFrame(src, start, frame) || frame.llTime > end)
        return false;  // no picture of the channel within the span

    // Frames are held back until two things are known: the key frame the copy starts on (a later
    // one may still come at or before the start) and whether the span has any sound, since the
    // streams are fixed when the header is written and a silent channel gets no sound stream.
    PcmFormat pcm;
    const bool soundFormat = AudioPlayable(src.CodecType(), src.WaveFormat(), pcm);
    constexpr size_t kMaxHeldBytes = 64u << 20;
    std::vector<Frame> held;
    size_t heldBytes = 0;
    bool pastStart = false, haveSound = false, decided = false, more = true;
    held.push_back(std::move(frame));
    heldBytes += held.back().data.size();
    while (!decided && !Cancelled()) {
        if (!src.Read(frame)) {
            more = false;
            break;
        }
        if (frame.IsVideo()) {
            if (frame.llTime > end) {
                held.push_back(std::move(frame));  // ends the copy below
                break;
            }
            if (frame.IsKey() && frame.llTime <= start) {
                held.clear();
                heldBytes = 0;
            } else if (frame.llTime > start) {
                pastStart = true;
            }
        } else if (frame.nType == REC_FRAME_AUDIO) {
            haveSound = haveSound || !frame.data.empty();
        } else {
            continue;  // information frames are not copied
        }
        heldBytes += frame.data.size();
        held.push_back(std::move(frame));
        decided = pastStart && (haveSound || !soundFormat || heldBytes > kMaxHeldBytes);
    }
    if (Cancelled())
        return false;
    if (heldBytes > kMaxHeldBytes)
        haveSound = true;  // undecided after that much: keep the stream rather than lose sound

    Output out;
    if (!out.Create(m_path, "avi"))
        return false;
    AVStream* video = avformat_new_stream(out.ctx, nullptr);
    if (!video)
        return false;
    video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    video->codecpar->codec_id = AV_CODEC_ID_H264;
    video->codecpar->codec_tag = MKTAG('H', '2', '6', '4');
    video->codecpar->width = in.nWidth;
    video->codecpar->height = in.nHeight;
    video->time_base = AVRational{1, fps};
    video->avg_frame_rate = AVRational{fps, 1};

    AVStream* sound = nullptr;
    if (soundFormat && haveSound) {
        sound = avformat_new_stream(out.ctx, nullptr);
        if (!sound)
            return false;
        sound->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        sound->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
        sound->codecpar->sample_rate = pcm.nRate;
        av_channel_layout_default(&sound->codecpar->ch_layout, pcm.nChannels);
        sound->codecpar->bits_per_coded_sample = 16;
        sound->codecpar->block_align = 2 * pcm.nChannels;
        sound->codecpar->bit_rate = 16LL * pcm.nRate * pcm.nChannels;
        sound->time_base = AVRational{1, pcm.nRate};
    }
    if (!out.Begin())
        return false;

    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return false;
    bool started = false, finished = false;
    int64_t lastVideoTime = 0, videoPts = -1, samples = 0;
    int64_t lastReport = -1;
    const int64_t frameUs = 1000000 / fps;
    std::vector<int16_t> pcmSamples;
    // Writes one frame; false on a write failure. Sets `finished` at the first picture past the end.
    auto write = [&](const Frame& f) {
        if (f.IsVideo()) {
            if (f.llTime > end && started) {
                finished = true;
                return true;
            }
            int64_t step = 1;
            if (started) {
                int64_t gap = f.llTime - lastVideoTime;
                // A gap longer than the option (microseconds) is closed up to one frame.
                if (m_nOption > 0 && gap > m_nOption)
                    gap = frameUs;
                step = std::max<int64_t>(1, (gap + frameUs / 2) / frameUs);
            }
            started = true;
            videoPts = videoPts < 0 ? 0 : videoPts + step;
            lastVideoTime = f.llTime;
            // The recording keeps its interleaving, so packets are written as they come, straight
            // from the frame's own bytes: nothing is held or copied again.
            av_packet_unref(packet);
            packet->data = const_cast<uint8_t*>(f.data.data());
            packet->size = static_cast<int>(f.data.size());
            packet->stream_index = video->index;
            packet->pts = packet->dts = av_rescale_q(videoPts, AVRational{1, fps}, video->time_base);
            packet->duration = av_rescale_q(1, AVRational{1, fps}, video->time_base);
            if (f.IsKey())
                packet->flags |= AV_PKT_FLAG_KEY;
            if (av_write_frame(out.ctx, packet) < 0)
                return false;
            int ms = static_cast<int>(std::clamp<int64_t>(m_timeline.GroupTime(0, f.llTime) / 1000, m_nStartMs, m_nEndMs));
            if (lastReport < 0 || ms - lastReport >= 500) {
                lastReport = ms;
                Report(0, ms);
            }
        } else if (f.nType == REC_FRAME_AUDIO && sound && started) {
            if (!DecodeAudioFrame(src.CodecType(), f.data.data(), f.data.size(), pcmSamples) || pcmSamples.empty())
                return true;
            av_packet_unref(packet);
            packet->data = reinterpret_cast<uint8_t*>(pcmSamples.data());
            packet->size = static_cast<int>(pcmSamples.size() * sizeof(int16_t));
            packet->stream_index = sound->index;
            int64_t count = static_cast<int64_t>(pcmSamples.size()) / pcm.nChannels;
            packet->pts = packet->dts = av_rescale_q(samples, AVRational{1, pcm.nRate}, sound->time_base);
            packet->duration = av_rescale_q(count, AVRational{1, pcm.nRate}, sound->time_base);
            samples += count;
            if (av_write_frame(out.ctx, packet) < 0)
                return false;
        }
        return true;
    };
    bool ok = true;
    for (size_t i = 0; ok && !finished && i < held.size(); ++i)
        ok = write(held[i]);
    held.clear();
    held.shrink_to_fit();
    while (ok && more && !finished && !Cancelled() && src.Read(frame))
        ok = write(frame);
    packet->data = nullptr;  // borrowed bytes, not the packet's to free
    packet->size = 0;
    av_packet_free(&packet);
    if (!ok || Cancelled() || !started)
        return false;
    return out.Finish();
}

bool Converter::RunMp4()
{
    const int n = static_cast<int>(m_inputs.size());
    const _tagRecFileInfo& info0 = m_inputs[0].source->FileInfo();
    const int fps = info0.nFrameRate > 0 && info0.nFrameRate <= 120 ? info0.nFrameRate : 25;
    // Every channel keeps its own size in a cell as large as the largest picture.
    int cellW = 0, cellH = 0;
    for (const auto& in : m_inputs) {
        cellW = std::max(cellW, in.nWidth);
        cellH = std::max(cellH, in.nHeight);
    }
    const int cols = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    const int rows = (n + cols - 1) / cols;
    const int outW = (cols * cellW) & ~1, outH = (rows * cellH) & ~1;
    if (outW <= 0 || outH <= 0 || outW > 8192 || outH > 8192)
        return false;

    Output out;
    if (!out.Create(m_path, "mp4"))
        return false;
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264)
        h264 = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!h264)
        return false;
    CodecCtx venc;
    venc.p = avcodec_alloc_context3(h264);
    if (!venc.p)
        return false;
    venc.p->width = outW;
    venc.p->height = outH;
    venc.p->pix_fmt = AV_PIX_FMT_YUV420P;
    venc.p->time_base = AVRational{1, fps};
    venc.p->framerate = AVRational{fps, 1};
    venc.p->gop_size = fps * 2;
    if (out.ctx->oformat->flags & AVFMT_GLOBALHEADER)
        venc.p->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Quality that keeps the recordings' detail (plates, faces) rather than a small file.
    av_opt_set(venc.p->priv_data, "crf", "20", 0);
    av_opt_set(venc.p->priv_data, "preset", "veryfast", 0);
    if (avcodec_open2(venc.p, h264, nullptr) < 0)
        return false;
    AVStream* video = avformat_new_stream(out.ctx, nullptr);
    if (!video || avcodec_parameters_from_context(video->codecpar, venc.p) < 0)
        return false;
    video->time_base = venc.p->time_base;

    // Sound of the chosen channel as AAC.
    ChannelSource& audioSrc = *m_inputs[static_cast<size_t>(m_nAudio)].source;
    PcmFormat pcm;
    CodecCtx aenc;
    AVStream* sound = nullptr;
    SwrContext* swr = nullptr;
    AVAudioFifo* fifo = nullptr;
    if (AudioPlayable(audioSrc.CodecType(), audioSrc.WaveFormat(), pcm)) {
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (aac && (aenc.p = avcodec_alloc_context3(aac))) {
            aenc.p->sample_fmt = AV_SAMPLE_FMT_FLTP;
            aenc.p->sample_rate = pcm.nRate;
            av_channel_layout_default(&aenc.p->ch_layout, pcm.nChannels);
            aenc.p->bit_rate = 64000;
            aenc.p->time_base = AVRational{1, pcm.nRate};
            if (out.ctx->oformat->flags & AVFMT_GLOBALHEADER)
                aenc.p->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            AVChannelLayout layout;
            av_channel_layout_default(&layout, pcm.nChannels);
            if (avcodec_open2(aenc.p, aac, nullptr) >= 0 &&
                swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_FLTP, pcm.nRate, &layout, AV_SAMPLE_FMT_S16,
                                    pcm.nRate, 0, nullptr) >= 0 &&
                swr_init(swr) >= 0) {
                sound = avformat_new_stream(out.ctx, nullptr);
                fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, pcm.nChannels, 4096);
                if (sound && fifo && avcodec_parameters_from_context(sound->codecpar, aenc.p) >= 0)
                    sound->time_base = aenc.p->time_base;
                else
                    sound = nullptr;
            }
        }
    }
    if (!out.Begin()) {
        swr_free(&swr);
        if (fifo)
            av_audio_fifo_free(fifo);
        return false;
    }

    AVPacket* packet = av_packet_alloc();
    AVFrame* canvas = av_frame_alloc();
    AVFrame* aframe = av_frame_alloc();
    bool ok = packet && canvas && aframe;
    if (ok) {
        canvas->format = AV_PIX_FMT_YUV420P;
        canvas->width = outW;
        canvas->height = outH;
        ok = av_frame_get_buffer(canvas, 0) >= 0;
    }
    auto drain = [&](AVCodecContext* enc, AVStream* stream) {
        for (;;) {
            int rc = avcodec_receive_packet(enc, packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0)
                return false;
            av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(out.ctx, packet) < 0)
                return false;
        }
    };
    int64_t audioPts = 0;
    auto encodeAudio = [&](bool flush) {
        if (!sound)
            return true;
        const int frameSize = aenc.p->frame_size > 0 ? aenc.p->frame_size : 1024;
        while (av_audio_fifo_size(fifo) >= frameSize || (flush && av_audio_fifo_size(fifo) > 0)) {
            int take = std::min(frameSize, av_audio_fifo_size(fifo));
            av_frame_unref(aframe);
            aframe->format = AV_SAMPLE_FMT_FLTP;
            aframe->sample_rate = pcm.nRate;
            av_channel_layout_default(&aframe->ch_layout, pcm.nChannels);
            aframe->nb_samples = frameSize;
            if (av_frame_get_buffer(aframe, 0) < 0)
                return false;
            av_samples_set_silence(aframe->extended_data, 0, frameSize, pcm.nChannels, AV_SAMPLE_FMT_FLTP);
            av_audio_fifo_read(fifo, reinterpret_cast<void**>(aframe->extended_data), take);
            aframe->pts = audioPts;
            audioPts += frameSize;
            if (avcodec_send_frame(aenc.p, aframe) < 0 || !drain(aenc.p, sound))
                return false;
        }
        return true;
    };

    struct Track {
        ChannelSource* src;
        VideoDecoder decoder;
        SwsContext* sws = nullptr;
        AvFramePtr shown;     // the picture for the current output time
        AvFramePtr lookahead; // the next picture, later than it
        bool ended = false;
        int64_t fileStart = 0;
        int64_t spanStart = 0;  // file time of the span start
        Frame first;            // the key frame the reading starts on, not yet decoded
        bool hasFirst = false;
    };
    std::vector<std::unique_ptr<Track>> tracks;
    for (int i = 0; ok && i < n; ++i) {
        auto t = std::make_unique<Track>();
        t->src = m_inputs[static_cast<size_t>(i)].source.get();
        t->fileStart = t->src->FileInfo().llStartTime;
        ok = t->decoder.Open();
        t->spanStart = m_timeline.FileTime(i, static_cast<int64_t>(m_nStartMs) * 1000);
        // Decoding starts at the key frame before the span, so that the first output time shows
        // the picture recorded then; a channel without any key frame stays black.
        t->hasFirst = StartAtKeyFrame(*t->src, t->spanStart, t->first);
        t->ended = !t->hasFirst;
        tracks.push_back(std::move(t));
    }
    std::vector<int16_t> pcmSamples;
    Frame frame;
    std::vector<AvFramePtr> pictures;
    // Reads a track on until its look-ahead picture is later than t (file time).
    auto advance = [&](Track& tr, int64_t t, bool isAudio) {
        while (!tr.ended && (!tr.lookahead || tr.lookahead->pts <= t)) {
            if (tr.lookahead)
                tr.shown = std::move(tr.lookahead);
            if (tr.hasFirst) {
                std::swap(frame, tr.first);
                tr.hasFirst = false;
            } else if (!tr.src->Read(frame)) {
                tr.ended = true;
                break;
            }
            if (frame.nType == REC_FRAME_AUDIO) {
                if (!isAudio || !sound || frame.llTime < tr.spanStart)
                    continue;  // sound from before the span would run ahead of the pictures
                if (DecodeAudioFrame(audioSrc.CodecType(), frame.data.data(), frame.data.size(), pcmSamples) &&
                    !pcmSamples.empty()) {
                    int count = static_cast<int>(pcmSamples.size()) / pcm.nChannels;
                    av_frame_unref(aframe);
                    uint8_t* planes[8] = {};
                    int lines = 0;
                    if (av_samples_alloc(planes, &lines, pcm.nChannels, count, AV_SAMPLE_FMT_FLTP, 0) >= 0) {
                        const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(pcmSamples.data())};
                        int got = swr_convert(swr, planes, count, in, count);
                        if (got > 0)
                            av_audio_fifo_write(fifo, reinterpret_cast<void**>(planes), got);
                        av_freep(&planes[0]);
                    }
                }
                continue;
            }
            if (!frame.IsVideo())
                continue;
            pictures.clear();
            if (tr.decoder.Feed(frame.data.data(), static_cast<int>(frame.data.size()), frame.llTime, frame.IsKey(),
                                pictures) != VideoDecoder::Fed::Decoded)
                continue;
            for (auto& p : pictures) {
                if (!tr.lookahead)
                    tr.lookahead = std::move(p);
                else {
                    tr.shown = std::move(tr.lookahead);
                    tr.lookahead = std::move(p);
                }
            }
        }
    };
    const int64_t spanUs = static_cast<int64_t>(m_nEndMs - m_nStartMs) * 1000;
    const int64_t totalFrames = std::max<int64_t>(1, spanUs * fps / 1000000);
    int64_t lastReport = -1;
    for (int64_t k = 0; ok && !Cancelled() && k < totalFrames; ++k) {
        const int64_t offset = static_cast<int64_t>(m_nStartMs) * 1000 + k * 1000000 / fps;
        if (av_frame_make_writable(canvas) < 0) {
            ok = false;
            break;
        }
        // Black cells for channels without a picture yet.
        for (int y = 0; y < outH; ++y)
            std::memset(canvas->data[0] + y * canvas->linesize[0], 16, static_cast<size_t>(outW));
        for (int p = 1; p < 3; ++p)
            for (int y = 0; y < outH / 2; ++y)
                std::memset(canvas->data[p] + y * canvas->linesize[p], 128, static_cast<size_t>(outW / 2));
        bool anyLeft = false;
        for (int i = 0; i < n; ++i) {
            Track& tr = *tracks[static_cast<size_t>(i)];
            advance(tr, m_timeline.FileTime(i, offset), i == m_nAudio);
            anyLeft = anyLeft || !tr.ended;
            // A channel that has not started yet or has ended before the group stays black.
            if (!m_timeline.Covers(i, offset))
                continue;
            AVFrame* pic = tr.shown ? tr.shown.get() : (tr.lookahead ? tr.lookahead.get() : nullptr);
            if (!pic)
                continue;
            int cx = (i % cols) * cellW, cy = (i / cols) * cellH;
            int w = std::min(pic->width, outW - cx) & ~1, h = std::min(pic->height, outH - cy) & ~1;
            if (w <= 0 || h <= 0)
                continue;
            tr.sws = sws_getCachedContext(tr.sws, pic->width, pic->height, static_cast<AVPixelFormat>(pic->format),
                                          w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (!tr.sws)
                continue;
            uint8_t* dst[4] = {canvas->data[0] + cy * canvas->linesize[0] + cx,
                               canvas->data[1] + (cy / 2) * canvas->linesize[1] + cx / 2,
                               canvas->data[2] + (cy / 2) * canvas->linesize[2] + cx / 2, nullptr};
            int dstStride[4] = {canvas->linesize[0], canvas->linesize[1], canvas->linesize[2], 0};
            sws_scale(tr.sws, pic->data, pic->linesize, 0, pic->height, dst, dstStride);
        }
        if (!anyLeft && k > 0)
            break;  // every channel is past its end
        canvas->pts = k;
        if (avcodec_send_frame(venc.p, canvas) < 0 || !drain(venc.p, video) || !encodeAudio(false)) {
            ok = false;
            break;
        }
        int ms = static_cast<int>(offset / 1000);
        if (lastReport < 0 || ms - lastReport >= 500) {
            lastReport = ms;
            Report(0, ms);
        }
    }
    if (ok && !Cancelled()) {
        ok = avcodec_send_frame(venc.p, nullptr) >= 0 && drain(venc.p, video) && encodeAudio(true);
        if (ok && sound)
            ok = avcodec_send_frame(aenc.p, nullptr) >= 0 && drain(aenc.p, sound);
    }
    for (auto& t : tracks)
        sws_freeContext(t->sws);
    av_packet_free(&packet);
    av_frame_free(&canvas);
    av_frame_free(&aframe);
    swr_free(&swr);
    if (fifo)
        av_audio_fifo_free(fifo);
    if (!ok || Cancelled())
        return false;
    return out.Finish();
}

}  // namespace vexor

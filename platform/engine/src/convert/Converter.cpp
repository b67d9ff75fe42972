#include "Converter.h"

#include "../audio/AudioPayload.h"
#include "../decode/VideoDecoder.h"
#include "../thread/Reaper.h"
#include "GridCanvas.h"
#include "Mp4Encoder.h"
#include "OutputFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <cstdio>
#include <cstring>

namespace vexor {

namespace {

thread_local const Converter* t_pCurrentConverter = nullptr;

// The output frame rate: the recording's own, or 25 where it gives none that makes sense.
int OutputRate(const _tagRecFileInfo& info)
{
    return info.nFrameRate > 0 && info.nFrameRate <= 120 ? info.nFrameRate : 25;
}

// The size of a channel's pictures, from its first decodable key frame; the reader goes back to
// the start afterwards.
bool ProbeSize(ChannelSource& source, int& width, int& height)
{
    VideoDecoder decoder;
    if (!decoder.Open()) return false;
    Frame frame;
    std::vector<AvFramePtr> pictures;
    for (int n = 0; n < 500 && source.Read(frame); ++n) {
        if (!frame.IsVideo()) continue;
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
        if (!positioned && !source.SeekBegin()) return false;
        bool found = false;
        for (int n = 0; n < kMaxFramesToKey && source.Read(key); ++n) {
            if (key.IsKey()) {
                found = true;
                break;
            }
        }
        if (!found) return false;
        if (key.llTime <= target || tryAt <= fileStart) return true;
        tryAt = std::max(fileStart, tryAt - backoff);
        backoff *= 2;
    }
    return false;
}

// What a channel's reading thread hands on, in the order it read it: a decoded picture, or (with
// no picture) sound of the span.
struct TrackItem {
    AvFramePtr picture;
    std::vector<int16_t> sound;
};

// One channel of an MP4 conversion read and decoded on a thread of its own, a few pictures ahead
// of the output. The channels decode in parallel this way, each decoder on one thread: frame
// threads would cost about half again as much CPU for the same pictures, which the encoder needs.
class TrackReader {
public:
    ~TrackReader() { Stop(); }

    // Starts with `first` (the key frame the source was positioned after) and reads on through the
    // source. Sound read at or after `soundFrom` (file time) is handed on when `wantSound`.
    void Start(ChannelSource& src, VideoDecoder& decoder, Frame first, bool wantSound, int64_t soundFrom)
    {
        m_thread = std::thread([this, &src, &decoder, first = std::move(first), wantSound, soundFrom]() mutable {
            Read(src, decoder, std::move(first), wantSound, soundFrom);
        });
    }

    // The next item, waiting for it; false once the channel has given all it has (or was stopped).
    bool Next(TrackItem& item)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_cv.wait(guard, [&] { return m_bStopped || !m_items.empty() || m_bDone; });
        if (m_bStopped || m_items.empty()) return false;
        item = std::move(m_items.front());
        m_items.pop_front();
        if (item.picture) --m_nPictures;
        m_cv.notify_all();
        return true;
    }

    // Ends the reading and joins the thread.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_bStopped = true;
            m_cv.notify_all();
        }
        if (m_thread.joinable()) m_thread.join();
    }

private:
    static constexpr int kPicturesAhead = 3;
    static constexpr size_t kItemsAhead = 256;  // sound between pictures counts too

    void Read(ChannelSource& src, VideoDecoder& decoder, Frame frame, bool wantSound, int64_t soundFrom)
    {
        std::vector<AvFramePtr> pictures;
        std::vector<int16_t> samples;
        bool more = true, first = true;
        while (more && !Stopped()) {
            if (!first && !src.Read(frame)) break;
            first = false;
            if (frame.nType == REC_FRAME_AUDIO) {
                // Sound from before the span would run ahead of the pictures.
                if (wantSound && frame.llTime >= soundFrom &&
                    DecodeAudioFrame(src.CodecType(), frame.data.data(), frame.data.size(), samples) &&
                    !samples.empty())
                    more = Push(TrackItem{nullptr, samples});
                continue;
            }
            if (!frame.IsVideo()) continue;
            pictures.clear();
            if (decoder.Feed(frame.data.data(), static_cast<int>(frame.data.size()), frame.llTime, frame.IsKey(),
                             pictures) != VideoDecoder::Fed::Decoded)
                continue;
            for (auto& p : pictures)
                more = more && Push(TrackItem{std::move(p), {}});
        }
        if (more && !Stopped()) {
            // A decoder may still hold the last pictures.
            pictures.clear();
            decoder.Drain(pictures);
            for (auto& p : pictures)
                if (!Push(TrackItem{std::move(p), {}})) break;
        }
        std::lock_guard<std::mutex> guard(m_lock);
        m_bDone = true;
        m_cv.notify_all();
    }

    bool Stopped()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_bStopped;
    }

    // Queues an item once there is room; false when stopped meanwhile.
    bool Push(TrackItem item)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_cv.wait(guard, [&] {
            return m_bStopped || (m_items.size() < kItemsAhead && (!item.picture || m_nPictures < kPicturesAhead));
        });
        if (m_bStopped) return false;
        if (item.picture) ++m_nPictures;
        m_items.push_back(std::move(item));
        m_cv.notify_all();
        return true;
    }

    std::mutex m_lock;
    std::condition_variable m_cv;
    std::deque<TrackItem> m_items;
    int m_nPictures = 0;
    bool m_bDone = false, m_bStopped = false;
    std::thread m_thread;
};

// One channel of an MP4 conversion, taken on as the output time advances: the picture for the
// current output time and the next one after it.
struct GridTrack {
    ChannelSource* src = nullptr;
    VideoDecoder decoder;
    AvFramePtr shown;      // the picture for the current output time
    AvFramePtr lookahead;  // the next picture, later than it
    bool ended = false;
    TrackReader reader;  // last: stopped and joined before the decoder and pictures go

    const AVFrame* Picture() const { return shown ? shown.get() : lookahead.get(); }
};

// Takes a track on until its look-ahead picture is later than t (file time). The sound read on
// the way is appended to `sound` (the reader hands on sound only for the channel whose is wanted).
void Advance(GridTrack& tr, int64_t t, std::vector<int16_t>* sound)
{
    TrackItem item;
    while (!tr.ended && (!tr.lookahead || tr.lookahead->pts <= t)) {
        if (tr.lookahead) tr.shown = std::move(tr.lookahead);
        if (!tr.reader.Next(item)) {
            tr.ended = true;
            break;
        }
        if (item.picture)
            tr.lookahead = std::move(item.picture);
        else if (sound)
            sound->insert(sound->end(), item.sound.begin(), item.sound.end());
    }
}

// An output picture on its way from the composing thread to the encoder, with the chosen channel's
// sound read while it was made.
struct GridSlot {
    GridCanvas canvas;
    std::vector<int16_t> sound;
    int64_t index = 0;
    int spanMs = 0;
};

// Slots handed between the composing thread and the encoding one: free ones to fill, filled ones
// in output order. Either side may stop the other.
class GridQueue {
public:
    explicit GridQueue(std::vector<GridSlot>& slots)
    {
        for (GridSlot& slot : slots)
            m_free.push_back(&slot);
    }
    // A free slot, or null once the encoder stopped.
    GridSlot* TakeFree()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_cv.wait(guard, [&] { return m_bStopped || !m_free.empty(); });
        if (m_bStopped) return nullptr;
        GridSlot* slot = m_free.front();
        m_free.pop_front();
        return slot;
    }
    void PutFilled(GridSlot* slot)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_filled.push_back(slot);
        m_cv.notify_all();
    }
    // The next filled slot, or null once the composer finished (or stopped) and none is left.
    GridSlot* TakeFilled()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_cv.wait(guard, [&] { return m_bStopped || m_bComposed || !m_filled.empty(); });
        if (m_bStopped || m_filled.empty()) return nullptr;
        GridSlot* slot = m_filled.front();
        m_filled.pop_front();
        return slot;
    }
    void PutFree(GridSlot* slot)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_free.push_back(slot);
        m_cv.notify_all();
    }
    // The composer is done; `ok` false when it failed.
    void Composed(bool ok)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bComposed = true;
        m_bComposedOk = ok;
        m_cv.notify_all();
    }
    bool ComposedOk()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_bComposed && m_bComposedOk;
    }
    void Stop()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bStopped = true;
        m_cv.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::deque<GridSlot*> m_free, m_filled;
    bool m_bComposed = false, m_bComposedOk = false, m_bStopped = false;
};

}  // namespace

Converter::~Converter() { Stop(); }

bool Converter::IsOwnThread() const { return t_pCurrentConverter == this; }

int Converter::Open(pluginhost::Plugin* plugin, const _tagRecGroup* group, const int* channels, int count, int mp4,
                    int audio, int* widths, int* heights, std::unique_ptr<Converter>& out)
{
    if (!plugin || !group || count <= 0) return AVPLAY_FAIL;
    int n = std::min({count, std::clamp(group->nCount, 0, 16), 16});
    if (!mp4) n = std::min(n, 1);  // AVI holds one channel
    if (n <= 0) return AVPLAY_FAIL;
    std::unique_ptr<Converter> conv(new Converter());
    if (!conv->m_hold.Take()) return AVPLAY_FAIL;
    conv->m_plugin = plugin;
    conv->m_bMp4 = mp4 != 0;
    conv->m_nAudio = audio >= 0 && audio < n ? audio : 0;
    if (widths) std::memset(widths, 0, 16 * sizeof(int));
    if (heights) std::memset(heights, 0, 16 * sizeof(int));
    for (int i = 0; i < n; ++i) {
        Input input;
        input.source = std::make_unique<ChannelSource>();
        char path[261];
        std::memcpy(path, group->szFile[i], 260);
        path[260] = '\0';
        int channel = channels ? channels[i] : group->nChannel[i];
        if (!input.source->Open(plugin, path, channel)) return AVPLAY_FAIL;
        if (!ProbeSize(*input.source, input.nWidth, input.nHeight)) return AVPLAY_FAIL;
        if (widths) widths[i] = input.nWidth;
        if (heights) heights[i] = input.nHeight;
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
    if (!path || !path[0] || startMs < 0 || endMs < startMs || m_thread.joinable()) return AVPLAY_FAIL;
    m_nStartMs = startMs;
    m_nEndMs = endMs;
    m_bNoReplace = option >= 0 && (option & VEXOR_CONVERT_NO_REPLACE) != 0;
    m_nOption = std::max(option & ~VEXOR_CONVERT_NO_REPLACE, 0);
    m_path = path;
    // The target must be writable now, so that a bad path is a refused start, not a late failure.
    // The probe neither makes the file nor touches an older one of its name.
    if (!OutputFile::CanWrite(m_path, m_bNoReplace)) return AVPLAY_FAIL;
    m_bCancel = false;
    // The thread is made and stored under the callback lock: every callback takes that lock, so a
    // Stop from the very first one sees m_thread whole.
    std::lock_guard<std::recursive_mutex> guard(m_cbLock);
    m_bCallbacksOn = true;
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
    if (m_thread.joinable() && !IsOwnThread()) m_thread.join();
    return AVPLAY_OK;
}

void Converter::Report(int state, int ms)
{
    std::lock_guard<std::recursive_mutex> guard(m_cbLock);
    if (m_bCallbacksOn && m_pfn) m_pfn(state, ms, m_pUser);
}

void Converter::ReportProgress(int ms)
{
    // Every half second of the span at most: the program redraws its progress for each.
    if (m_nLastReport < 0 || ms - m_nLastReport >= 500) {
        m_nLastReport = ms;
        Report(0, ms);
    }
}

void Converter::Run()
{
    EngineThreadScope engineThread;
    t_pCurrentConverter = this;
    m_nLastReport = -1;
    OutputFile::TakeThreadError();
    const Result result = m_bMp4 ? RunMp4() : RunAvi();
    const int error = OutputFile::TakeThreadError();
    if (!Cancelled()) {
        if (result == Result::Written)
            Report(1, m_nEndMs);
        else if (result == Result::Nothing)
            Report(AVPLAY_CONVERT_NOTHING, m_nEndMs);
        else
            Report(-1, error);  // the system's reason, when it was the system's
        std::lock_guard<std::recursive_mutex> guard(m_cbLock);
        m_bCallbacksOn = false;  // nothing after the last word
    }
    t_pCurrentConverter = nullptr;
}

bool Converter::KeepsLastPicture() const { return static_cast<int64_t>(m_nEndMs) * 1000 >= m_timeline.Length(); }

Converter::Result Converter::RunAvi()
{
    Input& in = m_inputs[0];
    ChannelSource& src = *in.source;
    const _tagRecFileInfo& info = src.FileInfo();
    const int fps = OutputRate(info);
    const int64_t start = m_timeline.FileTime(0, static_cast<int64_t>(m_nStartMs) * 1000);
    const int64_t end = m_timeline.FileTime(0, static_cast<int64_t>(m_nEndMs) * 1000);
    const bool keepsLast = KeepsLastPicture();
    auto pastEnd = [&](int64_t t) { return keepsLast ? t > end : t >= end; };

    // A stream copy can only begin on a key frame: the last one at or before the span start.
    Frame frame;
    if (!StartAtKeyFrame(src, start, frame)) return Result::Failed;
    if (pastEnd(frame.llTime)) return Result::Nothing;  // the channel's pictures begin after the span

    // Frames are held back until two things are known: the key frame the copy starts on (a later
    // one may still come at or before the start) and whether the span has any sound, since the
    // streams are fixed when the header is written and a silent channel gets no sound stream.
    PcmFormat pcm;
    const bool soundFormat = AudioPlayable(src.CodecType(), src.WaveFormat(), pcm);
    constexpr size_t kMaxHeldBytes = 64u << 20;
    std::vector<Frame> held;
    size_t heldBytes = 0;
    bool pastStart = false, haveSound = false, decided = false, more = true;
    // Whether a picture recorded inside the span was read: without one the copy would hold only
    // pictures of another time.
    bool inside = frame.llTime >= start;
    held.push_back(std::move(frame));
    heldBytes += held.back().data.size();
    while (!decided && !Cancelled()) {
        if (!src.Read(frame)) {
            more = false;
            break;
        }
        if (frame.IsVideo()) {
            if (pastEnd(frame.llTime)) {
                held.push_back(std::move(frame));  // ends the copy below
                break;
            }
            inside = inside || frame.llTime >= start;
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
    if (Cancelled()) return Result::Failed;
    if (!inside) return Result::Nothing;
    if (heldBytes > kMaxHeldBytes)
        haveSound = true;  // undecided after that much: keep the stream rather than lose sound

    OutputFile out;
    if (!out.Create(m_path, "avi")) return Result::Failed;
    AVStream* video = avformat_new_stream(out.Context(), nullptr);
    if (!video) return Result::Failed;
    video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    video->codecpar->codec_id = AV_CODEC_ID_H264;
    video->codecpar->codec_tag = MKTAG('H', '2', '6', '4');
    video->codecpar->width = in.nWidth;
    video->codecpar->height = in.nHeight;
    video->time_base = AVRational{1, fps};
    video->avg_frame_rate = AVRational{fps, 1};

    AVStream* sound = nullptr;
    if (soundFormat && haveSound) {
        sound = avformat_new_stream(out.Context(), nullptr);
        if (!sound) return Result::Failed;
        sound->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        sound->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
        sound->codecpar->sample_rate = pcm.nRate;
        av_channel_layout_default(&sound->codecpar->ch_layout, pcm.nChannels);
        sound->codecpar->bits_per_coded_sample = 16;
        sound->codecpar->block_align = 2 * pcm.nChannels;
        sound->codecpar->bit_rate = 16LL * pcm.nRate * pcm.nChannels;
        sound->time_base = AVRational{1, pcm.nRate};
    }
    if (!out.Begin()) return Result::Failed;

    AVPacket* packet = av_packet_alloc();
    if (!packet) return Result::Failed;
    bool started = false, finished = false;
    int64_t lastVideoTime = 0, videoPts = -1, samples = 0;
    const int64_t frameUs = 1000000 / fps;
    std::vector<int16_t> pcmSamples;
    // Writes one frame; false on a write failure. Sets `finished` at the first picture past the end.
    auto write = [&](const Frame& f) {
        if (f.IsVideo()) {
            if (pastEnd(f.llTime) && started) {
                finished = true;
                return true;
            }
            int64_t step = 1;
            if (started) {
                int64_t gap = f.llTime - lastVideoTime;
                // A gap longer than the option (microseconds) is closed up to one frame.
                if (m_nOption > 0 && gap > m_nOption) gap = frameUs;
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
            if (f.IsKey()) packet->flags |= AV_PKT_FLAG_KEY;
            if (av_write_frame(out.Context(), packet) < 0) return false;
            ReportProgress(
                static_cast<int>(std::clamp<int64_t>(m_timeline.GroupTime(0, f.llTime) / 1000, m_nStartMs, m_nEndMs)));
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
            if (av_write_frame(out.Context(), packet) < 0) return false;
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
    if (!ok || Cancelled() || !started) return Result::Failed;
    return out.Finish(m_bNoReplace) ? Result::Written : Result::Failed;
}

Converter::Result Converter::RunMp4()
{
    const int n = static_cast<int>(m_inputs.size());
    const int fps = OutputRate(m_inputs[0].source->FileInfo());
    std::vector<GridCanvas::Size> panes;
    for (const Input& in : m_inputs)
        panes.push_back({in.nWidth, in.nHeight});
    // A few output pictures in flight: one being encoded, the next ones composed meanwhile.
    constexpr int kSlots = 3;
    std::vector<GridSlot> slots(kSlots);
    for (GridSlot& slot : slots)
        if (!slot.canvas.Layout(panes)) return Result::Failed;
    const GridCanvas& layout = slots[0].canvas;
    bool ok = true;
    for (GridSlot& slot : slots)
        ok = ok && slot.canvas.Allocate();

    // Each channel decodes on its own reading thread; only where there are more cores than two for
    // each channel do its decoder's frame threads pay for themselves.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int threads = std::max(1, cores / (2 * n));
    std::vector<std::unique_ptr<GridTrack>> tracks;
    // Sound of the chosen channel as AAC; read along whenever it can be played, since the
    // composer starts before the encoder knows whether it could open its sound stream.
    ChannelSource& audioSrc = *m_inputs[static_cast<size_t>(m_nAudio)].source;
    PcmFormat pcm;
    const bool withSound = AudioPlayable(audioSrc.CodecType(), audioSrc.WaveFormat(), pcm);
    for (int i = 0; ok && i < n; ++i) {
        auto t = std::make_unique<GridTrack>();
        t->src = m_inputs[static_cast<size_t>(i)].source.get();
        ok = t->decoder.Open(threads);
        // Decoding starts at the key frame before the span, so that the first output time shows
        // the picture recorded then; a channel without any key frame stays black. The channel
        // starts reading and decoding at once, while the others and the encoder open.
        const int64_t spanStart = m_timeline.FileTime(i, static_cast<int64_t>(m_nStartMs) * 1000);
        Frame first;
        t->ended = !StartAtKeyFrame(*t->src, spanStart, first);
        if (ok && !t->ended)
            t->reader.Start(*t->src, t->decoder, std::move(first), withSound && i == m_nAudio, spanStart);
        tracks.push_back(std::move(t));
    }
    if (!ok) return Result::Failed;
    const int64_t startUs = static_cast<int64_t>(m_nStartMs) * 1000, endUs = static_cast<int64_t>(m_nEndMs) * 1000;
    const int64_t spanUs = endUs - startUs;
    // Output times start + k / fps before the end; where the span reaches the group's end, also
    // the one at the end (the channels' last pictures end the output there or earlier).
    const bool keepsLast = KeepsLastPicture();
    const int64_t totalFrames = keepsLast ? spanUs * fps / 1000000 + 1 : (spanUs * fps + 999999) / 1000000;
    const int64_t frameUs = 1000000 / fps;
    // Set by the composer when a picture recorded inside the span was placed; read after it joined.
    bool recorded = false;

    // Reading, decoding and composing run on their own thread while this one encodes: the
    // encoder's own threads are kept fed instead of waiting for the next picture.
    GridQueue queue(slots);
    auto compose = [&] {
        bool fine = true;
        for (int64_t k = 0; fine && !Cancelled() && k < totalFrames; ++k) {
            GridSlot* slot = queue.TakeFree();
            if (!slot) break;
            const int64_t offset = static_cast<int64_t>(m_nStartMs) * 1000 + k * 1000000 / fps;
            slot->sound.clear();
            if (!slot->canvas.Begin()) {
                fine = false;
                queue.PutFree(slot);
                break;
            }
            bool anyLeft = false;
            for (int i = 0; i < n; ++i) {
                GridTrack& tr = *tracks[static_cast<size_t>(i)];
                const int64_t t = m_timeline.FileTime(i, offset);
                Advance(tr, t, withSound && i == m_nAudio ? &slot->sound : nullptr);
                // A channel that has read all it has still shows its last picture for that
                // picture's own frame time.
                const AVFrame* last = tr.Picture();
                anyLeft = anyLeft || !tr.ended || (last && t < last->pts + frameUs);
                // A channel that has not started yet or has ended before the group stays black.
                if (!m_timeline.Covers(i, offset)) continue;
                slot->canvas.Place(i, last);
                if (last) {
                    const int64_t at = m_timeline.GroupTime(i, last->pts);
                    recorded = recorded || (at >= startUs && (at < endUs || (keepsLast && at <= endUs)));
                }
            }
            slot->canvas.Finish();
            if (!anyLeft && k > 0) {  // every channel is past its last picture
                queue.PutFree(slot);
                break;
            }
            slot->index = k;
            slot->spanMs = static_cast<int>(offset / 1000);
            queue.PutFilled(slot);
        }
        // The readers may be waiting for room: nothing more is taken from them.
        for (auto& tr : tracks)
            tr->reader.Stop();
        queue.Composed(fine);
    };
    // The composer starts while the encoder opens, so that its first pictures are ready for it.
    std::thread composer(compose);
    Mp4Encoder encoder;
    if (!encoder.Open(m_path, layout.Width(), layout.Height(), fps, withSound ? &pcm : nullptr)) {
        queue.Stop();
        composer.join();
        return Result::Failed;
    }
    while (GridSlot* slot = queue.TakeFilled()) {
        if (encoder.HasSound()) encoder.AddSound(slot->sound.data(), slot->sound.size());
        ok = encoder.EncodePicture(slot->canvas.Picture(), slot->index);
        const int spanMs = slot->spanMs;
        queue.PutFree(slot);
        if (!ok || Cancelled()) break;
        ReportProgress(spanMs);
    }
    queue.Stop();
    composer.join();
    ok = ok && queue.ComposedOk();
    if (!ok || Cancelled()) return Result::Failed;
    // Only black cells, or pictures of another time: the encoder's file is dropped unwritten.
    if (!recorded) return Result::Nothing;
    if (!encoder.Flush()) return Result::Failed;
    return encoder.Finish(m_bNoReplace) ? Result::Written : Result::Failed;
}

}  // namespace vexor

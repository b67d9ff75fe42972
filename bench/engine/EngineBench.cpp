// Engine benchmarks. Each pair does the same work twice in one process, once through the engine
// and once with the bare libraries, on footage like a recorder's (704 x 576, a textured scene
// panning past with sensor noise, about 2 Mbit/s):
//   DecodePresent  a channel of 64 s (1 600 pictures, a few seconds a side) played by the running
//                  loop at the uncapped rate into a shown window that paints (pictures the window
//                  is ready for are converted to RGB32 at its size) vs libavcodec decoding every
//                  picture and swscale converting as many to RGB32 as the window painted, spread
//                  over the run; the ratio is over all timed turns                goal ratio >= 0.95
//   NineChannels   nine channels played with the clock at its fastest: pictures presented per
//                  second vs nine bare decoders of the same files in parallel     goal ratio >= 0.85
//                  (and realtime_x >= 4 on two cores: run under taskset -c 0,1)
//   AviConvert     AVI conversion of a 20 s span vs reading the span's frames through the plug-in
//                  and writing them with libavformat's AVI muxer                  goal ratio >= 0.9
//   Seek           SetPlayTime to targets over the whole file until the picture is shown vs a fresh
//                  decoder decoding from the key frame before the target         goal ratio <= 1.1
//   Mp4Grid        MP4 conversion of four silent channels side by side (12 s, 2 x 2 grid) vs the
//                  pipeline ffmpeg would run: four libavcodec decoders with ffmpeg's threading,
//                  swscale of each picture into the same grid, libx264 with the same options and
//                  libavformat's MP4 muxer, the file flushed to disk on both   goal ratio >= 1.0
//                  (and, when an ffmpeg program is installed, the same grid made by it with
//                  xstack from the pictures as raw H.264 streams: ratio_ffmpeg)
//   Memory         resident growth of 1, 4 and 9 channels playing at 1x into shown panes, each in a
//                  fresh child process, vs bare decoders the same way    goal per added channel <= 5 MB
// Opening files is outside the timings on both sides. Each benchmark reports its ratio per
// repetition; run with --benchmark_repetitions=N for min/median/max.
#include <AvFileApi.h>
#include <vexor/AvPlayApi.h>

#include <recgen/AviWriter.h>
#include <recgen/Encoder.h>
#include <recgen/QelsWriter.h>

#include "Mp4VideoSettings.h"

#include <win/ui/QtBridge.h>
#include <win/ui/VideoSurface.h>
#include <win/ui/Wnd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kW = 704, kH = 576, kFps = 25, kGop = 25;
constexpr int kPlaySeconds = 8;
// DecodePresent's channel: long enough that a turn takes seconds, not a fraction of one.
constexpr int kPresentSeconds = 64;
constexpr int kAviSeconds = 24;
constexpr int kChannels = 9;
// The converted span: 20 s starting in the middle of a group of pictures.
constexpr int kSpanStartMs = 1500, kSpanEndMs = 21500;
constexpr int kGridChannels = 4, kGridSeconds = 12;

struct Data {
    std::string root, day, aviRoot, aviDay, aviFile;
    std::vector<recgen::EncodedFrame> frames;  // kAviSeconds of pictures; the first kPlaySeconds play
    std::string nineDay;                       // one AVI group of kChannels channels
    std::string gridDay;                       // kGridChannels silent channels of kGridSeconds
    std::string presentDay;                    // one channel of kPresentSeconds, `frames` over again
};
Data* g_data = nullptr;

// Picture k of DecodePresent's channel: the footage over again from its first picture.
const recgen::EncodedFrame& PresentFrame(size_t k) { return g_data->frames[k % g_data->frames.size()]; }

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void CollectGroup(void* record, void* user)
{
    static_cast<std::vector<_tagRecGroup>*>(user)->push_back(*static_cast<_tagRecGroup*>(record));
}

// The .h264 family groups eight files at most; the AVI family keeps all nine channels in one group.
_tagRecGroup NineGroup()
{
    std::vector<_tagRecGroup> groups;
    AVPLAY_SearchFile(g_data->nineDay.c_str(), "recvrn.so", &groups, CollectGroup);
    if (groups.size() != 1 || groups[0].nCount != kChannels) std::abort();
    return groups[0];
}

_tagRecGroup QelsGroup(const std::string& day)
{
    std::vector<_tagRecGroup> groups;
    AVPLAY_SearchFile(day.c_str(), "recqels.so", &groups, CollectGroup);
    return groups.empty() ? _tagRecGroup{} : groups[0];
}

void Prepare()
{
    if (g_data) return;
    g_data = new Data();
    std::string templ = (fs::temp_directory_path() / "korvane-bench-XXXXXX").string();
    if (!mkdtemp(templ.data())) std::abort();
    g_data->root = templ + "/";
    g_data->day = g_data->root + "2026-12-14/";
    g_data->aviRoot = g_data->root + "avi/";
    g_data->aviDay = g_data->aviRoot + "2026-12-14/";
    fs::create_directories(g_data->day);
    fs::create_directories(g_data->aviDay);
    recgen::EncoderConfig vc;
    vc.width = kW;
    vc.height = kH;
    vc.fps = kFps;
    vc.gop = kGop;
    vc.realistic = true;
    g_data->frames = recgen::EncodeFrames(vc, kAviSeconds * kFps);
    if (g_data->frames.size() != static_cast<size_t>(kAviSeconds * kFps)) std::abort();
    const std::vector<recgen::EncodedFrame> play(g_data->frames.begin(), g_data->frames.begin() + kPlaySeconds * kFps);
    size_t bytes = 0;
    for (const auto& f : play)
        bytes += f.data.size();
    std::printf("footage: %dx%d, %.2f Mbit/s\n", kW, kH, bytes * 8.0 / kPlaySeconds / 1e6);
    // One .h264 recording per channel in `day`, all of the same pictures, starting at 10:00.
    auto writeQels = [&](const std::string& day, int channels, int seconds, recgen::AudioKind audio) {
        const std::vector<recgen::EncodedFrame> frames(g_data->frames.begin(), g_data->frames.begin() + seconds * kFps);
        for (int ch = 1; ch <= channels; ++ch) {
            recgen::QelsRecordingPlan plan;
            plan.path = day + recgen::QelsFileName(ch, 10, 0, 0, false);
            plan.header.hour = 10;
            plan.video = vc;
            plan.seconds = seconds;
            plan.audio = audio;
            plan.timeBaseUs = 36000LL * 1000000;
            recgen::WriteQelsRecording(plan, frames);
        }
    };
    writeQels(g_data->day, kChannels, kPlaySeconds, recgen::AudioKind::Pcm);
    recgen::AviWriterConfig config;
    config.nWidth = kW;
    config.nHeight = kH;
    config.dwRate = kFps;
    recgen::CAviWriter writer;
    g_data->aviFile = g_data->aviDay + recgen::MakeAviRecordingName(10, 0, 0, false, 1);
    writer.Open(g_data->aviFile, config);
    std::vector<uint8_t> audio(640, 0);
    for (const auto& f : g_data->frames) {
        writer.AddVideo(f.data.data(), f.data.size(), f.key);
        writer.AddAudio(audio.data(), audio.size());
    }
    writer.Close();
    g_data->nineDay = g_data->root + "nine/2026-12-14/";
    fs::create_directories(g_data->nineDay);
    for (int ch = 0; ch < kChannels; ++ch) {
        recgen::CAviWriter channel;
        channel.Open(g_data->nineDay + recgen::MakeAviRecordingName(10, 0, 0, false, ch), config);
        for (const auto& f : play)
            channel.AddVideo(f.data.data(), f.data.size(), f.key);
        channel.Close();
    }
    g_data->gridDay = g_data->root + "grid/2026-12-14/";
    fs::create_directories(g_data->gridDay);
    // Silent: the grid's reference pipeline has no sound to encode either.
    writeQels(g_data->gridDay, kGridChannels, kGridSeconds, recgen::AudioKind::None);
    // Every key frame starts a closed group of pictures, so the footage may run again from its first.
    g_data->presentDay = g_data->root + "present/2026-12-14/";
    fs::create_directories(g_data->presentDay);
    recgen::QelsRecordingPlan plan;
    plan.path = g_data->presentDay + recgen::QelsFileName(1, 10, 0, 0, false);
    plan.header.hour = 10;
    plan.video = vc;
    plan.seconds = kPresentSeconds;
    plan.audio = recgen::AudioKind::Pcm;
    plan.timeBaseUs = 36000LL * 1000000;
    std::vector<recgen::EncodedFrame> present;
    for (int k = 0; k < kPresentSeconds * kFps; ++k)
        present.push_back(PresentFrame(static_cast<size_t>(k)));
    recgen::WriteQelsRecording(plan, present);
    AVPLAY_Initialize();
}

// A bare decoder that converts every picture to RGB32, as a window shows it.
class BareDecoder {
public:
    BareDecoder()
    {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        m_ctx = avcodec_alloc_context3(codec);
        m_ctx->thread_count = 1;
        avcodec_open2(m_ctx, codec, nullptr);
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
    }
    ~BareDecoder()
    {
        sws_freeContext(m_sws);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_ctx);
    }
    BareDecoder(const BareDecoder&) = delete;
    BareDecoder& operator=(const BareDecoder&) = delete;

    // Decodes frames [first, first + count) of DecodePresent's channel (the footage, repeated past
    // its end) and converts `converted` of the pictures (all when it is count), spread evenly over
    // them. Pictures out.
    int Decode(size_t first, size_t count, size_t converted)
    {
        int pictures = 0;
        for (size_t i = first; i < first + count; ++i) {
            const auto& f = PresentFrame(i);
            av_new_packet(m_packet, static_cast<int>(f.data.size()));
            std::memcpy(m_packet->data, f.data.data(), f.data.size());
            avcodec_send_packet(m_ctx, m_packet);
            av_packet_unref(m_packet);
            while (avcodec_receive_frame(m_ctx, m_frame) >= 0) {
                const size_t k = static_cast<size_t>(pictures++);
                // Picture k is converted when it brings the share of pictures converted so far up
                // to the next whole one.
                if ((k + 1) * converted / count > k * converted / count) Convert();
            }
        }
        return pictures;
    }

private:
    void Convert()
    {
        if (m_image.width() != m_frame->width || m_image.height() != m_frame->height)
            m_image = QImage(m_frame->width, m_frame->height, QImage::Format_RGB32);
        m_sws = sws_getCachedContext(m_sws, m_frame->width, m_frame->height,
                                     static_cast<AVPixelFormat>(m_frame->format), m_frame->width, m_frame->height,
                                     AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
        uint8_t* dst[1] = {m_image.bits()};
        int stride[1] = {static_cast<int>(m_image.bytesPerLine())};
        sws_scale(m_sws, m_frame->data, m_frame->linesize, 0, m_frame->height, dst, stride);
        benchmark::DoNotOptimize(m_image.constBits());
    }

    AVCodecContext* m_ctx = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    SwsContext* m_sws = nullptr;
    QImage m_image;
};

class Pane : public CWnd {};

// Counts a window's paints: the pictures it really showed.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// On an engine thread: ends the benchmark thread's event loop.
void QuitOnEnd(int, void* user)
{
    QMetaObject::invokeMethod(static_cast<QEventLoop*>(user), "quit", Qt::QueuedConnection);
}

void BM_DecodePresent(benchmark::State& state)
{
    Prepare();
    _tagRecGroup warm = QelsGroup(g_data->day), group = QelsGroup(g_data->presentDay);
    Pane pane;
    pane.CreateEx(0, nullptr, L"pane", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, nullptr, 0);
    HWND windows[1] = {pane.m_hWnd};
    PaintCounter counter;
    auto surface = win::ui::VideoSurface::ForWindow(pane.m_hWnd);
    // The running playback loop at the uncapped rate into a shown window of the picture's size,
    // with the event loop running so that the window paints what the engine composes for it.
    auto engine = [&](_tagRecGroup& played, int* pictures, int* painted) {
        int h = 0;
        AVPLAY_OpenFile("recqels.so", &played, played.nChannel, windows, 1, nullptr, 0, 1, &h);
        QEventLoop ended;
        AVPLAY_SetEndCallBack(h, &ended, QuitOnEnd);
        AVPLAY_SetPlayRate(h, 6);
        QTimer::singleShot(60000, &ended, &QEventLoop::quit);
        const uint64_t frames0 = surface->FrameCount();
        const int paints0 = counter.paints;
        auto t0 = Clock::now();
        AVPLAY_Play(h);
        ended.exec();
        double s = Seconds(t0, Clock::now());
        AVPLAY_CloseFile(h);
        *pictures = static_cast<int>(surface->FrameCount() - frames0);
        *painted = counter.paints - paints0;
        return s;
    };
    // The same work: every picture decoded, as many converted as the engine's window painted.
    auto bare = [](int pictures, int painted) {
        BareDecoder decoder;
        auto t0 = Clock::now();
        decoder.Decode(0, static_cast<size_t>(pictures), static_cast<size_t>(std::clamp(painted, 0, pictures)));
        return Seconds(t0, Clock::now());
    };
    int n = 0, painted = 0;
    // Untimed, on the short channel: lazy binding and the first heap growth.
    engine(warm, &n, &painted);
    // Filters run newest first: this one sees the paints before the surface's painter takes them.
    WidgetFromHwnd(pane.m_hWnd)->installEventFilter(&counter);
    bare(n, n);
    double engineTotal = 0, bareTotal = 0;
    int64_t pictureTotal = 0, paintedTotal = 0;
    for (auto _ : state) {
        double e = engine(group, &n, &painted);
        double b = bare(n, painted);
        state.SetIterationTime(e);
        engineTotal += e;
        bareTotal += b;
        pictureTotal += n;
        paintedTotal += painted;
    }
    const auto turns = static_cast<double>(state.iterations());
    state.counters["pictures"] = static_cast<double>(pictureTotal) / turns;
    state.counters["painted"] = static_cast<double>(paintedTotal) / turns;
    state.counters["engine_fps"] = static_cast<double>(pictureTotal) / engineTotal;
    state.counters["bare_fps"] = static_cast<double>(pictureTotal) / bareTotal;
    state.counters["ratio"] = bareTotal / engineTotal;  // goal >= 0.95
    pane.DestroyWindow();
}
BENCHMARK(BM_DecodePresent)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_NineChannels(benchmark::State& state)
{
    Prepare();
    _tagRecGroup group = NineGroup();
    const int framesPerChannel = kPlaySeconds * kFps;
    // The end notice comes from an engine thread; the wait is on a condition, not a poll.
    struct End {
        std::mutex lock;
        std::condition_variable cv;
        bool ended = false;
        static void On(int, void* user)
        {
            auto* e = static_cast<End*>(user);
            std::lock_guard<std::mutex> guard(e->lock);
            e->ended = true;
            e->cv.notify_all();
        }
    };
    // Pictures are counted where they arrive, at the panes' surfaces, so that pictures the clock
    // skipped do not count as work done.
    std::vector<std::unique_ptr<Pane>> panes;
    HWND windows[kChannels] = {};
    std::vector<std::shared_ptr<win::ui::VideoSurface>> surfaces;
    for (int i = 0; i < kChannels; ++i) {
        panes.push_back(std::make_unique<Pane>());
        panes.back()->CreateEx(0, nullptr, L"pane", WS_POPUP, 0, 0, kW / 3, kH / 3, nullptr, 0);
        windows[i] = panes.back()->m_hWnd;
        surfaces.push_back(win::ui::VideoSurface::ForWindow(windows[i]));
    }
    auto presented = [&] {
        uint64_t n = 0;
        for (const auto& surface : surfaces)
            n += surface->FrameCount();
        return static_cast<double>(n);
    };
    auto engine = [&] {
        int h = 0;
        if (AVPLAY_OpenFile("recvrn.so", &group, group.nChannel, windows, kChannels, nullptr, 0, 1, &h) != 0)
            return -1.0;
        End end;
        AVPLAY_SetEndCallBack(h, &end, End::On);
        AVPLAY_SetPlayRate(h, 6);
        auto t0 = Clock::now();
        AVPLAY_Play(h);
        {
            std::unique_lock<std::mutex> guard(end.lock);
            end.cv.wait_for(guard, std::chrono::seconds(120), [&] { return end.ended; });
        }
        double s = Seconds(t0, Clock::now());
        AVPLAY_CloseFile(h);
        return s;
    };
    auto bare = [&] {
        auto t0 = Clock::now();
        std::vector<std::thread> threads;
        for (int i = 0; i < kChannels; ++i)
            threads.emplace_back([&] {
                BareDecoder decoder;
                decoder.Decode(0, static_cast<size_t>(framesPerChannel), 0);
            });
        for (auto& t : threads)
            t.join();
        return Seconds(t0, Clock::now());
    };
    engine();
    for (auto _ : state) {
        const double before = presented();
        double e = engine();
        const double shown = presented() - before;
        double b = bare();
        if (e < 0) {
            state.SkipWithError("open failed");
            return;
        }
        state.SetIterationTime(e);
        state.counters["presented"] = shown;
        state.counters["engine_fps"] = shown / e;
        state.counters["bare_fps"] = kChannels * framesPerChannel / b;
        state.counters["ratio"] = (shown / e) / (kChannels * framesPerChannel / b);  // goal >= 0.85
        state.counters["realtime_x"] = kPlaySeconds / e;                             // goal >= 4 on two cores
    }
    for (auto& pane : panes)
        pane->DestroyWindow();
}
BENCHMARK(BM_NineChannels)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_Seek(benchmark::State& state)
{
    Prepare();
    _tagRecGroup group = QelsGroup(g_data->day);
    int h = 0;
    AVPLAY_OpenFile("recqels.so", &group, group.nChannel, nullptr, 1, nullptr, 0, 1, &h);
    AVPLAY_PlayFirstFrame(h);
    // Targets spread over the whole file, at every position within a group of pictures.
    std::vector<int> targets;
    const int frames = kPlaySeconds * kFps;
    for (int i = 0; i < 24; ++i)
        targets.push_back((i * 97 + 13) % (frames - 1));
    auto bareSeek = [](int frame) {
        auto t0 = Clock::now();
        BareDecoder decoder;  // a fresh decoder, as after a seek
        size_t key = static_cast<size_t>(frame / kGop * kGop);
        const size_t count = static_cast<size_t>(frame) - key + 1;
        decoder.Decode(key, count, count);
        return Seconds(t0, Clock::now());
    };
    AVPLAY_SetPlayTime(h, targets[0] * 1000 / kFps);
    bareSeek(targets[0]);
    for (auto _ : state) {
        double seekTotal = 0, bareTotal = 0;
        for (int frame : targets) {
            auto t0 = Clock::now();
            AVPLAY_SetPlayTime(h, frame * 1000 / kFps);
            seekTotal += Seconds(t0, Clock::now());
            bareTotal += bareSeek(frame);
        }
        state.SetIterationTime(seekTotal);
        state.counters["seek_ms"] = seekTotal * 1000 / targets.size();
        state.counters["bare_ms"] = bareTotal * 1000 / targets.size();
        state.counters["ratio"] = seekTotal / bareTotal;  // goal <= 1.1
    }
    AVPLAY_CloseFile(h);
}
BENCHMARK(BM_Seek)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The recording plug-in's readers, called directly as the engine calls them.
struct PluginReader {
    void* lib = nullptr;
    PFN_AVFILE_FEOpenFile open = nullptr;
    PFN_AVFILE_FECloseFile close = nullptr;
    PFN_AVFILE_FEGetFileInfo info = nullptr;
    int (*read)(AVFILE_HANDLE, _tagFrameHeader*, _tagFrameHeader*) = nullptr;
    int (*seek)(AVFILE_HANDLE, int64_t) = nullptr;
    bool Load()
    {
        char exe[PATH_MAX] = {};
        if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) return false;
        std::string path = fs::path(exe).parent_path().string() + "/plugins/recvrn.so";
        lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) return false;
        open = reinterpret_cast<PFN_AVFILE_FEOpenFile>(dlsym(lib, "AVFILE_FEOpenFile"));
        close = reinterpret_cast<PFN_AVFILE_FECloseFile>(dlsym(lib, "AVFILE_FECloseFile"));
        info = reinterpret_cast<PFN_AVFILE_FEGetFileInfo>(dlsym(lib, "AVFILE_FEGetFileInfo"));
        read = reinterpret_cast<decltype(read)>(dlsym(lib, "AVFILE_FEReadFrame"));
        seek = reinterpret_cast<decltype(seek)>(dlsym(lib, "AVFILE_FESeekIFrame"));
        return open && close && info && read && seek;
    }
    ~PluginReader()
    {
        if (lib) dlclose(lib);
    }
};

// Flushes a written file and the folder that holds it to disk.
void FlushToDisk(const std::string& path)
{
    for (const std::string& name : {path, path.substr(0, path.rfind('/') + 1)}) {
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
}

// The span's frames read through the plug-in, from the key frame at or before its start, and
// written with libavformat's AVI muxer: the picture stream as it is, the sound as 16-bit PCM.
double BareSpanCopy(PluginReader& reader, AVFILE_HANDLE file, const std::string& out, int* pictures)
{
    _tagRecFileInfo info{};
    reader.info(file, &info);
    const int64_t start = info.llStartTime + kSpanStartMs * 1000LL;
    const int64_t end = info.llStartTime + kSpanEndMs * 1000LL;
    auto t0 = Clock::now();
    AVFormatContext* octx = nullptr;
    avformat_alloc_output_context2(&octx, nullptr, "avi", out.c_str());
    AVStream* video = avformat_new_stream(octx, nullptr);
    video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    video->codecpar->codec_id = AV_CODEC_ID_H264;
    video->codecpar->width = kW;
    video->codecpar->height = kH;
    video->time_base = AVRational{1, kFps};
    AVStream* sound = avformat_new_stream(octx, nullptr);
    sound->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    sound->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    sound->codecpar->sample_rate = 8000;
    av_channel_layout_default(&sound->codecpar->ch_layout, 1);
    sound->codecpar->block_align = 2;
    sound->codecpar->bits_per_coded_sample = 16;
    sound->time_base = AVRational{1, 8000};
    avio_open(&octx->pb, out.c_str(), AVIO_FLAG_WRITE);
    if (avformat_write_header(octx, nullptr) < 0) return -1;
    AVPacket* packet = av_packet_alloc();
    _tagFrameHeader frame{}, extra{};
    // Back from the reader's landing point until the key frame is not after the start.
    int64_t tryAt = start;
    for (;;) {
        reader.seek(file, tryAt);
        while (reader.read(file, &frame, &extra) == 0 && frame.nType != REC_FRAME_KEY_VIDEO) {}
        if (frame.llTime <= start || tryAt <= info.llStartTime) break;
        tryAt = std::max(info.llStartTime, tryAt - 1000000);
    }
    int64_t videoPts = 0, samples = 0;
    int n = 0;
    do {
        if (frame.nType == REC_FRAME_KEY_VIDEO || frame.nType == REC_FRAME_VIDEO) {
            if (frame.llTime > end) break;
            av_new_packet(packet, frame.nLength);
            std::memcpy(packet->data, frame.pData, static_cast<size_t>(frame.nLength));
            packet->stream_index = video->index;
            packet->pts = packet->dts = av_rescale_q(videoPts++, AVRational{1, kFps}, video->time_base);
            if (frame.nType == REC_FRAME_KEY_VIDEO) packet->flags |= AV_PKT_FLAG_KEY;
            av_interleaved_write_frame(octx, packet);
            ++n;
        } else if (frame.nType == REC_FRAME_AUDIO && frame.nLength > 4) {
            // The reader's 4-byte frame head, then the PCM.
            const int bytes = frame.nLength - 4;
            av_new_packet(packet, bytes);
            std::memcpy(packet->data, frame.pData + 4, static_cast<size_t>(bytes));
            packet->stream_index = sound->index;
            packet->pts = packet->dts = av_rescale_q(samples, AVRational{1, 8000}, sound->time_base);
            samples += bytes / 2;
            av_interleaved_write_frame(octx, packet);
        }
    } while (reader.read(file, &frame, &extra) == 0);
    av_write_trailer(octx);
    av_packet_free(&packet);
    avio_closep(&octx->pb);
    avformat_free_context(octx);
    // The engine's output counts as done only once the file and its folder are on disk (it is put in
    // place by rename after both are flushed); the reference finishes its file the same way.
    FlushToDisk(out);
    *pictures = n;
    return Seconds(t0, Clock::now());
}

// One conversion through the engine: the group's first `channels` channels, kind 0 (AVI) or 1
// (MP4), the span [startMs, endMs) into `out`. Seconds from the start to the final notice, or -1
// when it did not open or did not finish.
double EngineConvert(const char* plugin, _tagRecGroup& group, int channels, int kind, int startMs, int endMs,
                     const std::string& out)
{
    // The final notice comes from an engine thread; the wait is on a condition, not a poll.
    struct Done {
        std::mutex lock;
        std::condition_variable cv;
        int state = 0;
        static void On(int s, int, void* user)
        {
            auto* d = static_cast<Done*>(user);
            if (s == 0) return;
            std::lock_guard<std::mutex> guard(d->lock);
            d->state = s;
            d->cv.notify_all();
        }
    };
    int w[16], hgt[16], c = 0;
    if (AVPLAY_OpenConvert(plugin, &group, group.nChannel, channels, kind, 0, nullptr, 0, w, hgt, &c) != 0) return -1.0;
    Done done;
    AVPLAY_SetConvertCallBack(c, &done, Done::On);
    auto t0 = Clock::now();
    AVPLAY_StartConvert(c, startMs, endMs, out.c_str(), 0);
    {
        std::unique_lock<std::mutex> guard(done.lock);
        done.cv.wait_for(guard, std::chrono::seconds(300), [&] { return done.state != 0; });
    }
    const double s = Seconds(t0, Clock::now());
    AVPLAY_CloseConvert(c);
    return done.state == 1 ? s : -1.0;
}

// The timed loop of a conversion pair: engine() and bare() each iteration, the side that goes first
// taking turns, so that the machine's load and what the turn before left (caches, the heap) fall on
// both alike; their seconds (negative: failed) are added up and the engine's is the iteration's
// time. False, the benchmark skipped with `error`, when either side failed.
template <typename Engine, typename Bare>
bool Alternate(benchmark::State& state, Engine&& engine, Bare&& bare, double& engineTotal, double& bareTotal,
               const char* error)
{
    bool engineFirst = true;
    for (auto _ : state) {
        double e = 0, b = 0;
        if (engineFirst) {
            e = engine();
            b = bare();
        } else {
            b = bare();
            e = engine();
        }
        engineFirst = !engineFirst;
        if (e < 0 || b < 0) {
            state.SkipWithError(error);
            return false;
        }
        state.SetIterationTime(e);
        engineTotal += e;
        bareTotal += b;
    }
    return true;
}

void BM_AviConvert(benchmark::State& state)
{
    Prepare();
    std::vector<_tagRecGroup> groups;
    char name[48] = {};
    AVPLAY_CheckFolder(g_data->aviRoot.c_str(), 0, 0, 0, name, nullptr, nullptr);
    AVPLAY_SearchFile(g_data->aviDay.c_str(), name, &groups, CollectGroup);
    PluginReader reader;
    if (groups.empty() || !reader.Load()) {
        state.SkipWithError("no AVI group or plug-in");
        return;
    }
    const std::string out = g_data->root + "out.avi", bareOut = g_data->root + "bare.avi";
    auto engine = [&] { return EngineConvert(name, groups[0], 1, 0, kSpanStartMs, kSpanEndMs, out); };
    auto bare = [&](int* pictures) {
        AVFILE_HANDLE file = nullptr;
        if (reader.open(g_data->aviFile.c_str(), 0, 0, 0, 0, &file) != 0) return -1.0;
        double s = BareSpanCopy(reader, file, bareOut, pictures);
        reader.close(file);
        return s;
    };
    int pictures = 0;
    engine();
    bare(&pictures);
    // The ratio is over the totals of all iterations, so that one disturbed run does not decide it.
    double engineTotal = 0, bareTotal = 0;
    if (!Alternate(
            state, engine, [&] { return bare(&pictures); }, engineTotal, bareTotal, "conversion or copy failed"))
        return;
    state.counters["pictures"] = pictures;
    state.counters["engine_ms"] = engineTotal * 1000 / static_cast<double>(state.iterations());
    state.counters["bare_ms"] = bareTotal * 1000 / static_cast<double>(state.iterations());
    state.counters["ratio"] = bareTotal / engineTotal;  // goal >= 0.9
}
BENCHMARK(BM_AviConvert)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// What ffmpeg runs for the same grid: each channel's H.264 decoded by libavcodec with ffmpeg's
// threading (automatic count, frame and slice threads), every output picture made by clearing the
// grid and scaling each channel's picture into its cell, encoded by libx264 with the converter's
// options and ffmpeg's encoder threading, muxed to MP4 and flushed to disk. Seconds, or -1.
double BareGrid(const std::string& out)
{
    const auto& frames = g_data->frames;
    const int count = kGridSeconds * kFps;
    auto t0 = Clock::now();
    struct Channel {
        AVCodecContext* ctx = nullptr;
        std::vector<AVFrame*> ready;  // decoded pictures in order, not yet placed
        SwsContext* sws = nullptr;
    };
    std::vector<Channel> channels(kGridChannels);
    AVPacket* packet = av_packet_alloc();
    for (Channel& c : channels) {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        c.ctx = avcodec_alloc_context3(codec);
        c.ctx->thread_count = 0;
        c.ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        avcodec_open2(c.ctx, codec, nullptr);
    }
    const int cols = 2, width = cols * kW, height = 2 * kH;
    AVFormatContext* octx = nullptr;
    avformat_alloc_output_context2(&octx, nullptr, "mp4", out.c_str());
    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    AVCodecContext* enc = avcodec_alloc_context3(x264);
    vexor::SetMp4VideoSettings(enc, width, height, kFps, (octx->oformat->flags & AVFMT_GLOBALHEADER) != 0);
    enc->thread_count = 0;
    bool ok = avcodec_open2(enc, x264, nullptr) >= 0;
    AVStream* stream = avformat_new_stream(octx, nullptr);
    ok = ok && stream && avcodec_parameters_from_context(stream->codecpar, enc) >= 0;
    if (ok) stream->time_base = enc->time_base;
    ok = ok && avio_open(&octx->pb, out.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(octx, nullptr) >= 0;
    AVFrame* canvas = av_frame_alloc();
    canvas->format = AV_PIX_FMT_YUV420P;
    canvas->width = width;
    canvas->height = height;
    ok = ok && av_frame_get_buffer(canvas, 0) >= 0;
    AVPacket* coded = av_packet_alloc();
    auto drainEncoder = [&] {
        while (avcodec_receive_packet(enc, coded) >= 0) {
            if (coded->duration <= 0) coded->duration = 1;  // as ffmpeg gives each picture its frame
            av_packet_rescale_ts(coded, enc->time_base, stream->time_base);
            coded->stream_index = stream->index;
            if (av_interleaved_write_frame(octx, coded) < 0) ok = false;
        }
    };
    auto receive = [](Channel& c) {
        for (;;) {
            AVFrame* f = av_frame_alloc();
            if (avcodec_receive_frame(c.ctx, f) < 0) {
                av_frame_free(&f);
                return;
            }
            c.ready.push_back(f);
        }
    };
    int64_t next = 0;  // the next output picture
    // Each output picture once every channel has its picture of that time.
    auto compose = [&](bool end) {
        for (;;) {
            bool all = true;
            for (Channel& c : channels)
                all = all && !c.ready.empty();
            if (!all || !ok || (end && next >= count)) return;
            if (av_frame_make_writable(canvas) < 0) {
                ok = false;
                return;
            }
            for (int y = 0; y < height; ++y)
                std::memset(canvas->data[0] + y * canvas->linesize[0], 16, static_cast<size_t>(width));
            for (int p = 1; p < 3; ++p)
                for (int y = 0; y < height / 2; ++y)
                    std::memset(canvas->data[p] + y * canvas->linesize[p], 128, static_cast<size_t>(width / 2));
            for (int i = 0; i < kGridChannels; ++i) {
                Channel& c = channels[static_cast<size_t>(i)];
                AVFrame* f = c.ready.front();
                const int cx = (i % cols) * kW, cy = (i / cols) * kH;
                c.sws = sws_getCachedContext(c.sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), kW, kH,
                                             AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
                uint8_t* dst[4] = {canvas->data[0] + cy * canvas->linesize[0] + cx,
                                   canvas->data[1] + (cy / 2) * canvas->linesize[1] + cx / 2,
                                   canvas->data[2] + (cy / 2) * canvas->linesize[2] + cx / 2, nullptr};
                int stride[4] = {canvas->linesize[0], canvas->linesize[1], canvas->linesize[2], 0};
                sws_scale(c.sws, f->data, f->linesize, 0, f->height, dst, stride);
                av_frame_free(&f);
                c.ready.erase(c.ready.begin());
            }
            canvas->pts = next++;
            if (avcodec_send_frame(enc, canvas) < 0) ok = false;
            drainEncoder();
        }
    };
    for (int k = 0; ok && k < count; ++k) {
        for (Channel& c : channels) {
            av_new_packet(packet, static_cast<int>(frames[static_cast<size_t>(k)].data.size()));
            std::memcpy(packet->data, frames[static_cast<size_t>(k)].data.data(), packet->size);
            packet->pts = packet->dts = k;
            avcodec_send_packet(c.ctx, packet);
            av_packet_unref(packet);
            receive(c);
        }
        compose(false);
    }
    for (Channel& c : channels) {
        avcodec_send_packet(c.ctx, nullptr);
        receive(c);
    }
    compose(true);
    avcodec_send_frame(enc, nullptr);
    drainEncoder();
    ok = ok && next == count && av_write_trailer(octx) >= 0;
    avio_closep(&octx->pb);
    FlushToDisk(out);
    const double s = Seconds(t0, Clock::now());
    for (Channel& c : channels) {
        for (AVFrame* f : c.ready)
            av_frame_free(&f);
        sws_freeContext(c.sws);
        avcodec_free_context(&c.ctx);
    }
    av_packet_free(&coded);
    av_packet_free(&packet);
    av_frame_free(&canvas);
    avcodec_free_context(&enc);
    avformat_free_context(octx);
    return ok ? s : -1.0;
}

// The ffmpeg program itself on the same pictures (each channel's H.264 as a raw stream), xstack into
// the same grid and libx264 with the same options; the file flushed to disk. Seconds, or -1 when
// there is no ffmpeg program or it failed.
double CliGrid(const std::string& raw, const std::string& out)
{
    // The encoder options as the engine sets them, read back from a context they were set on.
    AVCodecContext* probe = avcodec_alloc_context3(avcodec_find_encoder_by_name("libx264"));
    if (!probe) return -1;
    vexor::SetMp4VideoSettings(probe, 2 * kW, 2 * kH, kFps, true);
    uint8_t *crf = nullptr, *preset = nullptr;
    av_opt_get(probe->priv_data, "crf", 0, &crf);
    av_opt_get(probe->priv_data, "preset", 0, &preset);
    std::string cmd = "ffmpeg -nostdin -y -loglevel error";
    for (int i = 0; i < kGridChannels; ++i)
        cmd += " -f h264 -framerate " + std::to_string(kFps) + " -i '" + raw + "'";
    cmd += " -filter_complex 'xstack=inputs=4:layout=0_0|w0_0|0_h0|w0_h0' -c:v libx264 -preset " +
           std::string(preset ? reinterpret_cast<char*>(preset) : "medium") + " -crf " +
           std::string(crf ? reinterpret_cast<char*>(crf) : "23") + " -g " + std::to_string(probe->gop_size) +
           " -an '" + out + "'";
    av_free(crf);
    av_free(preset);
    avcodec_free_context(&probe);
    auto t0 = Clock::now();
    if (std::system(cmd.c_str()) != 0) return -1;
    FlushToDisk(out);
    return Seconds(t0, Clock::now());
}

void BM_Mp4Grid(benchmark::State& state)
{
    Prepare();
    std::vector<_tagRecGroup> groups;
    AVPLAY_SearchFile(g_data->gridDay.c_str(), "recqels.so", &groups, CollectGroup);
    if (groups.size() != 1 || groups[0].nCount != kGridChannels) {
        state.SkipWithError("no group of four channels");
        return;
    }
    const std::string out = g_data->root + "grid.mp4", bareOut = g_data->root + "grid-bare.mp4";
    // CPU time as well as wall time: on a shared machine the wall time mostly measures the load.
    auto processCpu = [] {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
    };
    auto childrenCpu = [] {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    double engineCpu = 0, bareCpu = 0, cliCpu = 0;
    auto engine = [&] {
        const double cpu0 = processCpu();
        const double s = EngineConvert("recqels.so", groups[0], kGridChannels, 1, 0, kGridSeconds * 1000, out);
        engineCpu += processCpu() - cpu0;
        return s;
    };
    // The channels' pictures as a raw H.264 stream for the ffmpeg program, when there is one.
    const std::string raw = g_data->root + "grid.264", cliOut = g_data->root + "grid-cli.mp4";
    const bool cli = std::system("command -v ffmpeg >/dev/null 2>&1") == 0;
    if (cli) {
        FILE* f = std::fopen(raw.c_str(), "wb");
        for (int k = 0; f && k < kGridSeconds * kFps; ++k) {
            const auto& data = g_data->frames[static_cast<size_t>(k)].data;
            std::fwrite(data.data(), 1, data.size(), f);
        }
        if (f) std::fclose(f);
    }
    double engineTotal = 0, bareTotal = 0, cliTotal = 0;
    // The ffmpeg program runs right after the pipeline, in the same turn. The pipeline runs on a
    // thread of its own each time, as each of the engine's conversions does (and as the ffmpeg
    // program is a process of its own): on the benchmark's long-lived thread it would reuse the heap
    // the last turn's encoder left, which a user's conversion never finds.
    auto bare = [&] {
        double cpu0 = processCpu();
        double b = -1;
        std::thread pipeline([&] { b = BareGrid(bareOut); });
        pipeline.join();
        bareCpu += processCpu() - cpu0;
        cpu0 = childrenCpu();
        const double c = cli ? CliGrid(raw, cliOut) : 0.0;
        cliCpu += childrenCpu() - cpu0;
        cliTotal += c;
        return c < 0 ? -1.0 : b;
    };
    // One untimed turn of each first: the first conversion in a process also pays for what
    // libavcodec, swscale and x264 set up once (tables, code pages), which would otherwise fall on
    // whichever side ran first.
    if (engine() < 0 || bare() < 0) {
        state.SkipWithError("conversion, pipeline or ffmpeg failed");
        return;
    }
    engineCpu = bareCpu = cliCpu = cliTotal = 0;
    if (!Alternate(state, engine, bare, engineTotal, bareTotal, "conversion, pipeline or ffmpeg failed")) return;
    std::error_code ec;
    for (const std::string& file : {out, bareOut, cliOut, raw})
        fs::remove(file, ec);
    state.counters["engine_ms"] = engineTotal * 1000 / static_cast<double>(state.iterations());
    state.counters["bare_ms"] = bareTotal * 1000 / static_cast<double>(state.iterations());
    state.counters["ratio"] = bareTotal / engineTotal;  // the engine's speed over the pipeline's: goal >= 1.0
    state.counters["engine_cpu_s"] = engineCpu / static_cast<double>(state.iterations());
    state.counters["bare_cpu_s"] = bareCpu / static_cast<double>(state.iterations());
    state.counters["cpu_ratio"] = bareCpu / engineCpu;
    if (cli) {
        state.counters["ffmpeg_ms"] = cliTotal * 1000 / static_cast<double>(state.iterations());
        state.counters["ffmpeg_cpu_s"] = cliCpu / static_cast<double>(state.iterations());
        state.counters["ratio_ffmpeg"] = cliTotal / engineTotal;  // the same over the ffmpeg program's
    }
}
BENCHMARK(BM_Mp4Grid)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

// Resident memory of playback as a user gets it: a window of nine shown panes (the 3 x 3 layout),
// the first n of them playing channels of the nine-channel group at 1x with the event loop painting
// them. Each count runs in a fresh child process of this program, so nothing an earlier benchmark
// left in the heap hides growth: the child takes its baseline with the panes shown and the engine
// started, before the file is opened, and reports the peak above it while playing. The peer is n
// bare decoders (libavformat + libavcodec, one thread each, every picture converted to RGB32 at the
// pane's size) in a child of their own, measured the same way.
constexpr int kPaneW = 352, kPaneH = 288;

long ResidentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// In the child: plays `channels` channels of the group in `day` into shown panes; prints
// "baseline peak" in bytes.
int MemoryChildEngine(const char* day, int channels)
{
    AVPLAY_Initialize();
    std::vector<_tagRecGroup> groups;
    AVPLAY_SearchFile(day, "recvrn.so", &groups, CollectGroup);
    if (groups.size() != 1 || groups[0].nCount < channels) return 1;
    Pane host;
    host.CreateEx(0, nullptr, L"video", WS_POPUP | WS_VISIBLE, 0, 0, 3 * kPaneW, 3 * kPaneH, nullptr, 0);
    std::vector<std::unique_ptr<Pane>> panes;
    HWND windows[kChannels] = {};
    for (int i = 0; i < kChannels; ++i) {
        panes.push_back(std::make_unique<Pane>());
        panes.back()->CreateEx(0, nullptr, L"pane", WS_CHILD | WS_VISIBLE, (i % 3) * kPaneW, (i / 3) * kPaneH, kPaneW,
                               kPaneH, host.m_hWnd, 0);
        windows[i] = panes.back()->m_hWnd;
    }
    QCoreApplication::processEvents();
    const long baseline = ResidentBytes();
    long peak = baseline;
    int h = 0;
    if (AVPLAY_OpenFile("recvrn.so", &groups[0], groups[0].nChannel, windows, channels, nullptr, 0, 1, &h) != 0)
        return 1;
    QEventLoop loop;
    AVPLAY_SetEndCallBack(h, &loop, QuitOnEnd);
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] { peak = std::max(peak, ResidentBytes()); });
    sample.start(50);
    QTimer::singleShot((kPlaySeconds + 30) * 1000, &loop, &QEventLoop::quit);
    AVPLAY_Play(h);
    loop.exec();
    peak = std::max(peak, ResidentBytes());
    AVPLAY_CloseFile(h);
    std::printf("%ld %ld\n", baseline, peak);
    for (auto& pane : panes)
        pane->DestroyWindow();
    host.DestroyWindow();
    AVPLAY_UnInitialize();
    return 0;
}

// In the child: the peer, `channels` bare decoders of the group's files in parallel.
int MemoryChildBare(const char* day, int channels)
{
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(day))
        if (e.path().extension() == ".avi") files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    if (static_cast<int>(files.size()) < channels) return 1;
    const long baseline = ResidentBytes();
    std::atomic<long> peak{baseline};
    std::atomic<int> running{channels};
    std::vector<std::thread> threads;
    for (int i = 0; i < channels; ++i)
        threads.emplace_back([&, i] {
            AVFormatContext* in = nullptr;
            if (avformat_open_input(&in, files[static_cast<size_t>(i)].c_str(), nullptr, nullptr) == 0 &&
                avformat_find_stream_info(in, nullptr) >= 0) {
                const int video = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
                const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
                AVCodecContext* ctx = avcodec_alloc_context3(codec);
                ctx->thread_count = 1;
                avcodec_open2(ctx, codec, nullptr);
                AVPacket* packet = av_packet_alloc();
                AVFrame* frame = av_frame_alloc();
                SwsContext* sws = nullptr;
                QImage image(kPaneW, kPaneH, QImage::Format_RGB32);
                while (av_read_frame(in, packet) >= 0) {
                    if (packet->stream_index == video && avcodec_send_packet(ctx, packet) >= 0) {
                        while (avcodec_receive_frame(ctx, frame) >= 0) {
                            sws = sws_getCachedContext(sws, frame->width, frame->height,
                                                       static_cast<AVPixelFormat>(frame->format), kPaneW, kPaneH,
                                                       AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
                            uint8_t* dst[1] = {image.bits()};
                            int stride[1] = {static_cast<int>(image.bytesPerLine())};
                            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
                        }
                    }
                    av_packet_unref(packet);
                }
                sws_freeContext(sws);
                av_frame_free(&frame);
                av_packet_free(&packet);
                avcodec_free_context(&ctx);
            }
            avformat_close_input(&in);
            --running;
        });
    while (running > 0) {
        long now = ResidentBytes();
        if (now > peak) peak = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (auto& t : threads)
        t.join();
    std::printf("%ld %ld\n", baseline, peak.load());
    return 0;
}

// Runs this program as a memory child; the growth above its baseline in bytes, or -1.
long MemoryGrowth(const char* mode, int channels)
{
    char exe[PATH_MAX] = {};
    if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) return -1;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::string count = std::to_string(channels);
    char* args[] = {exe, const_cast<char*>(mode), g_data->nineDay.data(), count.data(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, exe, &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t got = 0;
    while (rc == 0 && (got = ::read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(got));
    ::close(fds[0]);
    int status = 0;
    if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    long baseline = 0, peak = 0;
    // The child's last line: other output (the engine's log) may come before it.
    const size_t line = out.find_last_of('\n', out.size() >= 2 ? out.size() - 2 : 0);
    if (std::sscanf(out.c_str() + (line == std::string::npos ? 0 : line + 1), "%ld %ld", &baseline, &peak) != 2)
        return -1;
    return peak - baseline;
}

void BM_Memory(benchmark::State& state)
{
    Prepare();
    constexpr double kMB = 1024.0 * 1024.0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        long engine[3] = {}, bare[3] = {};
        const int counts[3] = {1, 4, kChannels};
        for (int i = 0; i < 3; ++i) {
            engine[i] = MemoryGrowth("--memory-child-engine", counts[i]);
            bare[i] = MemoryGrowth("--memory-child-bare", counts[i]);
            if (engine[i] < 0 || bare[i] < 0) {
                state.SkipWithError("a memory child failed");
                return;
            }
        }
        state.SetIterationTime(Seconds(t0, Clock::now()));
        for (int i = 0; i < 3; ++i) {
            const std::string n = std::to_string(counts[i]);
            state.counters["engine_" + n + "ch_MB"] = engine[i] / kMB;
            state.counters["bare_" + n + "ch_MB"] = bare[i] / kMB;
        }
        state.counters["rss_per_channel_MB"] = engine[2] / kMB / kChannels;
        state.counters["bare_per_channel_MB"] = bare[2] / kMB / kChannels;
        // Each channel added to one playing: goal <= 5 MB.
        state.counters["rss_per_added_channel_MB"] = (engine[2] - engine[0]) / kMB / (kChannels - 1);
        state.counters["bare_per_added_channel_MB"] = (bare[2] - bare[0]) / kMB / (kChannels - 1);
    }
}
BENCHMARK(BM_Memory)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--memory-child-engine") == 0)
        return MemoryChildEngine(argv[2], std::atoi(argv[3]));
    if (argc == 4 && std::strcmp(argv[1], "--memory-child-bare") == 0)
        return MemoryChildBare(argv[2], std::atoi(argv[3]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    AVPLAY_UnInitialize();
    if (g_data) {
        std::error_code ec;
        fs::remove_all(g_data->root, ec);
    }
    return 0;
}

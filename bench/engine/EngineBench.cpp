// Engine benchmarks, each a ratio against a plain baseline measured in the same run:
//   DecodePresent   one channel played at the fastest rate vs bare libavcodec decoding of the same
//                   frames (goal: ratio >= 0.9)
//   NineChannels    nine 704 x 576 channels at the fastest rate into offscreen surfaces, in
//                   multiples of real time (goal >= 4)
//   Seek            SetPlayTime until the new picture vs decoding one group of pictures (goal <= 1.2)
//   AviConvert      AVI conversion vs a bare libavformat stream copy of the same file (goal >= 0.9)
//   Memory          resident memory per playing channel
#include <vexor/AvPlayApi.h>

#include <recgen/AviWriter.h>
#include <recgen/Encoder.h>
#include <recgen/QelsWriter.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QApplication>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kW = 704, kH = 576, kFps = 25, kGop = 25;
constexpr double kSeconds = 8;
constexpr int kChannels = 9;

struct Data {
    std::string root, day, aviDay;
    std::vector<recgen::EncodedFrame> frames;
    std::string plugin = "recqels.so";
};
Data* g_data = nullptr;

void CollectGroup(void* record, void* user)
{
    static_cast<std::vector<_tagRecGroup>*>(user)->push_back(*static_cast<_tagRecGroup*>(record));
}

_tagRecGroup QelsGroup()
{
    std::vector<_tagRecGroup> groups;
    AVPLAY_SearchFile(g_data->day.c_str(), "recqels.so", &groups, CollectGroup);
    return groups.empty() ? _tagRecGroup{} : groups[0];
}

void Prepare()
{
    if (g_data)
        return;
    g_data = new Data();
    std::string templ = (fs::temp_directory_path() / "korvane-bench-XXXXXX").string();
    if (!mkdtemp(templ.data()))
        std::abort();
    g_data->root = templ + "/";
    g_data->day = g_data->root + "2026-12-14/";
    g_data->aviDay = g_data->root + "avi/2026-12-14/";
    fs::create_directories(g_data->day);
    fs::create_directories(g_data->aviDay);
    recgen::EncoderConfig vc;
    vc.width = kW;
    vc.height = kH;
    vc.fps = kFps;
    vc.gop = kGop;
    vc.quality = 26;
    g_data->frames = recgen::EncodeFrames(vc, static_cast<int>(kSeconds * kFps));
    for (int ch = 1; ch <= kChannels; ++ch) {
        recgen::QelsRecordingSpec spec;
        spec.path = g_data->day + recgen::QelsFileName(ch, 10, 0, 0, false);
        spec.header.hour = 10;
        spec.video = vc;
        spec.seconds = kSeconds;
        spec.timeBaseUs = 36000LL * 1000000;
        recgen::WriteQelsRecording(spec, g_data->frames);
    }
    recgen::AviWriterConfig config;
    config.nWidth = kW;
    config.nHeight = kH;
    config.dwRate = kFps;
    recgen::CAviWriter writer;
    writer.Open(g_data->aviDay + recgen::MakeAviRecordingName(10, 0, 0, false, 1), config);
    std::vector<uint8_t> audio(640, 0);
    for (const auto& f : g_data->frames) {
        writer.AddVideo(f.data.data(), f.data.size(), f.key);
        writer.AddAudio(audio.data(), audio.size());
    }
    writer.Close();
    AVPLAY_Initialize();
}

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Bare libavcodec decoding of frames held in memory, with a decoder that stays open.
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
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_ctx);
    }
    BareDecoder(const BareDecoder&) = delete;
    BareDecoder& operator=(const BareDecoder&) = delete;

    // Seconds to decode `count` frames from `first` (a key frame).
    double Decode(size_t first, size_t count)
    {
        avcodec_flush_buffers(m_ctx);
        auto t0 = Clock::now();
        for (size_t i = first; i < first + count && i < g_data->frames.size(); ++i) {
            const auto& f = g_data->frames[i];
            av_new_packet(m_packet, static_cast<int>(f.data.size()));
            std::memcpy(m_packet->data, f.data.data(), f.data.size());
            avcodec_send_packet(m_ctx, m_packet);
            av_packet_unref(m_packet);
            while (avcodec_receive_frame(m_ctx, m_frame) >= 0) {
            }
        }
        return Seconds(t0, Clock::now());
    }

private:
    AVCodecContext* m_ctx = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
};

// The same with a fresh decoder, as a player has after opening a file.
double BareDecode(size_t first, size_t count)
{
    BareDecoder decoder;
    return decoder.Decode(first, count);
}

void OnEnd(int, void* user)
{
    static_cast<std::atomic<bool>*>(user)->store(true);
}

// Plays `channels` channels at the fastest rate without windows; seconds until the end notice.
double PlayFastest(int channels, long* rssDelta = nullptr)
{
    _tagRecGroup group = QelsGroup();
    auto rss = [] {
        std::ifstream statm("/proc/self/statm");
        long pages = 0, resident = 0;
        statm >> pages >> resident;
        return resident * 4096L;
    };
    long before = rss();
    int h = 0;
    if (AVPLAY_OpenFile("recqels.so", &group, group.nChannel, nullptr, channels, nullptr, 0, 1, &h) != 0)
        return -1;
    std::atomic<bool> ended{false};
    AVPLAY_SetEndCallBack(h, &ended, OnEnd);
    AVPLAY_SetPlayRate(h, 6);
    auto t0 = Clock::now();
    AVPLAY_Play(h);
    long peak = 0;
    while (!ended && Seconds(t0, Clock::now()) < 120) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        peak = std::max(peak, rss());
    }
    double s = Seconds(t0, Clock::now());
    if (rssDelta)
        *rssDelta = peak - before;
    AVPLAY_CloseFile(h);
    return s;
}

// The path of one picture: read through the plug-in, decode, hand to the surface. Stepped picture
// by picture, so that the clock (64x at most) does not limit it. The baseline decodes the same
// frames from memory, with no file reading at all: the engine pays for the plug-in's reads and
// copies on top of the same decoding. Colour conversion is not in either: the engine converts a
// picture only when a window paints it (at most at the display's rate), and these surfaces have
// no window. The ratio is taken over all iterations' totals, so that one disturbed run on a busy
// machine does not decide it.
void BM_DecodePresent(benchmark::State& state)
{
    Prepare();
    _tagRecGroup group = QelsGroup();
    double bareTotal = 0, engineTotal = 0;
    auto stepAll = [&](int* pictures) {
        int h = 0;
        AVPLAY_OpenFile("recqels.so", &group, group.nChannel, nullptr, 1, nullptr, 0, 1, &h);
        auto t0 = Clock::now();
        AVPLAY_PlayFirstFrame(h);
        int n = 1;
        while (AVPLAY_PlayOneFrame(h, 0, 0) == 0)
            ++n;
        double s = Seconds(t0, Clock::now());
        AVPLAY_CloseFile(h);
        *pictures = n;
        return s;
    };
    // One untimed pass of each first: the first run in a process pays for lazy symbol binding and
    // for growing the heap, whichever of the two comes first.
    int n = 0;
    stepAll(&n);
    BareDecode(0, static_cast<size_t>(n));
    for (auto _ : state) {
        double engine = stepAll(&n);
        double bare = BareDecode(0, static_cast<size_t>(n));
        state.SetIterationTime(engine);
        state.counters["pictures"] = n;
        state.counters["bare_s"] = bare;
        state.counters["engine_s"] = engine;
        bareTotal += bare;
        engineTotal += engine;
        state.counters["fastest_rate_s"] = PlayFastest(1);
    }
    state.counters["ratio"] = bareTotal / engineTotal;  // goal >= 0.9
}
BENCHMARK(BM_DecodePresent)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

void BM_NineChannels(benchmark::State& state)
{
    Prepare();
    for (auto _ : state) {
        double s = PlayFastest(kChannels);
        state.SetIterationTime(s);
        state.counters["realtime_x"] = kSeconds / s;  // goal >= 4
    }
}
BENCHMARK(BM_NineChannels)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_Seek(benchmark::State& state)
{
    Prepare();
    _tagRecGroup group = QelsGroup();
    int h = 0;
    AVPLAY_OpenFile("recqels.so", &group, group.nChannel, nullptr, 1, nullptr, 0, 1, &h);
    AVPLAY_PlayFirstFrame(h);
    // The engine's decoder is warm after the first picture, so the baseline's is too: a fresh one
    // would also count the first allocation of its picture buffers.
    // One untimed group on each side first, for the same reason as above.
    BareDecoder bare;
    bare.Decode(0, kGop);
    AVPLAY_SetPlayTime(h, 960);
    double seekTotal = 0, gopTotal = 0;
    int n = 0;
    for (auto _ : state) {
        // The frame just before a key frame: the worst case, a whole group to decode.
        int ms = ((n % 6) + 1) * 1000 + 960;
        auto t0 = Clock::now();
        AVPLAY_SetPlayTime(h, ms);
        double s = Seconds(t0, Clock::now());
        double gop = bare.Decode(static_cast<size_t>((n % 6) + 1) * kGop, kGop);
        state.SetIterationTime(s);
        seekTotal += s;
        gopTotal += gop;
        ++n;
    }
    state.counters["ratio"] = seekTotal / gopTotal;  // goal <= 1.2
    AVPLAY_CloseFile(h);
}
BENCHMARK(BM_Seek)->UseManualTime()->Iterations(12)->Unit(benchmark::kMillisecond);

double BareStreamCopy(const std::string& in, const std::string& out)
{
    auto t0 = Clock::now();
    AVFormatContext* ictx = nullptr;
    if (avformat_open_input(&ictx, in.c_str(), nullptr, nullptr) < 0)
        return -1;
    avformat_find_stream_info(ictx, nullptr);
    AVFormatContext* octx = nullptr;
    avformat_alloc_output_context2(&octx, nullptr, "avi", out.c_str());
    for (unsigned i = 0; i < ictx->nb_streams; ++i) {
        AVStream* s = avformat_new_stream(octx, nullptr);
        avcodec_parameters_copy(s->codecpar, ictx->streams[i]->codecpar);
        s->codecpar->codec_tag = 0;
        s->time_base = ictx->streams[i]->time_base;
    }
    avio_open(&octx->pb, out.c_str(), AVIO_FLAG_WRITE);
    if (avformat_write_header(octx, nullptr) < 0)
        return -1;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(ictx, packet) >= 0) {
        av_packet_rescale_ts(packet, ictx->streams[packet->stream_index]->time_base,
                             octx->streams[packet->stream_index]->time_base);
        av_interleaved_write_frame(octx, packet);
    }
    av_write_trailer(octx);
    av_packet_free(&packet);
    avio_closep(&octx->pb);
    avformat_free_context(octx);
    avformat_close_input(&ictx);
    return Seconds(t0, Clock::now());
}

void OnConvert(int state, int, void* user)
{
    if (state != 0)
        static_cast<std::atomic<int>*>(user)->store(state);
}

void BM_AviConvert(benchmark::State& state)
{
    Prepare();
    std::vector<_tagRecGroup> groups;
    char name[48] = {};
    AVPLAY_CheckFolder((g_data->root + "avi/").c_str(), 0, 0, 0, name, nullptr, nullptr);
    AVPLAY_SearchFile(g_data->aviDay.c_str(), name, &groups, CollectGroup);
    if (groups.empty()) {
        state.SkipWithError("no AVI group");
        return;
    }
    for (auto _ : state) {
        std::string out = g_data->root + "out.avi", bare = g_data->root + "bare.avi";
        fs::remove(out);
        int w[16], hgt[16], c = 0;
        AVPLAY_OpenConvert(name, &groups[0], groups[0].nChannel, 1, 0, 0, nullptr, 0, w, hgt, &c);
        std::atomic<int> done{0};
        AVPLAY_SetConvertCallBack(c, &done, OnConvert);
        auto t0 = Clock::now();
        AVPLAY_StartConvert(c, 0, static_cast<int>(kSeconds * 1000), out.c_str(), 0);
        while (done == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        double engine = Seconds(t0, Clock::now());
        AVPLAY_CloseConvert(c);
        // libavformat does not read the recorders' AVI variant itself, so the baseline copies the
        // same streams from the engine's output file.
        double copy = BareStreamCopy(out, bare);
        if (copy < 0 || done != 1) {
            state.SkipWithError(("conversion or copy failed: copy " + std::to_string(copy) + " state " + std::to_string(done.load())).c_str());
            return;
        }
        state.SetIterationTime(engine);
        state.counters["bare_s"] = copy;
        state.counters["engine_s"] = engine;
        state.counters["ratio"] = copy / engine;  // goal >= 0.9
    }
}
BENCHMARK(BM_AviConvert)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_Memory(benchmark::State& state)
{
    Prepare();
    for (auto _ : state) {
        long one = 0, nine = 0;
        double s1 = PlayFastest(1, &one);
        double s9 = PlayFastest(kChannels, &nine);
        state.SetIterationTime(s1 + s9);
        state.counters["rss_per_channel_MB"] = static_cast<double>(nine) / kChannels / (1024.0 * 1024.0);
        state.counters["rss_one_channel_MB"] = static_cast<double>(one) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_Memory)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    AVPLAY_UnInitialize();
    if (g_data) {
        std::error_code ec;
        fs::remove_all(g_data->root, ec);
    }
    return 0;
}

// Engine benchmarks. Each pair does the same work twice in one process (Mp4Grid's ffmpeg program:
// in two), once through the engine and once with the bare libraries, on footage like a recorder's
// (704 x 576, a textured scene panning past with sensor noise, about 2 Mbit/s). The two sides of a
// pair take turns at going first, after an untimed turn of each, so that the machine's load and
// what the turn before left (caches, the heap) fall on both alike; ratios are over the totals of
// all timed turns. Opening the recordings is outside the timings of both sides, except in Mp4Grid
// and AviConvert, where opening is part of a conversion on both.
//   DecodePresent  a channel of 64 s (1 600 pictures) played at the uncapped rate into a shown pane
//                  of the picture's size: the engine reads it through its plug-in and decodes every
//                  picture on the channel's thread, its composer converts the pictures the pane is
//                  ready for to RGB32, the UI thread paints them. The bare side does the same on
//                  the same number of threads: one reads through the plug-in and decodes every
//                  picture with libavcodec, one converts with swscale as many pictures as the
//                  engine's pane painted (spread over the run), and the UI thread paints them into
//                  a shown pane of the same size; timed until the last one is painted. ratio:
//                  bare time / engine time (cpu_ratio: the same in CPU time)       goal ratio >= 0.95
//   NineChannels   the nine channels of an AVI group played at the uncapped rate into nine shown
//                  panes of 352 x 288 (a 3 x 3 layout), each picture the engine's panes painted
//                  converted to that size (bilinear) and painted; the bare side: for each channel a
//                  thread reading through the plug-in and decoding every picture, and one
//                  converting as many as the engine's pane of that channel painted, painted into
//                  nine shown panes the same way. ratio: bare time / engine time (cpu_ratio: the
//                  same in CPU time)                                               goal ratio >= 0.85
//                  (and realtime_x >= 4 on two cores: run under taskset -c 0,1)
//   AviConvert     AVI conversion of a 20 s span vs reading the span's frames through the plug-in
//                  and writing them with libavformat's AVI muxer                  goal ratio >= 0.9
//   Seek           SetPlayTime to 24 targets over the whole file (each about 4 s from the one before,
//                  so that no seek can read on from the picture shown), timed until the pane of the
//                  picture's size has painted the picture at the target; the bare side seeks the
//                  plug-in's reader to the key frame before the target, decodes from there to the
//                  target with its one decoder (flushed, as the engine flushes its), converts the
//                  target's picture to RGB32 and paints it into a pane of the same size, also timed
//                  until painted. ratio: engine time / bare time                   goal ratio <= 1.1
//   Mp4Grid        MP4 conversion of four silent channels side by side (12 s, 2 x 2 grid), from
//                  opening to the file flushed to disk, vs the pipeline ffmpeg would run: four
//                  libavcodec decoders with ffmpeg's threading, swscale of each picture into the
//                  same grid, libx264 with the same options and libavformat's MP4 muxer, the file
//                  flushed to disk                                                 goal ratio >= 1.0
//                  When an ffmpeg program is installed, both as whole processes as a user runs
//                  them: this program started to convert the group (its start, the engine's start,
//                  opening, converting, its exit) vs ffmpeg started without a shell on the same
//                  pictures as raw H.264 streams, xstack into the same grid and libx264 with the
//                  same options (its start, probing its four inputs, converting, its exit):
//                  ratio_ffmpeg, ffmpeg's time / the program's
//   Memory         resident growth of 1, 4 and 9 channels playing into shown panes of a 3 x 3
//                  window, each in a fresh child process whose baseline is taken with the window
//                  shown and before any media library is started; the engine's child plays at 1x,
//                  the bare child reads through the plug-in, decodes, converts every picture to the
//                  pane's size and paints it. Its figures count only on an X display (run with
//                  QT_QPA_PLATFORM=xcb and DISPLAY set): offscreen it is skipped
//                                                               goal per added channel <= 5 MB
// Each benchmark reports its ratio per run; run with --benchmark_repetitions=N for min/median/max.
//
// Where the goals stand since both sides do the same work (16 Dec 2026, an otherwise quiet 8-core
// machine, Release build; min / median / max of 5 runs, each taking turns with a run of the
// benchmarks as they were before both sides did the same work):
//   DecodePresent  ratio 0.93 / 1.01 / 1.07, cpu_ratio 0.93 / 1.00 / 1.05: met at the median
//   NineChannels   ratio 1.06 / 1.09 / 1.11, cpu_ratio 0.98 / 0.99 / 0.99: met. On two cores
//                  (taskset -c 0,1) ratio 0.99 / 1.00 / 1.01 and realtime_x 4.85 / 5.36 / 5.42: met
//   Seek           ratio 1.12 / 1.15 / 1.18: not met
//   AviConvert     ratio 0.53 / 0.59 / 0.61 with opening timed on both sides: not met (the engine
//                  19.5 ms, the bare side 11.8 ms for the span's 513 pictures, medians)
//   Mp4Grid        ratio 1.02 / 1.05 / 1.07: met; ratio_ffmpeg 1.12 / 1.19 / 1.23 (the program's
//                  process is the faster one)
//   Memory         on an X display (Xvfb), 5.07 / 5.15 / 5.15 MB per added channel: not met (the
//                  bare side 6.50 / 6.62 / 6.83)
#include <AvFileApi.h>
#include <vexor/AvPlayApi.h>

#include <BenchMedia.h>
#include <recgen/QelsWriter.h>

#include "Mp4VideoSettings.h"

#include <win/ui/QtBridge.h>
#include <win/ui/VideoSurface.h>
#include <win/ui/Wnd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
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
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using benchmedia::kFps;
using benchmedia::kGop;
constexpr int kW = benchmedia::kWidth, kH = benchmedia::kHeight;
constexpr int kPlaySeconds = 8;
// DecodePresent's channel: long enough that a turn takes seconds, not a fraction of one.
constexpr int kPresentSeconds = 64;
constexpr int kAviSeconds = 24;
constexpr int kChannels = 9;
// A pane of the 3 x 3 layout.
constexpr int kPaneW = 352, kPaneH = 288;
// The converted span: 20 s starting in the middle of a group of pictures.
constexpr int kSpanStartMs = 1500, kSpanEndMs = 21500;
constexpr int kGridChannels = 4, kGridSeconds = 12;

struct Data {
    std::string root, day, aviRoot, aviDay, aviFile;
    std::vector<recgen::EncodedFrame> frames;  // kAviSeconds of pictures; the first kPlaySeconds play
    std::string nineDay;                       // one AVI group of kChannels channels
    std::vector<std::string> nineFiles;        // its recordings, in channel order
    std::string gridDay;                       // kGridChannels silent channels of kGridSeconds
    std::string presentDay, presentFile;       // one channel of kPresentSeconds, `frames` over again
};
Data* g_data = nullptr;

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

// Writes the recordings; the engine is started by the caller.
void WriteRecordings()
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
    g_data->frames = benchmedia::EncodeFootage(kAviSeconds * kFps);
    if (g_data->frames.size() != static_cast<size_t>(kAviSeconds * kFps)) std::abort();
    size_t bytes = 0;
    for (int k = 0; k < kPlaySeconds * kFps; ++k)
        bytes += g_data->frames[static_cast<size_t>(k)].data.size();
    std::printf("footage: %dx%d, %.2f Mbit/s\n", kW, kH, bytes * 8.0 / kPlaySeconds / 1e6);
    recgen::EncoderConfig vc;
    vc.width = kW;
    vc.height = kH;
    vc.fps = kFps;
    vc.gop = kGop;
    // One .h264 recording per channel in `day`, `pictures` of the footage (over again from its first
    // past its end: every key frame starts a closed group of pictures), starting at 10:00.
    auto writeQels = [&](const std::string& day, int channels, int seconds, recgen::AudioKind audio) {
        std::vector<recgen::EncodedFrame> frames;
        for (int k = 0; k < seconds * kFps; ++k)
            frames.push_back(g_data->frames[static_cast<size_t>(k) % g_data->frames.size()]);
        std::string first;
        for (int ch = 1; ch <= channels; ++ch) {
            recgen::QelsRecordingPlan plan;
            plan.path = day + recgen::QelsFileName(ch, 10, 0, 0, false);
            plan.header.hour = 10;
            plan.video = vc;
            plan.seconds = seconds;
            plan.audio = audio;
            plan.timeBaseUs = 36000LL * 1000000;
            recgen::WriteQelsRecording(plan, frames);
            if (first.empty()) first = plan.path;
        }
        return first;
    };
    writeQels(g_data->day, kChannels, kPlaySeconds, recgen::AudioKind::Pcm);
    const auto avi = benchmedia::WriteAviChannels(g_data->aviDay, g_data->frames, kAviSeconds * kFps, 1, true);
    if (avi.size() != 1) std::abort();
    g_data->aviFile = avi[0];
    g_data->nineDay = g_data->root + "nine/2026-12-14/";
    fs::create_directories(g_data->nineDay);
    g_data->nineFiles =
        benchmedia::WriteAviChannels(g_data->nineDay, g_data->frames, kPlaySeconds * kFps, kChannels, false);
    if (g_data->nineFiles.size() != kChannels) std::abort();
    g_data->gridDay = g_data->root + "grid/2026-12-14/";
    fs::create_directories(g_data->gridDay);
    // Silent: the grid's reference pipeline has no sound to encode either.
    writeQels(g_data->gridDay, kGridChannels, kGridSeconds, recgen::AudioKind::None);
    g_data->presentDay = g_data->root + "present/2026-12-14/";
    fs::create_directories(g_data->presentDay);
    g_data->presentFile = writeQels(g_data->presentDay, 1, kPresentSeconds, recgen::AudioKind::Pcm);
}

void Prepare()
{
    if (g_data) return;
    WriteRecordings();
    AVPLAY_Initialize();
}

// A recording plug-in's readers, called directly as the engine calls them.
struct PluginReader {
    void* lib = nullptr;
    PFN_AVFILE_FEOpenFile open = nullptr;
    PFN_AVFILE_FECloseFile close = nullptr;
    PFN_AVFILE_FEGetFileInfo info = nullptr;
    int (*read)(AVFILE_HANDLE, _tagFrameHeader*, _tagFrameHeader*) = nullptr;
    int (*seek)(AVFILE_HANDLE, int64_t) = nullptr;
    bool Load(const char* plugin)
    {
        char exe[PATH_MAX] = {};
        if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) return false;
        std::string path = fs::path(exe).parent_path().string() + "/plugins/" + plugin;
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

// A pane of the bare side: paints the latest picture handed to it, on the UI thread, as the
// engine's pane paints the picture its composer made. Show may come from any thread; it only stores
// the picture and asks for a paint.
class ImagePane : public QWidget {
public:
    ImagePane(int x, int y, int w, int h, QWidget* parent = nullptr) : QWidget(parent)
    {
        if (!parent) setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(x, y, w, h);
    }
    void Show(QImage image)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_image = std::move(image);
            m_bWaiting = true;
        }
        QMetaObject::invokeMethod(
            this, [this] { update(); }, Qt::QueuedConnection);
    }
    // A picture was handed over and not painted yet.
    bool Waiting() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_bWaiting;
    }
    int paints = 0;  // UI thread only

protected:
    void paintEvent(QPaintEvent*) override
    {
        QImage image;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            image = m_image;
            m_bWaiting = false;
        }
        if (image.isNull()) return;
        QPainter painter(this);
        if (image.size() == size())
            painter.drawImage(0, 0, image);
        else
            painter.drawImage(rect(), image);
        ++paints;
    }

private:
    mutable std::mutex m_lock;
    QImage m_image;
    bool m_bWaiting = false;
};

// Counts the paints of windows: the pictures they really showed. An application filter, so that it
// sees each paint before the window's own painter takes it.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(std::vector<HWND> windows)
    {
        for (HWND w : windows)
            m_widgets.push_back(WidgetFromHwnd(w));
        m_paints.assign(m_widgets.size(), 0);
        qApp->installEventFilter(this);
    }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int Paints(size_t i) const { return m_paints[i]; }
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::Paint) return false;
        const auto found = std::find(m_widgets.begin(), m_widgets.end(), object);
        if (found != m_widgets.end()) ++m_paints[static_cast<size_t>(found - m_widgets.begin())];
        return false;
    }

private:
    std::vector<QObject*> m_widgets;
    std::vector<int> m_paints;
};

// One channel of the bare side's playback.
struct BareChannel {
    std::string path;  // the recording, read through the plug-in
    ImagePane* pane = nullptr;
    int pictures = 0;  // the pictures the recording holds
    int shown = 0;     // of them, converted and painted, spread evenly over the run
};

// The bare side of a playback pair, the stages the engine runs each on a thread of its own as the
// engine's are: per channel one thread reads the recording through the plug-in and decodes every
// picture, a second converts the pictures chosen for showing to RGB32 at the pane's size, and this
// (the UI) thread paints them. Seconds from the start until the last picture is painted, or -1.
// The recordings are opened before the start and closed after the end.
double BarePlay(PluginReader& reader, const std::vector<BareChannel>& channels, int* decoded = nullptr)
{
    struct Lane {
        AVFILE_HANDLE file = nullptr;
        std::mutex lock;
        std::condition_variable cv;
        std::deque<AVFrame*> queue;  // chosen pictures, decoded, not yet converted
        bool decodedAll = false;
        int decoded = 0;
    };
    std::vector<std::unique_ptr<Lane>> lanes;
    bool opened = true;
    for (const BareChannel& c : channels) {
        lanes.push_back(std::make_unique<Lane>());
        opened = opened && reader.open(c.path.c_str(), 0, 0, 0, 0, &lanes.back()->file) == 0;
    }
    std::atomic<int> running{static_cast<int>(channels.size())};
    QObject waker;  // lives on this thread: a finished converter wakes its event loop through it
    std::vector<std::thread> threads;
    const auto t0 = Clock::now();
    for (size_t i = 0; opened && i < channels.size(); ++i) {
        Lane& lane = *lanes[i];
        const BareChannel& c = channels[i];
        threads.emplace_back([&reader, &lane, &c] {
            benchmedia::Decoder decoder;
            const int count = std::max(c.pictures, 1);
            const int shown = std::clamp(c.shown, 0, count);
            auto picture = [&](AVFrame* frame) {
                const auto k = static_cast<int64_t>(lane.decoded++);
                // Picture k is chosen when it brings the share shown so far up to the next whole one.
                if ((k + 1) * shown / count == k * shown / count) return;
                AVFrame* kept = av_frame_clone(frame);
                std::unique_lock<std::mutex> guard(lane.lock);
                // At most two waiting, as the engine keeps at most its next picture ready.
                lane.cv.wait(guard, [&] { return lane.queue.size() < 2; });
                lane.queue.push_back(kept);
                lane.cv.notify_all();
            };
            _tagFrameHeader frame{}, extra{};
            while (reader.read(lane.file, &frame, &extra) == 0) {
                if (frame.nType == REC_FRAME_KEY_VIDEO || frame.nType == REC_FRAME_VIDEO)
                    decoder.Decode(frame.pData, static_cast<size_t>(frame.nLength), picture);
            }
            decoder.Drain(picture);
            std::lock_guard<std::mutex> guard(lane.lock);
            lane.decodedAll = true;
            lane.cv.notify_all();
        });
        threads.emplace_back([&lane, &c, &running, &waker] {
            benchmedia::RgbConverter converter;
            for (;;) {
                AVFrame* picture = nullptr;
                {
                    std::unique_lock<std::mutex> guard(lane.lock);
                    lane.cv.wait(guard, [&] { return !lane.queue.empty() || lane.decodedAll; });
                    if (lane.queue.empty()) break;
                    picture = lane.queue.front();
                    lane.queue.pop_front();
                    lane.cv.notify_all();
                }
                c.pane->Show(converter.Convert(picture, c.pane->size()));
                av_frame_free(&picture);
            }
            --running;
            QMetaObject::invokeMethod(
                &waker, [] {}, Qt::QueuedConnection);
        });
    }
    auto painted = [&] {
        return std::none_of(channels.begin(), channels.end(), [](const BareChannel& c) { return c.pane->Waiting(); });
    };
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(120000);
    while (opened && (running > 0 || !painted()) && deadline.isActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    const double s = Seconds(t0, Clock::now());
    for (auto& t : threads)
        t.join();
    int total = 0;
    for (auto& lane : lanes) {
        total += lane->decoded;
        if (lane->file) reader.close(lane->file);
    }
    if (decoded) *decoded = total;
    return opened && deadline.isActive() ? s : -1.0;
}

// The sides of a pair each turn, the one that goes first taking turns; their seconds (negative:
// failed) are added up and the engine's is the iteration's time. False, the benchmark skipped with
// `error`, when either side failed.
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

// On an engine thread: ends the benchmark thread's event loop.
void QuitOnEnd(int, void* user)
{
    QMetaObject::invokeMethod(static_cast<QEventLoop*>(user), "quit", Qt::QueuedConnection);
}

class Pane : public CWnd {};

// CPU time of every thread of the process, also of threads that have ended.
double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Runs one side of a pair and adds the process's CPU seconds it took to `cpu`; its seconds back.
template <typename Side> double TimedWithCpu(Side&& side, double& cpu)
{
    const double cpu0 = ProcessCpuSeconds();
    const double s = side();
    cpu += ProcessCpuSeconds() - cpu0;
    return s;
}

// What one turn of a presenting pair counts: the pictures the engine presented, and the paints of
// each side's panes.
struct TurnCounts {
    int presented = 0;
    int painted = 0;
    int barePainted = 0;
};

// A presenting pair: an untimed turn of each side (lazy binding, the first heap growth), then the
// timed turns, taking turns, with each side's CPU time. engine() and bare() return their seconds
// (negative: failed) and leave the turn's counts in `counts`. Sets the counters both pairs report
// (the presented pictures per turn under `presentedName`), and adds up the sides' wall seconds.
// False, the benchmark skipped, when a side failed.
template <typename Engine, typename Bare>
bool RunPresentingPair(benchmark::State& state, Engine&& engine, Bare&& bare, const TurnCounts& counts,
                       const char* presentedName, double& engineTotal, double& bareTotal)
{
    if (engine() < 0 || bare() < 0) {
        state.SkipWithError("open failed");
        return false;
    }
    double engineCpu = 0, bareCpu = 0;
    int64_t presented = 0, painted = 0, barePainted = 0;
    const bool ok = Alternate(
        state,
        [&] {
            const double s = TimedWithCpu(engine, engineCpu);
            presented += counts.presented;
            painted += counts.painted;
            return s;
        },
        [&] {
            const double s = TimedWithCpu(bare, bareCpu);
            barePainted += counts.barePainted;
            return s;
        },
        engineTotal, bareTotal, "open failed");
    if (!ok) return false;
    const auto turns = static_cast<double>(state.iterations());
    state.counters[presentedName] = static_cast<double>(presented) / turns;
    state.counters["painted"] = static_cast<double>(painted) / turns;
    state.counters["bare_painted"] = static_cast<double>(barePainted) / turns;
    state.counters["ratio"] = bareTotal / engineTotal;
    // The same in CPU time, which the machine's other work disturbs less.
    state.counters["cpu_ratio"] = bareCpu / engineCpu;
    return true;
}

// Runs this thread's event loop until done() holds or `ms` have passed; false when they passed.
template <typename Done> bool RunEventsUntil(Done&& done, int ms)
{
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(ms);
    while (!done() && deadline.isActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}

void BM_DecodePresent(benchmark::State& state)
{
    Prepare();
    _tagRecGroup group = QelsGroup(g_data->presentDay);
    PluginReader reader;
    if (!reader.Load("recqels.so")) {
        state.SkipWithError("no plug-in");
        return;
    }
    const int count = kPresentSeconds * kFps;
    Pane pane;
    pane.CreateEx(0, nullptr, L"pane", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, nullptr, 0);
    HWND windows[1] = {pane.m_hWnd};
    auto surface = win::ui::VideoSurface::ForWindow(pane.m_hWnd);
    ImagePane barePane(kW, 0, kW, kH);
    barePane.show();
    PaintCounter counter({pane.m_hWnd});
    TurnCounts counts;
    auto engine = [&] {
        int h = 0;
        if (AVPLAY_OpenFile("recqels.so", &group, group.nChannel, windows, 1, nullptr, 0, 1, &h) != 0) return -1.0;
        QEventLoop ended;
        AVPLAY_SetEndCallBack(h, &ended, QuitOnEnd);
        AVPLAY_SetPlayRate(h, 6);
        QTimer::singleShot(120000, &ended, &QEventLoop::quit);
        const uint64_t frames0 = surface->FrameCount();
        const int paints0 = counter.Paints(0);
        auto t0 = Clock::now();
        AVPLAY_Play(h);
        ended.exec();
        double s = Seconds(t0, Clock::now());
        AVPLAY_CloseFile(h);
        counts.presented = static_cast<int>(surface->FrameCount() - frames0);
        counts.painted = counter.Paints(0) - paints0;
        return s;
    };
    // The same work: every picture read and decoded, as many converted and painted as the engine's
    // pane painted in its last turn.
    int decoded = 0;
    auto bare = [&] {
        const int paints0 = barePane.paints;
        const double s =
            BarePlay(reader, {BareChannel{g_data->presentFile, &barePane, count, counts.painted}}, &decoded);
        counts.barePainted = barePane.paints - paints0;
        return s;
    };
    double engineTotal = 0, bareTotal = 0;
    const bool ok = RunPresentingPair(state, engine, bare, counts, "pictures", engineTotal, bareTotal);
    pane.DestroyWindow();
    if (!ok) return;
    const auto turns = static_cast<double>(state.iterations());
    state.counters["decoded"] = decoded;
    state.counters["engine_fps"] = count * turns / engineTotal;
    state.counters["bare_fps"] = count * turns / bareTotal;
}
BENCHMARK(BM_DecodePresent)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

void BM_NineChannels(benchmark::State& state)
{
    Prepare();
    _tagRecGroup group = NineGroup();
    PluginReader reader;
    if (!reader.Load("recvrn.so")) {
        state.SkipWithError("no plug-in");
        return;
    }
    const int framesPerChannel = kPlaySeconds * kFps;
    // The engine's window of nine shown panes, and the bare side's beside it.
    Pane host;
    host.CreateEx(0, nullptr, L"video", WS_POPUP | WS_VISIBLE, 0, 0, 3 * kPaneW, 3 * kPaneH, nullptr, 0);
    std::vector<std::unique_ptr<Pane>> panes;
    HWND windows[kChannels] = {};
    std::vector<std::shared_ptr<win::ui::VideoSurface>> surfaces;
    for (int i = 0; i < kChannels; ++i) {
        panes.push_back(std::make_unique<Pane>());
        panes.back()->CreateEx(0, nullptr, L"pane", WS_CHILD | WS_VISIBLE, (i % 3) * kPaneW, (i / 3) * kPaneH, kPaneW,
                               kPaneH, host.m_hWnd, 0);
        windows[i] = panes.back()->m_hWnd;
        surfaces.push_back(win::ui::VideoSurface::ForWindow(windows[i]));
    }
    QWidget bareHost;
    bareHost.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    bareHost.setGeometry(3 * kPaneW, 0, 3 * kPaneW, 3 * kPaneH);
    std::vector<BareChannel> bareChannels;
    for (int i = 0; i < kChannels; ++i) {
        auto* barePane = new ImagePane((i % 3) * kPaneW, (i / 3) * kPaneH, kPaneW, kPaneH, &bareHost);
        bareChannels.push_back(BareChannel{g_data->nineFiles[static_cast<size_t>(i)], barePane, framesPerChannel, 0});
    }
    bareHost.show();
    PaintCounter counter(std::vector<HWND>(windows, windows + kChannels));
    TurnCounts counts;
    auto engine = [&] {
        int h = 0;
        if (AVPLAY_OpenFile("recvrn.so", &group, group.nChannel, windows, kChannels, nullptr, 0, 1, &h) != 0)
            return -1.0;
        QEventLoop ended;
        AVPLAY_SetEndCallBack(h, &ended, QuitOnEnd);
        AVPLAY_SetPlayRate(h, 6);
        QTimer::singleShot(120000, &ended, &QEventLoop::quit);
        uint64_t frames0 = 0;
        for (const auto& surface : surfaces)
            frames0 += surface->FrameCount();
        std::vector<int> paints0;
        for (size_t i = 0; i < kChannels; ++i)
            paints0.push_back(counter.Paints(i));
        auto t0 = Clock::now();
        AVPLAY_Play(h);
        ended.exec();
        double s = Seconds(t0, Clock::now());
        AVPLAY_CloseFile(h);
        uint64_t frames = 0;
        for (const auto& surface : surfaces)
            frames += surface->FrameCount();
        counts.presented = static_cast<int>(frames - frames0);
        counts.painted = 0;
        for (size_t i = 0; i < kChannels; ++i) {
            bareChannels[i].shown = counter.Paints(i) - paints0[i];
            counts.painted += bareChannels[i].shown;
        }
        return s;
    };
    auto bare = [&] {
        int paints0 = 0;
        for (const auto& c : bareChannels)
            paints0 += c.pane->paints;
        const double s = BarePlay(reader, bareChannels);
        counts.barePainted = -paints0;
        for (const auto& c : bareChannels)
            counts.barePainted += c.pane->paints;
        return s;
    };
    double engineTotal = 0, bareTotal = 0;
    const bool ok = RunPresentingPair(state, engine, bare, counts, "presented", engineTotal, bareTotal);
    for (auto& pane : panes)
        pane->DestroyWindow();
    host.DestroyWindow();
    if (!ok) return;
    const auto turns = static_cast<double>(state.iterations());
    state.counters["engine_fps"] = kChannels * framesPerChannel * turns / engineTotal;
    state.counters["bare_fps"] = kChannels * framesPerChannel * turns / bareTotal;
    state.counters["realtime_x"] = kPlaySeconds * turns / engineTotal;  // goal >= 4 on two cores
}
BENCHMARK(BM_NineChannels)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

void BM_Seek(benchmark::State& state)
{
    Prepare();
    _tagRecGroup group = QelsGroup(g_data->day);
    PluginReader reader;
    AVFILE_HANDLE file = nullptr;
    const std::string path = g_data->day + recgen::QelsFileName(1, 10, 0, 0, false);
    if (!reader.Load("recqels.so") || reader.open(path.c_str(), 0, 0, 0, 0, &file) != 0) {
        state.SkipWithError("no plug-in or recording");
        return;
    }
    _tagRecFileInfo info{};
    reader.info(file, &info);
    Pane pane;
    pane.CreateEx(0, nullptr, L"pane", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, nullptr, 0);
    HWND windows[1] = {pane.m_hWnd};
    ImagePane barePane(kW, 0, kW, kH);
    barePane.show();
    int h = 0;
    AVPLAY_OpenFile("recqels.so", &group, group.nChannel, windows, 1, nullptr, 0, 1, &h);
    AVPLAY_PlayFirstFrame(h);
    PaintCounter counter({pane.m_hWnd});
    // Targets spread over the whole file, at every position within a group of pictures, each about
    // 4 s after or before the one before: farther than the engine reads on from the picture shown.
    std::vector<int> targets;
    const int frames = kPlaySeconds * kFps;
    for (int i = 0; i < 24; ++i)
        targets.push_back((i * 97 + 13) % (frames - 1));
    auto engineSeek = [&](int frame) {
        const int paints0 = counter.Paints(0);
        auto t0 = Clock::now();
        AVPLAY_SetPlayTime(h, frame * 1000 / kFps);
        if (!RunEventsUntil([&] { return counter.Paints(0) > paints0; }, 5000)) return -1.0;
        return Seconds(t0, Clock::now());
    };
    benchmedia::Decoder decoder;
    benchmedia::RgbConverter converter;
    AVFrame* shown = av_frame_alloc();
    auto bareSeek = [&](int frame) {
        const int paints0 = barePane.paints;
        auto t0 = Clock::now();
        const int64_t target = info.llStartTime + static_cast<int64_t>(frame) * 1000000 / kFps;
        _tagFrameHeader f{}, extra{};
        // Back from the reader's landing point until the key frame is not after the target.
        int64_t tryAt = target;
        for (;;) {
            reader.seek(file, tryAt);
            while (reader.read(file, &f, &extra) == 0 && f.nType != REC_FRAME_KEY_VIDEO) {}
            if (f.llTime <= target || tryAt <= info.llStartTime) break;
            tryAt = std::max(info.llStartTime, tryAt - 1000000);
        }
        decoder.Flush();
        av_frame_unref(shown);
        auto keep = [&](AVFrame* picture) {
            av_frame_unref(shown);
            av_frame_ref(shown, picture);
        };
        do {
            if (f.nType != REC_FRAME_KEY_VIDEO && f.nType != REC_FRAME_VIDEO) continue;
            if (f.llTime > target) break;
            decoder.Decode(f.pData, static_cast<size_t>(f.nLength), keep);
        } while (reader.read(file, &f, &extra) == 0);
        barePane.Show(converter.Convert(shown, barePane.size()));
        if (!RunEventsUntil([&] { return barePane.paints > paints0; }, 5000)) return -1.0;
        return Seconds(t0, Clock::now());
    };
    // Untimed, one turn of each.
    engineSeek(targets[0]);
    bareSeek(targets[0]);
    bool engineFirst = true, ok = true;
    double seekTotal = 0, bareTotal = 0;
    for (auto _ : state) {
        double seek = 0, bare = 0;
        for (int frame : targets) {
            double e = 0, b = 0;
            if (engineFirst) {
                e = engineSeek(frame);
                b = bareSeek(frame);
            } else {
                b = bareSeek(frame);
                e = engineSeek(frame);
            }
            ok = ok && e >= 0 && b >= 0;
            seek += e;
            bare += b;
        }
        engineFirst = !engineFirst;
        if (!ok) {
            state.SkipWithError("a picture was not painted");
            break;
        }
        state.SetIterationTime(seek);
        seekTotal += seek;
        bareTotal += bare;
    }
    av_frame_free(&shown);
    AVPLAY_CloseFile(h);
    reader.close(file);
    pane.DestroyWindow();
    if (!ok) return;
    const auto seeks = static_cast<double>(state.iterations() * targets.size());
    state.counters["seek_ms"] = seekTotal * 1000 / seeks;
    state.counters["bare_ms"] = bareTotal * 1000 / seeks;
    state.counters["ratio"] = seekTotal / bareTotal;  // goal <= 1.1
}
BENCHMARK(BM_Seek)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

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
// Seconds from opening the recording to the file flushed to disk, or -1.
double BareSpanCopy(PluginReader& reader, const std::string& in, const std::string& out, int* pictures)
{
    auto t0 = Clock::now();
    AVFILE_HANDLE file = nullptr;
    if (reader.open(in.c_str(), 0, 0, 0, 0, &file) != 0) return -1;
    _tagRecFileInfo info{};
    reader.info(file, &info);
    const int64_t start = info.llStartTime + kSpanStartMs * 1000LL;
    const int64_t end = info.llStartTime + kSpanEndMs * 1000LL;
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
    if (avformat_write_header(octx, nullptr) < 0) {
        reader.close(file);
        return -1;
    }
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
    reader.close(file);
    FlushToDisk(out);
    *pictures = n;
    return Seconds(t0, Clock::now());
}

// One conversion through the engine: the group's first `channels` channels, kind 0 (AVI) or 1
// (MP4), the span [startMs, endMs) into `out`. Seconds from opening to the final notice, or -1 when
// it did not open or did not finish.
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
    auto t0 = Clock::now();
    if (AVPLAY_OpenConvert(plugin, &group, group.nChannel, channels, kind, 0, nullptr, 0, w, hgt, &c) != 0) return -1.0;
    Done done;
    AVPLAY_SetConvertCallBack(c, &done, Done::On);
    AVPLAY_StartConvert(c, startMs, endMs, out.c_str(), 0);
    {
        std::unique_lock<std::mutex> guard(done.lock);
        done.cv.wait_for(guard, std::chrono::seconds(300), [&] { return done.state != 0; });
    }
    const double s = Seconds(t0, Clock::now());
    AVPLAY_CloseConvert(c);
    return done.state == 1 ? s : -1.0;
}

void BM_AviConvert(benchmark::State& state)
{
    Prepare();
    std::vector<_tagRecGroup> groups;
    char name[48] = {};
    AVPLAY_CheckFolder(g_data->aviRoot.c_str(), 0, 0, 0, name, nullptr, nullptr);
    AVPLAY_SearchFile(g_data->aviDay.c_str(), name, &groups, CollectGroup);
    PluginReader reader;
    if (groups.empty() || !reader.Load("recvrn.so")) {
        state.SkipWithError("no AVI group or plug-in");
        return;
    }
    const std::string out = g_data->root + "out.avi", bareOut = g_data->root + "bare.avi";
    auto engine = [&] { return EngineConvert(name, groups[0], 1, 0, kSpanStartMs, kSpanEndMs, out); };
    auto bare = [&](int* pictures) { return BareSpanCopy(reader, g_data->aviFile, bareOut, pictures); };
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

// Starts `args` without a shell (args[0] looked up in PATH), its output thrown away or, with `out`,
// kept there, and waits for its exit. Seconds from the start to the exit, or -1 when it did not
// start or did not end cleanly; its CPU seconds are added to *cpu.
double RunProcess(std::vector<std::string> args, double* cpu = nullptr, std::string* out = nullptr)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2] = {-1, -1};
    if (out && pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out)
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const auto t0 = Clock::now();
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (out) {
        ::close(fds[1]);
        char buf[256];
        ssize_t got = 0;
        while (rc == 0 && (got = ::read(fds[0], buf, sizeof buf)) > 0)
            out->append(buf, static_cast<size_t>(got));
        ::close(fds[0]);
    }
    if (rc != 0) return -1;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return -1;
    const double s = Seconds(t0, Clock::now());
    if (cpu)
        *cpu += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1.0;
}

std::string SelfPath()
{
    char exe[PATH_MAX] = {};
    return readlink("/proc/self/exe", exe, sizeof exe - 1) > 0 ? exe : "";
}

// The ffmpeg program's arguments for the same grid from the pictures as a raw H.264 stream `raw`:
// xstack into the grid and libx264 with the options the engine sets, into `out`.
std::vector<std::string> FfmpegGridArgs(const std::string& raw, const std::string& out)
{
    // The encoder options as the engine sets them, read back from a context they were set on.
    AVCodecContext* probe = avcodec_alloc_context3(avcodec_find_encoder_by_name("libx264"));
    if (!probe) return {};
    vexor::SetMp4VideoSettings(probe, 2 * kW, 2 * kH, kFps, true);
    uint8_t *crf = nullptr, *preset = nullptr;
    av_opt_get(probe->priv_data, "crf", 0, &crf);
    av_opt_get(probe->priv_data, "preset", 0, &preset);
    std::vector<std::string> args{"ffmpeg", "-nostdin", "-y", "-loglevel", "error"};
    for (int i = 0; i < kGridChannels; ++i)
        args.insert(args.end(), {"-f", "h264", "-framerate", std::to_string(kFps), "-i", raw});
    args.insert(args.end(),
                {"-filter_complex", "xstack=inputs=4:layout=0_0|w0_0|0_h0|w0_h0", "-c:v", "libx264", "-preset",
                 preset ? reinterpret_cast<char*>(preset) : "medium", "-crf", crf ? reinterpret_cast<char*>(crf) : "23",
                 "-g", std::to_string(probe->gop_size), "-an", out});
    av_free(crf);
    av_free(preset);
    avcodec_free_context(&probe);
    return args;
}

// In the child: converts the four channels of the group in `day` to the MP4 grid `out`, as the
// program does for a user: the engine started, the group found and opened, converted, closed.
int GridChild(const char* day, const char* out)
{
    if (AVPLAY_Initialize() != 0) return 1;
    std::vector<_tagRecGroup> groups;
    AVPLAY_SearchFile(day, "recqels.so", &groups, CollectGroup);
    const bool ok = groups.size() == 1 &&
                    EngineConvert("recqels.so", groups[0], kGridChannels, 1, 0, kGridSeconds * 1000, out) >= 0;
    AVPLAY_UnInitialize();
    return ok ? 0 : 1;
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
    auto processCpu = ProcessCpuSeconds;
    double engineCpu = 0, bareCpu = 0, cliCpu = 0, programCpu = 0;
    // The channels' pictures as a raw H.264 stream for the ffmpeg program, when there is one.
    const std::string raw = g_data->root + "grid.264", cliOut = g_data->root + "grid-cli.mp4",
                      programOut = g_data->root + "grid-program.mp4";
    const bool cli = RunProcess({"ffmpeg", "-version"}) >= 0;
    if (cli) {
        FILE* f = std::fopen(raw.c_str(), "wb");
        for (int k = 0; f && k < kGridSeconds * kFps; ++k) {
            const auto& data = g_data->frames[static_cast<size_t>(k)].data;
            std::fwrite(data.data(), 1, data.size(), f);
        }
        if (f) std::fclose(f);
    }
    const std::vector<std::string> ffmpegArgs = FfmpegGridArgs(raw, cliOut);
    const std::vector<std::string> programArgs{SelfPath(), "--grid-child", g_data->gridDay, programOut};
    double engineTotal = 0, bareTotal = 0, cliTotal = 0, programTotal = 0;
    // With the ffmpeg program, each side's turn also runs its whole process: this program converting
    // the group after the engine, ffmpeg after the pipeline.
    auto engine = [&] {
        const double cpu0 = processCpu();
        const double s = EngineConvert("recqels.so", groups[0], kGridChannels, 1, 0, kGridSeconds * 1000, out);
        engineCpu += processCpu() - cpu0;
        if (!cli || s < 0) return s;
        const double p = RunProcess(programArgs, &programCpu);
        programTotal += p;
        return p < 0 ? -1.0 : s;
    };
    // The pipeline runs on a thread of its own each time, as each of the engine's conversions does
    // (and as the ffmpeg program is a process of its own): on the benchmark's long-lived thread it
    // would reuse the heap the last turn's encoder left, which a user's conversion never finds.
    auto bare = [&] {
        const double cpu0 = processCpu();
        double b = -1;
        std::thread pipeline([&] { b = BareGrid(bareOut); });
        pipeline.join();
        bareCpu += processCpu() - cpu0;
        if (!cli || b < 0) return b;
        const double c = RunProcess(ffmpegArgs, &cliCpu);
        if (c >= 0) FlushToDisk(cliOut);
        cliTotal += c;
        return c < 0 ? -1.0 : b;
    };
    // One untimed turn of each first: the first conversion in a process also pays for what
    // libavcodec, swscale and x264 set up once (tables, code pages), which would otherwise fall on
    // whichever side ran first; the first start of each program loads its libraries from disk.
    if (engine() < 0 || bare() < 0) {
        state.SkipWithError("conversion, pipeline, program or ffmpeg failed");
        return;
    }
    engineCpu = bareCpu = cliCpu = programCpu = cliTotal = programTotal = 0;
    if (!Alternate(state, engine, bare, engineTotal, bareTotal, "conversion, pipeline, program or ffmpeg failed"))
        return;
    std::error_code ec;
    for (const std::string& file : {out, bareOut, cliOut, programOut, raw})
        fs::remove(file, ec);
    const auto turns = static_cast<double>(state.iterations());
    state.counters["engine_ms"] = engineTotal * 1000 / turns;
    state.counters["bare_ms"] = bareTotal * 1000 / turns;
    state.counters["ratio"] = bareTotal / engineTotal;  // the engine's speed over the pipeline's: goal >= 1.0
    state.counters["engine_cpu_s"] = engineCpu / turns;
    state.counters["bare_cpu_s"] = bareCpu / turns;
    state.counters["cpu_ratio"] = bareCpu / engineCpu;
    if (cli) {
        state.counters["program_ms"] = programTotal * 1000 / turns;
        state.counters["program_cpu_s"] = programCpu / turns;
        state.counters["ffmpeg_ms"] = cliTotal * 1000 / turns;
        state.counters["ffmpeg_cpu_s"] = cliCpu / turns;
        state.counters["ratio_ffmpeg"] = cliTotal / programTotal;  // the same, both as whole processes
    }
}
BENCHMARK(BM_Mp4Grid)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

// Resident memory of playback as a user gets it: a window of nine shown panes (the 3 x 3 layout),
// the first n of them playing channels of the nine-channel group at 1x with the event loop painting
// them. Each count runs in a fresh child process of this program, so nothing an earlier benchmark
// left in the heap hides growth. Both children take their baseline at the same point, with the
// window shown and before any media library is started, and report the peak above it while
// playing. The peer is n bare channels as BarePlay plays them (each picture read through the
// plug-in, decoded, converted to RGB32 at the pane's size and painted).
long ResidentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// The 3 x 3 window, shown and painted once.
template <typename MakePane> void ShowNinePanes(MakePane&& make)
{
    for (int i = 0; i < kChannels; ++i)
        make(i, (i % 3) * kPaneW, (i / 3) * kPaneH);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// In the child: plays `channels` channels of the group in `day` into shown panes; prints
// "baseline peak" in bytes.
int MemoryChildEngine(const char* day, int channels)
{
    Pane host;
    host.CreateEx(0, nullptr, L"video", WS_POPUP | WS_VISIBLE, 0, 0, 3 * kPaneW, 3 * kPaneH, nullptr, 0);
    std::vector<std::unique_ptr<Pane>> panes;
    HWND windows[kChannels] = {};
    ShowNinePanes([&](int i, int x, int y) {
        panes.push_back(std::make_unique<Pane>());
        panes.back()->CreateEx(0, nullptr, L"pane", WS_CHILD | WS_VISIBLE, x, y, kPaneW, kPaneH, host.m_hWnd, 0);
        windows[i] = panes.back()->m_hWnd;
    });
    const long baseline = ResidentBytes();
    long peak = baseline;
    AVPLAY_Initialize();
    std::vector<_tagRecGroup> groups;
    AVPLAY_SearchFile(day, "recvrn.so", &groups, CollectGroup);
    if (groups.size() != 1 || groups[0].nCount < channels) return 1;
    int h = 0;
    if (AVPLAY_OpenFile("recvrn.so", &groups[0], groups[0].nChannel, windows, channels, nullptr, 0, 1, &h) != 0)
        return 1;
    QEventLoop loop;
    AVPLAY_SetEndCallBack(h, &loop, QuitOnEnd);
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] { peak = std::max(peak, ResidentBytes()); });
    sample.start(20);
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

// In the child: the peer, `channels` bare channels of the group's files in parallel.
int MemoryChildBare(const char* day, int channels)
{
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(day))
        if (e.path().extension() == ".avi") files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    if (static_cast<int>(files.size()) < channels) return 1;
    QWidget host;
    host.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    host.setGeometry(0, 0, 3 * kPaneW, 3 * kPaneH);
    host.show();
    std::vector<BareChannel> played;
    ShowNinePanes([&](int i, int x, int y) {
        auto* pane = new ImagePane(x, y, kPaneW, kPaneH, &host);
        pane->show();
        const int all = kPlaySeconds * kFps;
        if (i < channels) played.push_back(BareChannel{files[static_cast<size_t>(i)], pane, all, all});
    });
    const long baseline = ResidentBytes();
    long peak = baseline;
    PluginReader reader;
    if (!reader.Load("recvrn.so")) return 1;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] { peak = std::max(peak, ResidentBytes()); });
    sample.start(5);
    const bool ok = BarePlay(reader, played) >= 0;
    peak = std::max(peak, ResidentBytes());
    std::printf("%ld %ld\n", baseline, peak);
    return ok ? 0 : 1;
}

// Runs this program as a memory child; the growth above its baseline in bytes, or -1.
long MemoryGrowth(const char* mode, int channels)
{
    std::string out;
    if (RunProcess({SelfPath(), mode, g_data->nineDay, std::to_string(channels)}, nullptr, &out) < 0) return -1;
    long baseline = 0, peak = 0;
    // The child's last line: other output (the engine's log) may come before it.
    const size_t line = out.find_last_of('\n', out.size() >= 2 ? out.size() - 2 : 0);
    if (std::sscanf(out.c_str() + (line == std::string::npos ? 0 : line + 1), "%ld %ld", &baseline, &peak) != 2)
        return -1;
    return peak - baseline;
}

void BM_Memory(benchmark::State& state)
{
    // Offscreen, nothing is put on a screen: the figure would leave out what showing the panes costs.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        state.SkipWithError("needs an X display: run with QT_QPA_PLATFORM=xcb and DISPLAY set");
        return;
    }
    WriteRecordings();
    constexpr double kMB = 1024.0 * 1024.0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        long engine[3] = {}, bare[3] = {};
        const int counts[3] = {1, 4, kChannels};
        for (int i = 0; i < 3; ++i) {
            // The side that goes first takes turns.
            if (i % 2 == 0) {
                engine[i] = MemoryGrowth("--memory-child-engine", counts[i]);
                bare[i] = MemoryGrowth("--memory-child-bare", counts[i]);
            } else {
                bare[i] = MemoryGrowth("--memory-child-bare", counts[i]);
                engine[i] = MemoryGrowth("--memory-child-engine", counts[i]);
            }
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
    if (argc == 4 && std::strcmp(argv[1], "--grid-child") == 0) return GridChild(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    AVPLAY_UnInitialize();
    if (g_data) {
        std::error_code ec;
        fs::remove_all(g_data->root, ec);
    }
    return 0;
}

// The video grid's cost on top of the engine, each measured against a baseline in the same run:
//   NineChannelsGrid   the grid: nine 704 x 576 channels at the fastest rate played through the
//                      grid's nine panes, each pane converting the pictures it is ready for to RGB
//                      at its size (swscale, bilinear) and painting them ("shown": the paints of
//                      the nine panes). The baseline: the engine alone plays the same files at the
//                      same rate into offscreen surfaces (decoding every picture, converting none),
//                      then as many pictures as the grid showed are converted to RGB at each pane's
//                      size the same way (swscale, bilinear, into reused images, by the code the
//                      engine benchmarks' baselines convert with), from decoded pictures of the
//                      same footage. The grid and its baseline take turns at going first, after an
//                      untimed turn of each. At 64 times the normal rate a quiet machine keeps up
//                      with the play clock, so both plays take the recording's length / 64
//                      ("floor_s") and their times say nothing of the work: the ratio
//                      is of the process's CPU time, baseline / grid, goal >= 0.9; what is left
//                      is the grid's own cost (painting, events, hand-over). engine_cpu_s and
//                      convert_cpu_s are the baseline's two parts; the wall times are beside them
//   UiThreadShare      the UI thread's CPU time while nine panes play at 1X, as a share of one core
// Where the goal stands (16 Dec 2026, an otherwise quiet 8-core machine, Release build, min / median /
// max of 5 runs): NineChannelsGrid ratio 0.84 / 0.88 / 0.91, not met at the median; UiThreadShare
// 0.053 / 0.056 / 0.061 of a core.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <vexor/AvPlayApi.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <QImage>
#include <QWidget>

#include <BenchMedia.h>
#include "../common/WindowBench.h"
#include "DlgVideo.h"
#include "Setting.h"
#include "WndVideo.h"
#include "recgen/QelsWriter.h"
#include "win/afxwin.h"
#include "win/profile.h"
#include "win/ui/QtBridge.h"

namespace {

using benchmedia::kFps;
// The footage, played over again from its first picture to make the recordings' length.
constexpr int kFootageSeconds = 8;
// Long enough that the fastest rate takes about a second: start and stop do not decide the ratio.
constexpr double kSeconds = 64;
// The UI thread's share is measured over this much of the recording at the normal rate.
constexpr int kUiShareMs = 8000;
constexpr int kChannels = 9;

struct Data {
    QTemporaryDir dir;
    std::string root, day;
    std::vector<_tagRecGroupEx> groups;
    std::vector<AVFrame*> pictures;  // decoded footage for the baseline's conversions
    ~Data()
    {
        for (AVFrame*& f : pictures)
            av_frame_free(&f);
    }
};
Data* g_data = nullptr;

using windowbench::CollectGroup;

void Prepare()
{
    if (g_data != nullptr) return;
    g_data = new Data;
    setenv("XDG_CONFIG_HOME", g_data->dir.path().toStdString().c_str(), 1);
    g_data->root = g_data->dir.path().toStdString() + "/rec/";
    // AVI recordings: their plug-in groups all nine channels (the .h264 family stops at eight).
    g_data->day = g_data->root + recgen::DayFolderName(2026, 12, 14) + "/";
    QDir().mkpath(QString::fromStdString(g_data->day));
    // Light footage: at 64 times the normal rate a quiet machine keeps up with the play clock.
    const auto footage = benchmedia::EncodeFootage(kFootageSeconds * kFps, false);
    if (benchmedia::WriteAviChannels(g_data->day, footage, static_cast<int>(kSeconds) * kFps, kChannels, false)
            .size() != kChannels)
        fprintf(stderr, "recordings not written\n");
    AVPLAY_Initialize();
    AVPLAY_SearchFile(g_data->day.c_str(), "recvrn.so", &g_data->groups, CollectGroup);
    if (g_data->groups.empty() || g_data->groups[0].group.nCount != kChannels)
        fprintf(stderr, "expected one group of %d channels\n", kChannels);
    // A second of the footage, decoded once: the baseline converts these in turn.
    g_data->pictures =
        benchmedia::DecodeAll(std::vector<recgen::EncodedFrame>(footage.begin(), footage.begin() + kFps));
    if (g_data->pictures.empty()) fprintf(stderr, "no decoded pictures for the baseline\n");
    const std::wstring exe = (QCoreApplication::applicationDirPath() + "/korvane").toStdWString();
    CSetting::GetInstance()->LoadSettingsFor(L"", exe.c_str());
    WritePrivateProfileStringW(L"VIDEO", L"LOOP", L"0", CSetting::GetIniPath());
    WritePrivateProfileStringW(L"VIDEO", L"WNDNUM", L"3", CSetting::GetIniPath());
}

// CPU time of every thread of the process, also of threads that have ended.
double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double ThreadCpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// On the engine's thread: ends the UI thread's wait.
void OnEnd(int, void* user) { QMetaObject::invokeMethod(static_cast<QEventLoop*>(user), "quit", Qt::QueuedConnection); }

constexpr int kDeadlineMs = 120000;

// The engine alone: nine channels into offscreen surfaces at the fastest rate, until the end.
double EngineAlone()
{
    _tagRecGroup group = g_data->groups[0].group;
    int h = 0;
    if (AVPLAY_OpenFile("recvrn.so", &group, group.nChannel, nullptr, kChannels, nullptr, 0, 1, &h) != 0) return -1;
    QEventLoop ended;
    AVPLAY_SetEndCallBack(h, &ended, OnEnd);
    AVPLAY_SetPlayRate(h, 6);
    QTimer::singleShot(kDeadlineMs, &ended, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    AVPLAY_Play(h);
    ended.exec();
    const double s = t.nsecsElapsed() / 1e9;
    AVPLAY_CloseFile(h);
    return s;
}

// Counts the paints of the panes' video views: the pictures the grid showed. An application filter
// sees each paint before the view's own painter takes it.
class PaintCounter : public QObject {
public:
    std::vector<QObject*> views;  // the panes' views, in pane order
    std::vector<int> paints;      // per view
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::Paint) return false;
        const auto found = std::find(views.begin(), views.end(), object);
        if (found != views.end()) ++paints[static_cast<size_t>(found - views.begin())];
        return false;
    }
};

// The baseline's conversions: `counts[i]` pictures converted to RGB32 at sizes[i], as a pane
// converts them.
void ConvertLikePanes(const std::vector<QSize>& sizes, const std::vector<int>& counts)
{
    benchmedia::RgbConverter converter;
    size_t next = 0;
    for (size_t pane = 0; pane < sizes.size(); ++pane) {
        for (int k = 0; k < counts[pane] && !g_data->pictures.empty(); ++k) {
            const QImage image = converter.Convert(g_data->pictures[next++ % g_data->pictures.size()], sizes[pane]);
            benchmark::DoNotOptimize(image.constBits());
        }
    }
}

struct GridHost {
    GridHost()
    {
        host.CreateEx(0, nullptr, L"bench", WS_POPUP | WS_VISIBLE, 0, 0, 1280, 800, nullptr, 0);
        grid.CreateGrid(&host);
        grid.MoveWindow(0, 0, 1280, 800);
        grid.ShowWindow(SW_SHOW);
        grid.SetPluginName("recvrn.so");
        // Only the group the engine plays alone: at its end the grid stops instead of playing on.
        std::vector<_tagRecGroupEx> measured(g_data->groups.begin(), g_data->groups.begin() + 1);
        grid.SetGroupList(&measured);
    }
    ~GridHost()
    {
        grid.StopPlay();
        grid.DestroyWindow();
        host.DestroyWindow();
    }
    // Plays the group at a rate step until the grid stops at its end, or for at most limitMs;
    // returns the seconds taken.
    double Play(int step, double* uiCpu = nullptr, int limitMs = kDeadlineMs)
    {
        // Timed from the start of play, as the engine alone is: opening is not the grid's cost.
        grid.PlayGroupAt(0);
        grid.GetPlayer().SetPlayRate(step);
        const double cpu0 = ThreadCpuSeconds();
        QElapsedTimer t;
        t.start();
        // The grid closes in its own message handler: sleep until the next event, not a poll that
        // would add its own CPU time to the UI thread's share.
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.start(limitMs);
        while (grid.IsOpen() && deadline.isActive()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        if (uiCpu != nullptr) *uiCpu = ThreadCpuSeconds() - cpu0;
        const double s = t.nsecsElapsed() / 1e9;
        if (grid.IsOpen()) grid.StopPlay();
        return s;
    }
    CWnd host;
    CDlgVideo grid;
};

void BM_NineChannelsGrid(benchmark::State& state)
{
    Prepare();
    GridHost g;
    PaintCounter counter;
    for (int i = 0; i < kChannels; ++i) {
        CWndVideo* pane = g.grid.GetVideoWnd(i);
        QWidget* view = pane ? WidgetFromHwnd(pane->GetViewHwnd()) : nullptr;
        if (!view) {
            state.SkipWithError("no pane view");
            return;
        }
        counter.views.push_back(view);
    }
    counter.paints.assign(counter.views.size(), 0);
    qApp->installEventFilter(&counter);
    struct Totals {
        double gridCpu = 0, gridWall = 0, engineCpu = 0, engineWall = 0, convertCpu = 0, convertWall = 0;
        long shown = 0;
    };
    std::vector<int> paints;   // per pane, in the grid's last play
    std::vector<QSize> sizes;  // as the panes were laid out for it
    auto grid = [&](Totals& t) {
        std::fill(counter.paints.begin(), counter.paints.end(), 0);
        const double cpu0 = ProcessCpuSeconds();
        const double s = g.Play(6);
        t.gridCpu += ProcessCpuSeconds() - cpu0;
        t.gridWall += s;
        paints = counter.paints;
        sizes.clear();
        for (QObject* view : counter.views)
            sizes.push_back(static_cast<QWidget*>(view)->size());
        for (int n : paints)
            t.shown += n;
        return s;
    };
    // The baseline of the grid's last play; false when the engine did not open the group.
    auto baseline = [&](Totals& t) {
        double cpu0 = ProcessCpuSeconds();
        const double engine = EngineAlone();
        t.engineCpu += ProcessCpuSeconds() - cpu0;
        t.engineWall += engine;
        cpu0 = ProcessCpuSeconds();
        QElapsedTimer timer;
        timer.start();
        ConvertLikePanes(sizes, paints);
        t.convertWall += timer.nsecsElapsed() / 1e9;
        t.convertCpu += ProcessCpuSeconds() - cpu0;
        return engine >= 0;
    };
    // Untimed, one turn of each; then the side that goes first takes turns.
    Totals warm, t;
    grid(warm);
    bool ok = baseline(warm), gridFirst = true;
    for (auto _ : state) {
        if (!ok) break;
        double s = 0;
        if (gridFirst) {
            s = grid(t);
            ok = baseline(t);
        } else {
            ok = baseline(t);
            s = grid(t);
        }
        gridFirst = !gridFirst;
        state.SetIterationTime(s);
    }
    if (!ok) state.SkipWithError("the engine did not open the group");
    qApp->removeEventFilter(&counter);
    if (!ok) return;
    const auto runs = static_cast<double>(state.iterations());
    state.counters["floor_s"] = kSeconds / 64;
    state.counters["grid_s"] = t.gridWall / runs;
    state.counters["engine_s"] = t.engineWall / runs;
    state.counters["convert_s"] = t.convertWall / runs;
    state.counters["shown"] = static_cast<double>(t.shown) / runs;
    state.counters["grid_cpu_s"] = t.gridCpu / runs;
    state.counters["engine_cpu_s"] = t.engineCpu / runs;
    state.counters["convert_cpu_s"] = t.convertCpu / runs;
    state.counters["ratio"] = (t.engineCpu + t.convertCpu) / t.gridCpu;  // goal >= 0.9
}
BENCHMARK(BM_NineChannelsGrid)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

void BM_UiThreadShare(benchmark::State& state)
{
    Prepare();
    GridHost g;
    for (auto _ : state) {
        double cpu = 0;
        const double s = g.Play(0, &cpu, kUiShareMs);
        state.SetIterationTime(s);
        state.counters["ui_cpu_share"] = cpu / s;
    }
}
BENCHMARK(BM_UiThreadShare)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The recordings' temporary folder goes with the data: nothing is left in the temporary folder.
    return windowbench::RunOffscreen(argc, argv, [] { delete g_data; });
}

// A folder search, from the start of the worker until its result is on the UI thread, against a bare
// recursive walk of the same tree that stats every entry; both in the same run with warm caches.
// Counters: "ratio" is search time / walk time (wall), "cpu_ratio" the same in CPU time.
//
// The tree (10 000 recordings: 10 days x 500 clips x 2 channels) is written once below the build
// folder and reused.
#include <dirent.h>
#include <sys/stat.h>

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <recgen/QelsWriter.h>
#include <vexor/AvPlayApi.h>

#include "QtTestSupport.h"
#include "SearchWorker.h"
#include "win/text.h"
#include "win/ui/Wnd.h"

namespace {

constexpr int kDays = 10;
constexpr int kClips = 500;
constexpr int kChannels = 2;
constexpr UINT kFinished = WM_USER + 4147;

const std::string& Tree()
{
    static const std::string root = [] {
        namespace fs = std::filesystem;
        const std::string r = SEARCH_BENCH_TREE;
        if (fs::exists(r + "/complete")) return r;
        fs::remove_all(r);
        recgen::EncoderConfig vc;
        vc.width = 64;
        vc.height = 48;
        vc.fps = 10;
        vc.gop = 10;
        const auto frames = recgen::EncodeFrames(vc, 2);
        for (int d = 0; d < kDays; ++d) {
            const fs::path dir = fs::path(r) / recgen::DayFolderName(2026, 11, d + 1);
            fs::create_directories(dir);
            for (int c = 0; c < kClips; ++c) {
                for (int ch = 1; ch <= kChannels; ++ch) {
                    const int secs = 6 * 3600 + c * 60;
                    recgen::QelsRecordingPlan plan;
                    plan.path = (dir / recgen::QelsFileName(ch, secs / 3600, secs / 60 % 60, 0, c % 7 == 0)).string();
                    plan.header.year = 2026;
                    plan.header.month = 11;
                    plan.header.day = d + 1;
                    plan.header.hour = secs / 3600;
                    plan.header.minute = secs / 60 % 60;
                    plan.header.second = 0;
                    plan.video = vc;
                    plan.video.channel = ch;
                    plan.seconds = 0.2;
                    plan.audio = recgen::AudioKind::None;
                    plan.timeBaseUs = int64_t(secs) * 1'000'000;
                    if (!recgen::WriteQelsRecording(plan, frames).ok) {
                        std::fprintf(stderr, "cannot write %s\n", plan.path.c_str());
                        std::exit(1);
                    }
                }
            }
        }
        std::ofstream(r + "/complete") << kDays * kClips * kChannels << "\n";
        return r;
    }();
    return root;
}

// What the search stands against: every entry of the tree visited and stat'ed.
size_t Walk(const std::string& folder)
{
    size_t n = 0;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return 0;
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0))) continue;
        const std::string path = folder + "/" + e->d_name;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) continue;
        ++n;
        if (S_ISDIR(st.st_mode)) n += Walk(path);
    }
    ::closedir(dir);
    return n;
}

class CReceiver : public CWnd {
public:
    unsigned m_nLast = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kFinished) {
            m_nLast = static_cast<unsigned>(wParam);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

CReceiver& Receiver()
{
    static CReceiver* w = [] {
        auto* r = new CReceiver;
        r->CreateEx(0, nullptr, L"bench", WS_POPUP, 0, 0, 10, 10, nullptr, 0);
        return r;
    }();
    return *w;
}

// One search through the worker until its result is taken on this (the UI) thread; groups found.
size_t SearchOnce(CSearchWorker& worker, const std::string& path, BOOL bDiskMode)
{
    static unsigned generation = 0;
    SearchRequest request;
    request.strPath = Utf8ToCString(path.c_str());
    request.bDiskMode = bDiskMode;
    request.nGeneration = ++generation;
    if (!worker.Start(Receiver().GetSafeHwnd(), kFinished, request)) return 0;
    PumpUntil([&] { return Receiver().m_nLast == request.nGeneration; }, 600000);
    auto result = worker.TakeResult(request.nGeneration);
    return result ? result->vecGroup.size() : 0;
}

// Wall and CPU seconds (all threads of the process: the search runs on its worker) of one call.
struct Spent {
    double wall = 0, cpu = 0;
};

double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

template <typename F> void Measure(Spent& spent, F&& f)
{
    const double cpu0 = ProcessCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    f();
    spent.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    spent.cpu += ProcessCpuSeconds() - cpu0;
}

// "ratio": search / walk in wall time, the goal. "cpu_ratio": the same in CPU time, which other
// work on a busy machine disturbs less.
void SetRatios(benchmark::State& state, const Spent& search, const Spent& walk)
{
    state.counters["ratio"] = walk.wall > 0 ? search.wall / walk.wall : 0;
    state.counters["cpu_ratio"] = walk.cpu > 0 ? search.cpu / walk.cpu : 0;
}

// What the user starts: a disk search of the root (days, then the first day's groups).
void BM_DiskSearch(benchmark::State& state)
{
    const std::string& root = Tree();
    CSearchWorker worker;
    Spent search, walk;
    size_t groups = 0, entries = 0;
    SearchOnce(worker, root, TRUE);  // warm
    for (auto _ : state) {
        state.PauseTiming();
        Measure(walk, [&] { entries = Walk(root); });
        state.ResumeTiming();
        Measure(search, [&] { groups = SearchOnce(worker, root, TRUE); });
    }
    state.counters["groups"] = static_cast<double>(groups);
    state.counters["entries"] = static_cast<double>(entries);
    SetRatios(state, search, walk);
}

// Every recording of the tree: a day-folder search of each day in turn.
void BM_EveryDaySearch(benchmark::State& state)
{
    const std::string& root = Tree();
    CSearchWorker worker;
    Spent search, walk;
    size_t groups = 0, entries = 0;
    auto all = [&] {
        size_t n = 0;
        for (int d = 0; d < kDays; ++d)
            n += SearchOnce(worker, root + "/" + recgen::DayFolderName(2026, 11, d + 1) + "/", FALSE);
        return n;
    };
    all();  // warm
    for (auto _ : state) {
        state.PauseTiming();
        Measure(walk, [&] { entries = Walk(root); });
        state.ResumeTiming();
        Measure(search, [&] { groups = all(); });
    }
    state.counters["groups"] = static_cast<double>(groups);
    state.counters["entries"] = static_cast<double>(entries);
    SetRatios(state, search, walk);
}

}  // namespace

// Wall time: the search runs on the worker while this thread only waits, so its CPU time says nothing.
BENCHMARK(BM_DiskSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_EveryDaySearch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (AVPLAY_Initialize() != 0) {
        std::fprintf(stderr, "the engine did not start\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    AVPLAY_UnInitialize();
    return 0;
}

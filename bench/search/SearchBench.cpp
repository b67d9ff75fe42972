// A folder search, from the start of the worker until its result is on the UI thread, against what a
// user would run instead: `find` listing every entry of the same folders with its size and time
// (`-printf` with %s and %T@, so find stats each entry); both in the same run with warm caches. The
// search runs on a worker of this process, already started with the engine loaded, so what is
// timed of find is its walk alone, not its process start: find runs once over the folders and once
// over them kRepeat + 1 times in one process (it walks each starting point it is given in turn),
// and the difference over kRepeat is one walk, in wall and in the child's CPU time. The two sides
// take turns at going first, after an untimed turn of each. Counters: "ratio" is search time / find
// walk time (wall), "cpu_ratio" the same in CPU time; "find_start_ms" is what find's process start
// and exit add to a walk, which the ratio leaves out.
//
// The tree (10 000 recordings: 10 days x 500 clips x 2 channels) is written into a new folder under
// the temporary folder and removed at exit.
//
// Where the goal stands (16 Dec 2026, an otherwise quiet 8-core machine, Release build, min / median /
// max of 5 runs): EveryDaySearch ratio 2.32 / 2.35 / 2.55 against the goal of at most 2: not met.
// DiskSearch, which has no goal: 3.07 / 3.08 / 3.10; of its 11.7 ms (median) about 2.7 ms are the
// walk after the search that looks for recordings passed over for the length of their paths.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <recgen/QelsWriter.h>
#include <vexor/AvPlayApi.h>

#include "SearchWorker.h"
#include "win/text.h"
#include "win/ui/Wnd.h"

namespace {

constexpr int kDays = 10;
constexpr int kClips = 500;
constexpr int kChannels = 2;
constexpr UINT kFinished = WM_USER + 4147;

namespace fs = std::filesystem;

std::string g_root;  // the tree's folder, removed at exit

void RemoveTree()
{
    std::error_code ec;
    if (!g_root.empty()) fs::remove_all(g_root, ec);
}

const std::string& Tree()
{
    if (!g_root.empty()) return g_root;
    std::string templ = (fs::temp_directory_path() / "korvane-search-bench-XXXXXX").string();
    if (!mkdtemp(templ.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    g_root = templ;
    std::atexit(RemoveTree);
    recgen::EncoderConfig vc;
    vc.width = 64;
    vc.height = 48;
    vc.fps = 10;
    vc.gop = 10;
    const auto frames = recgen::EncodeFrames(vc, 2);
    for (int d = 0; d < kDays; ++d) {
        const fs::path dir = fs::path(g_root) / recgen::DayFolderName(2026, 11, d + 1);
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
    return g_root;
}

std::string DayFolder(int d) { return Tree() + "/" + recgen::DayFolderName(2026, 11, d + 1); }

// Wall and CPU seconds of one call (all threads of the process: the search runs on its worker;
// for find the child's own CPU time).
struct Spent {
    double wall = 0, cpu = 0;
};

// find's walks of a turn: each starting point walked kRepeat + 1 times in one process.
constexpr int kRepeat = 10;

// `find PATHS... TESTS... -printf '%p %s %T@\n'` with its output thrown away, each of `paths`
// given `times` times; seconds from its start to its exit, or -1 when it did not run cleanly. Adds
// the child's CPU seconds to `cpu`.
double Find(const std::vector<std::string>& paths, const std::vector<std::string>& tests, int times, double& cpu)
{
    std::vector<std::string> all{"find"};
    for (int i = 0; i < times; ++i)
        all.insert(all.end(), paths.begin(), paths.end());
    all.insert(all.end(), tests.begin(), tests.end());
    all.insert(all.end(), {"-printf", "%p %s %T@\n"});
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = posix_spawnp(&pid, "find", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return -1;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? wall : -1;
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
    // Woken by the worker's message, as the program's event loop is, rather than looking every
    // millisecond: that would add up to a millisecond to each search. The timer only bounds a
    // wait for a message that never comes.
    QTimer deadline;
    deadline.start(100);
    QElapsedTimer waited;
    waited.start();
    while (Receiver().m_nLast != request.nGeneration && waited.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    auto result = worker.TakeResult(request.nGeneration);
    return result ? result->vecGroup.size() : 0;
}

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

// What find's process start and exit add to one walk, over all turns.
struct FindStart {
    double wall = 0;
    int turns = 0;
};

// "ratio": search / find's walk in wall time, the goal. "cpu_ratio": the same in CPU time, which
// other work on a busy machine disturbs less.
void SetRatios(benchmark::State& state, const Spent& search, const Spent& find, const FindStart& start)
{
    state.counters["ratio"] = find.wall > 0 ? search.wall / find.wall : 0;
    state.counters["cpu_ratio"] = find.cpu > 0 ? search.cpu / find.cpu : 0;
    state.counters["find_walk_ms"] = 1000 * find.wall / std::max(start.turns, 1);
    state.counters["find_start_ms"] = 1000 * start.wall / std::max(start.turns, 1);
}

// Times find's walk of `paths` (with `tests`) into `spent`, its start into `start`; the benchmark
// fails when find does not run.
bool TimeFindWalk(benchmark::State& state, Spent& spent, FindStart& start, const std::vector<std::string>& paths,
                  const std::vector<std::string>& tests)
{
    double cpuOnce = 0, cpuMany = 0;
    const double once = Find(paths, tests, 1, cpuOnce);
    const double many = Find(paths, tests, kRepeat + 1, cpuMany);
    if (once < 0 || many < 0) {
        state.SkipWithError("find did not run");
        return false;
    }
    const double walk = (many - once) / kRepeat;
    spent.wall += walk;
    spent.cpu += (cpuMany - cpuOnce) / kRepeat;
    start.wall += once - walk;
    ++start.turns;
    return true;
}

// One turn of a pair: find's walk and the search, the side that goes first taking turns; only the
// search is timed by the benchmark's own clock.
template <typename Search>
bool Turn(benchmark::State& state, bool searchFirst, Spent& find, FindStart& start,
          const std::vector<std::string>& paths, const std::vector<std::string>& tests, Spent& search, Search&& run)
{
    if (searchFirst) Measure(search, run);
    state.PauseTiming();
    const bool ok = TimeFindWalk(state, find, start, paths, tests);
    state.ResumeTiming();
    if (!searchFirst) Measure(search, run);
    return ok;
}

// Untimed, one turn of each side before the timed ones.
template <typename Search>
void Warm(const std::vector<std::string>& paths, const std::vector<std::string>& tests, Search&& run)
{
    run();
    double cpu = 0;
    Find(paths, tests, 1, cpu);
    Find(paths, tests, kRepeat + 1, cpu);
}

// What the user starts: a disk search of the root, which lists the days and then the first day's
// groups; find lists the same two folders (the root's entries and the first day's files).
void BM_DiskSearch(benchmark::State& state)
{
    const std::string& root = Tree();
    CSearchWorker worker;
    Spent search, find;
    FindStart start;
    size_t groups = 0;
    const std::vector<std::string> paths{root, DayFolder(0)}, tests{"-mindepth", "1", "-maxdepth", "1"};
    auto run = [&] { groups = SearchOnce(worker, root, TRUE); };
    Warm(paths, tests, run);
    bool searchFirst = false;
    for (auto _ : state) {
        if (!Turn(state, searchFirst, find, start, paths, tests, search, run)) break;
        searchFirst = !searchFirst;
    }
    state.counters["groups"] = static_cast<double>(groups);
    SetRatios(state, search, find, start);
}

// Every recording of the tree: a day-folder search of each day in turn, against find over the
// whole tree.
void BM_EveryDaySearch(benchmark::State& state)
{
    const std::string& root = Tree();
    CSearchWorker worker;
    Spent search, find;
    FindStart start;
    size_t groups = 0;
    auto run = [&] {
        size_t n = 0;
        for (int d = 0; d < kDays; ++d)
            n += SearchOnce(worker, DayFolder(d) + "/", FALSE);
        groups = n;
    };
    Warm({root}, {}, run);
    bool searchFirst = false;
    for (auto _ : state) {
        if (!Turn(state, searchFirst, find, start, {root}, {}, search, run)) break;
        searchFirst = !searchFirst;
    }
    state.counters["groups"] = static_cast<double>(groups);
    SetRatios(state, search, find, start);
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
    RemoveTree();
    return 0;
}

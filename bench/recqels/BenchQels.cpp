// Reading every frame of a recording with CFileQels, against reading the same file's bytes
// sequentially in the same run. The counter "ratio" is reader time / plain read time.
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "FileQels.h"
#include "recgen/QelsWriter.h"

namespace {

// One recording for the whole run: 20 s of 1280x720 at 25 fps with audio and information frames.
const std::string& Recording()
{
    static const std::string path = [] {
        const std::string p =
            (std::filesystem::temp_directory_path() / ("recqels-bench-" + std::to_string(::getpid()) + ".h264"))
                .string();
        recgen::QelsRecordingPlan plan;
        plan.path = p;
        plan.video.width = 1280;
        plan.video.height = 720;
        plan.video.gop = 25;
        plan.video.quality = 16;
        plan.seconds = 20;
        if (!recgen::WriteQelsRecording(plan).ok) std::fprintf(stderr, "cannot write %s\n", p.c_str());
        std::atexit([] { std::remove(Recording().c_str()); });
        return p;
    }();
    return path;
}

// Plain sequential read of the file in buffer-sized chunks; returns the bytes read.
size_t ReadBytes(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return 0;
    std::vector<uint8_t> buf(512000);
    size_t total = 0;
    for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;)
        total += static_cast<size_t>(n);
    ::close(fd);
    benchmark::DoNotOptimize(buf.data());
    return total;
}

// Opens the recording and reads every frame; returns the frames read.
size_t ReadFrames(const std::string& path)
{
    CFileQels file;
    if (file.Open(path.c_str(), 0, 0, 0, 0) != 0) return 0;
    _tagFrameHeader f{}, i{};
    size_t frames = 0;
    while (file.ReadFrame(&f, &i) == 0) {
        benchmark::DoNotOptimize(f.pData);
        ++frames;
    }
    return frames;
}

template <typename F> double Seconds(F&& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_SequentialBytes(benchmark::State& state)
{
    const std::string& path = Recording();
    size_t bytes = 0;
    for (auto _ : state)
        bytes = ReadBytes(path);
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}

void BM_ReadEveryFrame(benchmark::State& state)
{
    const std::string& path = Recording();
    double reader = 0, plain = 0;
    size_t frames = 0;
    for (auto _ : state) {
        // The baseline of each iteration is measured right beside it, outside the timed part.
        state.PauseTiming();
        plain += Seconds([&] { benchmark::DoNotOptimize(ReadBytes(path)); });
        state.ResumeTiming();
        reader += Seconds([&] { frames = ReadFrames(path); });
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["ratio"] = plain > 0 ? reader / plain : 0;
    state.SetBytesProcessed(static_cast<int64_t>(std::filesystem::file_size(path)) * state.iterations());
}

}  // namespace

BENCHMARK(BM_SequentialBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadEveryFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

// Reading every frame of an AVI recording, against reading the same file's bytes with plain
// buffered reads of the reader's buffer size, measured in the same run. The "ratio" counter is
// the time of a frame pass over the time of a byte pass.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <recgen/AviWriter.h>

#include "reader/FileH264.h"

namespace {

// A minute of 25 fps video (6 KB frames, a key frame every second), audio and information chunks.
std::string WriteFixture(recgen::AviIndex index)
{
    std::string templ = (std::filesystem::temp_directory_path() / "recvrn-bench-XXXXXX").string();
    const int fd = mkstemp(templ.data());
    if (fd < 0) abort();
    close(fd);
    recgen::AviWriterConfig config;
    config.index = index;
    recgen::CAviWriter w;
    if (!w.Open(templ, config)) abort();
    std::vector<uint8_t> video(6000), audio(320);
    for (int i = 0; i < 1500; ++i) {
        const bool key = i % 25 == 0;
        video[3] = 1;
        video[4] = key ? 0x67 : 0x41;
        video[5] = uint8_t(i);
        w.AddVideo(video.data(), video.size() - size_t(i % 5), key);
        w.AddAudio(audio.data(), audio.size());
        if (key) {
            const auto p = recgen::MakeAviInfoPayload(recgen::AviInfoSample{});
            w.AddInfo(p.data(), p.size());
        }
    }
    if (!w.Close()) abort();
    return templ;
}

double ReadFrames(const std::string& path, size_t* pnFrames)
{
    const auto t0 = std::chrono::steady_clock::now();
    CFileH264 file;
    if (file.Open(path.c_str(), 0, 0, 0, 0) != 0) abort();
    _tagFrameHeader frame{}, info{};
    size_t n = 0;
    while (file.ReadFrame(&frame, &info) == 0) {
        benchmark::DoNotOptimize(frame.pData);
        ++n;
    }
    *pnFrames = n;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double ReadBytes(const std::string& path)
{
    const auto t0 = std::chrono::steady_clock::now();
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) abort();
    std::vector<uint8_t> buf(CFileH264::kBufferSize);
    size_t total = 0;
    for (size_t n; (n = fread(buf.data(), 1, buf.size(), f)) > 0;)
        total += n;
    benchmark::DoNotOptimize(total);
    fclose(f);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ReadEveryFrame(benchmark::State& state)
{
    const std::string path = WriteFixture(recgen::AviIndex(state.range(0)));
    double framesTime = 0, bytesTime = 0;
    size_t nFrames = 0;
    for (auto _ : state) {
        bytesTime += ReadBytes(path);
        const double t = ReadFrames(path, &nFrames);
        framesTime += t;
        state.SetIterationTime(t);
    }
    state.counters["frames"] = double(nFrames);
    state.counters["ratio"] = framesTime / bytesTime;
    unlink(path.c_str());
}

}  // namespace

BENCHMARK(BM_ReadEveryFrame)
    ->Arg(int(recgen::AviIndex::Absolute))
    ->Arg(int(recgen::AviIndex::None))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

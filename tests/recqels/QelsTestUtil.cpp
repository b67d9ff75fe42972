/*
 * Implements the recqels helpers: a temporary folder per object, named by process id and a
 * counter, a small recording plan, and whole-file read and write.
 */
#include "QelsTestUtil.h"

#include <atomic>
#include <fstream>
#include <unistd.h>

namespace qelstest {

TempDir::TempDir()
{
    // One counter shared by the process gives each TempDir a distinct name, even across threads.
    static std::atomic<int> counter{0};
    m_path = std::filesystem::temp_directory_path() /
             ("recqels-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Clears leftovers from an earlier run that reused the same process id and counter.
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

recgen::QelsRecordingPlan SmallPlan(const std::string& path, double seconds, int gop)
{
    recgen::QelsRecordingPlan plan;
    plan.path = path;
    plan.video.width = 64;
    plan.video.height = 48;
    plan.video.fps = 25;
    plan.video.gop = gop;
    plan.seconds = seconds;
    plan.extraEvery = 3;
    return plan;
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // trunc makes a shorter write, such as a cut copy, fully replace the earlier file at that
    // path.
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace qelstest

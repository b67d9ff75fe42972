#include "QelsTestUtil.h"

#include <atomic>
#include <fstream>
#include <unistd.h>

namespace qelstest {

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    m_path = std::filesystem::temp_directory_path() /
             ("recqels-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

recgen::QelsRecordingSpec SmallSpec(const std::string& path, double seconds, int gop) {
    recgen::QelsRecordingSpec spec;
    spec.path = path;
    spec.video.width = 64;
    spec.video.height = 48;
    spec.video.fps = 25;
    spec.video.gop = gop;
    spec.seconds = seconds;
    spec.extraEvery = 3;
    return spec;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace qelstest

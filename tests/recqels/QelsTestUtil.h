// Helpers of the recqels tests: temporary folders and generated recordings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "recgen/QelsWriter.h"

namespace qelstest {

// A fresh folder below the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& Path() const { return m_path; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// A short recording with small pictures: `seconds` at 25 fps, a key frame every `gop` pictures.
recgen::QelsRecordingPlan SmallPlan(const std::string& path, double seconds = 3, int gop = 10);

std::vector<uint8_t> ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace qelstest

#pragma once
// A scripted recording for the test plug-in: the frames the reader hands out, byte for
// byte, so tests can put malformed information frames in front of the export.
//
// File layout (little-endian): "GPSFAKE1", int64 start time, int32 frame count, then per
// frame: int32 mode, int64 time, int32 length reported in the header, int32 data size,
// the data.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace gpsfake {

enum Mode : int32_t {
    kInfoAlone = 0,   // an information frame in the frame header (as AVI readers do)
    kInfoBeside = 1,  // a video frame, the information frame in the second header (.h264)
    kVideoOnly = 2,
};

struct ScriptFrame {
    int32_t mode = kInfoAlone;
    int64_t time = 0;
    int32_t reportedLength = 0;
    std::vector<uint8_t> data;
};

struct Script {
    int64_t startTime = 0;
    std::vector<ScriptFrame> frames;
};

inline bool WriteScript(const std::string& path, const Script& s)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fwrite("GPSFAKE1", 1, 8, f);
    std::fwrite(&s.startTime, 8, 1, f);
    const auto n = static_cast<int32_t>(s.frames.size());
    std::fwrite(&n, 4, 1, f);
    for (const auto& fr : s.frames) {
        const auto size = static_cast<int32_t>(fr.data.size());
        std::fwrite(&fr.mode, 4, 1, f);
        std::fwrite(&fr.time, 8, 1, f);
        std::fwrite(&fr.reportedLength, 4, 1, f);
        std::fwrite(&size, 4, 1, f);
        if (size) std::fwrite(fr.data.data(), 1, fr.data.size(), f);
    }
    return std::fclose(f) == 0;
}

inline bool ReadScript(const char* path, Script& s)
{
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char magic[8];
    int32_t n = 0;
    bool ok = std::fread(magic, 1, 8, f) == 8 && std::memcmp(magic, "GPSFAKE1", 8) == 0 &&
              std::fread(&s.startTime, 8, 1, f) == 1 && std::fread(&n, 4, 1, f) == 1 && n >= 0;
    for (int32_t i = 0; ok && i < n; ++i) {
        ScriptFrame fr;
        int32_t size = 0;
        ok = std::fread(&fr.mode, 4, 1, f) == 1 && std::fread(&fr.time, 8, 1, f) == 1 &&
             std::fread(&fr.reportedLength, 4, 1, f) == 1 && std::fread(&size, 4, 1, f) == 1 && size >= 0 &&
             size < (1 << 20);
        if (ok) {
            fr.data.resize(static_cast<size_t>(size));
            ok = size == 0 || std::fread(fr.data.data(), 1, fr.data.size(), f) == fr.data.size();
        }
        if (ok) s.frames.push_back(std::move(fr));
    }
    std::fclose(f);
    return ok;
}

}  // namespace gpsfake

#pragma once
// Writer of AVI recordings as the recorders of the AVI family store them: video stream 0,
// audio stream 1 (16-bit LE PCM, or none), information chunks "02eb", the private 264-byte
// header in a top-level "JUNK" chunk, and an idx1 with absolute offsets, offsets relative to
// the movi list, or no idx1 at all.

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace recgen {

enum class AviIndex { Absolute, Relative, None };

struct AviWriterConfig {
    int nWidth = 320;
    int nHeight = 240;
    uint32_t dwRate = 25;
    uint32_t dwScale = 1;
    bool bAudioStream = true;     // write the audio stream header and format
    uint16_t nAudioChannels = 1;  // 0 writes an audio format with no channels
    uint32_t nAudioRate = 8000;
    uint16_t nAudioBits = 16;
    AviIndex index = AviIndex::Absolute;
    bool bPrivateHeader = true;
    std::array<uint8_t, 264> privateHeader{};
    uint32_t nPrivateHeaderSize = 264;  // size of the "JUNK" chunk; zero beyond the header
};

// One GPS / G-sensor sample of an information chunk.
struct AviInfoSample {
    bool bValid = true;
    int8_t nSpeedUnit = 1;
    uint16_t wSpeed = 0;    // stored as is
    double dLatitude = 0;   // degrees, negative south
    double dLongitude = 0;  // degrees, negative west
    double dHeading = 0;    // degrees
    bool bGSensor = false;
    int8_t nX = 0, nY = 0, nZ = 0;
    bool bInputs = false;  // the input states are recorded
    uint8_t nInputs = 0;   // bit n = input n+1 (the six named inputs are bits 0-5)
};

// The 48-byte payload of an information chunk. Bytes 44 (input bits) and 45 (not 0) are left
// undefined by the format; the generator fills them when asked so that tests show no reader takes
// them for input states.
std::array<uint8_t, 48> MakeAviInfoPayload(const AviInfoSample& s);
// The private header with the five identity strings at their offsets (0: 160, 1: 0, 2: 64,
// 3: 96, 4: 192), each cut to its field.
std::array<uint8_t, 264> MakeAviPrivateHeader(const std::array<std::string, 5>& info);
// A 28-character recording name: HHMMSS-000000-A00-CC-000.avi.
std::string MakeAviRecordingName(int hour, int minute, int second, bool alarm, int channel);

class CAviWriter {
public:
    struct Chunk {
        char tag[4];
        uint32_t dwFlags;
        int64_t llPos;  // file offset of the chunk header
        uint32_t dwSize;
    };

    CAviWriter() = default;
    CAviWriter(const CAviWriter&) = delete;
    CAviWriter& operator=(const CAviWriter&) = delete;
    ~CAviWriter();

    bool Open(const std::string& path, const AviWriterConfig& config);
    bool AddVideo(const void* data, size_t size, bool key);
    bool AddAudio(const void* data, size_t size);
    bool AddInfo(const void* data, size_t size);
    // Any chunk inside movi; listed in idx1 when `indexed`.
    bool AddChunk(const char* tag, const void* data, size_t size, uint32_t flags, bool indexed);
    // A "LIST" of the given type inside movi (such as "rec "); lists do not nest.
    bool BeginList(const char* type);
    bool EndList();
    // Writes the index and the sizes; false when any write failed.
    bool Close();

    const std::vector<Chunk>& Chunks() const { return m_chunks; }
    int64_t MoviStart() const { return m_llMoviType + 4; }

private:
    bool WriteAt(int64_t pos, const void* data, size_t size);
    bool Put(const void* data, size_t size);
    bool Put32(uint32_t v);

    FILE* m_pFile = nullptr;
    bool m_bOk = false;
    AviWriterConfig m_config;
    std::vector<Chunk> m_chunks;
    std::vector<bool> m_indexed;
    int64_t m_llPos = 0;
    int64_t m_llMoviType = 0;  // offset of the "movi" list type
    int64_t m_llListSize = 0;  // offset of the size of an open movi sub-list, 0 when none
    int64_t m_llAvihFrames = 0;
    int64_t m_llVideoLength = 0;
    int64_t m_llAudioLength = 0;
    uint32_t m_nVideoFrames = 0;
    uint32_t m_nAudioBytes = 0;
};

// A recorder folder tree of AVI recordings with real H.264 pictures, the generator's drive and
// tones: root/YYYY-MM-DD/HHMMSS-000000-A00-CC-000.avi, one file per channel and clip.
struct AviClipPlan {
    int hour = 10, minute = 0, second = 0;
    int seconds = 20;
    bool alarm = false;
};

struct AviTreePlan {
    std::string root;
    int year = 2016, month = 12, day = 20;
    int channels = 4;  // channels 0 .. channels-1 (at most 16)
    std::vector<AviClipPlan> clips{AviClipPlan{}};
    AviIndex index = AviIndex::Absolute;
    bool audio = true;
    int width = 352, height = 288, fps = 25, gop = 25;
    uint32_t seed = 1;         // varies the drive
    bool inputs = false;       // bytes 44-45 of the information chunks hold the drive's input bits
    int invalidEverySec = 45;  // the drive's patterns (recgen::DriveConfig)
    int mphEverySec = 0;
    int fastEverySec = 0;
    int spikeEverySec = 0;
    std::array<std::string, 5> identity{{"KV0001-SERIAL", "Driver A", "KV-2016", "Driver B", "KV-FW-1.0"}};
};

// Writes the tree; false with a message in *error.
bool WriteAviTree(const AviTreePlan& plan, std::string* error);

}  // namespace recgen

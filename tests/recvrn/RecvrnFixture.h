#pragma once
// Recordings for the AVI plug-in tests, written at test time into a temporary folder.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <recgen/AviWriter.h>

#include "reader/FileH264.h"

namespace recvrn_test {

// A temporary folder removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return m_path; }
    // Path below the folder; folders on the way are made.
    std::string Make(const std::string& relative) const;

private:
    std::string m_path;
};

struct RecordingPlan {
    int nFrames = 100;
    int nGop = 25;  // a key frame every nGop frames
    uint32_t dwRate = 25;
    uint32_t dwScale = 1;
    bool bAudio = true;  // an audio stream and a 320-byte chunk after every video frame
    uint16_t nAudioChannels = 1;
    int nInfoEvery = 25;  // an information chunk after every n-th frame (0: none)
    recgen::AviIndex index = recgen::AviIndex::Absolute;
    bool bRecLists = false;      // each frame with its audio inside a LIST "rec "
    int nSkipIndexOfFrame = -1;  // this video chunk is written but left out of idx1
    uint32_t nBigFrame = 0;      // frame 1 gets this many bytes when not 0
    std::array<std::string, 5> identity{{"SN-0042", "Driver One", "AB-123-CD", "Co-driver", "FW1.2.3"}};
    uint32_t nPrivateHeaderSize = 264;
};

// Payload of video frame i: a start code and SPS (key) or slice NAL, then bytes derived from i;
// sizes vary and are odd for every third frame.
std::vector<uint8_t> VideoPayload(int nFrame, bool bKey);
std::vector<uint8_t> AudioPayload(int nFrame);
recgen::AviInfoSample InfoSample(int nFrame);

// Writes a recording; returns the writer's chunk list (positions of the chunk headers).
std::vector<recgen::CAviWriter::Chunk> WriteRecording(const std::string& path, const RecordingPlan& plan);

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Offset of the first occurrence of text in bytes at or after from, or npos.
size_t FindText(const std::vector<uint8_t>& bytes, const char* text, size_t from = 0);

struct Frame {
    int nType;
    int64_t llTime;
    std::vector<uint8_t> data;
    bool operator==(const Frame&) const = default;
};

// Every frame ReadFrame hands out until it gives 1 (at most nLimit frames).
std::vector<Frame> ReadAll(CFileH264& file, size_t nLimit = 1000000);

}  // namespace recvrn_test

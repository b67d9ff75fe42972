#pragma once
// AVI container reader of the recorder's AVI recordings: stream headers, the private header in
// "JUNK", and three position tables (video, audio, information chunks) taken from idx1 or, when
// that is missing or does not fit the file, rebuilt by scanning the data.
//
// Every table position is the file offset of the chunk HEADER (tag + size), whatever the index
// source, so a reader can seek to a position and find the chunk's tag right there.

#include <cstdint>
#include <cstdio>
#include <vector>

namespace recvrn {

inline constexpr int AVI_MODE_READ = 1;
inline constexpr uint32_t AVI_KEYFRAME = 0x10;  // idx1 flag of a key frame
inline constexpr int AVI_NO_STREAM = 99;        // stream number of an absent audio stream
inline constexpr size_t AVI_PRIVATE_HEADER_SIZE = 264;

// One index entry, from idx1 or from the rebuild scan. `llOffset` is 64-bit so that a rebuilt
// index of a file beyond 4 GiB keeps its positions.
struct AviIndexEntry {
    char tag[4];
    uint32_t dwFlags;
    int64_t llOffset;
    uint32_t dwSize;
};

struct AviVideoEntry {
    int64_t llPos;
    uint32_t nSize;
    uint32_t nFlags;
};

struct AviAudioEntry {
    int64_t llPos;
    uint32_t nSize;
    int64_t llBytesBefore;  // audio bytes of all earlier audio chunks
};

struct AviExtraEntry {
    int64_t llPos;
    uint32_t nSize;
};

struct AviInput {
    FILE* pFile = nullptr;
    int nMode = 0;
    int nWidth = 0;
    int nHeight = 0;
    double dFrameRate = 0.0;
    char fccCompressor[4] = {};
    int nVideoFrames = 0;
    int nVideoStream = 0;
    int nVideoPos = 0;
    char szVideoTag[4] = {};
    uint16_t wAudioFormat = 0;
    uint16_t nAudioChannels = 0;
    uint32_t nAudioRate = 0;
    uint16_t nAudioBits = 0;
    int nAudioStream = AVI_NO_STREAM;
    int64_t llAudioBytes = 0;
    int nAudioChunks = 0;
    char szAudioTag[4] = {};
    int nExtraChunks = 0;
    char szExtraTag[4] = {'0', '2', 'e', 'b'};
    std::vector<AviIndexEntry> idx1;
    std::vector<AviVideoEntry> videoTable;  // sorted by position
    std::vector<AviAudioEntry> audioTable;
    std::vector<AviExtraEntry> extraTable;
    int64_t llMoviStart = 0;  // just after the "movi" list type
    int64_t llMoviEnd = 0;    // end of the movi list as its size gives it (cut to the file)
    // A file without an index whose headers show it was closed properly may open without the scan
    // of its data: the tables then grow as the reader reads (AviNoteChunk) or as far as a seek
    // needs (AviExtendIndex), and llScanPos is where the tables end.
    bool bIndexDeferred = false;
    int64_t llScanPos = 0;
    int64_t llIdx1Start = 0;  // idx1 data; 0 when the tables came from a scan
    int64_t llFileSize = 0;
    // End of the frame data: the last table chunk's header + 8 + its padded size.
    int64_t llDataEnd = 0;
    uint8_t privateHeader[AVI_PRIVATE_HEADER_SIZE] = {};
};

// Opens `path` and builds the tables. 0 opened, 1 failed (the file may stay open: AviCloseInput).
// With deferScan, a properly closed file without an index is not scanned now (bIndexDeferred):
// the number of video frames is then the stream header's length.
int AviOpenInputFile(AviInput* avi, const char* path, bool useIdx1, bool deferScan = false);
// Same on an already open stream, which the container then owns.
int AviOpenInputStream(AviInput* avi, FILE* file, bool useIdx1, bool deferScan = false);
// Deferred tables: a chunk read at or after llScanPos joins its table (video entries with the key
// flag given). Does nothing for a chunk already covered.
void AviNoteChunk(AviInput* avi, const char* tag, int64_t pos, uint32_t size, bool key);
// Deferred tables: scans on from llScanPos until enough(avi) holds after a video entry or the data
// ends (then bIndexDeferred is cleared). False on a read or allocation failure.
bool AviExtendIndex(AviInput* avi, bool (*enough)(const AviInput&, const void*), const void* arg);
// Whether a chunk payload starts with an H.264 start code and sequence parameter set.
bool AviPayloadIsKey(const uint8_t* payload, uint32_t size);
// Seeks to the start of the data; 0, or -1 when not open for reading.
int AviSeekStart(AviInput* avi);
// Closes the file and frees the tables; the object can be opened again.
void AviCloseInput(AviInput* avi);
// Index of the video table entry whose chunk header is at `pos`, or -1.
int AviFindVideoEntry(const AviInput* avi, int64_t pos);
// Case-insensitive comparison of `n` tag characters. Tags are ASCII: folded here, inline, rather than
// through the C library's locale-aware tolower for every chunk of a file.
inline bool AviTagEquals(const char* a, const char* b, int n)
{
    for (int i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x == y) continue;
        if ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z') return false;
    }
    return true;
}

}  // namespace recvrn

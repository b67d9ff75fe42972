#include "AviInput.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <unistd.h>

#include <BufferedReader.h>
#include <win/ByteOrder.h>
#include <win/files.h>

#include "log/VrnLog.h"

namespace recvrn {
namespace {

constexpr size_t kRebuildGrowth = 4096;  // entries added at a time while scanning

using winbase::LoadLe16;
using winbase::LoadLe32;

int64_t Padded(uint32_t size) { return int64_t(size) + (size & 1); }

bool IsFrameTagKind(const char* tag)
{
    return AviTagEquals(tag + 2, "db", 2) || AviTagEquals(tag + 2, "dc", 2) || AviTagEquals(tag + 2, "wb", 2) ||
           AviTagEquals(tag + 2, "eb", 2);
}

void MakeStreamTag(char* out, int stream, const char* kind)
{
    out[0] = char('0' + stream / 10);
    out[1] = char('0' + stream % 10);
    out[2] = kind[0];
    out[3] = kind[1];
}

struct Headers {
    bool bVideo = false;
    bool bVideoFormat = false;
    bool bAudio = false;
    bool bAudioFormat = false;
    uint32_t dwScale = 0;
    uint32_t dwRate = 0;
};

// Walks the hdrl list: stream headers and the formats that follow them.
void ParseHeaderList(AviInput* avi, const std::vector<uint8_t>& hdrl, Headers* h)
{
    enum { kNone, kVideo, kAudio } pending = kNone;
    int streams = 0;
    size_t p = 0;
    const size_t n = hdrl.size();
    while (p + 8 <= n) {
        const char* tag = reinterpret_cast<const char*>(&hdrl[p]);
        const uint32_t size = LoadLe32(&hdrl[p + 4]);
        if (AviTagEquals(tag, "LIST", 4)) {
            p += 12;  // into the list
            continue;
        }
        const size_t data = p + 8;
        const size_t avail = n - data;
        // A chunk cut short by the end of the list is read as far as it goes, zero beyond.
        uint8_t local[64] = {};
        memcpy(local, &hdrl[data], std::min<size_t>({size, avail, sizeof local}));
        if (AviTagEquals(tag, "strh", 4)) {
            if (AviTagEquals(reinterpret_cast<char*>(local), "vids", 4) && !h->bVideo) {
                h->bVideo = true;
                memcpy(avi->fccCompressor, local + 4, 4);
                h->dwScale = LoadLe32(local + 20);
                h->dwRate = LoadLe32(local + 24);
                if (h->dwScale != 0) avi->dFrameRate = double(h->dwRate) / double(h->dwScale);
                avi->nVideoFrames = int(std::min<uint32_t>(LoadLe32(local + 32), 0x7fffffff));
                avi->nVideoStream = streams;
                pending = kVideo;
            } else if (AviTagEquals(reinterpret_cast<char*>(local), "auds", 4) && !h->bAudio) {
                h->bAudio = true;
                avi->nAudioStream = streams;
                pending = kAudio;
            } else {
                pending = kNone;
            }
            ++streams;
        } else if (AviTagEquals(tag, "strf", 4)) {
            if (pending == kVideo) {
                avi->nWidth = int32_t(LoadLe32(local + 4));
                avi->nHeight = int32_t(LoadLe32(local + 8));
                h->bVideoFormat = true;
            } else if (pending == kAudio) {
                avi->wAudioFormat = LoadLe16(local + 0);
                avi->nAudioChannels = LoadLe16(local + 2);
                avi->nAudioRate = LoadLe32(local + 4);
                avi->nAudioBits = LoadLe16(local + 14);
                h->bAudioFormat = true;
            }
            pending = kNone;
        }
        if (size > avail) break;
        p = data + size_t(Padded(size));
    }
}

bool AppendEntry(std::vector<AviIndexEntry>* list, const AviIndexEntry& e)
{
    try {
        if (list->size() == list->capacity()) list->reserve(list->size() + kRebuildGrowth);
        list->push_back(e);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Copies n bytes at pos out of the reader's window, reading a new window from pos when they are
// not held: a walk that hops from chunk head to chunk head makes no system call per head when the
// heads lie close together.
bool ReadHeld(CBufferedReader& reader, int64_t pos, void* out, size_t n)
{
    const uint8_t* p = reader.Seek(pos) ? reader.Peek(n) : nullptr;
    if (!p) return false;
    memcpy(out, p, n);
    return true;
}

// A reader over the whole file of an open container.
void AttachWhole(CBufferedReader& reader, const AviInput* avi) { reader.Attach(fileno(avi->pFile), avi->llFileSize); }

// The top-level walk meets few, mostly large chunks; one large window serves runs of small ones.
constexpr size_t kTopWindow = 256 * 1024;
// The data scan reads chunk heads only. A window this small holds a frame's head with the start
// of its payload and the small chunks (sound, information) that follow it, but not the payload
// of a picture, which is skipped without being read.
constexpr size_t kScanWindow = 256 * 1024;

// Walks the chunks of the data from `pos` for frame chunks and hands each to add(tag, pos, size,
// key): 0 goes on, 1 stops after it, -1 fails. `pos` ends where the walk stopped.
template <class Add> int ScanChunks(AviInput* avi, int64_t& pos, Add add)
{
    uint8_t head[13];
    CBufferedReader reader(kScanWindow);
    AttachWhole(reader, avi);
    while (pos + 8 <= avi->llFileSize) {
        if (!ReadHeld(reader, pos, head, 8)) break;
        const char* tag = reinterpret_cast<const char*>(head);
        const uint32_t size = LoadLe32(head + 4);
        if (AviTagEquals(tag, "LIST", 4)) {
            pos += 12;  // resume at the list's first chunk
            continue;
        }
        const int64_t left = avi->llFileSize - (pos + 8);
        int rc = 0;
        if (IsFrameTagKind(tag)) {
            if (int64_t(size) > left) break;  // cut short: not part of the data
            bool key = false;
            if (size >= 5 && ReadHeld(reader, pos + 8, head + 8, 5)) key = AviPayloadIsKey(head + 8, size);
            rc = add(tag, pos, size, key);
            if (rc < 0) return rc;
        }
        if (Padded(size) > left) break;
        pos += 8 + Padded(size);
        if (rc > 0) return rc;
    }
    return 0;
}

// Scans the data from the movi list for frame chunks. Absolute offsets of the chunk headers.
bool RebuildIndex(AviInput* avi)
try {
    avi->llIdx1Start = 0;
    avi->idx1.clear();
    int64_t pos = avi->llMoviStart;
    return ScanChunks(avi, pos, [avi](const char* tag, int64_t at, uint32_t size, bool key) {
               AviIndexEntry e{};
               memcpy(e.tag, tag, 4);
               e.dwFlags = key ? AVI_KEYFRAME : 0;
               e.llOffset = at;
               e.dwSize = size;
               return AppendEntry(&avi->idx1, e) ? 0 : -1;
           }) == 0;
} catch (const std::bad_alloc&) {
    return false;
}

}  // namespace

bool AviPayloadIsKey(const uint8_t* payload, uint32_t size)
{
    static const uint8_t kSps[5] = {0, 0, 0, 1, 0x67};
    return size >= 5 && memcmp(payload, kSps, 5) == 0;
}

void AviNoteChunk(AviInput* avi, const char* tag, int64_t pos, uint32_t size, bool key)
{
    if (!avi->bIndexDeferred || pos < avi->llScanPos) return;
    if (pos < 12 || pos + 8 + int64_t(size) > avi->llFileSize) return;
    try {
        if (AviTagEquals(tag, avi->szVideoTag, 4)) {
            avi->videoTable.push_back({pos, size, key ? AVI_KEYFRAME : 0u});
        } else if (AviTagEquals(tag, avi->szAudioTag, 4)) {
            avi->audioTable.push_back({pos, size, avi->llAudioBytes});
            avi->llAudioBytes += size;
            avi->nAudioChunks = int(std::min<size_t>(avi->audioTable.size(), 0x7fffffff));
        } else if (AviTagEquals(tag, avi->szExtraTag, 4)) {
            avi->extraTable.push_back({pos, size});
            avi->nExtraChunks = int(std::min<size_t>(avi->extraTable.size(), 0x7fffffff));
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    avi->llScanPos = pos + 8 + Padded(size);
}

bool AviExtendIndex(AviInput* avi, bool (*enough)(const AviInput&, const void*), const void* arg)
{
    if (!avi->bIndexDeferred || !avi->pFile) return true;
    int64_t pos = avi->llScanPos;
    const int rc = ScanChunks(avi, pos, [&](const char* tag, int64_t at, uint32_t size, bool key) {
        const size_t videos = avi->videoTable.size();
        AviNoteChunk(avi, tag, at, size, key);
        return avi->videoTable.size() > videos && enough(*avi, arg) ? 1 : 0;
    });
    if (rc == 0) avi->bIndexDeferred = false;  // the data is covered to its end
    return rc >= 0;
}

int AviOpenInputFile(AviInput* avi, const char* path, bool useIdx1, bool deferScan)
{
    // A named pipe or device with a recording's name is refused without waiting on it.
    const int fd = winbase::OpenRegularFile(path);
    if (fd < 0) return 1;
    FILE* f = fdopen(fd, "rb");
    if (!f) {
        close(fd);
        return 1;
    }
    return AviOpenInputStream(avi, f, useIdx1, deferScan);
}

int AviOpenInputStream(AviInput* avi, FILE* file, bool useIdx1, bool deferScan)
{
    AviCloseInput(avi);
    avi->pFile = file;
    if (!file) return 1;
    if (fseeko(file, 0, SEEK_END) != 0) return 1;
    avi->llFileSize = ftello(file);
    if (avi->llFileSize < 12) return 1;

    // The headers are read through one window; the large pieces (header list, index) straight.
    CBufferedReader headers(kTopWindow);
    AttachWhole(headers, avi);
    auto readAt = [&headers](int64_t pos, void* buf, size_t n) { return headers.ReadAt(pos, buf, n) == n; };
    uint8_t head[12];
    if (!readAt(0, head, 12)) return 1;
    if (!AviTagEquals(reinterpret_cast<char*>(head), "RIFF", 4) ||
        !AviTagEquals(reinterpret_cast<char*>(head + 8), "AVI ", 4))
        return 1;
    // A writer that closed the file set the RIFF size last: then the headers' counts are final.
    const bool riffComplete = int64_t(LoadLe32(head + 4)) + 8 == avi->llFileSize;
    bool sawIdx1 = false;

    // Top-level walk. Each size is checked against what is left of the file.
    std::vector<uint8_t> hdrl;
    bool haveHdrl = false;
    try {
        int64_t pos = 12;
        while (pos + 8 <= avi->llFileSize) {
            // Long runs of empty chunk heads cost no read each.
            if (!ReadHeld(headers, pos, head, 8)) return 1;
            const char* tag = reinterpret_cast<const char*>(head);
            const uint32_t size = LoadLe32(head + 4);
            const int64_t left = avi->llFileSize - (pos + 8);
            const int64_t body = std::min<int64_t>(size, left);
            if (AviTagEquals(tag, "idx1", 4)) sawIdx1 = true;
            if (AviTagEquals(tag, "LIST", 4) && body >= 4) {
                char type[4];
                if (!readAt(pos + 8, type, 4)) return 1;
                if (AviTagEquals(type, "hdrl", 4)) {
                    hdrl.assign(size_t(body - 4), 0);
                    if (!hdrl.empty() && !readAt(pos + 12, hdrl.data(), hdrl.size())) return 1;
                    haveHdrl = true;
                } else if (AviTagEquals(type, "movi", 4)) {
                    avi->llMoviStart = pos + 12;
                    avi->llMoviEnd = pos + 8 + int64_t(size);
                }
            } else if (AviTagEquals(tag, "JUNK", 4)) {
                // A short header is read as far as it goes; the rest stays zero.
                memset(avi->privateHeader, 0, sizeof avi->privateHeader);
                const size_t n = size_t(std::min<int64_t>(body, AVI_PRIVATE_HEADER_SIZE));
                if (n && !readAt(pos + 8, avi->privateHeader, n)) return 1;
            } else if (AviTagEquals(tag, "idx1", 4) && int64_t(size) > left) {
                // An index cut short no longer covers the data: the data is scanned instead.
                avi->llIdx1Start = 0;
                avi->idx1.clear();
            } else if (AviTagEquals(tag, "idx1", 4)) {
                avi->llIdx1Start = pos + 8;
                const size_t count = size_t(body / 16);
                std::vector<uint8_t> raw(count * 16);
                if (count && !readAt(pos + 8, raw.data(), raw.size())) return 1;
                avi->idx1.clear();
                avi->idx1.reserve(count);
                for (size_t i = 0; i < count; ++i) {
                    const uint8_t* r = &raw[i * 16];
                    AviIndexEntry e{};
                    memcpy(e.tag, r, 4);
                    e.dwFlags = LoadLe32(r + 4);
                    e.llOffset = LoadLe32(r + 8);
                    e.dwSize = LoadLe32(r + 12);
                    avi->idx1.push_back(e);
                }
            }
            if (Padded(size) > left) break;
            pos += 8 + Padded(size);
        }
    } catch (const std::bad_alloc&) {
        return 1;
    }
    if (!haveHdrl || avi->llMoviStart == 0) return 1;

    Headers h;
    ParseHeaderList(avi, hdrl, &h);
    if (!h.bVideo || !h.bVideoFormat) return 1;
    // A zero scale or rate gives no frame rate: every time and duration would divide by zero.
    if (h.dwScale == 0 || h.dwRate == 0) return 1;
    if (avi->nVideoStream > 98) return 1;
    if (!h.bAudioFormat || avi->nAudioChannels == 0 || avi->nAudioStream > 98) avi->nAudioStream = AVI_NO_STREAM;
    MakeStreamTag(avi->szVideoTag, avi->nVideoStream, "db");
    MakeStreamTag(avi->szAudioTag, avi->nAudioStream, "wb");
    memcpy(avi->szExtraTag, "02eb", 4);

    // Index source: idx1 when its first video entry names a chunk at its offset, taken either as
    // absolute or as relative to the movi list type; else a scan of the data.
    enum { kRebuilt, kAbsolute, kRelative } base = kRebuilt;
    if (useIdx1 && !avi->idx1.empty()) {
        const AviIndexEntry* first = nullptr;
        for (const AviIndexEntry& e : avi->idx1) {
            if (AviTagEquals(e.tag, avi->szVideoTag, 3)) {
                first = &e;
                break;
            }
        }
        if (first) {
            auto names = [&](int64_t pos) {
                uint8_t b[8];
                return readAt(pos, b, 8) && AviTagEquals(reinterpret_cast<char*>(b), first->tag, 4) &&
                       LoadLe32(b + 4) == first->dwSize;
            };
            if (names(first->llOffset))
                base = kAbsolute;
            else if (names(first->llOffset + avi->llMoviStart - 4))
                base = kRelative;
        }
    }
    // Reading a file front to back builds its tables on the way, so a file whose sizes show it
    // complete is not read twice: only up to its first key frame now.
    const int64_t headerFrames = avi->nVideoFrames;
    if (base == kRebuilt && deferScan && !sawIdx1 && riffComplete && avi->llMoviEnd <= avi->llFileSize &&
        headerFrames > 0) {
        avi->idx1.clear();
        avi->llIdx1Start = 0;
        avi->videoTable.clear();
        avi->audioTable.clear();
        avi->extraTable.clear();
        avi->llAudioBytes = 0;
        avi->bIndexDeferred = true;
        avi->llScanPos = avi->llMoviStart;
        avi->llDataEnd = avi->llMoviEnd;
        auto firstKey = [](const AviInput& a, const void*) { return (a.videoTable.back().nFlags & AVI_KEYFRAME) != 0; };
        if (!AviExtendIndex(avi, firstKey, nullptr) || avi->videoTable.empty()) return 1;
        if (!avi->bIndexDeferred) {
            // The scan reached the end before a key frame: the tables are whole, the data ends with them.
            int64_t end = 0;
            for (const AviVideoEntry& e : avi->videoTable)
                end = std::max(end, e.llPos + 8 + Padded(e.nSize));
            for (const AviAudioEntry& e : avi->audioTable)
                end = std::max(end, e.llPos + 8 + Padded(e.nSize));
            for (const AviExtraEntry& e : avi->extraTable)
                end = std::max(end, e.llPos + 8 + Padded(e.nSize));
            avi->llDataEnd = std::min(end, avi->llFileSize);
            avi->nVideoFrames = int(std::min<size_t>(avi->videoTable.size(), 0x7fffffff));
        } else {
            avi->nVideoFrames = int(headerFrames);
        }
        DebugLog("---AviOpenInputFile:------nvi:%d-------nai:%d----nadd:%d----", avi->nVideoFrames, avi->nAudioChunks,
                 avi->nExtraChunks);
        avi->nMode = AVI_MODE_READ;
        if (fseeko(file, off_t(avi->llMoviStart), SEEK_SET) != 0) return 1;
        avi->nVideoPos = 0;
        return 0;
    }
    if (base == kRebuilt) {
        if (!RebuildIndex(avi)) return 1;
    }

    // Tables in index order; entries naming a chunk outside the file are dropped.
    try {
        avi->videoTable.clear();
        avi->audioTable.clear();
        avi->extraTable.clear();
        int64_t audioBytes = 0;
        for (const AviIndexEntry& e : avi->idx1) {
            const int64_t pos = base == kRelative ? e.llOffset + avi->llMoviStart - 4 : e.llOffset;
            if (pos < 12 || pos + 8 + int64_t(e.dwSize) > avi->llFileSize) continue;
            if (AviTagEquals(e.tag, avi->szVideoTag, 4)) {
                avi->videoTable.push_back({pos, e.dwSize, e.dwFlags});
            } else if (AviTagEquals(e.tag, avi->szAudioTag, 4)) {
                avi->audioTable.push_back({pos, e.dwSize, audioBytes});
                audioBytes += e.dwSize;
            } else if (AviTagEquals(e.tag, avi->szExtraTag, 4)) {
                avi->extraTable.push_back({pos, e.dwSize});
            }
        }
        if (avi->videoTable.empty()) return 1;
        // Frames are read in file order; a damaged index out of order is put in file order.
        auto byPos = [](const AviVideoEntry& a, const AviVideoEntry& b) { return a.llPos < b.llPos; };
        if (!std::is_sorted(avi->videoTable.begin(), avi->videoTable.end(), byPos))
            std::stable_sort(avi->videoTable.begin(), avi->videoTable.end(), byPos);
        avi->llAudioBytes = audioBytes;
    } catch (const std::bad_alloc&) {
        return 1;
    }
    avi->nVideoFrames = int(std::min<size_t>(avi->videoTable.size(), 0x7fffffff));
    avi->nAudioChunks = int(std::min<size_t>(avi->audioTable.size(), 0x7fffffff));
    avi->nExtraChunks = int(std::min<size_t>(avi->extraTable.size(), 0x7fffffff));

    int64_t end = 0;
    for (const AviVideoEntry& e : avi->videoTable)
        end = std::max(end, e.llPos + 8 + Padded(e.nSize));
    for (const AviAudioEntry& e : avi->audioTable)
        end = std::max(end, e.llPos + 8 + Padded(e.nSize));
    for (const AviExtraEntry& e : avi->extraTable)
        end = std::max(end, e.llPos + 8 + Padded(e.nSize));
    avi->llDataEnd = std::min(end, avi->llFileSize);

    DebugLog("---AviOpenInputFile:------nvi:%d-------nai:%d----nadd:%d----", avi->nVideoFrames, avi->nAudioChunks,
             avi->nExtraChunks);
    avi->nMode = AVI_MODE_READ;
    if (fseeko(file, off_t(avi->llMoviStart), SEEK_SET) != 0) return 1;
    avi->nVideoPos = 0;
    return 0;
}

int AviSeekStart(AviInput* avi)
{
    if (avi->nMode != AVI_MODE_READ || !avi->pFile) {
        DebugLog("AviSeekStart:avi file open mode error,should be AVI_MODE_READ");
        return -1;
    }
    fseeko(avi->pFile, off_t(avi->llMoviStart), SEEK_SET);
    avi->nVideoPos = 0;
    return 0;
}

void AviCloseInput(AviInput* avi)
{
    if (avi->pFile) fclose(avi->pFile);
    *avi = AviInput{};
}

int AviFindVideoEntry(const AviInput* avi, int64_t pos)
{
    auto it = std::lower_bound(avi->videoTable.begin(), avi->videoTable.end(), pos,
                               [](const AviVideoEntry& e, int64_t p) { return e.llPos < p; });
    if (it == avi->videoTable.end() || it->llPos != pos) return -1;
    return int(it - avi->videoTable.begin());
}

}  // namespace recvrn

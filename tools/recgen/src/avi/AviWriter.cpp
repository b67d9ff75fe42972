/*
 * Writes AVI files one chunk at a time. Open lays out the RIFF head, a header list that declares
 * the video stream (and an audio stream and an information stream when audio is configured), an
 * optional JUNK chunk and the start of the movi list. AddVideo, AddAudio and AddInfo append chunks
 * and record each one's offset, flags and size, and BeginList/EndList wrap chunks in one nested
 * list. Close, which the destructor also calls, back-patches every size and length field and
 * appends the idx1 index. m_llPos mirrors the write position, and m_bOk stays false after any
 * failed write. Free functions build the 48-byte information payload, the 264-byte private header
 * and the recording file name.
 */
#include "recgen/AviWriter.h"

#include <cmath>
#include <algorithm>
#include <cstring>

namespace recgen {
namespace {

// Little-endian, low byte first: 0x1234 is stored as 34 12.
void Store16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
// Little-endian over four bytes, as every size and count in the file is stored.
void Store32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Degrees -> whole degrees, whole minutes and ten-thousandths of a minute.
void SplitDegrees(double deg, uint8_t* d, uint8_t* m, uint32_t* frac)
{
    // The sign is dropped here; MakeAviInfoPayload records the hemisphere separately from the
    // original value.
    deg = std::fabs(deg);
    // Rounding the whole value once lets a carry reach minutes and degrees: 51.5074 gives
    // 30904440, so minutes 3090, d 51, m 30, frac 4440.
    const long long total = llround(deg * 60.0 * 10000.0);  // in 1/10000 minute
    const long long minutes = total / 10000;
    *d = uint8_t(minutes / 60);
    *m = uint8_t(minutes % 60);
    *frac = uint32_t(total % 10000);
}

}  // namespace

// Fills a zeroed 48-byte record: validity 'A' or 'V' at 8, speed unit at 9, speed at 10, degrees
// and minutes at 12 to 15, fractions at 16 and 20, heading at 24, hemisphere letters at 26 and 27,
// then optional g-sensor and input fields. Bytes not listed stay zero.
std::array<uint8_t, 48> MakeAviInfoPayload(const AviInfoSample& s)
{
    std::array<uint8_t, 48> p{};
    p[8] = s.bValid ? 'A' : 'V';
    p[9] = uint8_t(s.nSpeedUnit);
    Store16(&p[10], s.wSpeed);
    // Reused for both coordinates; each value is stored before the next call overwrites it.
    uint32_t frac = 0;
    SplitDegrees(s.dLatitude, &p[12], &p[13], &frac);
    Store32(&p[16], frac);
    SplitDegrees(s.dLongitude, &p[14], &p[15], &frac);
    Store32(&p[20], frac);
    // Heading in hundredths of a degree after dropping the sign and wrapping at 360: -90.5 becomes
    // 90.5, stored as 9050.
    Store16(&p[24], uint16_t(std::lround(std::fmod(std::fabs(s.dHeading), 360.0) * 100.0)));
    // Taken from the signed inputs, because SplitDegrees kept only magnitudes.
    p[26] = s.dLatitude < 0 ? 'S' : 'N';
    p[27] = s.dLongitude < 0 ? 'W' : 'E';
    if (s.bGSensor) {
        // The conversion to uint8_t keeps only the low eight bits of each axis value.
        p[40] = uint8_t(s.nX);
        p[41] = uint8_t(s.nY);
        p[42] = uint8_t(s.nZ);
        // Marks the axis bytes as present; without bGSensor they and this flag stay zero.
        p[43] = 1;
    }
    if (s.bInputs) {
        p[44] = s.nInputs;
        p[45] = 1;
    }
    return p;
}

// Copies five strings into fixed zeroed slots: info[1] at 0 (64 bytes), info[2] at 64, info[3] at
// 96, info[0] at 160 (32 bytes each), info[4] at 192 (16 bytes).
std::array<uint8_t, 264> MakeAviPrivateHeader(const std::array<std::string, 5>& info)
{
    std::array<uint8_t, 264> h{};
    static const size_t kOffset[5] = {160, 0, 64, 96, 192};
    static const size_t kField[5] = {32, 64, 32, 32, 16};
    for (int i = 0; i < 5; ++i) {
        // One byte less than the slot, so every field keeps a zero terminator: a 40-character
        // string in a 32-byte slot copies 31 bytes.
        const size_t n = std::min(info[i].size(), kField[i] - 1);
        memcpy(&h[kOffset[i]], info[i].data(), n);
    }
    return h;
}

std::string MakeAviRecordingName(int hour, int minute, int second, bool alarm, int channel)
{
    char name[64];
    // Each value is reduced modulo 100 to fit two digits: 9:05:07, alarm, channel 3 gives
    // "090507-000000-100-03-000.avi".
    snprintf(name, sizeof name, "%02d%02d%02d-000000-%c00-%02d-000.avi", hour % 100, minute % 100, second % 100,
             alarm ? '1' : '0', channel % 100);
    return name;
}

CAviWriter::~CAviWriter()
{
    // Closing here still patches the sizes and writes the index; its result is lost.
    if (m_pFile) Close();
}

bool CAviWriter::Put(const void* data, size_t size)
{
    // Once a write fails m_bOk stays false, yet later writes are still attempted.
    if (size && fwrite(data, 1, size, m_pFile) != size) m_bOk = false;
    // Advanced even on failure, so recorded offsets keep following the planned layout.
    m_llPos += int64_t(size);
    return m_bOk;
}

bool CAviWriter::Put32(uint32_t v)
{
    uint8_t b[4];
    Store32(b, v);
    return Put(b, 4);
}

bool CAviWriter::WriteAt(int64_t pos, const void* data, size_t size)
{
    // Leaves the stream at pos + size and does not touch m_llPos, so callers must seek back to
    // m_llPos before appending again.
    if (fseeko(m_pFile, off_t(pos), SEEK_SET) != 0 || fwrite(data, 1, size, m_pFile) != size) {
        m_bOk = false;
    }
    return m_bOk;
}

bool CAviWriter::Open(const std::string& path, const AviWriterConfig& config)
{
    // Any file still open is finished first, so its header and index are complete.
    if (m_pFile) Close();
    m_pFile = fopen(path.c_str(), "wb");
    // On failure the previous state is left as it was and nothing is written.
    if (!m_pFile) return false;
    m_bOk = true;
    m_config = config;
    m_chunks.clear();
    m_indexed.clear();
    m_llPos = 0;
    m_llListSize = 0;
    m_nVideoFrames = 0;
    m_nAudioBytes = 0;

    const bool audio = config.bAudioStream;
    // With audio the streams are video 00, audio 01 and information 02.
    const int streams = audio ? 3 : 1;

    // Header list: avih, then one strl per stream.
    std::vector<uint8_t> hdrl;
    // Appends one chunk (tag, size, body, pad byte) to `to`.
    auto chunk = [](std::vector<uint8_t>& to, const char* tag, const std::vector<uint8_t>& body) {
        const size_t at = to.size();
        // resize zero-fills, so an odd body gets a zero pad byte that the size field below does
        // not count.
        to.resize(at + 8 + body.size() + (body.size() & 1));
        memcpy(&to[at], tag, 4);
        Store32(&to[at + 4], uint32_t(body.size()));
        if (!body.empty()) memcpy(&to[at + 8], body.data(), body.size());
    };
    // Writes a LIST of `type` holding `body` at `at`, which has room for 12 + body.size() bytes.
    auto list = [](uint8_t* at, const char* type, const std::vector<uint8_t>& body) {
        memcpy(at, "LIST", 4);
        // The LIST size covers the type four-cc and the body, but not the eight-byte LIST head.
        Store32(at + 4, uint32_t(4 + body.size()));
        memcpy(at + 8, type, 4);
        if (!body.empty()) memcpy(at + 12, body.data(), body.size());
    };

    std::vector<uint8_t> avih(56, 0);
    // Microseconds per frame: scale 1 and rate 25 give 40000. The 64-bit product avoids overflow,
    // and a zero rate stores 0 instead of dividing.
    Store32(&avih[0], config.dwRate ? uint32_t(1000000ull * config.dwScale / config.dwRate) : 0);
    Store32(&avih[12], 0x10);  // has index
    // Total frames at offset 16 is left zero here and patched at Close.
    Store32(&avih[24], uint32_t(streams));
    Store32(&avih[32], uint32_t(config.nWidth));
    Store32(&avih[36], uint32_t(config.nHeight));
    chunk(hdrl, "avih", avih);
    const size_t avihAt = 0;

    // Stream header: type and handler four-ccs, scale at 20 and rate at 24, so frames per second
    // are rate/scale; the length at 32 is patched at Close.
    std::vector<uint8_t> strhV(56, 0);
    memcpy(&strhV[0], "vids", 4);
    memcpy(&strhV[4], "H264", 4);
    Store32(&strhV[20], config.dwScale);
    Store32(&strhV[24], config.dwRate);
    // BITMAPINFOHEADER layout: header size 40, width, height, one plane, 24 bits, H264
    // compression.
    std::vector<uint8_t> strfV(40, 0);
    Store32(&strfV[0], 40);
    Store32(&strfV[4], uint32_t(config.nWidth));
    Store32(&strfV[8], uint32_t(config.nHeight));
    Store16(&strfV[12], 1);
    Store16(&strfV[14], 24);
    memcpy(&strfV[16], "H264", 4);
    std::vector<uint8_t> strlBody;
    chunk(strlBody, "strh", strhV);
    chunk(strlBody, "strf", strfV);
    // Kept so the offset of this strh's length field can be computed once the header list has been
    // written.
    const size_t strlVAt = hdrl.size();
    hdrl.resize(strlVAt + 12 + strlBody.size());
    list(&hdrl[strlVAt], "strl", strlBody);

    size_t strlAAt = 0;
    if (audio) {
        std::vector<uint8_t> strhA(56, 0);
        memcpy(&strhA[0], "auds", 4);
        // Bytes per sample frame: 2 channels of 16 bits give 4. Scale is that block size and rate
        // is samples per second times it, so rate/scale equals the sample rate.
        const uint32_t align = uint32_t(config.nAudioChannels) * config.nAudioBits / 8;
        Store32(&strhA[20], align ? align : 1);
        Store32(&strhA[24], config.nAudioRate * (align ? align : 1));
        Store32(&strhA[44], align);
        // WAVEFORMATEX: PCM tag 1, channels, sample rate, bytes per second, block align, bits per
        // sample and a zero extension size.
        std::vector<uint8_t> strfA(18, 0);
        Store16(&strfA[0], 1);
        Store16(&strfA[2], config.nAudioChannels);
        Store32(&strfA[4], config.nAudioRate);
        Store32(&strfA[8], config.nAudioRate * align);
        Store16(&strfA[12], uint16_t(align));
        Store16(&strfA[14], config.nAudioBits);
        strlBody.clear();
        chunk(strlBody, "strh", strhA);
        chunk(strlBody, "strf", strfA);
        strlAAt = hdrl.size();
        hdrl.resize(strlAAt + 12 + strlBody.size());
        list(&hdrl[strlAAt], "strl", strlBody);

        // The information stream: a header only, so that the chunks' stream number 2 is declared.
        std::vector<uint8_t> strhE(56, 0);
        memcpy(&strhE[0], "txts", 4);
        Store32(&strhE[20], 1);
        Store32(&strhE[24], 1);
        strlBody.clear();
        chunk(strlBody, "strh", strhE);
        const size_t strlEAt = hdrl.size();
        hdrl.resize(strlEAt + 12 + strlBody.size());
        list(&hdrl[strlEAt], "strl", strlBody);
    }
    std::vector<uint8_t> hdrlList(12 + hdrl.size());
    list(hdrlList.data(), "hdrl", hdrl);

    // RIFF head; its size is written at Close.
    Put("RIFF", 4);
    Put32(0);
    Put("AVI ", 4);
    // Always 12, just after "RIFF", the size and "AVI ".
    const int64_t hdrlAt = m_llPos;
    Put(hdrlList.data(), hdrlList.size());
    // Offsets of the fields patched at Close (inside the file).
    m_llAvihFrames = hdrlAt + 12 + int64_t(avihAt) + 8 + 16;
    // Skips the strl's LIST head (12) and the strh chunk head (8) to reach the length at 32; the
    // avih chunk takes 64 bytes, so this is 140.
    m_llVideoLength = hdrlAt + 12 + int64_t(strlVAt) + 12 + 8 + 32;
    // Zero marks "no audio stream", which Close tests before patching.
    m_llAudioLength = audio ? hdrlAt + 12 + int64_t(strlAAt) + 12 + 8 + 32 : 0;

    if (config.bPrivateHeader) {
        const uint32_t n = config.nPrivateHeaderSize;
        // The chunk declares n bytes, but the body is padded to even length and only the first 264
        // bytes can come from privateHeader; the rest is zero.
        std::vector<uint8_t> junk(n + (n & 1), 0);
        memcpy(junk.data(), config.privateHeader.data(), std::min<size_t>(n, 264));
        Put("JUNK", 4);
        Put32(n);
        Put(junk.data(), junk.size());
    }
    Put("LIST", 4);
    Put32(0);
    // The offset of the "movi" four-cc: the list's size field sits 4 bytes before it, and relative
    // index offsets are measured from it.
    m_llMoviType = m_llPos;
    Put("movi", 4);
    return m_bOk;
}

bool CAviWriter::AddChunk(const char* tag, const void* data, size_t size, uint32_t flags, bool indexed)
{
    if (!m_pFile) return false;
    Chunk c{};
    memcpy(c.tag, tag, 4);
    c.dwFlags = flags;
    // The offset of the chunk's tag, which the index points at.
    c.llPos = m_llPos;
    c.dwSize = uint32_t(size);
    Put(tag, 4);
    Put32(uint32_t(size));
    Put(data, size);
    // Writes the empty literal's terminating zero as the pad byte that keeps the next chunk at an
    // even offset.
    if (size & 1) Put("", 1);
    m_chunks.push_back(c);
    m_indexed.push_back(indexed);
    // Counts go by tag, not by the Add method used, and feed the lengths patched at Close.
    if (memcmp(tag, "00db", 4) == 0) ++m_nVideoFrames;
    if (memcmp(tag, "01wb", 4) == 0) m_nAudioBytes += uint32_t(size);
    return m_bOk;
}

bool CAviWriter::AddVideo(const void* data, size_t size, bool key)
{
    // 0x10 marks a key frame in the idx1 entry.
    return AddChunk("00db", data, size, key ? 0x10 : 0, true);
}

bool CAviWriter::AddAudio(const void* data, size_t size) { return AddChunk("01wb", data, size, 0, true); }

bool CAviWriter::AddInfo(const void* data, size_t size) { return AddChunk("02eb", data, size, 0, true); }

bool CAviWriter::BeginList(const char* type)
{
    // m_llListSize holds the offset of the open list's size field, with zero meaning no list is
    // open; only one list can be open at a time.
    if (!m_pFile || m_llListSize) return false;
    Put("LIST", 4);
    m_llListSize = m_llPos;
    Put32(0);
    Put(type, 4);
    return m_bOk;
}

bool CAviWriter::EndList()
{
    if (!m_pFile || !m_llListSize) return false;
    uint8_t b[4];
    // Counts everything after the size field, type included: size field at 1000, type plus a
    // 20-byte chunk ends at 1028, giving 24.
    Store32(b, uint32_t(m_llPos - m_llListSize - 4));
    WriteAt(m_llListSize, b, 4);
    fseeko(m_pFile, off_t(m_llPos), SEEK_SET);
    m_llListSize = 0;
    return m_bOk;
}

bool CAviWriter::Close()
{
    if (!m_pFile) return false;
    // An open list is closed first so its size is inside the movi size.
    if (m_llListSize) EndList();
    uint8_t b[4];
    // Measured from the "movi" four-cc to the end of the data, before idx1 is appended outside the
    // list.
    Store32(b, uint32_t(m_llPos - m_llMoviType));
    WriteAt(m_llMoviType - 4, b, 4);
    fseeko(m_pFile, off_t(m_llPos), SEEK_SET);

    if (m_config.index != AviIndex::None) {
        // Only chunks added with indexed set get an entry, 16 bytes each.
        uint32_t count = 0;
        for (bool i : m_indexed)
            count += i ? 1 : 0;
        Put("idx1", 4);
        Put32(count * 16);
        for (size_t i = 0; i < m_chunks.size(); ++i) {
            if (!m_indexed[i]) continue;
            const Chunk& c = m_chunks[i];
            // Absolute gives file offsets; otherwise offsets count from "movi", so a chunk right
            // after it gets 4.
            const int64_t off = m_config.index == AviIndex::Absolute ? c.llPos : c.llPos - m_llMoviType;
            uint8_t e[16];
            memcpy(e, c.tag, 4);
            Store32(e + 4, c.dwFlags);
            Store32(e + 8, uint32_t(off));
            Store32(e + 12, c.dwSize);
            Put(e, 16);
        }
    }
    // The RIFF size excludes its own eight-byte head but includes idx1.
    Store32(b, uint32_t(m_llPos - 8));
    WriteAt(4, b, 4);
    // The same count fills both the avih total frames and the video strh length.
    Store32(b, m_nVideoFrames);
    WriteAt(m_llAvihFrames, b, 4);
    WriteAt(m_llVideoLength, b, 4);
    if (m_llAudioLength) {
        const uint32_t align = uint32_t(m_config.nAudioChannels) * m_config.nAudioBits / 8;
        // Audio length in sample blocks: 16000 bytes with a block size of 2 gives 8000.
        Store32(b, align ? m_nAudioBytes / align : 0);
        WriteAt(m_llAudioLength, b, 4);
    }
    // Success needs every write and the fclose to succeed; resetting the state makes a second
    // Close return false.
    const bool ok = m_bOk && fclose(m_pFile) == 0;
    m_pFile = nullptr;
    m_bOk = false;
    return ok;
}

}  // namespace recgen

/*
 * Writes AVI recordings for the container tests through recgen::CAviWriter, as a RecordingPlan
 * describes, and reads the results back. Every video, audio and information payload is derived
 * from its frame number alone, so a test can rebuild the expected bytes of any frame and compare
 * them with what ReadAll returns. WriteRecording hands back the writer's chunk list, so tests can
 * compare the reader's tables with where each chunk was actually written. TempDir gives each test
 * its own folder under the system temporary path, while ReadBytes, WriteBytes and FindText let a
 * test damage a written file in place before reopening it.
 */
#include "RecvrnFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace recvrn_test {

// mkdtemp replaces XXXXXX in the string's own buffer, which data() makes writable, and creates a
// uniquely named folder. Throwing on failure keeps any test from running without a folder.
TempDir::TempDir()
{
    std::string templ = (std::filesystem::temp_directory_path() / "recvrn-XXXXXX").string();
    char* made = mkdtemp(templ.data());
    if (!made) throw std::runtime_error("mkdtemp failed");
    m_path = made;
}

// The error_code overload of remove_all keeps the destructor from throwing.
TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

// Only the parent folders are made, not the file itself. The same relative name always yields the
// same path, so tests can write to it again and overwrite it.
std::string TempDir::Make(const std::string& relative) const
{
    std::filesystem::path p = std::filesystem::path(m_path) / relative;
    std::filesystem::create_directories(p.parent_path());
    return p.string();
}

// Size is 40 + (nFrame % 7) * 13, plus 1 when nFrame % 3 == 0. Frame 0 gives 41, frame 1 gives 53
// and frame 3 gives 80.
std::vector<uint8_t> VideoPayload(int nFrame, bool bKey)
{
    const size_t n = 40 + size_t(nFrame % 7) * 13 + (nFrame % 3 == 0 ? 1 : 0);
    std::vector<uint8_t> v(n);
    v[0] = 0;
    v[1] = 0;
    v[2] = 0;
    v[3] = 1;
    // Bytes 0 to 4 are an H.264 start code and a NAL header: 0x67 is a sequence parameter set and
    // 0x41 is a slice. The AviInput tests rebuild key flags from this pattern.
    v[4] = bKey ? 0x67 : 0x41;
    for (size_t i = 5; i < n; ++i)
        v[i] = uint8_t(nFrame * 31 + i * 7);
    // The frame number, readable by the tests.
    v[5] = uint8_t(nFrame);
    v[6] = uint8_t(nFrame >> 8);
    return v;
}

std::vector<uint8_t> AudioPayload(int nFrame)
{
    // Byte i is nFrame + i, modulo 256.
    std::vector<uint8_t> a(320);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = uint8_t(nFrame + i);
    return a;
}

// The pattern changes every 25 frames, with b = nFrame / 25. The fix is invalid when b % 4 == 3,
// the two positions alternate with b's parity, and the sensor is absent when b % 3 == 2. Frame 75
// gives b = 3: an invalid fix, the southern point, and the sensor present.
recgen::AviInfoSample InfoSample(int nFrame)
{
    recgen::AviInfoSample s;
    s.bValid = (nFrame / 25) % 4 != 3;
    s.nSpeedUnit = 1;
    s.wSpeed = uint16_t(5000 + nFrame);
    s.dLatitude = (nFrame / 25) % 2 ? -33.8712 : 22.5431;
    s.dLongitude = (nFrame / 25) % 2 ? -70.6693 : 114.0579;
    s.dHeading = 90.5;
    s.bGSensor = (nFrame / 25) % 3 != 2;
    s.nX = int8_t(-5 - nFrame % 7);
    s.nY = 3;
    s.nZ = 16;
    return s;
}

// Frame i is a key frame when i % nGop == 0 and gets flag 0x10. Its audio chunk follows it inside
// the same optional LIST "rec ". The information chunk is added after the list closes. Passing
// false for frame nSkipIndexOfFrame leaves that chunk out of idx1.
std::vector<recgen::CAviWriter::Chunk> WriteRecording(const std::string& path, const RecordingPlan& plan)
{
    recgen::AviWriterConfig config;
    config.dwRate = plan.dwRate;
    config.dwScale = plan.dwScale;
    config.bAudioStream = plan.bAudio;
    config.nAudioChannels = plan.nAudioChannels;
    config.index = plan.index;
    config.privateHeader = recgen::MakeAviPrivateHeader(plan.identity);
    config.nPrivateHeaderSize = plan.nPrivateHeaderSize;
    recgen::CAviWriter w;
    if (!w.Open(path, config)) throw std::runtime_error("cannot write " + path);
    for (int i = 0; i < plan.nFrames; ++i) {
        const bool key = i % plan.nGop == 0;
        std::vector<uint8_t> v = VideoPayload(i, key);
        // resize also truncates when nBigFrame is smaller than the payload, and otherwise pads
        // with 0x55.
        if (i == 1 && plan.nBigFrame) v.resize(plan.nBigFrame, 0x55);
        if (plan.bRecLists) w.BeginList("rec ");
        w.AddChunk("00db", v.data(), v.size(), key ? 0x10 : 0, i != plan.nSkipIndexOfFrame);
        if (plan.bAudio) {
            std::vector<uint8_t> a = AudioPayload(i);
            w.AddAudio(a.data(), a.size());
        }
        if (plan.bRecLists) w.EndList();
        if (plan.nInfoEvery && i % plan.nInfoEvery == 0) {
            const auto p = recgen::MakeAviInfoPayload(InfoSample(i));
            w.AddInfo(p.data(), p.size());
        }
    }
    // The chunk list is copied out before Close.
    std::vector<recgen::CAviWriter::Chunk> chunks = w.Chunks();
    if (!w.Close()) throw std::runtime_error("cannot finish " + path);
    return chunks;
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Plain byte-by-byte scan. The bound i + t.size() <= bytes.size() keeps every comparison inside
// the buffer, and a start past the end returns npos.
size_t FindText(const std::vector<uint8_t>& bytes, const char* text, size_t from)
{
    const std::string t(text);
    for (size_t i = from; i + t.size() <= bytes.size(); ++i) {
        if (std::equal(t.begin(), t.end(), bytes.begin() + std::ptrdiff_t(i))) return i;
    }
    return std::string::npos;
}

// Reading stops at the first nonzero result or at nLimit frames. Each frame's bytes are copied
// from pData, and frames with a zero length keep empty data.
std::vector<Frame> ReadAll(CFileH264& file, size_t nLimit)
{
    std::vector<Frame> out;
    _tagFrameHeader frame{}, info{};
    while (out.size() < nLimit && file.ReadFrame(&frame, &info) == 0) {
        Frame f;
        f.nType = frame.nType;
        f.llTime = frame.llTime;
        if (frame.nLength > 0) f.data.assign(frame.pData, frame.pData + frame.nLength);
        out.push_back(std::move(f));
    }
    return out;
}

}  // namespace recvrn_test

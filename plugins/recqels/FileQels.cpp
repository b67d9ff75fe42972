#include "FileQels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ThreadBase.h>
#include <win/ByteOrder.h>
#include <win/files.h>

#include "QelsConfig.h"

using namespace qels;

namespace {

constexpr size_t kForwardWindow = 0x10000;
constexpr size_t kBackwardWindow = 0x8000;
constexpr size_t kEndWindow = 4096;
constexpr size_t kCarry = 15;        // bytes kept when a window holds no tag (a tag needs 16)
constexpr size_t kBackOverlap = 23;  // a 24-byte header across a window border stays whole in one
constexpr int64_t kNearUs = 1'000'000;

const char* const kModelIds[] = {"QTZ_DVR_10XX", "IPC_260_57XX"};

// a - b, saturated: packet times come from the file and may be anything.
int64_t TimeDiff(int64_t a, int64_t b)
{
    int64_t d;
    if (!__builtin_sub_overflow(a, b, &d)) return d;
    return a < b ? INT64_MIN : INT64_MAX;
}

// The NUL-terminated text at `offset`, bounded by the header's end.
void CopyHeaderText(const uint8_t* header, size_t offset, char* dst, size_t room)
{
    size_t n = 0;
    while (n + 1 < room && offset + n < kHeaderSize && header[offset + n] != 0) {
        dst[n] = static_cast<char>(header[offset + n]);
        ++n;
    }
    std::memset(dst + n, 0, room - n);
}

bool ModelAccepted(const uint8_t* header)
{
    const char* id = reinterpret_cast<const char*>(header + 80);
    const size_t len = strnlen(id, kHeaderSize - 80);
    for (const char* accepted : kModelIds) {
        if (len == std::strlen(accepted) && strncasecmp(id, accepted, len) == 0) return true;
    }
    return false;
}

}  // namespace

CFileQels::CFileQels()
{
    // The read and information buffers are made when frames are first read: a search opens every
    // file only for its header and times.
    // The audio type of config.ini: A-law when set; frame size and parameter keep their defaults.
    m_nCodecType = GetQelsAudioType() != 0 ? 1 : 0;
}

CFileQels::~CFileQels() { CloseFile(); }

void CFileQels::CloseFile()
{
    ForgetWindow();
    m_reader.Detach();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

int CFileQels::SetWaveFormat(int nCodecType, int nChannels, int nSampleRate, int nBits)
{
    const int nResult = CRecFile::SetWaveFormat(nCodecType, nChannels, nSampleRate, nBits);
    if (nBits == 8 || nBits == 16) return nResult;
    // Any other sample size is not playable: back to the default format.
    ResetWaveFormat();
    return 1;
}

int CFileQels::Open(const char* pszPath, int, int, int, int)
{
    CAutoLock lock(&m_lock);
    CloseFile();
    if (!pszPath) return 1;
    // A named pipe or device with a recording's name is refused without waiting on it.
    struct stat st {};
    m_fd = winbase::OpenRegularFile(pszPath, &st);
    if (m_fd < 0) return 1;
    std::strncpy(m_szPath, pszPath, sizeof m_szPath - 1);
    m_szPath[sizeof m_szPath - 1] = 0;
    m_llFileSize = st.st_size;
    m_llDataEnd = m_llFileSize;
    m_reader.Attach(m_fd, m_llDataEnd);
    if (m_reader.ReadAt(0, m_header, kHeaderSize) != kHeaderSize || !ModelAccepted(m_header)) {
        CloseFile();
        return 1;
    }
    // The end of data is an absolute file offset; a value past the file means the file was cut.
    const uint32_t nEnd = winbase::LoadLe32(m_header + 68);
    if (nEnd != 0) m_llDataEnd = std::min<int64_t>(nEnd, m_llFileSize);
    m_reader.SetEnd(m_llDataEnd);

    KeyHit first, last;
    if (!ReadForwardIFrame(kDataStart, first) || !ScanBackward(m_llDataEnd, kEndWindow, false, last)) {
        CloseFile();
        return 1;
    }
    m_fileInfo.llStartTime = first.packet.time;
    m_fileInfo.llEndTime = last.packet.time;
    m_fileInfo.stStart = {};
    m_fileInfo.stStart.wYear = static_cast<WORD>(2000 + m_header[37]);
    m_fileInfo.stStart.wMonth = m_header[38];
    m_fileInfo.stStart.wDay = m_header[39];
    m_fileInfo.stStart.wHour = m_header[40];
    m_fileInfo.stStart.wMinute = m_header[41];
    m_fileInfo.stStart.wSecond = m_header[42];
    const int64_t llDuration = TimeDiff(last.packet.time, first.packet.time) / 1000;
    m_fileInfo.nDuration = static_cast<int32_t>(std::clamp<int64_t>(llDuration, INT32_MIN, INT32_MAX));

    m_terminalInfo = {};
    CopyHeaderText(m_header, 372, m_terminalInfo.szInfo[0], 20);
    CopyHeaderText(m_header, 532, m_terminalInfo.szInfo[1], 20);
    CopyHeaderText(m_header, 512, m_terminalInfo.szInfo[2], 20);
    CopyHeaderText(m_header, 388, m_terminalInfo.szInfo[3], 20);
    m_bTerminalValid = TRUE;
    m_ioName = {};
    m_ioName.nCount = 4;
    m_bIONameValid = TRUE;

    m_reader.Seek(kDataStart);
    m_llCurPos = kDataStart;
    m_llLastVideoTime = first.packet.time;
    m_bForward = m_bBackward = false;
    return 0;
}

int CFileQels::Close()
{
    CAutoLock lock(&m_lock);
    CloseFile();
    return 0;
}

int CFileQels::SeekBegin()
{
    CAutoLock lock(&m_lock);
    if (m_fd < 0) return 1;
    m_reader.Seek(kDataStart);
    m_llCurPos = kDataStart;
    m_llLastVideoTime = m_fileInfo.llStartTime;
    m_bForward = m_bBackward = false;
    return 0;
}

void CFileQels::DeliverInfo(const uint8_t* pExtra, size_t nExtra, int64_t llTime, _tagFrameHeader* pInfo)
{
    if (!pInfo) return;
    if (m_info.size() < kInfoBufferSize) m_info.resize(kInfoBufferSize);
    const uint16_t nLength = nExtra ? BuildBFrame(pExtra, nExtra, m_info.data()) : 0;
    if (nLength == 0) {
        // Nothing built: a zero length so that the caller never takes an older frame for this one.
        pInfo->nLength = 0;
        return;
    }
    pInfo->llTime = llTime;
    pInfo->pData = m_info.data();
    pInfo->nLength = nLength;
    pInfo->nType = REC_FRAME_INFO;
}

int CFileQels::ReadFrame(_tagFrameHeader* pFrame, _tagFrameHeader* pInfo)
{
    CAutoLock lock(&m_lock);
    if (m_fd < 0 || !pFrame) return 1;
    if (m_bForward || m_bBackward) {
        // After key-frame stepping, reading goes on from the last key frame delivered.
        m_reader.Seek(m_llCurPos);
        m_bForward = m_bBackward = false;
    }
    for (;;) {
        const uint8_t* buf = m_reader.Peek(16);
        if (!buf) return 1;
        const int64_t llBase = m_reader.Position();
        const size_t nHeld = m_reader.Held();
        // Next tag that heads a plausible packet; lengths are checked before anything is used.
        Packet packet;
        size_t p = 0;
        bool bFound = false;
        for (; p + 16 <= nHeld; ++p) {
            if (TagAt(buf + p) == Tag::None) continue;
            const int64_t llRoom = m_llDataEnd - (llBase + static_cast<int64_t>(p));
            if (ParsePacket(buf + p, nHeld - p, static_cast<uint64_t>(std::max<int64_t>(llRoom, 0)), packet)) {
                bFound = true;
                break;
            }
        }
        if (!bFound) {
            // Keep the last 15 bytes: a tag starting there could not be checked yet.
            m_reader.Skip(nHeld - std::min(kCarry, nHeld));
            if (!m_reader.Refill()) return 1;
            continue;
        }
        const size_t nTotal = packet.TotalSize();
        if (p + nTotal > nHeld) {
            // Incomplete: read in whole (the buffer grows for a bigger packet), then parsed again
            // with its whole header.
            m_reader.Skip(p);
            if (!m_reader.Peek(nTotal)) return 1;
            continue;
        }
        const uint8_t* pPacket = buf + p;
        if (packet.tag == Tag::Audio) {
            pFrame->llTime = m_llLastVideoTime;
            pFrame->pData = const_cast<uint8_t*>(pPacket + kAudioHeader);
            pFrame->nLength = packet.audioLength;
            pFrame->nReserved2 = 0;
            pFrame->nType = REC_FRAME_AUDIO;
            if (pInfo) pInfo->nLength = 0;
        } else {
            pFrame->llTime = packet.time;
            pFrame->pData = const_cast<uint8_t*>(pPacket + kVideoHeader + packet.extraLength);
            pFrame->nLength = static_cast<int32_t>(packet.videoLength);
            pFrame->nType = packet.tag == Tag::KeyVideo ? REC_FRAME_KEY_VIDEO : REC_FRAME_VIDEO;
            m_llLastVideoTime = packet.time;
            DeliverInfo(pPacket + kVideoHeader, packet.extraLength, packet.time, pInfo);
        }
        m_llCurPos = llBase + static_cast<int64_t>(p);
        m_reader.Skip(p + nTotal);
        return 0;
    }
}

const uint8_t* CFileQels::HeldAt(int64_t llPos, size_t n, size_t& nGot) const
{
    nGot = 0;
    if (llPos < 0 || llPos >= m_llDataEnd) return m_window.get();  // ReadAt gives nothing there either
    const size_t nWant = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), m_llDataEnd - llPos));
    if (m_nWindowHeld == 0 || llPos < m_llWindowPos) return nullptr;
    const int64_t llOffset = llPos - m_llWindowPos;
    if (llOffset + static_cast<int64_t>(nWant) > static_cast<int64_t>(m_nWindowHeld)) return nullptr;
    nGot = nWant;
    return m_window.get() + llOffset;
}

const uint8_t* CFileQels::WindowAt(int64_t llPos, size_t n, size_t& nGot)
{
    if (const uint8_t* held = HeldAt(llPos, n, nGot)) return held;
    if (!m_window) m_window = std::make_unique_for_overwrite<uint8_t[]>(kForwardWindow);
    n = std::min(n, kForwardWindow);
    nGot = m_reader.ReadAt(llPos, m_window.get(), n);
    m_llWindowPos = llPos;
    m_nWindowHeld = nGot;
    return m_window.get();
}

// Reads and checks the packet header at llPos (with the back distance of a key frame).
bool CFileQels::ParseAt(int64_t llPos, KeyHit& hit)
{
    // Read on its own, not into the window: the caller may be scanning the window.
    uint8_t local[kVideoHeader + 48];
    size_t nGot = 0;
    const uint8_t* head = HeldAt(llPos, sizeof local, nGot);
    if (!head) {
        nGot = m_reader.ReadAt(llPos, local, sizeof local);
        head = local;
    }
    Packet packet;
    if (nGot < kVideoHeader || !ParsePacket(head, nGot, static_cast<uint64_t>(m_llDataEnd - llPos), packet))
        return false;
    hit.llPos = llPos;
    hit.packet = packet;
    hit.nDistance = 0;
    if (packet.tag != Tag::Audio) {
        const size_t nExtra = std::min<size_t>(packet.extraLength, nGot - kVideoHeader);
        hit.nDistance = BackDistance(head + kVideoHeader, nExtra);
    }
    return true;
}

bool CFileQels::ReadForwardIFrame(int64_t llFrom, KeyHit& hit)
{
    int64_t llPos = std::max<int64_t>(llFrom, kDataStart);
    while (llPos < m_llDataEnd) {
        size_t n = 0;
        const uint8_t* window = WindowAt(llPos, kForwardWindow, n);
        if (n < 16) return false;
        size_t p = 0;
        while (p + 16 <= n) {
            Packet packet;
            const uint64_t nRoom = static_cast<uint64_t>(m_llDataEnd - (llPos + static_cast<int64_t>(p)));
            if (TagAt(window + p) != Tag::None && ParsePacket(window + p, n - p, nRoom, packet)) {
                if (packet.tag == Tag::KeyVideo && ParseAt(llPos + static_cast<int64_t>(p), hit)) return true;
                // Step over a whole packet so that bytes inside it are never taken for a tag.
                p += packet.TotalSize();
                continue;
            }
            ++p;
        }
        if (n < kForwardWindow) return false;
        llPos += static_cast<int64_t>(p);
    }
    return false;
}

// Searches windows from llEnd towards the data start, each from its end, for a video packet
// (a key frame only with bKeyOnly). Windows overlap so that a header on a border is seen whole.
bool CFileQels::ScanBackward(int64_t llEnd, size_t nWindow, bool bKeyOnly, KeyHit& hit)
{
    int64_t llWindowEnd = std::min(llEnd, m_llDataEnd);
    while (llWindowEnd - kDataStart >= static_cast<int64_t>(kVideoHeader)) {
        const int64_t llWindowStart = std::max<int64_t>(kDataStart, llWindowEnd - static_cast<int64_t>(nWindow));
        size_t n = 0;
        const uint8_t* window = WindowAt(llWindowStart, static_cast<size_t>(llWindowEnd - llWindowStart), n);
        if (n >= kVideoHeader) {
            for (size_t q = n - kVideoHeader + 1; q-- > 0;) {
                const Tag tag = TagAt(window + q);
                if (tag == Tag::KeyVideo || (!bKeyOnly && tag == Tag::Video)) {
                    if (ParseAt(llWindowStart + static_cast<int64_t>(q), hit) && hit.packet.tag == tag) return true;
                }
            }
        }
        if (llWindowStart <= kDataStart) return false;
        llWindowEnd = llWindowStart + static_cast<int64_t>(kBackOverlap);
    }
    return false;
}

bool CFileQels::ReadBackwardIFrame(int64_t llFrom, KeyHit& hit)
{
    return ScanBackward(llFrom, kBackwardWindow, true, hit);
}

int CFileQels::SeekIFrame(int64_t llTime, int)
{
    CAutoLock lock(&m_lock);
    ForgetWindow();
    if (m_fd < 0) return 1;
    const int64_t llStart = m_fileInfo.llStartTime, llEnd = m_fileInfo.llEndTime;
    if (llTime < llStart || llTime > llEnd) return 1;
    m_bForward = m_bBackward = false;

    const int64_t llSpan = m_llDataEnd - kDataStart;
    int64_t llEstimate = kDataStart;
    // In floating point: the times of a damaged file may be far apart. Times that far out also lose
    // their last digits there, so two different ones can come out equal: no span, no estimate.
    const double dSpanTime = static_cast<double>(llEnd) - static_cast<double>(llStart);
    if (dSpanTime > 0) {
        const double ratio =
            std::clamp((static_cast<double>(llTime) - static_cast<double>(llStart)) / dSpanTime, 0.0, 1.0);
        llEstimate = kDataStart + static_cast<int64_t>(ratio * static_cast<double>(llSpan));
    }
    KeyHit key;
    if (!ReadForwardIFrame(llEstimate, key) && !ReadBackwardIFrame(llEstimate, key)) return 1;

    // Refine key frame by key frame. When a walk runs out of key frames it keeps the last one it
    // found, so the reader always stands on a key frame.
    if (TimeDiff(llTime, key.packet.time) > kNearUs) {
        KeyHit next;
        while (ReadForwardIFrame(key.llPos + static_cast<int64_t>(key.packet.TotalSize()), next)) {
            key = next;
            if (TimeDiff(llTime, key.packet.time) <= kNearUs) break;
        }
    } else if (TimeDiff(key.packet.time, llTime) > kNearUs) {
        KeyHit prev;
        while (ReadBackwardIFrame(key.llPos, prev)) {
            key = prev;
            if (TimeDiff(key.packet.time, llTime) <= kNearUs) break;
        }
    }
    m_llCurPos = key.llPos;
    m_llLastVideoTime = key.packet.time;
    m_reader.Seek(key.llPos);
    return 0;
}

int CFileQels::ReadIFrameAt(int64_t llPos, _tagFrameHeader* pFrame, _tagFrameHeader* pInfo, uint32_t& nDistance,
                            uint64_t& nSize)
{
    KeyHit hit;
    if (!ParseAt(llPos, hit) || hit.packet.tag != Tag::KeyVideo) return 1;
    const size_t nTotal = hit.packet.TotalSize();
    // The cursor stays on the packet: the next ReadFrame starts again at llPos.
    const int64_t llBack = m_reader.Position();
    const uint8_t* pPacket = m_reader.Seek(llPos) ? m_reader.Peek(nTotal) : nullptr;
    if (!pPacket) {
        m_reader.Seek(llBack);
        return 1;
    }
    const uint8_t* pExtra = pPacket + kVideoHeader;
    pFrame->llTime = hit.packet.time;
    pFrame->pData = const_cast<uint8_t*>(pPacket + kVideoHeader + hit.packet.extraLength);
    pFrame->nLength = static_cast<int32_t>(hit.packet.videoLength);
    pFrame->nType = REC_FRAME_KEY_VIDEO;
    m_llLastVideoTime = hit.packet.time;
    m_llCurPos = llPos;
    nDistance = hit.nDistance;
    nSize = nTotal;
    DeliverInfo(pExtra, hit.packet.extraLength, hit.packet.time, pInfo);
    return 0;
}

int CFileQels::BackwardIFrame(_tagFrameHeader* pFrame, _tagFrameHeader* pInfo)
{
    CAutoLock lock(&m_lock);
    ForgetWindow();
    if (m_fd < 0 || !pFrame || m_bForward) return 1;
    KeyHit key;
    if (!m_bBackward) {
        m_bBackward = true;
        if (!ReadForwardIFrame(m_llCurPos, key)) return 1;
    } else {
        // Search from the end of the packet delivered last, never inside its data.
        if (!ReadForwardIFrame(m_llKeyPos + static_cast<int64_t>(m_nKeySize), key)) return 1;
    }
    uint32_t nDistance = 0;
    uint64_t nSize = 0;
    if (ReadIFrameAt(key.llPos, pFrame, pInfo, nDistance, nSize) != 0) return 1;
    m_llKeyPos = key.llPos;
    m_nKeySize = nSize;
    m_nKeyDistance = nDistance;
    return 0;
}

int CFileQels::ForwardIFrame(_tagFrameHeader* pFrame, _tagFrameHeader* pInfo)
{
    CAutoLock lock(&m_lock);
    ForgetWindow();
    if (m_fd < 0 || !pFrame) return 1;
    m_bBackward = false;
    int64_t llPos;
    if (!m_bForward) {
        m_bForward = true;
        KeyHit key;
        if (!ReadForwardIFrame(m_llCurPos, key) && !ReadBackwardIFrame(m_llCurPos, key)) return 1;
        llPos = key.llPos;
    } else {
        // The previous key packet must lie in the data region, not in the header.
        if (m_nKeyDistance == 0 || m_llKeyPos - static_cast<int64_t>(m_nKeyDistance) < kDataStart) return 1;
        llPos = m_llKeyPos - m_nKeyDistance;
    }
    uint32_t nDistance = 0;
    uint64_t nSize = 0;
    if (ReadIFrameAt(llPos, pFrame, pInfo, nDistance, nSize) != 0) return 1;
    m_llKeyPos = llPos;
    m_nKeySize = nSize;
    m_nKeyDistance = nDistance;
    return 0;
}

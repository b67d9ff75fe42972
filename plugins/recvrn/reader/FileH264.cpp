#include "FileH264.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include <RecExport.h>
#include <win/ByteOrder.h>

#include "../log/VrnLog.h"
#include "../search/VrnName.h"

namespace {

constexpr int kInfoFrameBufferSize = 10240;
constexpr uint8_t kAudioHead[4] = {0x00, 0x01, 0xF0, 0x00};

// A double turned into an integer of the given range without overflow.
int64_t ClampToInt64(double v, double lo, double hi)
{
    if (!(v > lo)) return int64_t(lo);
    if (v >= hi) return int64_t(hi);
    return int64_t(v);
}

bool IsTagChar(uint8_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ';
}

// Copies at most nMax characters of a NUL-terminated field; the rest of the 20 bytes stays zero.
void CopyField(char* pDst, const uint8_t* pSrc, size_t nSrcSpace, size_t nMax)
{
    memset(pDst, 0, 20);
    const size_t n = std::min(nSrcSpace, nMax);
    for (size_t i = 0; i < n && pSrc[i]; ++i)
        pDst[i] = char(pSrc[i]);
}

// Degrees + minutes + fraction of a minute in ten-thousandths, cut to 7 decimals.
double Degrees(uint8_t nDeg, uint8_t nMin, uint32_t nFrac)
{
    return nDeg + std::trunc((nMin / 60.0 + nFrac / 600000.0) * 1e7) * 1e-7;
}

}  // namespace

CFileH264::CFileH264() = default;

CFileH264::~CFileH264() { Close(); }

int64_t CFileH264::FrameTime(int64_t nFrame) const
{
    if (!(m_avi.dFrameRate > 0)) return kStartTime;
    // One formula for the key-frame list and for frames read in sequence, so a seek hands out
    // exactly the time the list holds.
    return kStartTime + ClampToInt64(double(nFrame) * 1e6 / m_avi.dFrameRate, 0, 4e18);
}

int CFileH264::Open(const char* pszPath, int nChannel, int a, int b, int c)
{
    CAutoLock lock(&m_lock);
    Close();
    if (!pszPath) return 1;
    if (recvrn::AviOpenInputFile(&m_avi, pszPath, true, true) != 0) {
        recvrn::AviCloseInput(&m_avi);
        return 1;
    }
    try {
        m_infoFrame.assign(size_t(kInfoFrameBufferSize), 0);
        m_iframes.clear();
        m_nSyncedFrames = 0;
        SyncIFrames();
    } catch (const std::bad_alloc&) {
        Close();
        return 1;
    }

    m_fileInfo.nChannel = nChannel;
    m_fileInfo.nFrameRate = int32_t(ClampToInt64(m_avi.dFrameRate, 0, INT_MAX));
    m_fileInfo.nDuration = int32_t(ClampToInt64(double(m_avi.nVideoFrames) / m_avi.dFrameRate * 1000.0, 0, INT_MAX));
    m_fileInfo.llStartTime = kStartTime;
    m_fileInfo.llEndTime = kStartTime + int64_t(m_fileInfo.nDuration) * 1000;

    static const char* const kInputs[6] = {"GENERAL", "IOALARM", "MANUAL", "MOTION", "VIDEOLOST", "SCHEDULE"};
    memset(&m_ioName, 0, sizeof m_ioName);
    for (int i = 0; i < 6; ++i)
        strcpy(m_ioName.szName[i], kInputs[i]);
    m_ioName.nCount = 6;

    memset(m_szPath, 0, sizeof m_szPath);
    strncpy(m_szPath, pszPath, sizeof m_szPath - 1);
    m_llFileSize = m_avi.llFileSize;
    StartTimeFor(pszPath);

    m_llLastVideoTime = kStartTime;
    m_llCurPos = m_avi.llMoviStart;
    // Frames are read only up to the end of the data, never from the index after it.
    m_reader.Attach(fileno(m_avi.pFile), m_avi.llDataEnd);
    m_reader.Seek(m_avi.llMoviStart);

    const uint8_t* h = m_avi.privateHeader;
    CopyField(m_terminalInfo.szInfo[0], h + 160, 264 - 160, 19);
    CopyField(m_terminalInfo.szInfo[1], h + 0, 264, 19);
    CopyField(m_terminalInfo.szInfo[2], h + 64, 264 - 64, 19);
    CopyField(m_terminalInfo.szInfo[3], h + 96, 264 - 96, 19);
    CopyField(m_terminalInfo.szInfo[4], h + 192, 264 - 192, 9);
    m_bTerminalValid = TRUE;
    m_bIONameValid = TRUE;

    const int nChannels = m_avi.nAudioStream == recvrn::AVI_NO_STREAM ? 0 : m_avi.nAudioChannels;
    m_nAudioParam = 3;
    m_nCodecType = 7;
    m_waveFormat.wBitsPerSample = 16;
    m_waveFormat.nSamplesPerSec = 8000;
    m_waveFormat.nChannels = uint16_t(nChannels);
    m_waveFormat.nBlockAlign = uint16_t(16 * nChannels / 8);
    m_nFrameSize = 1920;
    return 0;
}

void CFileH264::SyncIFrames()
{
    for (; m_nSyncedFrames < m_avi.videoTable.size(); ++m_nSyncedFrames) {
        // Only the key flag marks a key frame; other idx1 flags say nothing about it.
        const size_t i = m_nSyncedFrames;
        if (m_avi.videoTable[i].nFlags & recvrn::AVI_KEYFRAME)
            m_iframes.push_back({int32_t(i), m_avi.videoTable[i].llPos, FrameTime(int64_t(i))});
    }
}

void CFileH264::IndexThroughFrame(int64_t nFrame)
{
    if (!m_avi.bIndexDeferred || nFrame < int64_t(m_avi.videoTable.size())) return;
    try {
        auto enough = [](const recvrn::AviInput& a, const void* arg) {
            return int64_t(a.videoTable.size()) > *static_cast<const int64_t*>(arg);
        };
        recvrn::AviExtendIndex(&m_avi, enough, &nFrame);
        SyncIFrames();
    } catch (const std::bad_alloc&) {
    }
}

void CFileH264::IndexNextKeyFrame()
{
    if (!m_avi.bIndexDeferred) return;
    try {
        auto enough = [](const recvrn::AviInput& a, const void*) {
            return (a.videoTable.back().nFlags & recvrn::AVI_KEYFRAME) != 0;
        };
        recvrn::AviExtendIndex(&m_avi, enough, nullptr);
        SyncIFrames();
    } catch (const std::bad_alloc&) {
    }
}

void CFileH264::StartTimeFor(const char* pszPath)
{
    SYSTEMTIME st;
    memset(&st, 0, sizeof st);
    CRecSearch* pSearch = GetRecSearch();
    if (pSearch && pSearch->TimeFromName(pszPath, &st) && st.wYear != 0) {
        m_fileInfo.stStart = st;
        return;
    }
    // Not a recording name, or no day known for it: the holding folder's date, else the file's
    // modification date; the time from the name's first six characters when they are a time.
    memset(&st, 0, sizeof st);
    _tagRecDay day;
    memset(&day, 0, sizeof day);
    if (recvrn::DayOfHoldingFolder(pszPath, &day)) {
        st.wYear = WORD(day.nYear);
        st.wMonth = WORD(day.nMonth);
        st.wDay = WORD(day.nDay);
    } else {
        struct stat sb;
        struct tm tmLocal;
        if (stat(pszPath, &sb) == 0 && localtime_r(&sb.st_mtime, &tmLocal)) {
            st.wYear = WORD(tmLocal.tm_year + 1900);
            st.wMonth = WORD(tmLocal.tm_mon + 1);
            st.wDay = WORD(tmLocal.tm_mday);
        }
    }
    const char* pszName = recvrn::NamePart(pszPath);
    if (!pszName) pszName = pszPath;
    if (strlen(pszName) >= 6) recvrn::TimeOfDayOfName(pszName, &st);
    m_fileInfo.stStart = st;
}

int CFileH264::Close()
{
    CAutoLock lock(&m_lock);
    m_reader.Detach();
    recvrn::AviCloseInput(&m_avi);
    m_bForward = false;
    m_bBackward = false;
    m_iframes.clear();
    m_nSyncedFrames = 0;
    return 0;
}

int CFileH264::BuildInfoFrame(const uint8_t* pPayload, int nSize, uint8_t* pOut)
{
    // A short chunk is zero beyond its size.
    uint8_t p[kInfoPayloadSize] = {};
    if (pPayload && nSize > 0) memcpy(p, pPayload, size_t(std::min(nSize, kInfoPayloadSize)));

    _tagGpsInfo gps;
    memset(&gps, 0, sizeof gps);
    if (p[8] == 'A') {
        gps.bValid = 1;
        double dLon = Degrees(p[14], p[15], winbase::LoadLe32(p + 20));
        double dLat = Degrees(p[12], p[13], winbase::LoadLe32(p + 16));
        gps.dLongitude = p[27] == 'E' ? dLon : -dLon;
        gps.dLatitude = p[26] == 'N' ? dLat : -dLat;
        gps.wDirection = uint16_t(winbase::LoadLe16(p + 24) / 100);
    }
    gps.nSpeedUnit = int8_t(p[9]);
    gps.wSpeed = winbase::LoadLe16(p + 10);

    _tagSensorInfo sensor;
    memset(&sensor, 0, sizeof sensor);
    if (p[43] != 0) {
        sensor.nX = int8_t(p[40]);
        sensor.nY = int8_t(p[41]);
        sensor.nZ = int8_t(p[42]);
        sensor.nScale = 16;
    }

    _tagBFrame frame;
    memset(&frame, 0, sizeof frame);
    frame.wFlags = BFRAME_GPS | BFRAME_SENSOR;
    frame.wLength = 72;
    memcpy(frame.byBlocks, &gps, sizeof gps);
    memcpy(frame.byBlocks + sizeof gps, &sensor, sizeof sensor);
    // Bytes 44 and up are not defined by the format: whatever a recorder puts there is not read.
    memcpy(pOut, &frame, frame.wLength);
    return frame.wLength;
}

int CFileH264::ReadFrame(_tagFrameHeader* pFrame, _tagFrameHeader* /*pInfo*/)
{
    CAutoLock lock(&m_lock);
    if (!m_avi.pFile || !pFrame) return 1;
    // After a key-frame step the reading goes on right after the frame handed out, where the
    // step left the reader.
    m_bForward = false;
    m_bBackward = false;
    const char* videoTag = m_avi.szVideoTag;
    const char* audioTag = m_avi.szAudioTag;
    const char* extraTag = m_avi.szExtraTag;
    for (;;) {
        // The held bytes from the cursor are scanned for a chunk head.
        const uint8_t* buf = m_reader.Peek(8);
        if (!buf) return 1;
        const int64_t llBase = m_reader.Position();
        const size_t nHeld = m_reader.Held();
        size_t p = 0;
        bool bRestart = false;
        while (p + 8 <= nHeld) {
            const uint8_t* h = buf + p;
            const char* tag = reinterpret_cast<const char*>(h);
            const uint32_t nSize = winbase::LoadLe32(h + 4);
            const int64_t llAbs = llBase + int64_t(p);
            const int64_t llEnd = llAbs + 8 + int64_t(nSize);
            // The stream tags are matched without their first character.
            const bool bVideo = recvrn::AviTagEquals(tag + 1, videoTag + 1, 3);
            const bool bAudio = !bVideo && recvrn::AviTagEquals(tag + 1, audioTag + 1, 3);
            const bool bExtra = !bVideo && !bAudio && recvrn::AviTagEquals(tag + 1, extraTag + 1, 3);
            if (bVideo || bAudio || bExtra) {
                if (llEnd > m_avi.llDataEnd) {
                    ++p;  // a size running past the data cannot be a chunk of it
                    continue;
                }
                if (8 + int64_t(nSize) > kBufferSize) {
                    // Larger than the buffer: passed over, still counted as a frame.
                    recvrn::AviNoteChunk(&m_avi, tag, llAbs, nSize, false);
                    if (bVideo) ++m_avi.nVideoPos;
                    m_reader.Seek(llEnd);
                    bRestart = true;
                    break;
                }
                const uint8_t* pChunk = h;
                if (p + 8 + size_t(nSize) > nHeld) {
                    // The chunk is read in whole; it then starts the buffer.
                    m_reader.Skip(p);
                    pChunk = m_reader.Peek(8 + size_t(nSize));
                    if (!pChunk) return 1;
                    p = 0;
                }
                const uint8_t* pPayload = pChunk + 8;
                if (m_avi.bIndexDeferred && llAbs >= m_avi.llScanPos) {
                    // Read front to back past the tables: the chunk joins them now.
                    // The chunk's own head: a chunk read in whole has moved in the buffer.
                    recvrn::AviNoteChunk(&m_avi, reinterpret_cast<const char*>(pChunk), llAbs, nSize,
                                         recvrn::AviPayloadIsKey(pPayload, nSize));
                    SyncIFrames();
                }
                if (bVideo) {
                    // The key flag comes from the table entry at this position and the time from
                    // the count of video chunks, so a chunk missing from the index shifts neither.
                    const int nEntry = recvrn::AviFindVideoEntry(&m_avi, llAbs);
                    const int nFrame = m_avi.nVideoPos;
                    const bool bKey = nEntry >= 0 && (m_avi.videoTable[size_t(nEntry)].nFlags & recvrn::AVI_KEYFRAME);
                    pFrame->pData = const_cast<uint8_t*>(pPayload);
                    pFrame->nLength = int32_t(nSize);
                    pFrame->llTime = FrameTime(nFrame);
                    pFrame->nType = bKey ? REC_FRAME_KEY_VIDEO : REC_FRAME_VIDEO;
                    m_avi.nVideoPos = nFrame + 1;
                    m_llLastVideoTime = pFrame->llTime;
                    m_llCurPos = llAbs;
                } else if (bAudio) {
                    // A copy behind the engine's frame head: the read buffer keeps the file's bytes,
                    // which are read again after a seek back among them.
                    try {
                        m_audioFrame.resize(4 + size_t(nSize));
                    } catch (const std::bad_alloc&) {
                        return 1;
                    }
                    memcpy(m_audioFrame.data(), kAudioHead, 4);
                    if (nSize) memcpy(m_audioFrame.data() + 4, pPayload, nSize);
                    pFrame->pData = m_audioFrame.data();
                    pFrame->nLength = int32_t(nSize) + 4;
                    pFrame->llTime = m_llLastVideoTime;
                    pFrame->nType = REC_FRAME_AUDIO;
                    m_llCurPos = llAbs;
                } else {
                    memset(m_lastInfo, 0, sizeof m_lastInfo);
                    memcpy(m_lastInfo, pPayload, std::min<size_t>(nSize, sizeof m_lastInfo));
                    pFrame->nLength =
                        BuildInfoFrame(pPayload, int(std::min<uint32_t>(nSize, kInfoPayloadSize)), m_infoFrame.data());
                    pFrame->pData = m_infoFrame.data();
                    pFrame->llTime = m_llLastVideoTime;
                    pFrame->nType = REC_FRAME_INFO;
                }
                // An odd chunk's filler byte is passed over by the next scan.
                m_reader.Skip(p + 8 + size_t(nSize));
                return 0;
            }
            if (recvrn::AviTagEquals(tag, "LIST", 4)) {
                p += 12;  // into the list
                continue;
            }
            const int64_t llPadded = llEnd + (nSize & 1);
            if (IsTagChar(h[0]) && IsTagChar(h[1]) && IsTagChar(h[2]) && IsTagChar(h[3]) &&
                llPadded <= m_avi.llDataEnd) {
                // Another chunk (padding, an index): passed over whole, so its contents are never
                // taken for frames.
                if (llPadded - llBase <= int64_t(nHeld)) {
                    p = size_t(llPadded - llBase);
                } else {
                    m_reader.Seek(llPadded);
                    bRestart = true;
                    break;
                }
                continue;
            }
            ++p;
        }
        if (bRestart) continue;
        // No chunk head in the held bytes: the last 7 may begin one, so they are kept.
        m_reader.Skip(nHeld - 7);
        if (!m_reader.Refill()) return 1;
    }
}

int CFileH264::SeekBegin()
{
    CAutoLock lock(&m_lock);
    if (!m_avi.pFile) return 1;
    recvrn::AviSeekStart(&m_avi);
    m_reader.Seek(m_avi.llMoviStart);
    m_llLastVideoTime = kStartTime;
    m_llCurPos = m_avi.llMoviStart;
    return 0;
}

int CFileH264::FindIFrame(int64_t llTime) const
{
    // The last key frame at or before the time, the first when the time is earlier.
    auto it = std::upper_bound(m_iframes.begin(), m_iframes.end(), llTime,
                               [](int64_t t, const IFRAMELISTCONTENT& e) { return t < e.llTime; });
    int n = int(it - m_iframes.begin()) - 1;
    if (n < 0) return 0;
    // A key frame just after the time is taken when the one before is out of reach.
    if (llTime - m_iframes[size_t(n)].llTime > kSeekTolerance && size_t(n) + 1 < m_iframes.size() &&
        m_iframes[size_t(n) + 1].llTime - llTime <= kSeekTolerance)
        ++n;
    return n;
}

int CFileH264::SeekIFrame(int64_t llTime, int /*nReserved*/)
{
    CAutoLock lock(&m_lock);
    if (!m_avi.pFile) return 1;
    if (m_avi.bIndexDeferred && m_avi.dFrameRate > 0) {
        // The tables as far as the time and the tolerance after it.
        const double dFrame = double(llTime - kStartTime + kSeekTolerance) * m_avi.dFrameRate / 1e6;
        IndexThroughFrame(ClampToInt64(std::ceil(dFrame), 0, 2e9) + 1);
    }
    if (m_iframes.empty()) return 1;
    m_bForward = false;
    const IFRAMELISTCONTENT& e = m_iframes[size_t(FindIFrame(llTime))];
    m_llLastVideoTime = e.llTime;
    m_llCurPos = e.llPos;
    m_avi.nVideoPos = e.nFrame;
    m_reader.Seek(e.llPos);
    return 0;
}

int CFileH264::DeliverIFrame(int nIndex, _tagFrameHeader* pFrame)
{
    const IFRAMELISTCONTENT& e = m_iframes[size_t(nIndex)];
    const recvrn::AviVideoEntry& v = m_avi.videoTable[size_t(e.nFrame)];
    if (!pFrame || 8 + int64_t(v.nSize) > kBufferSize) return 1;
    // A frame that is not there leaves the sequential reading where it was.
    const int64_t llBack = m_reader.Position();
    const uint8_t* h = m_reader.Seek(e.llPos) ? m_reader.Peek(8) : nullptr;
    if (!h || !recvrn::AviTagEquals(reinterpret_cast<const char*>(h) + 1, m_avi.szVideoTag + 1, 3) ||
        winbase::LoadLe32(h + 4) != v.nSize || !(h = m_reader.Peek(8 + size_t(v.nSize)))) {
        m_reader.Seek(llBack);
        return 1;
    }
    pFrame->pData = const_cast<uint8_t*>(h) + 8;
    pFrame->nLength = int32_t(v.nSize);
    pFrame->llTime = e.llTime;
    pFrame->nType = REC_FRAME_KEY_VIDEO;
    m_avi.nVideoPos = e.nFrame + 1;
    m_llLastVideoTime = e.llTime;
    m_llCurPos = e.llPos;
    // The next sequential read starts right after this chunk.
    m_reader.Skip(8 + size_t(v.nSize));
    return 0;
}

int CFileH264::BackwardIFrame(_tagFrameHeader* pFrame, _tagFrameHeader* /*pInfo*/)
{
    recvrn::DebugLog("-------------------------------BackwardIFrame--------------------------------");
    CAutoLock lock(&m_lock);
    if (!m_avi.pFile || m_iframes.empty() || m_bForward) return 1;
    int n;
    if (!m_bBackward) {
        m_bBackward = true;
        n = FindIFrame(m_llLastVideoTime);
    } else {
        n = m_nLastIFrame + 1;
        if (size_t(n) >= m_iframes.size()) IndexNextKeyFrame();
        if (size_t(n) >= m_iframes.size()) return 1;
    }
    m_nLastIFrame = n;
    return DeliverIFrame(n, pFrame);
}

int CFileH264::ForwardIFrame(_tagFrameHeader* pFrame, _tagFrameHeader* /*pInfo*/)
{
    recvrn::DebugLog("-------------------------------ForwardIFrame--------------------------------");
    CAutoLock lock(&m_lock);
    if (!m_avi.pFile || m_iframes.empty()) return 1;
    m_bBackward = false;
    int n;
    if (!m_bForward) {
        m_bForward = true;
        n = FindIFrame(m_llLastVideoTime);
    } else {
        n = m_nLastIFrame - 1;
        if (n < 0) return 1;
    }
    m_nLastIFrame = n;
    return DeliverIFrame(n, pFrame);
}

// CFileQels: reader of one .h264 recording (no index: it finds its way by scanning packet tags).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "BufferedReader.h"
#include "QelsPacket.h"
#include "RecFile.h"

class CFileQels : public CRecFile {
public:
    CFileQels();
    ~CFileQels() override;

    int Open(const char* pszPath, int nChannel, int a, int b, int c) override;
    int Close() override;
    int SeekBegin() override;
    int ReadFrame(_tagFrameHeader* pFrame, _tagFrameHeader* pInfo) override;
    int SeekIFrame(int64_t llTime, int nReserved) override;
    // The next key frame later in the file.
    int BackwardIFrame(_tagFrameHeader* pFrame, _tagFrameHeader* pInfo) override;
    // The key frame before the last one delivered.
    int ForwardIFrame(_tagFrameHeader* pFrame, _tagFrameHeader* pInfo) override;
    int SetWaveFormat(int nCodecType, int nChannels, int nSampleRate, int nBits) override;

    // Size the read buffer has grown to (it grows only for a packet larger than its normal size).
    size_t BufferCapacity() const { return m_reader.Capacity(); }

private:
    // A key-frame packet found by a search.
    struct KeyHit {
        int64_t llPos = 0;
        qels::Packet packet;
        uint32_t nDistance = 0;
    };

    // The bytes ReadAt(llPos, n) gives, cut at the data end; their count in nGot. WindowAt takes
    // them from the search window when it holds them all and otherwise reads them into it (n at
    // most kForwardWindow); HeldAt gives nullptr instead of reading. A search reads a short file's
    // data once, not once per window and packet header it looks at. What the window holds is
    // forgotten at the start of each call that searches, so a file that changes between calls is
    // read again.
    const uint8_t* WindowAt(int64_t llPos, size_t n, size_t& nGot);
    const uint8_t* HeldAt(int64_t llPos, size_t n, size_t& nGot) const;
    void ForgetWindow() { m_nWindowHeld = 0; }
    bool ParseAt(int64_t llPos, KeyHit& hit);
    bool ReadForwardIFrame(int64_t llFrom, KeyHit& hit);
    bool ReadBackwardIFrame(int64_t llFrom, KeyHit& hit);
    bool ScanBackward(int64_t llEnd, size_t nWindow, bool bKeyOnly, KeyHit& hit);
    int ReadIFrameAt(int64_t llPos, _tagFrameHeader* pFrame, _tagFrameHeader* pInfo, uint32_t& nDistance,
                     uint64_t& nSize);
    void DeliverInfo(const uint8_t* pExtra, size_t nExtra, int64_t llTime, _tagFrameHeader* pInfo);
    void CloseFile();

    int m_fd = -1;
    uint8_t m_header[qels::kHeaderSize] = {};
    int64_t m_llFileSize = 0;
    int64_t m_llDataEnd = 0;  // where the packets end: the header's end of data or the file size

    // Packets are read up to m_llDataEnd; the buffer grows for a packet larger than its normal size.
    CBufferedReader m_reader{qels::kBufferSize, qels::kMaxPacket + qels::kVideoHeader};
    std::unique_ptr<uint8_t[]> m_window;  // search windows, made on the first search
    int64_t m_llWindowPos = 0;            // file position of m_window[0]
    size_t m_nWindowHeld = 0;             // bytes of the file held from there
    std::vector<uint8_t> m_info;    // the information frame handed out

    int64_t m_llCurPos = qels::kDataStart;  // file position of the current packet
    int64_t m_llLastVideoTime = 0;
    bool m_bForward = false;   // ForwardIFrame stepping in progress
    bool m_bBackward = false;  // BackwardIFrame stepping in progress
    int64_t m_llKeyPos = 0;    // last key packet delivered by stepping
    uint64_t m_nKeySize = 0;
    uint32_t m_nKeyDistance = 0;
};

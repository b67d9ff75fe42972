#pragma once
// CFileH264: reader of the AVI recordings. Opens the file with the container reader, gives every
// recording the same fixed microsecond timeline, and reads the chunks in file order through the
// plug-ins' read buffer: video frames stamped by frame number, audio chunks as engine audio frames, and
// information chunks as _tagBFrame records. A list of the key frames serves seeking and stepping.

#include <cstdint>
#include <vector>

#include <BufferedReader.h>
#include <RecFile.h>
#include <RecRecords.h>

#include "../container/AviInput.h"

class CFileH264 : public CRecFile {
public:
    // 2016-12-20 00:00:00 UTC in microseconds since 1970: the start of every AVI recording's timeline.
    static constexpr int64_t kStartTime = 1482192000000000LL;
    static constexpr int kBufferSize = 512000;
    static constexpr int kInfoPayloadSize = 48;
    // A key frame this close after the target is taken when the one before it is further away.
    static constexpr int64_t kSeekTolerance = 999999;

    struct IFRAMELISTCONTENT {
        int32_t nFrame;  // index in the video table
        int64_t llPos;   // chunk header position
        int64_t llTime;  // microseconds on the file's timeline
    };

    CFileH264();
    ~CFileH264() override;

    int Open(const char* pszPath, int nChannel, int a, int b, int c) override;
    int Close() override;
    int SeekBegin() override;
    int ReadFrame(_tagFrameHeader* pFrame, _tagFrameHeader* pInfo) override;
    int SeekIFrame(int64_t llTime, int nReserved) override;
    int BackwardIFrame(_tagFrameHeader* pFrame, _tagFrameHeader* pInfo) override;
    int ForwardIFrame(_tagFrameHeader* pFrame, _tagFrameHeader* pInfo) override;

    // Builds the information frame from an information payload of nSize bytes; bytes beyond nSize
    // count as zero: the GPS and sensor blocks (72 bytes). The format defines no input states, so
    // the frame never has an input-state block. Returns the frame length.
    static int BuildInfoFrame(const uint8_t* pPayload, int nSize, uint8_t* pOut);

    // Read-only views for tests and tools.
    const recvrn::AviInput& Container() const { return m_avi; }
    const std::vector<IFRAMELISTCONTENT>& IFrames() const { return m_iframes; }
    // Time of video frame n on the file's timeline.
    int64_t FrameTime(int64_t nFrame) const;

private:
    int FindIFrame(int64_t llTime) const;
    // Takes the key frames of video table entries added since the last call.
    void SyncIFrames();
    // A file opened without its index scanned: the tables as far as frame nFrame, and as far as
    // one more key frame after the list's last.
    void IndexThroughFrame(int64_t nFrame);
    void IndexNextKeyFrame();
    int DeliverIFrame(int nIndex, _tagFrameHeader* pFrame);
    void StartTimeFor(const char* pszPath);

    recvrn::AviInput m_avi;
    CBufferedReader m_reader{size_t(kBufferSize)};  // the frame data, up to the end of the data
    std::vector<uint8_t> m_infoFrame;               // 10240 bytes
    std::vector<uint8_t> m_audioFrame;              // the engine's frame head and the last audio chunk
    uint8_t m_lastInfo[kInfoPayloadSize] = {};
    int64_t m_llFileSize = 0;
    int64_t m_llCurPos = 0;         // header position of the last chunk read
    int64_t m_llLastVideoTime = 0;  // the current time
    bool m_bForward = false;
    bool m_bBackward = false;
    int m_nLastIFrame = 0;
    std::vector<IFRAMELISTCONTENT> m_iframes;
    size_t m_nSyncedFrames = 0;  // video table entries already looked at for key frames
};

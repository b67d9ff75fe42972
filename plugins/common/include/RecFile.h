// CRecFile: abstract base of one open recording file of a plug-in.
//
// It holds what every reader reports through the AVFILE_FEGet* exports (audio format, file information,
// recorder identity, input names) with their defaults, and declares the reading and seeking operations
// each plug-in's reader implements.
//
// Locking: the export layer holds m_lock around every call it makes on a file, so the operations of one
// file are serialised even when the engine calls from several threads. The lock is recursive; readers
// may take it again with CAutoLock inside their operations (for example around a re-entrant ReadFrame
// after a buffer refill).
#pragma once

#include <cstdint>

#include <ThreadBase.h>
#include <win/types.h>

#include "RecRecords.h"

class CRecFile {
public:
    CRecFile();
    CRecFile(const CRecFile&) = delete;
    CRecFile& operator=(const CRecFile&) = delete;
    // Subclasses close their file in their own destructor.
    virtual ~CRecFile();

    // Opens the recording; 0 opened, 1 failed. a, b and c are passed through from the caller unused.
    virtual int Open(const char* pszPath, int nChannel, int a, int b, int c) = 0;
    // Releases the file; 0.
    virtual int Close() = 0;
    // Back to the first frame; 0, or 1 when no file is open.
    virtual int SeekBegin() = 0;
    // Next frame; 0 delivered, 1 end of data or error.
    virtual int ReadFrame(_tagFrameHeader* pFrame, _tagFrameHeader* pInfo) = 0;
    // Positions at the key frame for llTime (microseconds on the file's timeline); 0 or 1 refused.
    virtual int SeekIFrame(int64_t llTime, int nReserved) = 0;
    // The next key frame later in the file; 0 or 1.
    virtual int BackwardIFrame(_tagFrameHeader* pFrame, _tagFrameHeader* pInfo) = 0;
    // The key frame before the last one delivered; 0 or 1.
    virtual int ForwardIFrame(_tagFrameHeader* pFrame, _tagFrameHeader* pInfo) = 0;

    // Sets the audio format: codec code, channels, rate and sample size; nBlockAlign and nAvgBytesPerSec
    // follow from them, the frame size is 8192 for codec 4, else 1280. Returns the block align.
    // Readers set their format through this so the derived fields stay consistent.
    virtual int SetWaveFormat(int nCodecType, int nChannels, int nSampleRate, int nBits);
    // Writes m_nReserved (0) and returns 0.
    virtual int GetReserved(int* pnOut);

    // Getters: any time, also before Open (they then report the defaults). Null outputs are skipped.
    int GetWaveFormat(_tagWaveFormat* pFormat, int* pnFrameSize, int* pnCodecType, int* pnAudioParam) const;
    int GetFileInfo(_tagRecFileInfo* pInfo) const;
    // Copy the record always; 0 when the reader marked it valid, else 1.
    int GetTerminalInfo(_tagTerminalInfo* pTerminal) const;
    int GetIOName(_tagIOName* pIOName) const;

    // The lock that serialises the operations of this file (recursive).
    CMutexLock* GetLock() { return &m_lock; }

protected:
    // Back to the default PCM format: 1 channel, 8000 Hz, 16 bits.
    void ResetWaveFormat();

    CMutexLock m_lock;
    char m_szPath[260];           // the opened path, copied by the reader
    _tagWaveFormat m_waveFormat;  // PCM 1 x 8000 Hz x 16 bit, 16000 bytes/s
    int32_t m_nFrameSize;         // 1280: audio bytes per audio frame the engine should expect
    int32_t m_nCodecType;         // 0: audio codec code for the engine
    int32_t m_nAudioParam;        // 1: further audio parameter for the engine
    _tagRecFileInfo m_fileInfo;   // zero except nFrameRate 25
    BOOL m_bTerminalValid;
    _tagTerminalInfo m_terminalInfo;
    BOOL m_bIONameValid;
    _tagIOName m_ioName;
    int32_t m_nReserved;
};

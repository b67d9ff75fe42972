/*
 * Keeps the audio format, frame size, codec type, file information, terminal information and I/O
 * names that a recording reader reports. Setters recompute derived format values. Getters copy the
 * stored values into whichever output pointers are non-null. GetTerminalInfo and GetIOName also
 * return a status that is 0 only when their valid flag is set.
 */
#include "RecFile.h"

#include <cstring>

CRecFile::CRecFile()
    : m_szPath{}, m_waveFormat{}, m_nFrameSize(1280), m_nCodecType(0), m_nAudioParam(1), m_fileInfo{},
      m_bTerminalValid(FALSE), m_terminalInfo{}, m_bIONameValid(FALSE), m_ioName{}, m_nReserved(0)
{
    // The default format is mono, 8000 Hz and 16-bit, giving a 2-byte block and 16000 bytes per
    // second.
    ResetWaveFormat();
    m_fileInfo.nFrameRate = 25;
}

CRecFile::~CRecFile() = default;

void CRecFile::ResetWaveFormat()
{
    m_waveFormat = {};
    m_waveFormat.wFormatTag = 1;
    m_waveFormat.nChannels = 1;
    m_waveFormat.nSamplesPerSec = 8000;
    m_waveFormat.wBitsPerSample = 16;
    m_waveFormat.nBlockAlign = 2;
    m_waveFormat.nAvgBytesPerSec = m_waveFormat.nSamplesPerSec * m_waveFormat.nBlockAlign;
}

int CRecFile::SetWaveFormat(int nCodecType, int nChannels, int nSampleRate, int nBits)
{
    m_nCodecType = nCodecType;
    m_waveFormat.nChannels = static_cast<uint16_t>(nChannels);
    m_waveFormat.nSamplesPerSec = static_cast<uint32_t>(nSampleRate);
    m_waveFormat.wBitsPerSample = static_cast<uint16_t>(nBits);
    // For example, 2 channels of 16 bits give 4 bytes per block. Fewer than 8 bits in total gives
    // 0.
    m_waveFormat.nBlockAlign = static_cast<uint16_t>(nChannels * nBits / 8);
    // The byte rate follows the format so a consumer sizing buffers from it gets the real rate.
    m_waveFormat.nAvgBytesPerSec = m_waveFormat.nSamplesPerSec * m_waveFormat.nBlockAlign;
    // Codec type 4 takes 8192-byte frames; every other type takes 1280.
    m_nFrameSize = nCodecType == 4 ? 8192 : 1280;
    return m_waveFormat.nBlockAlign;
}

int CRecFile::GetReserved(int* pnOut)
{
    if (pnOut) *pnOut = m_nReserved;
    return 0;
}

int CRecFile::GetWaveFormat(_tagWaveFormat* pFormat, int* pnFrameSize, int* pnCodecType, int* pnAudioParam) const
{
    // Output pointers are optional; null ones are skipped, and the result is always 0.
    if (pFormat) *pFormat = m_waveFormat;
    if (pnFrameSize) *pnFrameSize = m_nFrameSize;
    if (pnCodecType) *pnCodecType = m_nCodecType;
    if (pnAudioParam) *pnAudioParam = m_nAudioParam;
    return 0;
}

int CRecFile::GetFileInfo(_tagRecFileInfo* pInfo) const
{
    if (pInfo) *pInfo = m_fileInfo;
    return 0;
}

int CRecFile::GetTerminalInfo(_tagTerminalInfo* pTerminal) const
{
    if (pTerminal) *pTerminal = m_terminalInfo;
    // The record is copied even when its flag is not set; the 1 tells the caller not to trust it.
    return m_bTerminalValid ? 0 : 1;
}

int CRecFile::GetIOName(_tagIOName* pIOName) const
{
    if (pIOName) *pIOName = m_ioName;
    return m_bIONameValid ? 0 : 1;
}

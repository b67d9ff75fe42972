// Fixed-layout records exchanged between the recording plug-ins, the playback engine and the
// program. The engine and the program copy these records by size, so every size and offset below
// is part of the binary contract and is checked at compile time.
//
// All records are packed to 4 bytes (a 64-bit field may sit on any multiple of 4), little-endian,
// narrow strings are UTF-8 and NUL-terminated inside their fixed arrays.
//
// Because of the packing, int64 and double fields are not always 8-byte aligned: read them by value
// (int64_t t = info.llStartTime;) before handing them to anything that takes a reference, such as
// std::min/std::max or gtest's EXPECT_EQ; binding a reference to such a field is undefined behaviour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <win/types.h>  // SYSTEMTIME

#pragma pack(push, 4)

// One recording day, handed to the day-search callback.
struct _tagRecDay {
    int32_t nYear;     // 1970..2050
    int32_t nMonth;    // 1..12
    int32_t nDay;      // 1..31
    char szPath[260];  // search root + folder name + one separator ("\" if the path holds one, else "/")
};

// Names of the recorder's alarm inputs.
struct _tagIOName {
    char szName[16][20];  // at most 19 characters each
    int32_t nCount;       // names in use
    uint8_t byReserved[20];
};

// One recording: the channel files of one time span, handed to the file-search callback.
struct _tagRecGroup {
    char szFile[16][260];  // channel files from index 0 in ascending channel order; unused entries zero
    int32_t nChannel[16];  // channel number of szFile[k]; unused entries 0
    int32_t nCount;        // files in use, 1..16
    SYSTEMTIME stStart;    // start of the recording (recorder local time)
    int32_t nDuration;     // milliseconds
    int32_t nAlarm;        // plug-ins write 0/1; the program reads alarm-type bits
    _tagIOName ioName;     // input names of the chosen file
};

// Information of one open recording file.
struct _tagRecFileInfo {
    SYSTEMTIME stStart;  // wall-clock time of llStartTime
    int32_t nDuration;   // milliseconds
    int32_t nChannel;
    int32_t nAlarm;
    int64_t llStartTime;  // first frame, microseconds on the file's own timeline
    int64_t llEndTime;    // last video frame on that timeline
    int32_t nFrameRate;   // frames per second (25 unless the reader knows better)
};

// Recorder and vehicle identity: five strings of at most 19 characters.
// [2] is the vehicle plate, [1] and [3] make the driver line, [0] and [4] are carried only.
struct _tagTerminalInfo {
    char szInfo[5][20];
};

// Audio format of a recording; the first 16 bytes are the PCM wave-format fields.
struct _tagWaveFormat {
    uint16_t wFormatTag;  // 1 = PCM
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;  // nSamplesPerSec x nBlockAlign
    uint16_t nBlockAlign;      // nChannels x wBitsPerSample / 8
    uint16_t wBitsPerSample;   // 8 or 16
    uint32_t dwReserved;
};

// Frame types of _tagFrameHeader::nType.
enum : int32_t {
    REC_FRAME_KEY_VIDEO = 0,
    REC_FRAME_VIDEO = 1,
    REC_FRAME_AUDIO = 2,
    REC_FRAME_INFO = 3,  // pData holds a _tagBFrame
};

// Header of one frame handed out by a reader; the caller owns the record, pData points into the
// reader's own buffer and stays valid until the next call on the same file.
struct _tagFrameHeader {
    int64_t llTime;  // microseconds on the file's timeline
    uint8_t* pData;  // bytes 8-15 on 64-bit builds
#if UINTPTR_MAX == 0xFFFFFFFFu
    uint32_t dwReserved1;  // byte 12 on 32-bit builds: not written by the readers
#endif
    int32_t nLength;     // bytes at pData
    int32_t nReserved2;  // audio frames of the .h264 reader set 0; otherwise untouched
    int32_t nType;       // REC_FRAME_*
};

// One GPS fix.
struct _tagGpsInfo {
    int32_t bValid;       // 1 for a fix marked valid ("A")
    int32_t nSpeedUnit;   // 1 km/h, 2 mph, 3 knots
    uint16_t wDirection;  // whole degrees
    uint16_t wSpeed;      // hundredths of the unit
    double dLongitude;    // degrees, negative west
    double dLatitude;     // degrees, negative south
    uint8_t byReserved[16];
};

// One G-sensor sample; shown as value x 1024 / nScale, nScale 0 means unusable.
struct _tagSensorInfo {
    int16_t nX;
    int16_t nY;
    int16_t nZ;
    int16_t nScale;
    uint8_t byReserved[16];
};

// Input status block. Reset value: 0xFF in byFlag0, zero elsewhere.
struct _tagIOInfo {
    uint8_t byFlag0;  // state flags
    uint8_t byFlag1;  // state flags
    uint8_t byState;  // low four bits: state bits
    uint8_t byReserved1[4];
    uint8_t byInputs;  // bit n = input n+1
    uint8_t byReserved2[20];
};

// Block flags of _tagBFrame::wFlags; the blocks follow the head in this order.
enum : uint16_t {
    BFRAME_GPS = 0x0001,
    BFRAME_SENSOR = 0x0002,
    BFRAME_IO = 0x0004,
};

// Information frame: a 4-byte head, then the flagged blocks at full size.
struct _tagBFrame {
    uint16_t wFlags;       // BFRAME_*
    uint16_t wLength;      // bytes used, head included (4..100)
    uint8_t byBlocks[96];  // GPS, sensor, input status, as flagged
};

#pragma pack(pop)

// Byte offset of one block (BFRAME_GPS, BFRAME_SENSOR or BFRAME_IO) inside an information frame
// with the given flags, or -1 when the block is not flagged. ParseBFrame checks the offset plus the
// block size against wLength and the frame length.
constexpr int BFrameBlockOffset(uint16_t wFlags, uint16_t wBlock)
{
    if ((wFlags & wBlock) == 0) return -1;
    int nOffset = 4;
    if (wBlock == BFRAME_GPS) return nOffset;
    if (wFlags & BFRAME_GPS) nOffset += 44;
    if (wBlock == BFRAME_SENSOR) return nOffset;
    if (wFlags & BFRAME_SENSOR) nOffset += 24;
    if (wBlock == BFRAME_IO) return nOffset;
    return -1;
}

// The blocks of one information frame, copied out of the bytes delivered, so that they may be read
// at any alignment.
struct BFrameData {
    uint16_t wFlags = 0;
    uint16_t wLength = 0;
    _tagBFrame frame{};  // the bytes read: up to wLength and what was delivered, zero beyond
    bool bGps = false;   // each set when the block is flagged and lies inside the bytes read
    bool bSensor = false;
    bool bIo = false;
    _tagGpsInfo gps{};
    _tagSensorInfo sensor{};
    _tagIOInfo io{};

    // Whether every block the flags announce was taken.
    bool HasAllBlocks() const
    {
        return bGps == ((wFlags & BFRAME_GPS) != 0) && bSensor == ((wFlags & BFRAME_SENSOR) != 0) &&
               bIo == ((wFlags & BFRAME_IO) != 0);
    }
};

// Reads the information frame in the nDelivered bytes at pData (any alignment). Bytes are read up to
// the smallest of wLength, nDelivered and the record size; a flagged block is taken only when it
// ends inside that limit, so a short frame never makes anyone read past it. True when the frame is
// whole: wLength covers the head, lies within both nDelivered and the record, and every flagged
// block was taken. False with out cleared when there is no head (null data, under 4 bytes
// delivered, wLength under 4); other short frames give false with the blocks that fit in out.
inline bool ParseBFrame(const void* pData, size_t nDelivered, BFrameData& out)
{
    out = BFrameData{};
    if (pData == nullptr || nDelivered < 4) return false;
    const auto* bytes = static_cast<const uint8_t*>(pData);
    uint16_t wFlags = 0;
    uint16_t wLength = 0;
    std::memcpy(&wFlags, bytes, 2);
    std::memcpy(&wLength, bytes + 2, 2);
    if (wLength < 4) return false;
    size_t limit = wLength;
    if (limit > nDelivered) limit = nDelivered;
    if (limit > sizeof(_tagBFrame)) limit = sizeof(_tagBFrame);
    out.wFlags = wFlags;
    out.wLength = wLength;
    std::memcpy(&out.frame, bytes, limit);
    const auto take = [&](uint16_t wBlock, void* pBlock, size_t nSize) {
        const int nOffset = BFrameBlockOffset(wFlags, wBlock);
        if (nOffset < 0 || static_cast<size_t>(nOffset) + nSize > limit) return false;
        std::memcpy(pBlock, bytes + nOffset, nSize);
        return true;
    };
    out.bGps = take(BFRAME_GPS, &out.gps, sizeof(_tagGpsInfo));
    out.bSensor = take(BFRAME_SENSOR, &out.sensor, sizeof(_tagSensorInfo));
    out.bIo = take(BFRAME_IO, &out.io, sizeof(_tagIOInfo));
    return out.HasAllBlocks() && wLength <= nDelivered && wLength <= sizeof(_tagBFrame);
}

// ---- layout contract ----
static_assert(sizeof(SYSTEMTIME) == 16, "SYSTEMTIME must be the 16-byte Windows record");

static_assert(sizeof(_tagRecDay) == 272);
static_assert(offsetof(_tagRecDay, nYear) == 0);
static_assert(offsetof(_tagRecDay, nMonth) == 4);
static_assert(offsetof(_tagRecDay, nDay) == 8);
static_assert(offsetof(_tagRecDay, szPath) == 12);

static_assert(sizeof(_tagIOName) == 344);
static_assert(offsetof(_tagIOName, szName) == 0);
static_assert(offsetof(_tagIOName, nCount) == 320);
static_assert(offsetof(_tagIOName, byReserved) == 324);

static_assert(sizeof(_tagRecGroup) == 4596);
static_assert(offsetof(_tagRecGroup, szFile) == 0);
static_assert(offsetof(_tagRecGroup, nChannel) == 4160);
static_assert(offsetof(_tagRecGroup, nCount) == 4224);
static_assert(offsetof(_tagRecGroup, stStart) == 4228);
static_assert(offsetof(_tagRecGroup, nDuration) == 4244);
static_assert(offsetof(_tagRecGroup, nAlarm) == 4248);
static_assert(offsetof(_tagRecGroup, ioName) == 4252);

static_assert(sizeof(_tagRecFileInfo) == 48);
static_assert(offsetof(_tagRecFileInfo, stStart) == 0);
static_assert(offsetof(_tagRecFileInfo, nDuration) == 16);
static_assert(offsetof(_tagRecFileInfo, nChannel) == 20);
static_assert(offsetof(_tagRecFileInfo, nAlarm) == 24);
static_assert(offsetof(_tagRecFileInfo, llStartTime) == 28);
static_assert(offsetof(_tagRecFileInfo, llEndTime) == 36);
static_assert(offsetof(_tagRecFileInfo, nFrameRate) == 44);

static_assert(sizeof(_tagTerminalInfo) == 100);
static_assert(offsetof(_tagTerminalInfo, szInfo) == 0);

static_assert(sizeof(_tagWaveFormat) == 20);
static_assert(offsetof(_tagWaveFormat, wFormatTag) == 0);
static_assert(offsetof(_tagWaveFormat, nChannels) == 2);
static_assert(offsetof(_tagWaveFormat, nSamplesPerSec) == 4);
static_assert(offsetof(_tagWaveFormat, nAvgBytesPerSec) == 8);
static_assert(offsetof(_tagWaveFormat, nBlockAlign) == 12);
static_assert(offsetof(_tagWaveFormat, wBitsPerSample) == 14);
static_assert(offsetof(_tagWaveFormat, dwReserved) == 16);

static_assert(sizeof(_tagFrameHeader) == 28);
static_assert(offsetof(_tagFrameHeader, llTime) == 0);
static_assert(offsetof(_tagFrameHeader, pData) == 8);
static_assert(offsetof(_tagFrameHeader, nLength) == 16);
static_assert(offsetof(_tagFrameHeader, nReserved2) == 20);
static_assert(offsetof(_tagFrameHeader, nType) == 24);

static_assert(sizeof(_tagGpsInfo) == 44);
static_assert(offsetof(_tagGpsInfo, bValid) == 0);
static_assert(offsetof(_tagGpsInfo, nSpeedUnit) == 4);
static_assert(offsetof(_tagGpsInfo, wDirection) == 8);
static_assert(offsetof(_tagGpsInfo, wSpeed) == 10);
static_assert(offsetof(_tagGpsInfo, dLongitude) == 12);
static_assert(offsetof(_tagGpsInfo, dLatitude) == 20);
static_assert(offsetof(_tagGpsInfo, byReserved) == 28);

static_assert(sizeof(_tagSensorInfo) == 24);
static_assert(offsetof(_tagSensorInfo, nX) == 0);
static_assert(offsetof(_tagSensorInfo, nY) == 2);
static_assert(offsetof(_tagSensorInfo, nZ) == 4);
static_assert(offsetof(_tagSensorInfo, nScale) == 6);
static_assert(offsetof(_tagSensorInfo, byReserved) == 8);

static_assert(sizeof(_tagIOInfo) == 28);
static_assert(offsetof(_tagIOInfo, byFlag0) == 0);
static_assert(offsetof(_tagIOInfo, byFlag1) == 1);
static_assert(offsetof(_tagIOInfo, byState) == 2);
static_assert(offsetof(_tagIOInfo, byInputs) == 7);

static_assert(sizeof(_tagBFrame) == 100);
static_assert(offsetof(_tagBFrame, wFlags) == 0);
static_assert(offsetof(_tagBFrame, wLength) == 2);
static_assert(offsetof(_tagBFrame, byBlocks) == 4);
static_assert(4 + sizeof(_tagGpsInfo) == 48 && 4 + sizeof(_tagGpsInfo) + sizeof(_tagSensorInfo) == 72,
              "information frames with GPS, and with GPS and sensor, are 48 and 72 bytes");
static_assert(BFrameBlockOffset(BFRAME_GPS | BFRAME_SENSOR, BFRAME_SENSOR) == 48);
static_assert(BFrameBlockOffset(BFRAME_SENSOR, BFRAME_SENSOR) == 4);
static_assert(BFrameBlockOffset(BFRAME_GPS | BFRAME_SENSOR | BFRAME_IO, BFRAME_IO) == 72);

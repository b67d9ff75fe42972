// The blocks of one information frame (GPS fix, G-sensor sample, input state) as the main dialog
// posts them to itself from the engine's thread.
#pragma once

#include <cstdint>

#include "RecRecords.h"
#include "win/types.h"

struct BFrameBlocks {
    bool bGps = false;     // a valid fix was found
    bool bSensor = false;  // a sample with a scale other than 0
    bool bIo = false;
    _tagGpsInfo gps{};
    _tagSensorInfo sensor{};
    _tagIOInfo io{};
};

// Reads the flagged blocks of frame. A block is read only when it ends within both the frame's own
// length (wLength) and the nDelivered bytes the engine handed over; the walk stops at the first block
// that does not.
BFrameBlocks WalkBFrame(const _tagBFrame* pFrame, int nDelivered);

// Posts WM_GPSINFO, WM_SENSORINFO and WM_IOINFO for the blocks of the frame, each with a heap copy and
// a heap time record (microseconds, timeHigh:timeLow). A post that fails frees both records. Returns
// the number of posts that succeeded. Any thread.
int PostBFrameInfo(HWND hWnd, const _tagBFrame* pFrame, int nDelivered, DWORD timeLow, DWORD timeHigh);

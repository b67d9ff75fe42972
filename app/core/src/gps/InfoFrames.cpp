// Information frames from the engine's thread to the main dialog.

#include "InfoFrames.h"

#include <algorithm>
#include <cstring>

#include "WindowMessages.h"

namespace {

// Copies the block at its offset when it lies inside both limits.
template <typename Block>
bool ReadBlock(const _tagBFrame* pFrame, uint16_t wBlock, int nLimit, Block& out)
{
    const int offset = BFrameBlockOffset(pFrame->wFlags, wBlock);
    if (offset < 0 || offset + static_cast<int>(sizeof(Block)) > nLimit) return false;
    std::memcpy(&out, reinterpret_cast<const uint8_t*>(pFrame) + offset, sizeof(Block));
    return true;
}

}  // namespace

BFrameBlocks WalkBFrame(const _tagBFrame* pFrame, int nDelivered)
{
    BFrameBlocks out;
    if (pFrame == nullptr || nDelivered < 4) return out;
    const int limit = std::min(static_cast<int>(pFrame->wLength), std::min(nDelivered, static_cast<int>(sizeof(_tagBFrame))));
    if ((pFrame->wFlags & BFRAME_GPS) != 0) {
        _tagGpsInfo gps{};
        if (!ReadBlock(pFrame, BFRAME_GPS, limit, gps)) return out;
        if (gps.bValid != 0) {
            out.bGps = true;
            out.gps = gps;
        }
    }
    if ((pFrame->wFlags & BFRAME_SENSOR) != 0) {
        _tagSensorInfo sensor{};
        if (!ReadBlock(pFrame, BFRAME_SENSOR, limit, sensor)) return out;
        if (sensor.nScale != 0) {
            out.bSensor = true;
            out.sensor = sensor;
        }
    }
    if ((pFrame->wFlags & BFRAME_IO) != 0) {
        _tagIOInfo io{};
        if (!ReadBlock(pFrame, BFRAME_IO, limit, io)) return out;
        out.bIo = true;
        out.io = io;
    }
    return out;
}

int PostBFrameInfo(HWND hWnd, const _tagBFrame* pFrame, int nDelivered, DWORD timeLow, DWORD timeHigh)
{
    const BFrameBlocks blocks = WalkBFrame(pFrame, nDelivered);
    const int64_t timeUs = static_cast<int64_t>((static_cast<uint64_t>(timeHigh) << 32) | timeLow);
    int posted = 0;
    if (blocks.bGps && PostInfoBlock(hWnd, WM_GPSINFO, blocks.gps, timeUs)) ++posted;
    if (blocks.bSensor && PostInfoBlock(hWnd, WM_SENSORINFO, blocks.sensor, timeUs)) ++posted;
    if (blocks.bIo && PostInfoBlock(hWnd, WM_IOINFO, blocks.io, timeUs)) ++posted;
    return posted;
}

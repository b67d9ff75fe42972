// Information frames from the engine's thread to the main dialog.

#include "InfoFrames.h"

#include "WindowMessages.h"

BFrameBlocks WalkBFrame(const _tagBFrame* pFrame, int nDelivered)
{
    BFrameBlocks out;
    BFrameData frame;
    if (nDelivered < 0) return out;
    ParseBFrame(pFrame, static_cast<size_t>(nDelivered), frame);
    // Blocks come in a fixed order, so the ones that fit are those before the first that does not.
    if (frame.bGps && frame.gps.bValid != 0) {
        out.bGps = true;
        out.gps = frame.gps;
    }
    // A scale of 0 marks a sample that cannot be read (the .h264 family stores none).
    if (frame.bSensor && frame.sensor.nScale != 0) {
        out.bSensor = true;
        out.sensor = frame.sensor;
    }
    if (frame.bIo) {
        out.bIo = true;
        out.io = frame.io;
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

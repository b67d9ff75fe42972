// The engine call table of the wrappers: libvexor by default, replaceable as a whole.
#include <atomic>

#include "AVPlayer.h"

namespace {

// The entries are positional, so their order must match the fields of AVPlayEngineCalls one for
// one.
const AVPlayEngineCalls kVexor = {
    AVPLAY_OpenFile,
    AVPLAY_CloseFile,
    AVPLAY_Play,
    AVPLAY_Pause,
    AVPLAY_Stop,
    AVPLAY_PlayFirstFrame,
    AVPLAY_AdjustedWnd,
    AVPLAY_SetPlayTime,
    AVPLAY_GetPlayTime,
    AVPLAY_GetFileInfo,
    AVPLAY_GetTerminalInfo,
    AVPLAY_GetVideoSize,
    AVPLAY_SetPlayRate,
    AVPLAY_SetMinPlayRate,
    AVPLAY_SetFrameMode,
    AVPLAY_PlayOneFrame,
    AVPLAY_PlaySound,
    AVPLAY_StopSound,
    AVPLAY_SetPlayMode,
    AVPLAY_SetVolume,
    AVPLAY_CaptureBMP,
    AVPLAY_CaptureJPEG,
    AVPLAY_SetMirrorMode,
    AVPLAY_SetZoom,
    AVPLAY_SetOffsetStart,
    AVPLAY_SetOffsetEnd,
    AVPLAY_ReadFirstGPSInfo,
    AVPLAY_ShowOSDText,
    AVPLAY_SetBFrameCallBack,
    AVPLAY_SetEndCallBack,
    AVPLAY_SetMsgInitDraw,
    AVPLAY_OpenConvert,
    AVPLAY_SetConvertCallBack,
    AVPLAY_StartConvert,
    AVPLAY_StopConvert,
    AVPLAY_CloseConvert,
};

// The active table is held as an atomic pointer, so threads can swap and read it without a lock.
// It starts at the default table.
std::atomic<const AVPlayEngineCalls*> g_calls{&kVexor};

}  // namespace

const AVPlayEngineCalls& DefaultAVPlayEngineCalls() { return kVexor; }

// Each call reads the current table, so a swap affects the next engine call made by any wrapper.
const AVPlayEngineCalls& AVPlayEngine() { return *g_calls.load(std::memory_order_acquire); }

const AVPlayEngineCalls* SetAVPlayEngineCalls(const AVPlayEngineCalls* pCalls)
{
    // A null table puts the default back. The previous table is returned so the caller can restore
    // it, and because only the pointer is stored, a replacement table must outlive its use.
    return g_calls.exchange(pCalls != nullptr ? pCalls : &kVexor, std::memory_order_acq_rel);
}

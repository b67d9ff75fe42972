#pragma once
// The playback engine's C interface (libvexor.so): start-up and plug-ins, recognition and search,
// playback handles, callbacks and conversion. Every function returns 0 on success; playback and
// conversion handles are small positive ids (0 = none), never pointers.

#include <cstdint>

#include <RecRecords.h>
#include <win/types.h>

#if defined(__GNUC__)
#define AVPLAY_API extern "C" __attribute__((visibility("default")))
#else
#define AVPLAY_API extern "C"
#endif

// Results besides 0 (success) and 1 (failure).
enum : int {
    AVPLAY_OK = 0,
    AVPLAY_FAIL = 1,
    AVPLAY_NEED_PASSWORD = 2,  // the recording needs a password the list did not hold
    AVPLAY_OLD_PLAYER = 3,     // a folder of the family that only the older player plays
};

// Length of a plug-in name buffer (`_tagPluginName`).
constexpr int AVPLAY_PLUGIN_NAME_LEN = 48;
// Length of one entry of the password list handed to the open calls.
constexpr int AVPLAY_PASSWORD_LEN = 40;
// Most channels one playback handle shows.
constexpr int AVPLAY_MAX_CHANNELS = 9;
// Channel value of ShowOSDText that means every channel.
constexpr int AVPLAY_ALL_CHANNELS = -1;

// Search callbacks: the record (`_tagRecDay`, `_tagRecGroup` or the 32-byte event record), then the
// caller's user pointer. They run on the calling thread before the search call returns.
typedef void (*AVPLAY_SEARCH_CALLBACK)(void* record, void* user);
// Information frame of the reference channel at its presentation time; time in microseconds on the
// AVPLAY_GetFileInfo timeline, split in its low and high 32 bits.
typedef void (*AVPLAY_BFRAME_CALLBACK)(int channel, const _tagBFrame* frame, int length, DWORD timeLow, DWORD timeHigh,
                                       void* user);
// End of the longest channel; value is the handle.
typedef void (*AVPLAY_END_CALLBACK)(int value, void* user);
// Conversion progress: state 0 running (ms = position from the group start), 1 finished, -1 failed
// (engine extension: ms then holds the system's error number that stopped the output, such as
// ENOSPC, or 0 when the failure was not the system's), AVPLAY_CONVERT_NOTHING ended without a file:
// none of the converted channels recorded a picture inside the span.
typedef void (*AVPLAY_CONVERT_CALLBACK)(int state, int ms, void* user);
constexpr int AVPLAY_CONVERT_NOTHING = 2;

// Start-up and settings.
AVPLAY_API int AVPLAY_Initialize();
AVPLAY_API int AVPLAY_UnInitialize();
AVPLAY_API int AVPLAY_SetDxva2Mode(int mode);
AVPLAY_API int AVPLAY_SetDDrawParam(int rgb16);
AVPLAY_API int AVPLAY_SetVideoParam(int watermarkCheck);

// Recognition and search. name is a 48-byte `_tagPluginName`.
AVPLAY_API int AVPLAY_CheckFolder(const char* folder, int a, int b, int c, char* name, _tagTerminalInfo* terminal,
                                  _tagIOName* ioName);
AVPLAY_API int AVPLAY_CheckFileName(const char* path, char* name);
AVPLAY_API int AVPLAY_SearchDay(const char* folder, const char* name, void* user, AVPLAY_SEARCH_CALLBACK cb);
AVPLAY_API int AVPLAY_SearchFile(const char* folder, const char* name, void* user, AVPLAY_SEARCH_CALLBACK cb);
AVPLAY_API int AVPLAY_SearchEvent(const char* folder, const char* name, void* user, AVPLAY_SEARCH_CALLBACK cb);
AVPLAY_API int AVPLAY_SearchAlarmFile(int mask, const char* folder, const char* name, void* user,
                                      AVPLAY_SEARCH_CALLBACK cb);
AVPLAY_API int AVPLAY_CopyFile(const char* name, const char* source, const char* target, int failIfExists);

// Playback. flag 1 plays, 0 opens the first listed channel for a thumbnail.
AVPLAY_API int AVPLAY_OpenFile(const char* name, const _tagRecGroup* group, const int* channels, const HWND* windows,
                               int count, const void* passwords, int passwordCount, int flag, int* handle);
AVPLAY_API int AVPLAY_CloseFile(int h);
AVPLAY_API int AVPLAY_Play(int h);
AVPLAY_API int AVPLAY_Pause(int h, int pause);
AVPLAY_API int AVPLAY_Stop(int h);
AVPLAY_API int AVPLAY_PlayFirstFrame(int h);
AVPLAY_API int AVPLAY_AdjustedWnd(int h);
AVPLAY_API int AVPLAY_SetPlayTime(int h, int ms);
AVPLAY_API int AVPLAY_GetPlayTime(int h, int* ms);
AVPLAY_API int AVPLAY_GetFileInfo(int h, _tagRecFileInfo* info);
AVPLAY_API int AVPLAY_GetTerminalInfo(int h, _tagTerminalInfo* info);
AVPLAY_API int AVPLAY_GetVideoSize(int h, int channel, int* cx, int* cy);
AVPLAY_API int AVPLAY_SetPlayRate(int h, int step);
AVPLAY_API int AVPLAY_SetMinPlayRate(int h, int step);
AVPLAY_API int AVPLAY_SetFrameMode(int h, int mode);
AVPLAY_API int AVPLAY_PlayOneFrame(int h, int direction, int keyFrame);
AVPLAY_API int AVPLAY_PlaySound(int h, int channel);
AVPLAY_API int AVPLAY_StopSound(int h);
AVPLAY_API int AVPLAY_SetPlayMode(int h, int channel, int mode);
AVPLAY_API int AVPLAY_SetVolume(int h, int volume);
AVPLAY_API int AVPLAY_CaptureBMP(int h, int channel, const char* path);
AVPLAY_API int AVPLAY_CaptureJPEG(int h, int channel, const char* path);
AVPLAY_API int AVPLAY_SetMirrorMode(int h, int channel, int mode);
AVPLAY_API int AVPLAY_SetZoom(int h, int channel, int x, int y, int percent);
AVPLAY_API int AVPLAY_SetOffsetStart(int h, int channel, int on, int x, int y);
AVPLAY_API int AVPLAY_SetOffsetEnd(int h, int channel, int x, int y);
AVPLAY_API int AVPLAY_ReadFirstGPSInfo(int h, int channel, int maxFrames, _tagGpsInfo* gps);
AVPLAY_API int AVPLAY_ShowOSDText(int h, int channel, int line, const char* text, int left, int top, int position,
                                  COLORREF colour);
AVPLAY_API int AVPLAY_SetBFrameCallBack(int h, void* user, AVPLAY_BFRAME_CALLBACK cb);
AVPLAY_API int AVPLAY_SetEndCallBack(int h, void* user, AVPLAY_END_CALLBACK cb);
AVPLAY_API int AVPLAY_SetMsgInitDraw(int h, HWND window, UINT message);

// Conversion of the group's first `count` files (channel numbers from `channels`); the group's
// other files only place them on the group's timeline, so that a span means what it means in
// playback. A span [startMs, endMs) holds the pictures recorded from its start up to, not
// including, its end; one that reaches the group's end keeps the last picture. An AVI copy starts
// on the key frame at or before the start. widths and heights receive 16 entries each.
AVPLAY_API int AVPLAY_OpenConvert(const char* name, const _tagRecGroup* group, const int* channels, int count, int mp4,
                                  int audio, const void* passwords, int passwordCount, int* widths, int* heights,
                                  int* handle);
AVPLAY_API int AVPLAY_SetConvertCallBack(int c, void* user, AVPLAY_CONVERT_CALLBACK cb);
AVPLAY_API int AVPLAY_StartConvert(int c, int startMs, int endMs, const char* path, int option);
// Engine extension: with this bit in StartConvert's option the output never replaces a file of its
// name: one there at the start refuses the start, one that appears meanwhile fails the conversion
// and stays as it is.
#define VEXOR_CONVERT_NO_REPLACE 0x40000000
AVPLAY_API int AVPLAY_StopConvert(int c);
AVPLAY_API int AVPLAY_CloseConvert(int c);

// Engine extension for tests and tools: the folder to load plug-ins from instead of the program's
// "plugins/" folder. Only before AVPLAY_Initialize; 1 afterwards.
AVPLAY_API int VEXOR_SetPluginFolder(const char* folder);
// Engine extension: the number of plug-ins loaded by AVPLAY_Initialize (0 before it or after
// AVPLAY_UnInitialize). A started engine without plug-ins can recognise nothing.
AVPLAY_API int VEXOR_GetPluginCount();

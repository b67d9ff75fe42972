// The engine wrappers: CAVPlayer holds one opened recording group (one to nine channels in as many
// windows), CAVConvertor one conversion job. They are the only holders of engine handles; they turn
// the engine's 0 into TRUE, keep the little state the views ask for, and run the recording-password
// prompt when the engine asks for a password (on the UI thread only).
//
// Every engine call goes through one table of function pointers that defaults to libvexor, so tests
// can stand in for the engine.
#pragma once

#include <atomic>
#include <string>

#include "RecGroupEx.h"
#include "RecRecords.h"
#include "vexor/AvPlayApi.h"
#include "win/cstring.h"
#include "win/types.h"

// The engine calls the wrappers make, with the engine's own signatures.
struct AVPlayEngineCalls {
    decltype(&AVPLAY_OpenFile) OpenFile;
    decltype(&AVPLAY_CloseFile) CloseFile;
    decltype(&AVPLAY_Play) Play;
    decltype(&AVPLAY_Pause) Pause;
    decltype(&AVPLAY_Stop) Stop;
    decltype(&AVPLAY_PlayFirstFrame) PlayFirstFrame;
    decltype(&AVPLAY_AdjustedWnd) AdjustedWnd;
    decltype(&AVPLAY_SetPlayTime) SetPlayTime;
    decltype(&AVPLAY_GetPlayTime) GetPlayTime;
    decltype(&AVPLAY_GetFileInfo) GetFileInfo;
    decltype(&AVPLAY_GetTerminalInfo) GetTerminalInfo;
    decltype(&AVPLAY_GetVideoSize) GetVideoSize;
    decltype(&AVPLAY_SetPlayRate) SetPlayRate;
    decltype(&AVPLAY_SetMinPlayRate) SetMinPlayRate;
    decltype(&AVPLAY_SetFrameMode) SetFrameMode;
    decltype(&AVPLAY_PlayOneFrame) PlayOneFrame;
    decltype(&AVPLAY_PlaySound) PlaySound;
    decltype(&AVPLAY_StopSound) StopSound;
    decltype(&AVPLAY_SetPlayMode) SetPlayMode;
    decltype(&AVPLAY_SetVolume) SetVolume;
    decltype(&AVPLAY_CaptureBMP) CaptureBMP;
    decltype(&AVPLAY_CaptureJPEG) CaptureJPEG;
    decltype(&AVPLAY_SetMirrorMode) SetMirrorMode;
    decltype(&AVPLAY_SetZoom) SetZoom;
    decltype(&AVPLAY_SetOffsetStart) SetOffsetStart;
    decltype(&AVPLAY_SetOffsetEnd) SetOffsetEnd;
    decltype(&AVPLAY_ReadFirstGPSInfo) ReadFirstGPSInfo;
    decltype(&AVPLAY_ShowOSDText) ShowOSDText;
    decltype(&AVPLAY_SetBFrameCallBack) SetBFrameCallBack;
    decltype(&AVPLAY_SetEndCallBack) SetEndCallBack;
    decltype(&AVPLAY_SetMsgInitDraw) SetMsgInitDraw;
    decltype(&AVPLAY_OpenConvert) OpenConvert;
    decltype(&AVPLAY_SetConvertCallBack) SetConvertCallBack;
    decltype(&AVPLAY_StartConvert) StartConvert;
    decltype(&AVPLAY_StopConvert) StopConvert;
    decltype(&AVPLAY_CloseConvert) CloseConvert;
};

// The table of libvexor itself.
const AVPlayEngineCalls& DefaultAVPlayEngineCalls();
// The table in use. SetAVPlayEngineCalls replaces it (nullptr: libvexor again) and returns the
// previous one; the table must outlive its use. Set it while no wrapper holds a handle.
const AVPlayEngineCalls& AVPlayEngine();
const AVPlayEngineCalls* SetAVPlayEngineCalls(const AVPlayEngineCalls* pCalls);

class CAVPlayer {
public:
    CAVPlayer();
    virtual ~CAVPlayer();
    CAVPlayer(const CAVPlayer&) = delete;
    CAVPlayer& operator=(const CAVPlayer&) = delete;

    // Copies all 48 bytes of the plug-in name of the group's folder.
    void SetPluginName(const char* name);
    const char* GetPluginName() const { return m_PluginName; }

    // Closes what is open, then opens the group: 0 open, 2 the user gave up at the password prompt,
    // anything else a failure the caller reports. Off the UI thread no prompt is shown and a
    // password request is a failure (AVPLAY_FAIL).
    int OpenFile(const _tagRecGroup* pGroup, const int* pChannels, const HWND* pWnds, int nCount, int nFlag);
    void CloseFile();
    BOOL Play();
    BOOL Pause(BOOL bPause);
    BOOL Stop();
    BOOL IsOpen() const { return m_hPlay != 0; }
    BOOL IsPaused() const { return m_bPause; }
    BOOL IsPlaying() const { return m_bPlaying; }

    // Number of the current open, different for every open of every player of the process (never
    // 0); WM_PLAY_END carries it so the end of a closed group is recognised. Safe from any thread.
    DWORD GetGeneration() const { return m_nGeneration.load(std::memory_order_acquire); }

    BOOL SetPlayTime(int ms);
    int GetPlayTime();
    int GetTotalTime();
    // Zeroed output; TRUE only when the engine answered 0.
    BOOL GetFileInfo(_tagRecFileInfo* pInfo);
    BOOL GetTerminalInfo(_tagTerminalInfo* pInfo);
    BOOL GetVideoSize(int nChannel, int* pWidth, int* pHeight);

    BOOL SetPlayRate(int nStep);
    int GetPlayRate() const { return m_nRateStep; }
    // One step faster / slower; past +6 / -6 the user is asked (texts 10806 / 10807) whether to go
    // back to normal speed. FALSE when the user declines or the engine refuses.
    BOOL RateUp();
    BOOL RateDown();
    BOOL SetMinPlayRate(int nRate);
    BOOL SetFrameMode(int nMode);
    int GetFrameMode() const { return m_nFrameMode; }
    int PlayOneFrame(int nDirection, int nKeyFrame);
    BOOL PlayFirstFrame();

    BOOL PlaySound(int nChannel);
    BOOL StopSound();
    BOOL IsSoundOff() const { return m_hPlay != 0 && !m_bSound; }
    BOOL SetPlayMode(int nChannel);
    BOOL SetVolume(int nVolume);
    int GetVolume() const { return m_nVolume; }

    // Type 0 BMP, 1 JPEG, 2 both (path + ".jpg" and path + ".bmp", TRUE only when both were
    // written); any other type writes nothing and returns FALSE.
    BOOL CapturePicture(int nChannel, const wchar_t* pszPath, int nType);
    void AdjustedWnd();
    void SetMirrorMode(int nChannel, int nMode);
    BOOL SetZoom(int nChannel, int x, int y, int nPercent);
    BOOL SetOffsetStart(int nChannel, BOOL bOn, int x, int y);
    BOOL SetOffsetEnd(int nChannel, int x, int y);
    BOOL ReadFirstGPSInfo(int nChannel, _tagGpsInfo* pGps);
    BOOL ShowOSDText(int nChannel, int nLine, const wchar_t* pszText, int nLeft, int nTop, int nPosition, COLORREF clr);
    void SetBFrameCallBack(void* pUser, AVPLAY_BFRAME_CALLBACK pfn);
    void SetEndCallBack(void* pUser, AVPLAY_END_CALLBACK pfn);
    BOOL SetMsgInitDraw(HWND hWnd, UINT nMessage);

private:
    void ResetState();

    char m_PluginName[AVPLAY_PLUGIN_NAME_LEN];
    int m_hPlay = 0;
    BOOL m_bPlaying = FALSE;
    BOOL m_bPause = FALSE;
    BOOL m_bSound = FALSE;
    int m_nVolume = 0;
    int m_nRateStep = 0;
    int m_nSoundChannel = -1;
    int m_nFrameMode = 0;
    std::atomic<DWORD> m_nGeneration{0};
};

class CAVConvertor {
public:
    CAVConvertor() = default;
    virtual ~CAVConvertor();
    CAVConvertor(const CAVConvertor&) = delete;
    CAVConvertor& operator=(const CAVConvertor&) = delete;

    // The engine's result: 0 open, 2 the user gave up at the password prompt (see CAVPlayer).
    // pWidths / pHeights receive 16 entries each.
    int OpenConvert(const char* pluginName, const _tagRecGroup* pGroup, const int* pChannels, int nCount, int nMp4,
                    int nAudio, int* pWidths, int* pHeights);
    BOOL SetConvertCallBack(void* pUser, AVPLAY_CONVERT_CALLBACK pfn);
    BOOL StartConvert(int nStartMs, int nEndMs, const wchar_t* pszPath, int nOption);
    BOOL StopConvert();
    int CloseConvert();
    BOOL IsOpen() const { return m_hConvert != 0; }

private:
    int m_hConvert = 0;
};

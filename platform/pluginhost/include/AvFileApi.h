// The flat C interface every recording plug-in exports (recqels.so, recvrn.so).
//
// The engine loads a plug-in with dlopen and looks each function up by its name with dlsym; the
// PFN_AVFILE_* typedefs below are the types to cast those addresses to. Results are 0 for success
// and 1 for failure unless noted. Paths are narrow UTF-8 strings.
//
// Callbacks run synchronously on the caller's thread, once per record; the record belongs to the
// plug-in and is valid only during the call.
//
// A file handle (AVFILE_HANDLE) is an opaque token from AVFILE_FEOpenFile. Every AVFILE_FE* call
// checks it: a null, closed or unknown handle gives 1 and has no effect. Calls on one handle are
// serialised by the plug-in; different handles may be used from different threads. The search
// exports of one plug-in must not run concurrently (the AVI searcher remembers the last day walked).
#pragma once

#include <cstdint>

#include "RecRecords.h"

#if defined(__GNUC__)
#define AVFILE_API __attribute__((visibility("default")))
#else
#define AVFILE_API
#endif

typedef void* AVFILE_HANDLE;

// Day search callback: one _tagRecDay per day folder, then the caller's user pointer.
typedef void (*AVFILE_DayCallback)(const _tagRecDay* pDay, void* pUser);
// File search callback: one _tagRecGroup per recording, then the caller's user pointer.
typedef void (*AVFILE_GroupCallback)(const _tagRecGroup* pGroup, void* pUser);

// Recorder mark checked by AVFILE_CheckWaterMark: a frame carries it when its last four bytes,
// read as a little-endian 32-bit word and XORed with the frame length, give the three characters
// of AVFILE_WATERMARK in bytes 0..2 (low byte first) and 0 in byte 3.
#define AVFILE_WATERMARK "KVR"

// The trailer word that marks a frame of nLength bytes (nLength includes the four trailer bytes).
constexpr uint32_t AvFileWaterMarkWord(uint32_t nLength)
{
    return (static_cast<uint32_t>('K') | (static_cast<uint32_t>('V') << 8) | (static_cast<uint32_t>('R') << 16)) ^
           nLength;
}

extern "C" {

// 0; nothing else.
AVFILE_API int AVFILE_Initialize(void);
// 0; nothing else.
AVFILE_API int AVFILE_UnInitialize(void);
// Calls pfnDay for every day folder (named year-month-day) directly below pszRoot; always 0.
AVFILE_API int AVFILE_SearchDay(const char* pszRoot, void* pUser, AVFILE_DayCallback pfnDay);
// Lists the recordings of one day folder, groups them and calls pfnGroup per recording; always 0.
AVFILE_API int AVFILE_SearchFile(const char* pszDayFolder, void* pUser, AVFILE_GroupCallback pfnGroup);
// Neither plug-in knows events: 0 and no callback.
AVFILE_API int AVFILE_SearchEvent(int a, int b, int c);
// 0 when the file name is a recording name of this plug-in, else 1.
AVFILE_API int AVFILE_CheckFileName(const char* pszPath);
// 0 when a recording of this plug-in was found below pszRoot and opened: its identity and input names
// are copied into the buffers (either may be null); 1 when none.
AVFILE_API int AVFILE_CheckFolder(const char* pszRoot, int a, int b, int c, _tagTerminalInfo* pTerminal,
                                  _tagIOName* pIOName);
// Opens a recording; on success *phFile receives the handle and the result is 0. On failure *phFile is
// not written and the result is the reader's open error (1).
AVFILE_API int AVFILE_FEOpenFile(const char* pszPath, int nChannel, int a, int b, int c, AVFILE_HANDLE* phFile);
// Closes and frees the file; 0, or 1 for a null or unknown handle.
AVFILE_API int AVFILE_FECloseFile(AVFILE_HANDLE hFile);
// Audio format and the three audio integers; 0.
AVFILE_API int AVFILE_FEGetWaveFormat(AVFILE_HANDLE hFile, _tagWaveFormat* pFormat, int* pnFrameSize, int* pnCodecType,
                                      int* pnAudioParam);
// The 48-byte file information; 0.
AVFILE_API int AVFILE_FEGetFileInfo(AVFILE_HANDLE hFile, _tagRecFileInfo* pInfo);
// Copies the input names always; 0 when the reader marked them valid, else 1.
AVFILE_API int AVFILE_FEGetIOName(AVFILE_HANDLE hFile, _tagIOName* pIOName);
// Copies the identity always; 0 when the reader marked it valid, else 1.
AVFILE_API int AVFILE_FEGetTerminalInfo(AVFILE_HANDLE hFile, _tagTerminalInfo* pTerminal);
// Back to the first frame.
AVFILE_API int AVFILE_FESeekBegin(AVFILE_HANDLE hFile);
// Next frame into pFrame (and an information frame into pInfo where the reader has one); 1 at the end.
AVFILE_API int AVFILE_FEReadFrame(AVFILE_HANDLE hFile, _tagFrameHeader* pFrame, _tagFrameHeader* pInfo);
// Positions at the key frame for llTime (microseconds on the file's timeline); 1 refused.
AVFILE_API int AVFILE_FESeekIFrame(AVFILE_HANDLE hFile, int64_t llTime);
// The next key frame LATER in the file.
AVFILE_API int AVFILE_FEBackwardIFrame(AVFILE_HANDLE hFile, _tagFrameHeader* pFrame, _tagFrameHeader* pInfo);
// The key frame BEFORE the last one delivered.
AVFILE_API int AVFILE_FEForwardIFrame(AVFILE_HANDLE hFile, _tagFrameHeader* pFrame, _tagFrameHeader* pInfo);
// 0 when the frame carries the recorder's mark (see AVFILE_WATERMARK), 1 otherwise, also for a null
// frame or a length below 4.
AVFILE_API int AVFILE_CheckWaterMark(const uint8_t* pFrame, int nLength);
// recvrn only: copies pszSource to pszTarget; a non-zero bFailIfExists refuses an existing target, and
// a target that is the source itself is always refused. 0 copied, 1 failed.
AVFILE_API int AVFILE_FECopyFile(const char* pszSource, const char* pszTarget, int bFailIfExists);

}  // extern "C"

// Function-pointer types for dlsym, one per export.
typedef int (*PFN_AVFILE_Initialize)(void);
typedef int (*PFN_AVFILE_UnInitialize)(void);
typedef int (*PFN_AVFILE_SearchDay)(const char*, void*, AVFILE_DayCallback);
typedef int (*PFN_AVFILE_SearchFile)(const char*, void*, AVFILE_GroupCallback);
typedef int (*PFN_AVFILE_SearchEvent)(int, int, int);
typedef int (*PFN_AVFILE_CheckFileName)(const char*);
typedef int (*PFN_AVFILE_CheckFolder)(const char*, int, int, int, _tagTerminalInfo*, _tagIOName*);
typedef int (*PFN_AVFILE_FEOpenFile)(const char*, int, int, int, int, AVFILE_HANDLE*);
typedef int (*PFN_AVFILE_FECloseFile)(AVFILE_HANDLE);
typedef int (*PFN_AVFILE_FEGetWaveFormat)(AVFILE_HANDLE, _tagWaveFormat*, int*, int*, int*);
typedef int (*PFN_AVFILE_FEGetFileInfo)(AVFILE_HANDLE, _tagRecFileInfo*);
typedef int (*PFN_AVFILE_FEGetIOName)(AVFILE_HANDLE, _tagIOName*);
typedef int (*PFN_AVFILE_FEGetTerminalInfo)(AVFILE_HANDLE, _tagTerminalInfo*);
typedef int (*PFN_AVFILE_FESeekBegin)(AVFILE_HANDLE);
typedef int (*PFN_AVFILE_FEReadFrame)(AVFILE_HANDLE, _tagFrameHeader*, _tagFrameHeader*);
typedef int (*PFN_AVFILE_FESeekIFrame)(AVFILE_HANDLE, int64_t);
typedef int (*PFN_AVFILE_FEBackwardIFrame)(AVFILE_HANDLE, _tagFrameHeader*, _tagFrameHeader*);
typedef int (*PFN_AVFILE_FEForwardIFrame)(AVFILE_HANDLE, _tagFrameHeader*, _tagFrameHeader*);
typedef int (*PFN_AVFILE_CheckWaterMark)(const uint8_t*, int);
typedef int (*PFN_AVFILE_FECopyFile)(const char*, const char*, int);

// Names of the exports every plug-in has, in the order above, for a loader that checks them all.
// AVFILE_FECopyFile is optional (recvrn only) and not in this list.
inline constexpr const char* kAvFileExportNames[] = {
    "AVFILE_Initialize",        "AVFILE_UnInitialize",    "AVFILE_SearchDay",      "AVFILE_SearchFile",
    "AVFILE_SearchEvent",       "AVFILE_CheckFileName",   "AVFILE_CheckFolder",    "AVFILE_FEOpenFile",
    "AVFILE_FECloseFile",       "AVFILE_FEGetWaveFormat", "AVFILE_FEGetFileInfo",  "AVFILE_FEGetIOName",
    "AVFILE_FEGetTerminalInfo", "AVFILE_FESeekBegin",     "AVFILE_FEReadFrame",    "AVFILE_FESeekIFrame",
    "AVFILE_FEBackwardIFrame",  "AVFILE_FEForwardIFrame", "AVFILE_CheckWaterMark",
};
inline constexpr int kAvFileExportCount = 19;
static_assert(sizeof(kAvFileExportNames) / sizeof(kAvFileExportNames[0]) == kAvFileExportCount);

// The GPS data export library (libTrexa): reads the information frames of a time span of
// one recording through the recording-file plug-ins and writes them as a KML track, a
// text file of the GPS fixes or a text file of the G-sensor samples, and/or hands each
// frame to a row callback. Qt-free; every string is narrow UTF-8.
//
// Typical use:
//   GpsDataExport_Initialize();                               // once per process
//   GPSEXPORT_HANDLE h = nullptr;
//   GpsDataExport_OpenFile("recvrn.so", &group, group.nChannel, group.nCount, &h);
//   GpsDataExport_ExportFile(h, GPSEXPORT_KIND_KML, "/data/gps/ch01.avi");
//   GpsDataExport_GetFilePath(h, path, 260);                  // ".../ch01.avi.kml"
//   GpsDataExport_SetEndCallBack(h, user, OnEnd);
//   GpsDataExport_Start(h, 0, 60000);                         // returns at once
//   ... the end callback arrives on the library's thread ...
//   GpsDataExport_Stop(h); GpsDataExport_CloseFile(h);
#pragma once

#include <cstdint>

#include <RecRecords.h>

#if defined(__GNUC__)
#define GPSEXPORT_API __attribute__((visibility("default")))
#else
#define GPSEXPORT_API
#endif

typedef void* GPSEXPORT_HANDLE;

// Results.
enum : int {
    GPSEXPORT_OK = 0,
    GPSEXPORT_ERROR = 1,    // refused: bad handle or arguments, unknown plug-in, unreadable file
    GPSEXPORT_NO_FILE = 2,  // OpenFile: the group names no file to read; callers end quietly
    GPSEXPORT_NOTHING = 3,  // end callback: the span holds no information frame; no file was written
};

// Export kinds of GpsDataExport_ExportFile.
enum : int {
    GPSEXPORT_KIND_NONE = 0,        // no file: row callbacks only
    GPSEXPORT_KIND_KML = 1,         // KML 2.2 track of the valid fixes, "<target>.kml"
    GPSEXPORT_KIND_GPS_TXT = 2,     // text of every GPS fix, "<target>_GPS.txt"
    GPSEXPORT_KIND_SENSOR_TXT = 4,  // text of the usable G-sensor samples, "<target>_SENSOR.txt"
};

// Row callback: the channel, a copy of the information frame (valid for the call, its
// blocks checked against its length), the frame's length in bytes, the frame time in
// microseconds on the file's timeline split into low and high 32 bits, the user value.
typedef void (*GPSEXPORT_BFRAME_CALLBACK)(int nChannel, _tagBFrame* pFrame, int nLength, uint32_t dwTimeLow,
                                          uint32_t dwTimeHigh, void* pUser);
// End callback: GPSEXPORT_OK when the span was read to its end, GPSEXPORT_NOTHING when it held
// no information frame (nothing is written), GPSEXPORT_ERROR when the output file could not be
// written; then the user value. Called once per Start,
// never after GpsDataExport_Stop has returned.
typedef void (*GPSEXPORT_END_CALLBACK)(int nResult, void* pUser);

extern "C" {

// Loads the plug-ins of "<program folder>/plugins/". Counted: each call needs one
// GpsDataExport_UnInitialize. GPSEXPORT_OK.
GPSEXPORT_API int GpsDataExport_Initialize(void);
// Stops and closes every open export, then releases the plug-ins.
GPSEXPORT_API int GpsDataExport_UnInitialize(void);

// Opens the recording for export: the first file of the group (GPS belongs to the
// vehicle, so one channel's information frames are the recording's), read through the
// plug-in named pszPluginName (at most 48 bytes). pnChannels may be null (the group's
// channel numbers are used). The group's other files only place the first one on the group's
// timeline, after the earliest start of them, as playback does. On success *phExport is set and
// GPSEXPORT_OK returned; otherwise *phExport is left 0.
GPSEXPORT_API int GpsDataExport_OpenFile(const char* pszPluginName, const _tagRecGroup* pGroup, const int* pnChannels,
                                         int nCount, GPSEXPORT_HANDLE* phExport);
// Chooses what is written (GPSEXPORT_KIND_*) and where: the output name is derived from
// pszTarget (below 260 bytes) and made unique in its folder ("_1", "_2"... before the
// extension); the name is reserved at once. GPSEXPORT_ERROR for another kind, a missing
// folder, a name too long, or while the export runs.
GPSEXPORT_API int GpsDataExport_ExportFile(GPSEXPORT_HANDLE hExport, int nKind, const char* pszTarget);
// Copies the full path of the output file (empty without a kind) into pszPath;
// GPSEXPORT_ERROR when it does not fit in nSize bytes (the buffer then holds "").
GPSEXPORT_API int GpsDataExport_GetFilePath(GPSEXPORT_HANDLE hExport, char* pszPath, int nSize);
// Callbacks; refused while the export runs.
GPSEXPORT_API int GpsDataExport_SetBFrameCallBack(GPSEXPORT_HANDLE hExport, void* pUser,
                                                  GPSEXPORT_BFRAME_CALLBACK pfnCallBack);
GPSEXPORT_API int GpsDataExport_SetEndCallBack(GPSEXPORT_HANDLE hExport, void* pUser,
                                               GPSEXPORT_END_CALLBACK pfnCallBack);
// Starts reading the span [nStartMs, nEndMs] (milliseconds from the group record's stStart, where
// the file sits at its own wall-clock start) on the library's thread and returns at once. Rows
// carry the time they were recorded.
GPSEXPORT_API int GpsDataExport_Start(GPSEXPORT_HANDLE hExport, int nStartMs, int nEndMs);
// Stops the export and waits for its thread: no callback of any kind comes after it
// returns. The output keeps what was written and stays a complete document. Refused
// (GPSEXPORT_ERROR) from inside a callback.
GPSEXPORT_API int GpsDataExport_Stop(GPSEXPORT_HANDLE hExport);
// Stops, closes the recording and invalidates the handle. Refused from inside a callback.
GPSEXPORT_API int GpsDataExport_CloseFile(GPSEXPORT_HANDLE hExport);

}  // extern "C"

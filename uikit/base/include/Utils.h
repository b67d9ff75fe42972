// Path, time and string utilities. Wide forms for the program, narrow (UTF-8) forms for the plug-ins.
// Folder paths end with '/'.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "win/types.h"

// The number of display monitors: what the UI layer reports once it has registered its provider,
// otherwise the connected outputs the kernel lists (/sys/class/drm), at least 1.
int GetMonitorCount();
void SetMonitorCountProvider(int (*provider)());

// Formats at most 511 characters and writes them and a line feed to the debug output (stderr).
void TraceDebug(const wchar_t* format, ...);
void TraceDebug(const char* format, ...);

// The program's file name without folder and extension (a name without a dot stays whole); kept
// after the first call.
const wchar_t* GetAppName();
// Name part of a path: after the last '/' or '\\', up to the last dot when there is one.
std::wstring AppNameFromPath(const wchar_t* path);

// The module's folder with a trailing '/' (NULL: the running program). out needs MAX_PATH characters.
void GetModuleDir(HMODULE hModule, wchar_t* out);
void GetModuleDir(HMODULE hModule, char* out);
// The folder of the running program's run-time files (the program folder in a build folder,
// share/korvane/ installed: winbase::RuntimeFileFolder), kept after the first call.
const wchar_t* GetAppPath();
const char* GetAppPathA();

// Creates the folder and its missing parents ('/' and '\\' both separate), each of mode 0700
// whatever the umask (winbase::MakePrivateFolders). TRUE when the folder exists after the call.
BOOL CreateDirTree(const wchar_t* path);
BOOL CreateDirTree(const char* path);
BOOL IsFileExist(const wchar_t* path);
BOOL IsFileExist(const char* path);

// TRUE when at least ms have passed since *start on the tick counter (wrap-safe unsigned difference).
BOOL IsTimeOut(const DWORD* start, DWORD ms);
BOOL IsTimeOutAt(DWORD start, DWORD now, DWORD ms);

// in + seconds (negative subtracts).
SYSTEMTIME* OffsetSystemTime(SYSTEMTIME* out, const SYSTEMTIME* in, int seconds);
// a - b in whole seconds, truncated towards zero.
int SystemTimeDiff(const SYSTEMTIME* a, const SYSTEMTIME* b);
// -1, 0, 1 at one-second resolution; a zero year sorts before every other year, two zero years are equal.
int CompareSystemTime(const SYSTEMTIME* a, const SYSTEMTIME* b);
// Seconds since 1970 of the time read as local time.
int64_t SystemTimeToTimeT64(const SYSTEMTIME* st);
time_t SystemTimeToTimeT(const SYSTEMTIME* st);

// n separators give n+1 pieces, empty pieces included; an empty text gives one empty piece.
void SplitString(const char* text, char separator, std::vector<std::string>* out);
void SplitString(const wchar_t* text, wchar_t separator, std::vector<std::wstring>* out);

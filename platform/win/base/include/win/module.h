// Modules: the running program and shared libraries (dlopen/dlsym).
#pragma once

#include "win/types.h"

typedef void (*FARPROC)();

// hModule NULL: the running program (/proc/self/exe, symbolic links resolved). Windows truncation:
// a buffer too small receives nSize-1 characters and a terminator, returns nSize and sets
// ERROR_INSUFFICIENT_BUFFER. 0 on failure.
DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
#define GetModuleFileName GetModuleFileNameW
// NULL: the running program. A name: an already loaded library (no new reference).
HMODULE GetModuleHandleW(LPCWSTR lpModuleName);
HMODULE GetModuleHandleA(LPCSTR lpModuleName);
#define GetModuleHandle GetModuleHandleW
// The module (program or shared library) that holds the given code or data address; NULL if none.
HMODULE GetModuleFromAddress(const void* address);

HMODULE LoadLibraryW(LPCWSTR lpLibFileName);
HMODULE LoadLibraryA(LPCSTR lpLibFileName);
#define LoadLibrary LoadLibraryW
void* GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
BOOL FreeLibrary(HMODULE hLibModule);

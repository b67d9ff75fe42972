// String helpers of the Windows C run-time that the ported code uses, on wide TCHAR text.
// Formatting functions use the Windows meaning of %s (see win/cstring.h); the *_s forms always
// terminate and truncate instead of overflowing.
#pragma once

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "win/types.h"

int _stprintf_s(wchar_t* buffer, size_t count, const wchar_t* fmt, ...);
int _vstprintf_s(wchar_t* buffer, size_t count, const wchar_t* fmt, va_list args);
int sprintf_s(char* buffer, size_t count, const char* fmt, ...);
#define swprintf_s _stprintf_s
#define _snwprintf_s(buf, count, maxcount, ...) _stprintf_s(buf, count, __VA_ARGS__)

// Copies at most count-1 characters and terminates; 0 when all fitted, else ERANGE-like non-zero.
int wcscpy_s(wchar_t* dst, size_t count, const wchar_t* src);
int strcpy_s(char* dst, size_t count, const char* src);
int wcscat_s(wchar_t* dst, size_t count, const wchar_t* src);
int strcat_s(char* dst, size_t count, const char* src);
int wcsncpy_s(wchar_t* dst, size_t count, const wchar_t* src, size_t n);
int strncpy_s(char* dst, size_t count, const char* src, size_t n);
template <size_t N> int wcscpy_s(wchar_t (&dst)[N], const wchar_t* src) { return wcscpy_s(dst, N, src); }
template <size_t N> int strcpy_s(char (&dst)[N], const char* src) { return strcpy_s(dst, N, src); }
template <size_t N> int wcscat_s(wchar_t (&dst)[N], const wchar_t* src) { return wcscat_s(dst, N, src); }
template <size_t N> int strcat_s(char (&dst)[N], const char* src) { return strcat_s(dst, N, src); }

// Case-insensitive comparisons (simple per-character case folding).
int _wcsicmp(const wchar_t* a, const wchar_t* b);
int _wcsnicmp(const wchar_t* a, const wchar_t* b, size_t n);
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, size_t n);

// Decimal number up to the first non-digit, 0 when there is none.
int _wtoi(const wchar_t* s);
long long _wtoi64(const wchar_t* s);
double _wtof(const wchar_t* s);

#define _tcslen wcslen
#define _tcscmp wcscmp
#define _tcsncmp wcsncmp
#define _tcsicmp _wcsicmp
#define _tcsnicmp _wcsnicmp
#define _tcschr wcschr
#define _tcsrchr wcsrchr
#define _tcsstr wcsstr
#define _tcscpy_s wcscpy_s
#define _tcsncpy_s wcsncpy_s
#define _tcscat_s wcscat_s
#define _ttoi _wtoi
#define _ttoi64 _wtoi64
#define _tstof _wtof
#define _tstoi _wtoi

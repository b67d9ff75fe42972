// Clocks and time conversions.
#pragma once

#include <ctime>

#include "win/types.h"

void GetLocalTime(LPSYSTEMTIME lpSystemTime);
void GetSystemTime(LPSYSTEMTIME lpSystemTime);
// FALSE for fields out of range (month 1-12, day of the month, hour < 24, minute and second < 60,
// milliseconds < 1000, year 1601-30827). wDayOfWeek is ignored.
BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
// Fills wDayOfWeek too.
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
// UTC <-> local time of the time zone in force at that moment.
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime);
// DOS date: (year-1980)<<9 | month<<5 | day; DOS time: hour<<11 | minute<<5 | second/2. Years
// outside 1980-2107 fail.
BOOL FileTimeToDosDateTime(const FILETIME* lpFileTime, LPWORD lpFatDate, LPWORD lpFatTime);
BOOL DosDateTimeToFileTime(WORD wFatDate, WORD wFatTime, LPFILETIME lpFileTime);
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

// Milliseconds since boot (monotonic), wrapping at 2^32.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
void Sleep(DWORD dwMilliseconds);

typedef int64_t __time64_t;
// Local-time conversions on 64-bit seconds since 1970 (the C run-time's _mktime64 family).
__time64_t _mktime64(struct tm* t);
__time64_t _time64(__time64_t* t);
// 0 on success (errno-style result).
int _localtime64_s(struct tm* out, const __time64_t* t);
int _gmtime64_s(struct tm* out, const __time64_t* t);

namespace winbase {
ULONGLONG FileTimeToU64(const FILETIME& ft);
FILETIME U64ToFileTime(ULONGLONG v);
// Seconds between 1601-01-01 and 1970-01-01 in 100-ns units.
constexpr ULONGLONG kUnixEpochAsFileTime = 116444736000000000ULL;
// Civil dates of the proleptic Gregorian calendar: days since 1970-01-01 and back (any year),
// and the days of a month (m 1-12).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d);
void CivilFromDays(int64_t days, int* y, unsigned* m, unsigned* d);
int DaysInMonth(int y, int m);
}  // namespace winbase

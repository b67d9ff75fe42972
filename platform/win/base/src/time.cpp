/*
 * Implements the Win32 time API on POSIX clocks. A FILETIME holds 100-nanosecond ticks counted
 * from 1601-01-01, split across two DWORDs; FileTimeToU64 and U64ToFileTime join and split it.
 * Conversion to and from SYSTEMTIME goes through DaysFromCivil and CivilFromDays, which count days
 * from 1970-01-01. Local conversions add or subtract the offset that localtime_r reports for the
 * moment, DOS dates pack SYSTEMTIME fields into bits, and tick counts read CLOCK_BOOTTIME.
 */
#include "win/time.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include "win/error.h"

namespace winbase {
ULONGLONG FileTimeToU64(const FILETIME& ft)
{
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
FILETIME U64ToFileTime(ULONGLONG v)
{
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(v & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
    return ft;
}

// m must be 1-12. The Gregorian rule gives 1900 a 28-day February and 2000 a 29-day one.
int DaysInMonth(int y, int m)
{
    static const int d[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return (m == 2 && leap) ? 29 : d[m - 1];
}

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March so that the leap day ends the year; January and February belong
    // to the year before.
    y -= m <= 2;
    // Floor division, so negative years land in the right 400-year era.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year: March gives 0, and January (m + 9 = 10) gives (1530 + 2) / 5 =
    // 306.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Trace for 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 -
    // 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int* y, unsigned* m, unsigned* d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Removes the leap days of the 4-, 100- and 400-year cycles before dividing by 365.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int>(yy + (*m <= 2));
}

}  // namespace winbase

using winbase::CivilFromDays;
using winbase::DaysFromCivil;
using winbase::DaysInMonth;

namespace {

// FILETIME ticks are 100 ns, so there are 10^7 per second.
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kSecondsPerDay = 86400;

// Seconds since 1970 (UTC) <-> local seconds of the same moment.
bool LocalOffset(int64_t utcSeconds, int64_t* offset)
{
    time_t t = static_cast<time_t>(utcSeconds);
    struct tm tm {};
    if (!localtime_r(&t, &tm)) return false;
    *offset = tm.tm_gmtoff;
    return true;
}

void FillFromTm(const struct tm& tm, int ms, SYSTEMTIME* st)
{
    st->wYear = static_cast<WORD>(tm.tm_year + 1900);
    st->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    st->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    st->wDay = static_cast<WORD>(tm.tm_mday);
    st->wHour = static_cast<WORD>(tm.tm_hour);
    st->wMinute = static_cast<WORD>(tm.tm_min);
    // tm_sec can be 60 on a leap second; clamping to 59 keeps it in SYSTEMTIME's range.
    st->wSecond = static_cast<WORD>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    st->wMilliseconds = static_cast<WORD>(ms);
}

}  // namespace

void GetLocalTime(LPSYSTEMTIME st)
{
    if (!st) return;
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm {};
    localtime_r(&ts.tv_sec, &tm);
    FillFromTm(tm, static_cast<int>(ts.tv_nsec / 1000000), st);
}

void GetSystemTime(LPSYSTEMTIME st)
{
    if (!st) return;
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm {};
    gmtime_r(&ts.tv_sec, &tm);
    FillFromTm(tm, static_cast<int>(ts.tv_nsec / 1000000), st);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft)
{
    // wDayOfWeek is neither checked nor used in the result.
    if (!st || !ft || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
        st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 ||
        st->wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) - DaysFromCivil(1601, 1, 1);
    int64_t secs = days * kSecondsPerDay + st->wHour * 3600 + st->wMinute * 60 + st->wSecond;
    *ft = winbase::U64ToFileTime(static_cast<ULONGLONG>(secs * kTicksPerSecond + st->wMilliseconds * 10000));
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st)
{
    if (!ft || !st) return FALSE;
    ULONGLONG v = winbase::FileTimeToU64(*ft);
    // Ticks with the top bit set would not fit the int64_t arithmetic below.
    if (v >= 0x8000000000000000ULL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t secs = static_cast<int64_t>(v / kTicksPerSecond);
    int ms = static_cast<int>((v % kTicksPerSecond) / 10000);
    int64_t days = secs / kSecondsPerDay;
    int64_t rem = secs % kSecondsPerDay;
    int y;
    unsigned m, d;
    CivilFromDays(days + DaysFromCivil(1601, 1, 1), &y, &m, &d);
    st->wYear = static_cast<WORD>(y);
    st->wMonth = static_cast<WORD>(m);
    st->wDay = static_cast<WORD>(d);
    // wDayOfWeek counts from Sunday as 0, so day 0 gives 1.
    st->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
    st->wHour = static_cast<WORD>(rem / 3600);
    st->wMinute = static_cast<WORD>((rem / 60) % 60);
    st->wSecond = static_cast<WORD>(rem % 60);
    st->wMilliseconds = static_cast<WORD>(ms);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* ft, LPFILETIME local)
{
    if (!ft || !local) return FALSE;
    int64_t v = static_cast<int64_t>(winbase::FileTimeToU64(*ft));
    // Unix seconds of the moment, which is what localtime_r needs.
    int64_t unixSecs = (v - static_cast<int64_t>(winbase::kUnixEpochAsFileTime)) / kTicksPerSecond;
    int64_t off = 0;
    if (!LocalOffset(unixSecs, &off)) return FALSE;
    *local = winbase::U64ToFileTime(static_cast<ULONGLONG>(v + off * kTicksPerSecond));
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME ft)
{
    if (!ft || !local) return FALSE;
    int64_t v = static_cast<int64_t>(winbase::FileTimeToU64(*local));
    int64_t localSecs = (v - static_cast<int64_t>(winbase::kUnixEpochAsFileTime)) / kTicksPerSecond;
    // The offset in force at the local moment: take it at the guess and correct once.
    int64_t off = 0;
    if (!LocalOffset(localSecs, &off)) return FALSE;
    int64_t off2 = off;
    // The first lookup treats the local seconds as if they were UTC. Near a change of offset, the
    // lookup at localSecs - off can differ, and that result is the one applied.
    if (!LocalOffset(localSecs - off, &off2)) return FALSE;
    *ft = winbase::U64ToFileTime(static_cast<ULONGLONG>(v - off2 * kTicksPerSecond));
    return TRUE;
}

BOOL FileTimeToDosDateTime(const FILETIME* ft, LPWORD date, LPWORD time)
{
    SYSTEMTIME st;
    // DOS years hold 7 bits counted from 1980, so only 1980-2107 fit.
    if (!ft || !date || !time || !FileTimeToSystemTime(ft, &st) || st.wYear < 1980 || st.wYear > 2107) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *date = static_cast<WORD>(((st.wYear - 1980) << 9) | (st.wMonth << 5) | st.wDay);
    *time = static_cast<WORD>((st.wHour << 11) | (st.wMinute << 5) | (st.wSecond / 2));
    return TRUE;
}

BOOL DosDateTimeToFileTime(WORD date, WORD time, LPFILETIME ft)
{
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(1980 + (date >> 9));
    // Fields are not checked here. SystemTimeToFileTime refuses month 0, day 0 or an hour of 24
    // and above, so a zero date fails.
    st.wMonth = static_cast<WORD>((date >> 5) & 0x0F);
    st.wDay = static_cast<WORD>(date & 0x1F);
    st.wHour = static_cast<WORD>(time >> 11);
    st.wMinute = static_cast<WORD>((time >> 5) & 0x3F);
    st.wSecond = static_cast<WORD>((time & 0x1F) * 2);
    return SystemTimeToFileTime(&st, ft);
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b)
{
    // Both pointers must be non-null.
    ULONGLONG x = winbase::FileTimeToU64(*a), y = winbase::FileTimeToU64(*b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

ULONGLONG GetTickCount64()
{
    struct timespec ts {};
    // CLOCK_BOOTTIME also counts time spent in suspend and never goes back.
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<ULONGLONG>(ts.tv_sec) * 1000ULL + static_cast<ULONGLONG>(ts.tv_nsec / 1000000);
}

// Truncated to 32 bits, so it wraps every 2^32 ms, about 49.7 days.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64() & 0xFFFFFFFFULL); }

void Sleep(DWORD ms)
{
    // Sleep(0) gives up the rest of the time slice instead of sleeping.
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

__time64_t _mktime64(struct tm* t)
{
    if (!t) return -1;
    // mktime reads t as local time and normalizes its fields in place.
    return static_cast<__time64_t>(mktime(t));
}

__time64_t _time64(__time64_t* t)
{
    __time64_t v = static_cast<__time64_t>(time(nullptr));
    if (t) *t = v;
    return v;
}

int _localtime64_s(struct tm* out, const __time64_t* t)
{
    if (!out || !t) return EINVAL;
    time_t v = static_cast<time_t>(*t);
    // A time that localtime_r cannot convert gives EINVAL.
    return localtime_r(&v, out) ? 0 : EINVAL;
}

int _gmtime64_s(struct tm* out, const __time64_t* t)
{
    if (!out || !t) return EINVAL;
    time_t v = static_cast<time_t>(*t);
    return gmtime_r(&v, out) ? 0 : EINVAL;
}

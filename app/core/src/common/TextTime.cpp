// Short texts, text conversion and calendar and time conversions.
#include <cstring>
#include <ctime>
#include <cwchar>

#include "CommonFunc.h"
#include "Language.h"
#include "win/text.h"
#include "win/time.h"

// Adds nothing for a null or empty text, and puts the separator only between items: "" then "A"
// gives "A", then "B" with "," gives "A,B". A null separator joins the items with nothing between
// them.
void AppendWithSeparator(CString& str, const wchar_t* text, const wchar_t* separator)
{
    if (text == nullptr || text[0] == 0) return;
    if (!str.IsEmpty() && separator != nullptr) str += separator;
    str += text;
}

// Reads nAlarm as a bit mask. Zero gives an empty text, and a mask of exactly 1 gives string
// 40000. Otherwise each set bit from 1 to 31 adds string 40000 plus its bit number, so mask 6
// gives strings 40001 and 40002 joined by a comma. Bit 0 is dropped whenever any other bit is set.
CString FormatAlarmType(const _tagRecGroup& group)
{
    uint32_t mask = static_cast<uint32_t>(group.nAlarm);
    CString text;
    if (mask == 0) return text;
    if (mask == 1) return LangString(40000);
    for (int bit = 1; bit < 32; ++bit) {
        if (mask & (1u << bit)) AppendWithSeparator(text, LangString(40000 + bit), L",");
    }
    return text;
}

// Hours appear only from one hour up and are never wrapped: 3725 gives "01:02:05" and 125 gives
// "02:05".
CString FormatTimeSpan(unsigned int seconds)
{
    CString s;
    unsigned int h = seconds / 3600;
    if (h > 0) {
        s.Format(L"%02u:%02u:%02u", h, (seconds / 60) % 60, seconds % 60);
    } else {
        s.Format(L"%02u:%02u", seconds / 60, seconds % 60);
    }
    return s;
}

// Under a minute it gives plain seconds such as "45s"; longer spans are written as in
// FormatTimeSpan.
CString FormatTimeSpanShort(unsigned int seconds)
{
    CString s;
    if (seconds < 60) {
        s.Format(L"%us", seconds);
    } else if (seconds >= 3600) {
        s.Format(L"%02u:%02u:%02u", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    } else {
        s.Format(L"%02u:%02u", seconds / 60, seconds % 60);
    }
    return s;
}

CString FormatDateTime(const SYSTEMTIME& st)
{
    CString s;
    s.Format(L"%04d-%02d-%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    return s;
}

// Returns the bytes written including the terminator, or 0 when an argument is null or the size is
// not positive.
int WideToMulti(const wchar_t* text, char* buffer, int bufferBytes)
{
    if (text == nullptr || buffer == nullptr || bufferBytes <= 0) return 0;
    std::string utf8 = winbase::WideToUtf8(text);
    size_t n = utf8.size();
    size_t room = static_cast<size_t>(bufferBytes) - 1;
    // Example: "abé" is 61 62 C3 A9 in UTF-8. With a 4-byte buffer room is 3, and byte 3 is a
    // continuation byte, so n falls to 2 and "ab" is written with a result of 3.
    if (n > room) {
        n = room;
        // Cut before a continuation byte so that no character is left half.
        while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(buffer, utf8.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n + 1);
}

// Cuts the text to bufferChars minus one wide characters and returns the count including the
// terminator, or 0 for bad arguments.
int MultiToWide(const char* text, wchar_t* buffer, int bufferChars)
{
    if (text == nullptr || buffer == nullptr || bufferChars <= 0) return 0;
    std::wstring wide = winbase::Utf8ToWide(text);
    size_t n = wide.size() < static_cast<size_t>(bufferChars) - 1 ? wide.size() : static_cast<size_t>(bufferChars) - 1;
    std::wmemcpy(buffer, wide.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n + 1);
}

// 2024 and 2000 are leap years; 1900 is not, being divisible by 100 but not by 400.
BOOL IsLeapYear(int year) { return ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) ? TRUE : FALSE; }

int GetMonthDays(int year, int month)
{
    switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
        return 31;
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2:
        return IsLeapYear(year) ? 29 : 28;
    // Any month outside 1 to 12 gets 30 days.
    default:
        return 30;
    }
}

// Not a day count: the differences are packed as year, month and day digits, so 2023-12-31 to
// 2024-01-01 gives (1*100 - 11)*100 - 30 = 8870. For valid dates the sign shows the order, and 0
// means the dates are equal.
int DiffDate(const DateYMD& a, const DateYMD& b)
{
    return ((b.year - a.year) * 100 + (b.month - a.month)) * 100 + (b.day - a.day);
}

namespace {
struct tm ToTm(const SYSTEMTIME& st)
{
    struct tm t {};
    t.tm_year = st.wYear - 1900;
    t.tm_mon = st.wMonth - 1;
    t.tm_mday = st.wDay;
    t.tm_hour = st.wHour;
    t.tm_min = st.wMinute;
    t.tm_sec = st.wSecond;
    return t;
}

SYSTEMTIME FromTm(const struct tm& t)
{
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(t.tm_year + 1900);
    st.wMonth = static_cast<WORD>(t.tm_mon + 1);
    st.wDayOfWeek = static_cast<WORD>(t.tm_wday);
    st.wDay = static_cast<WORD>(t.tm_mday);
    st.wHour = static_cast<WORD>(t.tm_hour);
    st.wMinute = static_cast<WORD>(t.tm_min);
    st.wSecond = static_cast<WORD>(t.tm_sec);
    return st;
}
}  // namespace

// The local path reads the time as standard time; the UTC path uses timegm. Milliseconds and the
// weekday are not used.
int64_t SystemTimeToTime64(const SYSTEMTIME& st, BOOL bLocal)
{
    struct tm t = ToTm(st);
    if (bLocal) {
        t.tm_isdst = 0;  // standard time: recorders keep no summer time
        return _mktime64(&t);
    }
    return static_cast<int64_t>(timegm(&t));
}

SYSTEMTIME Time64ToSystemTime(int64_t t, BOOL bLocal)
{
    SYSTEMTIME st{};
    // Zero and negative times, and conversions that fail, give an all-zero SYSTEMTIME.
    if (t <= 0) return st;
    struct tm parts {};
    __time64_t v = t;
    int err = bLocal ? _localtime64_s(&parts, &v) : _gmtime64_s(&parts, &v);
    if (err != 0) return st;
    return FromTm(parts);
}

// The addition is done in UTC, so no summer-time shift can move the result. For example, 23:59:30
// plus 45 seconds becomes 00:00:15 of the next day once gmtime_r rebuilds it. Milliseconds are
// kept, and on failure the input comes back unchanged.
SYSTEMTIME SystemTimeAddSeconds(const SYSTEMTIME& st, int64_t seconds)
{
    struct tm t = ToTm(st);
    time_t v = timegm(&t) + static_cast<time_t>(seconds);
    struct tm out {};
    if (gmtime_r(&v, &out) == nullptr) return st;
    SYSTEMTIME r = FromTm(out);
    r.wMilliseconds = st.wMilliseconds;
    return r;
}

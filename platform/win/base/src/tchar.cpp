/*
 * Provides bounded C-runtime string routines for char and wchar_t: formatted printing into fixed
 * buffers, copy and append with truncation, case-insensitive comparison and number parsing.
 * Copies, appends and both printf paths all end in CopyTrunc, so whenever the buffer is non-null
 * with a nonzero count its result is terminated. The printf functions first format into a
 * std::string or std::wstring through winbase and then copy. _wtof goes through UTF-8 and
 * std::from_chars, so the locale plays no part.
 */
#include "win/tchar.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cwctype>
#include <string>

#include "win/cstring.h"

namespace {

// Returns 0 when all that was asked for fit, ERANGE when it was cut, and EINVAL for a null or
// zero-sized buffer. Example: count 4 and src "hello" give dst "hel"; src[3] is not a terminator,
// so the result is ERANGE.
template <typename T> int CopyTrunc(T* dst, size_t count, const T* src, size_t n)
{
    if (!dst || count == 0) return EINVAL;
    if (!src) {
        dst[0] = T(0);
        return EINVAL;
    }
    size_t i = 0;
    // i + 1 < count keeps the last slot free for the terminator.
    while (i < n && src[i] != T(0) && i + 1 < count) {
        dst[i] = src[i];
        ++i;
    }
    dst[i] = T(0);
    // When i == n, src[i] is never read, so src need not be terminated within its first n
    // characters.
    bool all = (i == n) || src[i] == T(0);
    return all ? 0 : ERANGE;
}

// Returns max when no terminator lies in the first max characters; CatTrunc reads that as an
// unterminated buffer.
template <typename T> size_t Len(const T* s, size_t max)
{
    size_t i = 0;
    while (i < max && s[i] != T(0))
        ++i;
    return i;
}

template <typename T> int CatTrunc(T* dst, size_t count, const T* src)
{
    if (!dst || count == 0) return EINVAL;
    size_t used = Len(dst, count);
    if (used >= count) {  // not terminated: treat as empty
        dst[0] = T(0);
        return EINVAL;
    }
    // Example: count 8 holding "abc" passes 5 slots at dst + 3, which is room for 4 more
    // characters.
    return CopyTrunc(dst + used, count - used, src, static_cast<size_t>(-1));
}

template <typename T> int ICmp(const T* a, const T* b, size_t n)
{
    // Two nulls compare equal, and a null sorts before any string.
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    for (size_t i = 0; i < n; ++i) {
        T ca = winbase::ToLowerChar(a[i]);
        T cb = winbase::ToLowerChar(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
        // When one string is shorter, its terminator lowers to 0 and compares below the other
        // string's character, so the shorter string sorts first.
        if (ca == T(0)) return 0;
    }
    return 0;
}

template <typename T> long long ParseInt(const T* s)
{
    if (!s) return 0;
    while (winbase::IsSpaceChar(*s))
        ++s;
    bool neg = false;
    if (*s == T('-') || *s == T('+')) neg = (*s++ == T('-'));
    unsigned long long v = 0;
    while (*s >= T('0') && *s <= T('9')) {
        v = v * 10 + static_cast<unsigned long long>(*s++ - T('0'));
        if (v > (1ULL << 63)) v = 1ULL << 63;  // saturate instead of overflowing
    }
    // A magnitude of 2^63 is representable only as INT64_MIN, so each sign maps it to its own
    // limit.
    if (neg) return v >= (1ULL << 63) ? INT64_MIN : -static_cast<long long>(v);
    return v >= (1ULL << 63) ? INT64_MAX : static_cast<long long>(v);
}

}  // namespace

int _vstprintf_s(wchar_t* buffer, size_t count, const wchar_t* fmt, va_list args)
{
    if (!buffer || count == 0) return -1;
    std::wstring s = winbase::FormatWideV(fmt, args);
    CopyTrunc(buffer, count, s.c_str(), s.size());
    // The count of characters stored, without the terminator: the full length, or count - 1 when
    // the text was cut (count 4 and "12345" give 3).
    return static_cast<int>(s.size() < count ? s.size() : count - 1);
}

int _stprintf_s(wchar_t* buffer, size_t count, const wchar_t* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int r = _vstprintf_s(buffer, count, fmt, args);
    va_end(args);
    return r;
}

int sprintf_s(char* buffer, size_t count, const char* fmt, ...)
{
    if (!buffer || count == 0) return -1;
    va_list args;
    va_start(args, fmt);
    std::string s = winbase::FormatNarrowV(fmt, args);
    // args is ended at once because s already holds the text.
    va_end(args);
    CopyTrunc(buffer, count, s.c_str(), s.size());
    return static_cast<int>(s.size() < count ? s.size() : count - 1);
}

// An n of size_t max leaves only src's terminator and count as limits.
int wcscpy_s(wchar_t* dst, size_t count, const wchar_t* src)
{
    return CopyTrunc(dst, count, src, static_cast<size_t>(-1));
}
int strcpy_s(char* dst, size_t count, const char* src) { return CopyTrunc(dst, count, src, static_cast<size_t>(-1)); }
int wcscat_s(wchar_t* dst, size_t count, const wchar_t* src) { return CatTrunc(dst, count, src); }
int strcat_s(char* dst, size_t count, const char* src) { return CatTrunc(dst, count, src); }
int wcsncpy_s(wchar_t* dst, size_t count, const wchar_t* src, size_t n) { return CopyTrunc(dst, count, src, n); }
int strncpy_s(char* dst, size_t count, const char* src, size_t n) { return CopyTrunc(dst, count, src, n); }

int _wcsicmp(const wchar_t* a, const wchar_t* b) { return ICmp(a, b, static_cast<size_t>(-1)); }
int _wcsnicmp(const wchar_t* a, const wchar_t* b, size_t n) { return ICmp(a, b, n); }
int _stricmp(const char* a, const char* b) { return ICmp(a, b, static_cast<size_t>(-1)); }
int _strnicmp(const char* a, const char* b, size_t n) { return ICmp(a, b, n); }

int _wtoi(const wchar_t* s)
{
    // ParseInt's 64-bit result is clamped, so "3000000000" gives INT32_MAX.
    long long v = ParseInt(s);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int>(v);
}
long long _wtoi64(const wchar_t* s) { return ParseInt(s); }
double _wtof(const wchar_t* s)
{
    if (!s) return 0.0;
    // Locale-independent: the UI's locale must not turn "1.5" into 1.
    std::string n = winbase::WideToUtf8(s);
    const char* b = n.c_str();
    while (winbase::IsSpaceChar(*b))
        ++b;
    // from_chars accepts no leading '+'. It parses the longest valid prefix, so "1.5x" gives 1.5,
    // and on failure it leaves v at 0.0.
    if (*b == '+') ++b;
    double v = 0.0;
    std::from_chars(b, n.c_str() + n.size(), v);
    return v;
}

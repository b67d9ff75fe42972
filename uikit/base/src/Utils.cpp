/*
 * Implements the shared helpers: debug tracing to stderr, the monitor count, the program's name
 * and run-time folder, private folder creation, tick timeouts, SYSTEMTIME arithmetic and string
 * splitting. The monitor provider is an atomic pointer that GetMonitorCount reads on each call.
 * The name and folder helpers fill static buffers once under std::call_once and return pointers to
 * them. GetAppPath is built from GetAppPathA, which starts from GetModuleDir of the running
 * program.
 */
#include "Utils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "win/cstring.h"
#include "win/files.h"
#include "win/layout.h"
#include "win/module.h"
#include "win/text.h"
#include "win/time.h"

namespace {

void WriteDebugLine(const std::string& text)
{
    // The line feed is joined to the text first, so both go out in one fwrite call.
    std::string line = text + "\n";
    fwrite(line.data(), 1, line.size(), stderr);
}

// Milliseconds since 1970-01-01 of the fields as given, without validation (a zero year is allowed).
int64_t CivilMs(const SYSTEMTIME& st)
{
    // A month outside 1..12 is taken as January so DaysFromCivil gets a usable month; the other
    // fields pass as they are.
    const unsigned m = st.wMonth >= 1 && st.wMonth <= 12 ? st.wMonth : 1;
    const int64_t days = winbase::DaysFromCivil(st.wYear, m, st.wDay);
    // Example: 1970-01-02 00:00:01.500 gives one day, so 86400000 + 1000 + 500 = 86401500.
    return ((days * 24 + st.wHour) * 60 + st.wMinute) * 60000 + st.wSecond * 1000 + st.wMilliseconds;
}

// Atomic, so a provider set on one thread is seen by GetMonitorCount on another without a lock.
std::atomic<int (*)()> g_monitorProvider{nullptr};

}  // namespace

void SetMonitorCountProvider(int (*provider)()) { g_monitorProvider = provider; }

int GetMonitorCount()
{
    if (int (*provider)() = g_monitorProvider.load()) {
        // A provider answering 0 or less is passed over for the kernel's list.
        int n = provider();
        if (n > 0) return n;
    }
    int connected = 0;
    std::error_code ec;
    // The error_code overload turns a missing /sys/class/drm into an empty loop rather than an
    // exception; entries with no readable status file fail the read and are not counted.
    for (const auto& e : std::filesystem::directory_iterator("/sys/class/drm", ec)) {
        std::ifstream status(e.path() / "status");
        std::string state;
        if (status >> state && state == "connected") ++connected;
    }
    return connected > 0 ? connected : 1;
}

void TraceDebug(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring s = winbase::FormatWideV(format, args);
    va_end(args);
    // The limit counts wide characters, so the UTF-8 bytes written may be more than 511.
    if (s.size() > 511) s.resize(511);
    WriteDebugLine(winbase::WideToUtf8(s));
}

void TraceDebug(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string s = winbase::FormatNarrowV(format, args);
    va_end(args);
    if (s.size() > 511) s.resize(511);
    WriteDebugLine(s);
}

std::wstring AppNameFromPath(const wchar_t* path)
{
    if (!path) return std::wstring();
    std::wstring p(path);
    size_t sep = p.find_last_of(L"/\\");
    std::wstring name = sep == std::wstring::npos ? p : p.substr(sep + 1);
    // The dot is looked for only in the name part, so "/x.d/a.b.c" gives "a.b" and ".rc" gives an
    // empty name.
    size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

const wchar_t* GetAppName()
{
    static std::once_flag once;
    static wchar_t name[MAX_PATH];
    // Only the first caller fills the buffer; copying at most MAX_PATH - 1 characters keeps the
    // zero-initialized last element as the terminator.
    std::call_once(once, [] {
        wchar_t path[MAX_PATH] = {0};
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring n = AppNameFromPath(path);
        wcsncpy(name, n.c_str(), MAX_PATH - 1);
    });
    return name;
}

void GetModuleDir(HMODULE hModule, wchar_t* out)
{
    if (!out) return;
    out[0] = 0;
    wchar_t path[MAX_PATH] = {0};
    DWORD n = GetModuleFileNameW(hModule, path, MAX_PATH);
    // A length of MAX_PATH or more may be a cut path, so the result stays empty.
    if (n == 0 || n >= MAX_PATH) return;  // unknown or too long for a MAX_PATH buffer
    std::wstring p(path);
    size_t sep = p.find_last_of(L"/\\");
    if (sep == std::wstring::npos) return;
    // Copies up to and including the separator: "/opt/k/bin/app" gives "/opt/k/bin/".
    wcsncpy(out, p.c_str(), sep + 1);
    out[sep + 1] = 0;
}

void GetModuleDir(HMODULE hModule, char* out)
{
    if (!out) return;
    out[0] = 0;
    wchar_t w[MAX_PATH];
    GetModuleDir(hModule, w);
    std::string s = winbase::WideToUtf8(w);
    // The UTF-8 form can be longer than the wide one; one that does not fit leaves out empty.
    if (s.size() >= MAX_PATH) return;
    std::memcpy(out, s.c_str(), s.size() + 1);
}

const wchar_t* GetAppPath()
{
    static std::once_flag once;
    static wchar_t dir[MAX_PATH];
    std::call_once(once, [] {
        const std::wstring folder = winbase::Utf8ToWide(GetAppPathA());
        // A folder too long for the buffer leaves dir empty, as it was zero-initialized.
        if (folder.size() < MAX_PATH) wcsncpy(dir, folder.c_str(), MAX_PATH - 1);
    });
    return dir;
}

const char* GetAppPathA()
{
    static std::once_flag once;
    static char dir[MAX_PATH];
    std::call_once(once, [] {
        char program[MAX_PATH] = {};
        GetModuleDir(nullptr, program);
        const std::string folder = winbase::RuntimeFileFolder(program);
        if (folder.size() < MAX_PATH) std::memcpy(dir, folder.c_str(), folder.size() + 1);
    });
    return dir;
}

BOOL CreateDirTree(const wchar_t* path)
{
    if (!path || !*path) return FALSE;
    std::string p = winbase::WideToUtf8(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    // Trailing separators are dropped but a lone "/" is kept: "a/b//" becomes "a/b".
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    // Folders the program makes for its user are the user's alone, whatever the umask.
    return winbase::MakePrivateFolders(p) ? TRUE : FALSE;
}

BOOL CreateDirTree(const char* path)
{
    if (!path) return FALSE;
    return CreateDirTree(winbase::Utf8ToWide(path).c_str());
}

BOOL IsFileExist(const char* path) { return path && *path && access(path, F_OK) == 0 ? TRUE : FALSE; }
BOOL IsFileExist(const wchar_t* path) { return path ? IsFileExist(winbase::WideToUtf8(path).c_str()) : FALSE; }

// Example: start 0xFFFFFFF0 and now 0x10 give 0x20, that is 32 ms passed.
BOOL IsTimeOutAt(DWORD start, DWORD now, DWORD ms)
{
    // Unsigned arithmetic gives the elapsed time across a wrap of the counter.
    return static_cast<DWORD>(now - start) >= ms ? TRUE : FALSE;
}

BOOL IsTimeOut(const DWORD* start, DWORD ms)
{
    // A missing start counts as timed out.
    if (!start) return TRUE;
    return IsTimeOutAt(*start, GetTickCount(), ms);
}

SYSTEMTIME* OffsetSystemTime(SYSTEMTIME* out, const SYSTEMTIME* in, int seconds)
{
    if (!out || !in) return out;
    FILETIME ft;
    if (!SystemTimeToFileTime(in, &ft)) {
        *out = *in;  // not a valid time: nothing to move
        return out;
    }
    // FILETIME counts 100 ns units, so each second adds 10000000.
    int64_t v = static_cast<int64_t>(winbase::FileTimeToU64(ft)) + static_cast<int64_t>(seconds) * 10000000LL;
    SYSTEMTIME r;
    FILETIME moved = winbase::U64ToFileTime(static_cast<ULONGLONG>(v < 0 ? 0 : v));
    // A time moved before the FILETIME origin, or one that cannot be converted back, leaves the
    // input unchanged.
    if (v < 0 || !FileTimeToSystemTime(&moved, &r)) {
        *out = *in;
        return out;
    }
    *out = r;
    return out;
}

int SystemTimeDiff(const SYSTEMTIME* a, const SYSTEMTIME* b)
{
    if (!a || !b) return 0;
    // Example: a 10:00:00.900 and b 10:00:01.000 differ by -100 ms, which truncates to 0; the
    // result is then clamped to the int range.
    int64_t d = (CivilMs(*a) - CivilMs(*b)) / 1000;  // truncates towards zero
    if (d > INT32_MAX) return INT32_MAX;
    if (d < INT32_MIN) return INT32_MIN;
    return static_cast<int>(d);
}

int CompareSystemTime(const SYSTEMTIME* a, const SYSTEMTIME* b)
{
    if (!a || !b) return 0;
    // A zero year is settled before any arithmetic, so it sorts below every real year.
    if (a->wYear == 0 || b->wYear == 0) {
        if (a->wYear == b->wYear) return 0;
        return b->wYear < a->wYear ? 1 : -1;
    }
    int d = SystemTimeDiff(a, b);
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

int64_t SystemTimeToTimeT64(const SYSTEMTIME* st)
{
    if (!st) return -1;
    struct tm tm {};
    tm.tm_year = st->wYear - 1900;
    tm.tm_mon = st->wMonth - 1;
    tm.tm_mday = st->wDay;
    tm.tm_hour = st->wHour;
    tm.tm_min = st->wMinute;
    tm.tm_sec = st->wSecond;
    tm.tm_isdst = -1;  // let the time zone rules decide, so summer times are not an hour off
    return _mktime64(&tm);
}

time_t SystemTimeToTimeT(const SYSTEMTIME* st) { return static_cast<time_t>(SystemTimeToTimeT64(st)); }

namespace {
template <typename C> void SplitImpl(const C* text, C sep, std::vector<std::basic_string<C>>* out)
{
    // Pieces are appended to what out already holds; it is not cleared.
    if (!out) return;
    std::basic_string<C> piece;
    // Example: "a,,b" split on ',' appends "a", "" and "b".
    for (const C* p = text; *p; ++p) {
        if (*p == sep) {
            out->push_back(piece);
            piece.clear();
        } else {
            piece.push_back(*p);
        }
    }
    out->push_back(piece);
}
}  // namespace

void SplitString(const char* text, char separator, std::vector<std::string>* out)
{
    SplitImpl(text ? text : "", separator, out);
}

void SplitString(const wchar_t* text, wchar_t separator, std::vector<std::wstring>* out)
{
    SplitImpl(text ? text : L"", separator, out);
}

// A scripted recording plug-in for host and engine tests. Built several times under different
// file names (FAKE_NAME). It recognises a folder that holds a file "<FAKE_NAME>.mark", reports days
// out of date order, four groups with alarm words 0..3, and counts overlapping searcher calls.
#include <AvFileApi.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#ifndef FAKE_NAME
#error FAKE_NAME must name the plug-in file
#endif

namespace {
// Number of searcher calls now running in this copy of the library; SearchGuard raises it on entry
// and lowers it on exit.
std::atomic<int> g_inside{0};
// Count of searcher calls that started while another was still inside; tests read it through
// FAKE_Overlaps.
std::atomic<int> g_overlaps{0};
// Starts minus stops, so a plug-in started once and stopped once reads 0 again.
std::atomic<int> g_initialized{0};
// Same as g_inside, but for AVFILE_Initialize and AVFILE_UnInitialize.
std::atomic<int> g_starting{0};
std::atomic<int> g_startOverlaps{0};

// Notes an overlap when two searcher calls of this plug-in run at once.
struct SearchGuard {
    SearchGuard()
    {
        // fetch_add returns the value before the increment, so any result above 0 means another
        // call was already inside. The 2 ms sleep keeps calls in long enough that unserialised
        // callers do meet.
        if (g_inside.fetch_add(1) > 0) g_overlaps.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ~SearchGuard() { g_inside.fetch_sub(1); }
};

// Notes a start or stop of this plug-in that runs while another one does (a load racing an
// unload of the same library). Slow on purpose, so that such a race is seen.
struct StartGuard {
    StartGuard()
    {
        // A prior value of 1 or more means a start or stop is already running in this library.
        if (g_starting.fetch_add(1) > 0) g_startOverlaps.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~StartGuard() { g_starting.fetch_sub(1); }
};

// Builds root + "/" + FAKE_NAME + ".mark", adding the slash only when root lacks one. An empty
// root gives a path relative to the working folder, and a null root counts as no mark.
bool HasMark(const char* root)
{
    if (!root) return false;
    std::string path = root;
    if (!path.empty() && path.back() != '/') path += '/';
    path += FAKE_NAME;
    path += ".mark";
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}
}  // namespace

extern "C" {
// Test-only exports that let a test read this copy's counters by symbol name.
AVFILE_API int FAKE_Overlaps() { return g_overlaps.load(); }
AVFILE_API int FAKE_Initialized() { return g_initialized.load(); }
AVFILE_API int FAKE_StartOverlaps() { return g_startOverlaps.load(); }

AVFILE_API int AVFILE_Initialize(void)
{
    // Start and stop both run under StartGuard, so an Initialize racing an UnInitialize of the
    // same library raises g_startOverlaps.
    StartGuard guard;
    g_initialized.fetch_add(1);
    return 0;
}
AVFILE_API int AVFILE_UnInitialize(void)
{
    StartGuard guard;
    g_initialized.fetch_sub(1);
    return 0;
}

AVFILE_API int AVFILE_SearchDay(const char* pszRoot, void* pUser, AVFILE_DayCallback pfnDay)
{
    SearchGuard guard;
    // With no mark or no callback it reports nothing but still returns 0, so the caller sees a
    // successful, empty search.
    if (!HasMark(pszRoot) || !pfnDay) return 0;
    const int days[3][3] = {{2024, 3, 5}, {2023, 12, 31}, {2024, 1, 2}};
    for (const auto& d : days) {
        _tagRecDay day{};
        day.nYear = d[0];
        day.nMonth = d[1];
        day.nDay = d[2];
        // The date and a slash are appended straight to pszRoot. Unlike HasMark, no separator is
        // added, so the root's own trailing slash decides whether the day path is a subfolder.
        std::snprintf(day.szPath, sizeof(day.szPath), "%s%04d-%02d-%02d/", pszRoot, d[0], d[1], d[2]);
        pfnDay(&day, pUser);
    }
    return 0;
}

AVFILE_API int AVFILE_SearchFile(const char* pszDayFolder, void* pUser, AVFILE_GroupCallback pfnGroup)
{
    SearchGuard guard;
    if (!HasMark(pszDayFolder) || !pfnGroup) return 0;
    for (int i = 0; i < 4; ++i) {
        _tagRecGroup group{};
        // Each group holds one file "file<i>.rec" with alarm word i and duration 1000*(i+1). For
        // example, group 2 has alarm 2 and duration 3000.
        std::snprintf(group.szFile[0], sizeof(group.szFile[0]), "%sfile%d.rec", pszDayFolder, i);
        group.nCount = 1;
        group.nAlarm = i;
        group.nDuration = 1000 * (i + 1);
        pfnGroup(&group, pUser);
    }
    return 0;
}

AVFILE_API int AVFILE_SearchEvent(int, int, int)
{
    SearchGuard guard;
    return 0;
}

AVFILE_API int AVFILE_CheckFileName(const char* pszPath)
{
    SearchGuard guard;
    if (!pszPath) return 1;
    std::string path = pszPath;
    std::string ext = std::string(".") + FAKE_NAME;
    // Gives 0 only when the path ends in "." + FAKE_NAME and has at least one character before it.
    // A path that is exactly "." + FAKE_NAME gives 1.
    return path.size() > ext.size() && path.compare(path.size() - ext.size(), ext.size(), ext) == 0 ? 0 : 1;
}

AVFILE_API int AVFILE_CheckFolder(const char* pszRoot, int, int, int, _tagTerminalInfo* pTerminal, _tagIOName* pIOName)
{
    SearchGuard guard;
    if (!HasMark(pszRoot)) return 1;
    if (pTerminal) {
        // Out-structures are zeroed before filling, so only the third info slot and the count of 4
        // carry values. Null out-pointers are skipped.
        std::memset(pTerminal, 0, sizeof(*pTerminal));
        std::snprintf(pTerminal->szInfo[2], sizeof(pTerminal->szInfo[2]), "%s", FAKE_NAME);
    }
    if (pIOName) {
        std::memset(pIOName, 0, sizeof(*pIOName));
        pIOName->nCount = 4;
    }
    return 0;
}

// Every file-reading entry point returns 1, so opening or reading through this plug-in always
// fails.
AVFILE_API int AVFILE_FEOpenFile(const char*, int, int, int, int, AVFILE_HANDLE*) { return 1; }
AVFILE_API int AVFILE_FECloseFile(AVFILE_HANDLE) { return 1; }
AVFILE_API int AVFILE_FEGetWaveFormat(AVFILE_HANDLE, _tagWaveFormat*, int*, int*, int*) { return 1; }
AVFILE_API int AVFILE_FEGetFileInfo(AVFILE_HANDLE, _tagRecFileInfo*) { return 1; }
AVFILE_API int AVFILE_FEGetIOName(AVFILE_HANDLE, _tagIOName*) { return 1; }
AVFILE_API int AVFILE_FEGetTerminalInfo(AVFILE_HANDLE, _tagTerminalInfo*) { return 1; }
AVFILE_API int AVFILE_FESeekBegin(AVFILE_HANDLE) { return 1; }
AVFILE_API int AVFILE_FEReadFrame(AVFILE_HANDLE, _tagFrameHeader*, _tagFrameHeader*) { return 1; }
AVFILE_API int AVFILE_FESeekIFrame(AVFILE_HANDLE, int64_t) { return 1; }
AVFILE_API int AVFILE_FEBackwardIFrame(AVFILE_HANDLE, _tagFrameHeader*, _tagFrameHeader*) { return 1; }
AVFILE_API int AVFILE_FEForwardIFrame(AVFILE_HANDLE, _tagFrameHeader*, _tagFrameHeader*) { return 1; }
#ifndef FAKE_BROKEN
// Left out when FAKE_BROKEN is defined, so that build lacks one of the exports.
AVFILE_API int AVFILE_CheckWaterMark(const uint8_t*, int) { return 1; }
#endif
#ifdef FAKE_COPY
// An optional export, present only in builds with FAKE_COPY.
AVFILE_API int AVFILE_FECopyFile(const char*, const char*, int) { return 0; }
#endif
}

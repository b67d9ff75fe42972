/*
 * Shared helpers for the export tests. They make a temporary folder, build a group record from
 * file paths, run an export and read back what it wrote. RunToEnd registers a Collector's static
 * callbacks with the collector itself as the user pointer, starts the export and blocks until the
 * end callback fires. Each Collector field is read and written under its mutex, so callbacks may
 * arrive on another thread.
 */
#pragma once
// Shared helpers of the export tests: a temporary folder, a recording group, running an
// export to its end, reading files and checking KML with a real XML parser.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <GpsDataExport.h>
#include <TestTime.h>
#include <Waiter.h>

namespace exporttest {

namespace fs = std::filesystem;

inline fs::path MakeTempDir(const char* prefix)
{
    std::string tmpl = (fs::temp_directory_path() / (std::string(prefix) + "_XXXXXX")).string();
    // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer; on failure
    // the result is an empty path.
    if (!::mkdtemp(tmpl.data())) return {};
    return tmpl;
}

inline _tagRecGroup MakeGroup(const std::vector<std::string>& files, SYSTEMTIME start)
{
    _tagRecGroup g{};
    // At most 16 paths are copied, each channel number being the path's index; snprintf cuts a
    // path longer than its slot and still ends it with a terminator.
    for (size_t i = 0; i < files.size() && i < 16; ++i) {
        std::snprintf(g.szFile[i], sizeof g.szFile[i], "%s", files[i].c_str());
        g.nChannel[i] = static_cast<int32_t>(i);
    }
    g.nCount = static_cast<int32_t>(files.size());
    g.stStart = start;
    return g;
}

struct Row {
    int channel;
    std::vector<uint8_t> frame;
    int length;
    uint64_t time;
};

// Collects the callbacks of one export.
struct Collector {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<Row> rows;
    int ends = 0;
    int lastResult = -1;

    static void OnRow(int ch, _tagBFrame* f, int len, uint32_t lo, uint32_t hi, void* user)
    {
        auto* self = static_cast<Collector*>(user);
        std::lock_guard<std::mutex> g(self->lock);
        const auto* b = reinterpret_cast<const uint8_t*>(f);
        // The frame's len bytes are copied, so the row stays valid after the callback returns; the
        // time joins the halves, e.g. hi 1 and lo 5 give 4294967301.
        self->rows.push_back({ch, std::vector<uint8_t>(b, b + len), len, (uint64_t(hi) << 32) | lo});
    }
    static void OnEnd(int result, void* user)
    {
        auto* self = static_cast<Collector*>(user);
        std::lock_guard<std::mutex> g(self->lock);
        ++self->ends;
        self->lastResult = result;
        // Notified under the lock; WaitEnd tests ends > 0, so an end that came before the wait
        // began is still seen.
        self->cv.notify_all();
    }
    bool WaitEnd(std::chrono::seconds timeout = std::chrono::seconds(60))
    {
        std::unique_lock<std::mutex> g(lock);
        // Returns false when the timeout passes with no end callback.
        return cv.wait_for(g, timeout, [this] { return ends > 0; });
    }
};

// Registers both callbacks, starts [startMs, endMs] and waits for the end callback.
inline bool RunToEnd(GPSEXPORT_HANDLE h, Collector& c, int startMs, int endMs)
{
    if (GpsDataExport_SetBFrameCallBack(h, &c, &Collector::OnRow) != 0) return false;
    if (GpsDataExport_SetEndCallBack(h, &c, &Collector::OnEnd) != 0) return false;
    if (GpsDataExport_Start(h, startMs, endMs) != 0) return false;
    return c.WaitEnd();
}

inline std::string FilePathOf(GPSEXPORT_HANDLE h)
{
    char buf[260] = {};
    // A failed call gives an empty string rather than the zeroed buffer's contents.
    if (GpsDataExport_GetFilePath(h, buf, sizeof buf) != 0) return {};
    return buf;
}

inline std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream f(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(f, l);)
        lines.push_back(l);
    return lines;
}

inline std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::stringstream ss(s);
    for (std::string part; std::getline(ss, part, sep);)
        out.push_back(part);
    // getline drops a trailing empty field: "a,b," would give {"a","b"}, so one empty field is
    // added to make {"a","b",""}. An empty input gives no fields.
    if (!s.empty() && s.back() == sep) out.emplace_back();
    return out;
}

struct KmlContent {
    std::string name;
    std::vector<std::pair<double, double>> line;  // lon, lat
    struct Point {
        std::string name;
        double lon, lat;
        std::string when;
    };
    std::vector<Point> points;
};

// Parses the file with python3's XML parser; fails the test when it is not well-formed KML.
inline KmlContent ReadKml(const std::string& path)
{
    KmlContent k;
    // The path is single-quoted for the shell, and stderr is merged so the script's error text
    // appears in the pclose failure message.
    const std::string cmd = std::string(KORVANE_SYSTEM_PYTHON) + " " + KML_CHECK_SCRIPT + " '" + path + "' 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    EXPECT_NE(p, nullptr);
    if (!p) return k;
    std::string all;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        all.append(buf, n);
    // pclose gives the script's exit status; a nonzero status fails the test and prints all of the
    // output.
    EXPECT_EQ(::pclose(p), 0) << all;
    std::stringstream ss(all);
    for (std::string l; std::getline(ss, l);) {
        const auto f = Split(l, '\t');
        // The first tab-separated field tags each line. A NAME line may omit its value, but LINE
        // and POINT use at(), which throws on a short line; any other tag fails the test.
        if (f[0] == "NAME")
            k.name = f.size() > 1 ? f[1] : "";
        else if (f[0] == "LINE")
            k.line.emplace_back(std::stod(f.at(1)), std::stod(f.at(2)));
        else if (f[0] == "POINT")
            k.points.push_back({f.at(1), std::stod(f.at(2)), std::stod(f.at(3)), f.at(4)});
        else
            ADD_FAILURE() << l;
    }
    return k;
}

// "%.*f" in the "C" locale the tests run in: the reference for the files' numbers.
inline std::string F(double v, int decimals)
{
    char b[64];
    // For example, F(12.3456, 2) gives "12.35".
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

}  // namespace exporttest

#include "VrnLog.h"

#include <atomic>
#include <cstdarg>
#include <string>

#include <win/cstring.h>
#include <win/text.h>

namespace recvrn {
namespace {

std::atomic<CLogFile*> g_writer{nullptr};

CLogFile* Writer()
{
    if (CLogFile* w = g_writer.load()) return w;
    // The plug-in's own writer, made on first use and gone with the plug-in: a writer made with new
    // would outlive an unloaded plug-in that was the only one to know it.
    static CLogFile* log = [] {
        static CLogFile own(CLogFile::Environment::Default());
        own.SetModuleName(L"recvrn");
        return &own;
    }();
    return log;
}

}  // namespace

CLogFile* SetDebugLogWriter(CLogFile* writer) { return g_writer.exchange(writer); }

void DebugLog(const char* format, ...)
{
    CLogFile* log = Writer();
    if (!log || log->GetLevel() > kLogLevelDebug) return;
    va_list args;
    va_start(args, format);
    std::string line = winbase::FormatNarrowV(format, args);
    va_end(args);
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    log->WriteLog(kLogLevelDebug, L"%s", winbase::Utf8ToWide(line).c_str());
}

}  // namespace recvrn

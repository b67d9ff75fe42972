#include "RecLog.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <string>

#include <win/cstring.h>
#include <win/text.h>

namespace {

std::atomic<CLogFile*> g_writer{nullptr};

// The plug-in's file name without folder and extension ("recqels"), else "plugin".
std::wstring PluginName()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&PluginName), &info) == 0 || !info.dli_fname) return L"plugin";
    std::string name = info.dli_fname;
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    const size_t dot = name.find('.');
    if (dot != std::string::npos) name = name.substr(0, dot);
    return name.empty() ? L"plugin" : winbase::Utf8ToWide(name);
}

CLogFile* Writer()
{
    if (CLogFile* pWriter = g_writer.load()) return pWriter;
    // Made on first use and gone with the plug-in: a writer made with new would outlive an unloaded
    // plug-in that was the only one to know it.
    static CLogFile* pOwn = [] {
        static CLogFile own(CLogFile::Environment::Default());
        own.SetModuleName(PluginName().c_str());
        return &own;
    }();
    return pOwn;
}

}  // namespace

CLogFile* SetRecLogWriter(CLogFile* pWriter) { return g_writer.exchange(pWriter); }

void RecDebugLog(const char* pszFormat, ...)
{
    CLogFile* pLog = Writer();
    if (!pLog || pLog->GetLevel() > kRecLogLevelDebug) return;
    va_list args;
    va_start(args, pszFormat);
    std::string line = winbase::FormatNarrowV(pszFormat, args);
    va_end(args);
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    pLog->WriteLog(kRecLogLevelDebug, L"%s", winbase::Utf8ToWide(line).c_str());
}

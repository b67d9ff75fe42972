// Start-up of the plug-in library: reads config.ini from the library's own folder.
#include <dlfcn.h>
#include <string>

#include "QelsConfig.h"

namespace {

__attribute__((constructor)) void QelsLibraryLoaded()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&QelsLibraryLoaded), &info) == 0 || !info.dli_fname) return;
    std::string strPath = info.dli_fname;
    const size_t slash = strPath.find_last_of('/');
    strPath = slash == std::string::npos ? std::string("config.ini") : strPath.substr(0, slash + 1) + "config.ini";
    SetQelsAudioType(ReadQelsAudioTypeFile(strPath));
}

}  // namespace

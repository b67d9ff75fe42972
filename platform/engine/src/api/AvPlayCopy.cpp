// AVPLAY_CopyFile: a recording file copied by its plug-in when the plug-in has its own copy,
// otherwise by the base layer's CopyFile (which writes through the one atomic writer).
#include <vexor/AvPlayApi.h>

#include "ApiState.h"

#include <pluginhost/PluginHost.h>
#include <win/files.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

using pluginhost::Plugin;

namespace {

std::string BoundedPath(const char* path) { return path ? std::string(path, strnlen(path, 4096)) : std::string(); }

bool SameFile(const char* a, const char* b)
{
    struct stat sa {
    }, sb{};
    if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

AVPLAY_API int AVPLAY_CopyFile(const char* name, const char* source, const char* target, int failIfExists)
{
    if (!source || !source[0] || !target || !target[0]) return AVPLAY_FAIL;
    std::string src = BoundedPath(source), dst = BoundedPath(target);
    struct stat st {};
    if (stat(src.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return AVPLAY_FAIL;
    if (src == dst || SameFile(src.c_str(), dst.c_str()))
        return AVPLAY_FAIL;  // copying a file onto itself would truncate it
    bool exists = stat(dst.c_str(), &st) == 0;
    if (exists && failIfExists) return AVPLAY_FAIL;
    Plugin* plugin = vexor::ApiFindPlugin(name);
    if (plugin && plugin->Api().FECopyFile)
        return plugin->Api().FECopyFile(src.c_str(), dst.c_str(), failIfExists) == 0 ? AVPLAY_OK : AVPLAY_FAIL;
    return CopyFileA(src.c_str(), dst.c_str(), failIfExists ? TRUE : FALSE) ? AVPLAY_OK : AVPLAY_FAIL;
}

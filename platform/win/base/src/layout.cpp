/*
 * Finds folders relative to the running program. It reads the program's own folder from
 * /proc/self/exe, then picks the folder for runtime files and the folder for plug-ins. Each choice
 * prefers a folder beside the program and falls back to an installed layout under share or lib
 * when only that one holds the marker.
 */
#include "win/layout.h"

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <system_error>

namespace winbase {

namespace {

std::string WithSlash(std::string s)
{
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

bool IsFolder(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

// <programFolder>/<sub>/ when it holds `marker`, else <programFolder>/<installed>/ when that does, else
// <programFolder>/<sub>/.
std::string Choose(const std::string& programFolder, const char* sub, const char* installed, const char* marker)
{
    const std::string base = WithSlash(programFolder);
    // lexically_normal folds "." and ".." parts, so a sub of "." with base "/opt/app/" gives
    // "/opt/app/" again, not "/opt/app/./".
    const std::string here = WithSlash(std::filesystem::path(base + sub).lexically_normal().string());
    if (IsFolder(here + marker)) return here;
    const std::string there = WithSlash(std::filesystem::path(base + installed).lexically_normal().string());
    // When neither candidate holds the marker, the folder beside the program is returned.
    return IsFolder(there + marker) ? there : here;
}

}  // namespace

std::string ProgramFolder()
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink writes no terminator, so its length is used as it is; on failure the empty result
    // makes both folder functions below fall back.
    if (n <= 0) return std::string();
    const std::string exe(buf, static_cast<size_t>(n));
    const size_t slash = exe.find_last_of('/');
    // The trailing slash is kept: "/usr/bin/app" gives "/usr/bin/".
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

std::string RuntimeFileFolder(const std::string& programFolder)
{
    if (programFolder.empty()) return std::string();
    return Choose(programFolder, ".", "../share/korvane", "language");
}

std::string PluginFolder(const std::string& programFolder)
{
    if (programFolder.empty()) return std::string("plugins/");
    // The marker "." makes any existing folder qualify.
    return Choose(programFolder, "plugins", "../lib/korvane/plugins", ".");
}

}  // namespace winbase

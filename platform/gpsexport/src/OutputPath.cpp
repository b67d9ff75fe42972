/*
 * Picks the first free output name in a folder and reserves it in a process-wide set under one
 * lock, so that two exports never get the same name while neither file exists yet.
 */
#include "OutputPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>

namespace gpsexport {
namespace {

std::mutex& ReservedLock()
{
    static std::mutex lock;
    return lock;
}

std::set<std::string>& Reserved()
{
    static std::set<std::string> names;
    return names;
}

}  // namespace

std::string ReserveUniquePath(const std::string& base, const std::string& ext)
{
    const size_t slash = base.rfind('/');
    // "a/b" gives "a", "/x" gives "/", and a bare "x" gives ".".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : base.substr(0, slash);
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::access(folder.c_str(), W_OK | X_OK) != 0)
        return {};
    std::lock_guard<std::mutex> lock(ReservedLock());
    // At most 100000 names are tried; when all are taken the result is empty.
    for (int n = 0; n < 100000; ++n) {
        const std::string path = n == 0 ? base + ext : base + "_" + std::to_string(n) + ext;
        if (Reserved().count(path) != 0) continue;
        // Anything there, a dangling link too, takes the name.
        if (::lstat(path.c_str(), &st) == 0) continue;
        // Any failure other than ENOENT gives up rather than picking a name that may already
        // exist.
        if (errno != ENOENT) return {};
        Reserved().insert(path);
        return path;
    }
    return {};
}

void ReleasePath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(ReservedLock());
    Reserved().erase(path);
}

std::string AbsolutePath(const std::string& path)
{
    std::error_code ec;
    const auto abs = std::filesystem::absolute(path, ec);
    // On error the path is returned as given.
    return ec ? path : abs.lexically_normal().string();
}

}  // namespace gpsexport

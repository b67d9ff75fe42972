#include "OutputPath.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace gpsexport {

std::string ReserveUniquePath(const std::string& base, const std::string& ext)
{
    for (int n = 0; n < 100000; ++n) {
        const std::string path = n == 0 ? base + ext : base + "_" + std::to_string(n) + ext;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) return {};
    }
    return {};
}

std::string AbsolutePath(const std::string& path)
{
    std::error_code ec;
    const auto abs = std::filesystem::absolute(path, ec);
    return ec ? path : abs.lexically_normal().string();
}

}  // namespace gpsexport

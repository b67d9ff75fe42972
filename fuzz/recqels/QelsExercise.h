#pragma once
// What both fuzz targets of the .h264 reader do with the file they made: open it, read it to its
// end, seek across its span and step by key frames both ways.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "FileQels.h"

namespace qelsfuzz {

// The anonymous file the reader opens by path, emptied for each input.
inline int EmptyFile()
{
    static const int fd = memfd_create("qels-fuzz", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0) return -1;
    return fd;
}

inline bool WriteAt(int fd, const uint8_t* data, size_t size, off_t offset)
{
    return size == 0 || pwrite(fd, data, size, offset) == static_cast<ssize_t>(size);
}

inline int Exercise(int fd)
{
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    CFileQels file;
    if (file.Open(path.c_str(), 0, 0, 0, 0) != 0) return 0;
    _tagFrameHeader f{}, i{};
    uint64_t sum = 0;
    for (int n = 0; n < 100000 && file.ReadFrame(&f, &i) == 0; ++n) {
        if (f.nLength > 0) sum += f.pData[0] + f.pData[f.nLength - 1];
        if (i.nLength > 0) sum += i.pData[i.nLength - 1];
    }
    _tagRecFileInfo info;
    file.GetFileInfo(&info);
    for (int k = 0; k <= 3; ++k) {
        const double t = static_cast<double>(info.llStartTime) +
                         (static_cast<double>(info.llEndTime) - static_cast<double>(info.llStartTime)) / 3 * k;
        const int64_t at = t >= 9.2e18 ? INT64_MAX : t <= -9.2e18 ? INT64_MIN : static_cast<int64_t>(t);
        if (file.SeekIFrame(at, 0) == 0 && file.ReadFrame(&f, &i) == 0 && f.nLength > 0) sum += f.pData[0];
    }
    for (int n = 0; n < 1000 && file.BackwardIFrame(&f, &i) == 0; ++n)
        sum += static_cast<uint64_t>(f.nLength);
    for (int n = 0; n < 1000 && file.ForwardIFrame(&f, &i) == 0; ++n)
        sum += static_cast<uint64_t>(f.nLength);
    return sum == 0xFFFFFFFFFFFFFFFFull ? 1 : 0;
}

}  // namespace qelsfuzz

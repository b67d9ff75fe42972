// libFuzzer target of the .h264 reader: the input is the packet region of a recording (a valid
// header is put in front), exercised by reading, seeking and key-frame stepping.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "FileQels.h"

namespace {

// The 592 header bytes; the rest of the first 64 KB is a hole that reads as zeros.
std::vector<uint8_t> Header(uint32_t endOfData)
{
    std::vector<uint8_t> h(592, 0);
    h[37] = 26, h[38] = 12, h[39] = 14, h[40] = 10;
    std::memcpy(h.data() + 80, "QTZ_DVR_10XX", 12);
    std::memcpy(h.data() + 68, &endOfData, 4);
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int fd = memfd_create("qels-fuzz", 0);
    if (fd < 0) return 0;
    // The first byte chooses whether the header bounds the data (and where).
    uint32_t endOfData = 0;
    if (size > 0 && (data[0] & 1)) endOfData = 0x10000 + static_cast<uint32_t>(size * data[0] / 255);
    const std::vector<uint8_t> header = Header(endOfData);
    if (ftruncate(fd, 0) != 0 || pwrite(fd, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()) ||
        pwrite(fd, data, size, 0x10000) != static_cast<ssize_t>(size))
        return 0;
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

// libFuzzer target of the .h264 reader: the input is the packet region of a recording (a valid
// header is put in front), exercised by reading, seeking and key-frame stepping.
#include <cstdint>
#include <cstring>
#include <vector>

#include "QelsExercise.h"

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
    const int fd = qelsfuzz::EmptyFile();
    if (fd < 0) return 0;
    // The first byte chooses whether the header bounds the data (and where).
    uint32_t endOfData = 0;
    if (size > 0 && (data[0] & 1)) endOfData = 0x10000 + static_cast<uint32_t>(size * data[0] / 255);
    const std::vector<uint8_t> header = Header(endOfData);
    if (!qelsfuzz::WriteAt(fd, header.data(), header.size(), 0) || !qelsfuzz::WriteAt(fd, data, size, 0x10000))
        return 0;
    return qelsfuzz::Exercise(fd);
}

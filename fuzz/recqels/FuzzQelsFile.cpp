// libFuzzer target of the .h264 reader on whole files, header included: the input is a recording
// with the hole between its 592-byte header and its packets at 64 KB left out. An input that ends
// inside the header is a file cut short there; one of exactly the header is a file without packets
// that ends before the packets would start.
#include <cstdint>

#include "QelsExercise.h"

namespace {
constexpr size_t kHeaderSize = 592;
constexpr off_t kDataStart = 0x10000;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = qelsfuzz::EmptyFile();
    if (fd < 0) return 0;
    const size_t header = size < kHeaderSize ? size : kHeaderSize;
    if (!qelsfuzz::WriteAt(fd, data, header, 0) || !qelsfuzz::WriteAt(fd, data + header, size - header, kDataStart))
        return 0;
    return qelsfuzz::Exercise(fd);
}

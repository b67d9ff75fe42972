// Feeds arbitrary bytes to the AVI reader as a file and drives every reading operation.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "reader/FileH264.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reader opens files by path: the input lives in an anonymous memory file.
    const int fd = memfd_create("recvrn-fuzz", 0);
    if (fd < 0) return 0;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    {
        CFileH264 file;
        if (file.Open(path.c_str(), 0, 0, 0, 0) == 0) {
            _tagFrameHeader frame{}, info{};
            for (int i = 0; i < 100000 && file.ReadFrame(&frame, &info) == 0; ++i) {
                // Every byte handed out must be readable.
                if (frame.nLength > 0) (void)*(volatile const uint8_t*)(frame.pData + frame.nLength - 1);
            }
            file.SeekIFrame(CFileH264::kStartTime + 1000000, 0);
            file.ReadFrame(&frame, &info);
            file.SeekBegin();
            for (int i = 0; i < 3; ++i)
                file.BackwardIFrame(&frame, &info);
            for (int i = 0; i < 4; ++i)
                file.ForwardIFrame(&frame, &info);
            for (int i = 0; i < 100 && file.ReadFrame(&frame, &info) == 0; ++i) {}
        }
    }
    close(fd);
    return 0;
}

// The remembered-password file: format, checks and the atomic private write.
#include "AuthzFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "win/ByteOrder.h"
#include "win/files.h"

namespace authz {
namespace {

// Added to the password bytes on writing, subtracted on reading.
constexpr char kScramble[kEntrySize + 1] = "7302915864027391584601837295163048297516";
static_assert(sizeof(kScramble) == kEntrySize + 1);

}  // namespace

std::vector<unsigned char> Serialize(bool remembered, const Entry& entry)
{
    std::vector<unsigned char> out(remembered ? kFileSize : kHeaderSize, 0);
    size_t length = 0;
    if (remembered) {
        length = strnlen(entry.data(), kEntrySize);
        if (length > kMaxLength) length = kMaxLength;
        for (size_t i = 0; i < length; ++i) {
            out[kHeaderSize + i] = static_cast<unsigned char>(static_cast<unsigned char>(entry[i]) +
                                                              static_cast<unsigned char>(kScramble[i]));
        }
    }
    winbase::StoreLe32(out.data(), kMagic);
    winbase::StoreLe32(out.data() + 8, static_cast<uint32_t>(length));
    return out;
}

bool Parse(const unsigned char* data, size_t size, Entry* entry)
{
    if (data == nullptr || entry == nullptr || size < kFileSize) return false;
    if (winbase::LoadLe32(data) != kMagic) return false;
    uint32_t length = winbase::LoadLe32(data + 8);
    // A damaged or foreign length must not let later code read past the entry.
    if (length > kMaxLength) return false;
    entry->fill(0);
    for (uint32_t i = 0; i < length; ++i) {
        (*entry)[i] = static_cast<char>(
            static_cast<unsigned char>(data[kHeaderSize + i] - static_cast<unsigned char>(kScramble[i])));
    }
    return true;
}

bool WriteFileAtomic(const std::string& path, const std::vector<unsigned char>& bytes)
{
    // Readable by the user alone: it holds the password entries.
    return winbase::WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                    0600);
}

bool ReadFileBytes(const std::string& path, size_t maxBytes, std::vector<unsigned char>* out)
{
    out->clear();
    // A named pipe or device in the file's place is refused without waiting on it.
    int fd = winbase::OpenRegularFile(path.c_str());
    if (fd < 0) return false;
    out->resize(maxBytes);
    size_t got = 0;
    while (got < maxBytes) {
        ssize_t r = ::read(fd, out->data() + got, maxBytes - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    ::close(fd);
    out->resize(got);
    return true;
}

}  // namespace authz

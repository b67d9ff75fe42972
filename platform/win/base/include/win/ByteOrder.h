// Little-endian fields of files and messages, read and written byte by byte so that neither the
// host's byte order nor the field's alignment matters. The caller has checked that the bytes are
// there; these never look past the field's own width.
#pragma once

#include <cstdint>

namespace winbase {

inline uint16_t LoadLe16(const void* at)
{
    const auto* p = static_cast<const uint8_t*>(at);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t LoadLe32(const void* at)
{
    const auto* p = static_cast<const uint8_t*>(at);
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t LoadLe64(const void* at)
{
    const auto* p = static_cast<const uint8_t*>(at);
    return static_cast<uint64_t>(LoadLe32(p)) | (static_cast<uint64_t>(LoadLe32(p + 4)) << 32);
}

inline void StoreLe16(void* at, uint16_t v)
{
    auto* p = static_cast<uint8_t*>(at);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void StoreLe32(void* at, uint32_t v)
{
    auto* p = static_cast<uint8_t*>(at);
    StoreLe16(p, static_cast<uint16_t>(v));
    StoreLe16(p + 2, static_cast<uint16_t>(v >> 16));
}

inline void StoreLe64(void* at, uint64_t v)
{
    auto* p = static_cast<uint8_t*>(at);
    StoreLe32(p, static_cast<uint32_t>(v));
    StoreLe32(p + 4, static_cast<uint32_t>(v >> 32));
}

}  // namespace winbase

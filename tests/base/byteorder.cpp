#include <gtest/gtest.h>

#include <cstring>

#include "win/ByteOrder.h"

using winbase::LoadLe16;
using winbase::LoadLe32;
using winbase::LoadLe64;
using winbase::StoreLe16;
using winbase::StoreLe32;
using winbase::StoreLe64;

namespace {

struct LeCase {
    const char* name;
    uint8_t bytes[8];
    uint16_t v16;
    uint32_t v32;
    uint64_t v64;
};

// High bits set in every position catch a byte that is sign-extended or shifted as int.
const LeCase kCases[] = {
    {"zero", {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0},
    {"one", {1, 0, 0, 0, 0, 0, 0, 0}, 1, 1, 1},
    {"ascending", {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, 0x0201, 0x04030201u, 0x0807060504030201ull},
    {"high bits", {0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87}, 0x8180, 0x83828180u, 0x8786858483828180ull},
    {"all ones", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFF, 0xFFFFFFFFu, ~0ull},
    {"top byte only", {0, 0, 0, 0xFF, 0, 0, 0, 0xFF}, 0, 0xFF000000u, 0xFF000000FF000000ull},
};

}  // namespace

// Each case is read at every offset of a wider buffer, so an unaligned field reads the same.
TEST(ByteOrder, LoadsAtAnyAlignment)
{
    for (const LeCase& c : kCases) {
        for (size_t offset = 0; offset < 8; ++offset) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(offset));
            uint8_t buf[16];
            std::memset(buf, 0xA5, sizeof buf);
            std::memcpy(buf + offset, c.bytes, 8);
            EXPECT_EQ(LoadLe16(buf + offset), c.v16);
            EXPECT_EQ(LoadLe32(buf + offset), c.v32);
            EXPECT_EQ(LoadLe64(buf + offset), c.v64);
        }
    }
}

// A store writes the field's bytes in order and not one byte more; a load gives the value back.
TEST(ByteOrder, StoresExactlyTheFieldWidth)
{
    for (const LeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        for (size_t width : {2u, 4u, 8u}) {
            uint8_t buf[12];
            std::memset(buf, 0xA5, sizeof buf);
            uint8_t* at = buf + 1;
            if (width == 2)
                StoreLe16(at, c.v16);
            else if (width == 4)
                StoreLe32(at, c.v32);
            else
                StoreLe64(at, c.v64);
            EXPECT_EQ(std::memcmp(at, c.bytes, width), 0) << width;
            EXPECT_EQ(buf[0], 0xA5) << width;
            EXPECT_EQ(buf[1 + width], 0xA5) << width;
            EXPECT_EQ(width == 2   ? uint64_t(LoadLe16(at))
                      : width == 4 ? uint64_t(LoadLe32(at))
                                   : LoadLe64(at),
                      width == 2   ? uint64_t(c.v16)
                      : width == 4 ? uint64_t(c.v32)
                                   : c.v64);
        }
    }
}

// One information frame built block by block as a recorder writes it: each Add sets the block's
// flag, appends it and grows the frame's own length.
#pragma once

#include <cstdint>
#include <cstring>

#include "RecRecords.h"

struct BFrameMaker {
    _tagBFrame frame{};
    int used = 4;  // the 16-bit flags and the 16-bit length
    template <typename Block> BFrameMaker& Add(uint16_t flag, const Block& b)
    {
        frame.wFlags |= flag;
        std::memcpy(reinterpret_cast<uint8_t*>(&frame) + used, &b, sizeof(b));
        used += static_cast<int>(sizeof(b));
        frame.wLength = static_cast<uint16_t>(used);
        return *this;
    }
};

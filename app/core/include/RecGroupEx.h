// The application's group record: the engine's group followed by the path of its thumbnail.
#pragma once

#include <cstddef>

#include "RecRecords.h"

struct _tagRecGroupEx {
    _tagRecGroup group;   // as the engine delivered it; the first 4596 bytes go back to the engine
    char szPicPath[260];  // narrow thumbnail path, empty until a thumbnail has been made
};

static_assert(sizeof(_tagRecGroupEx) == 4856);
static_assert(offsetof(_tagRecGroupEx, group) == 0);
static_assert(offsetof(_tagRecGroupEx, szPicPath) == 4596);

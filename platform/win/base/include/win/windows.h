// Everything of the Qt-free base layer.
#pragma once

#include "win/types.h"
#include "win/error.h"
#include "win/cstring.h"
#include "win/text.h"
#include "win/tchar.h"
#include "win/profile.h"
#include "win/files.h"
#include "win/time.h"
#include "win/sync.h"
#include "win/module.h"
#include "win/registry.h"

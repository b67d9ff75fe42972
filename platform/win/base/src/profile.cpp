#include "win/windows.h"

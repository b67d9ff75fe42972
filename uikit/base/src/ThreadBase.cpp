#include "ThreadBase.h"

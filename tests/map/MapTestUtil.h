// Helpers shared by the map tests.
#pragma once

#include <functional>

#include <QtTestSupport.h>

namespace maptest {

// Processes events until cond holds or the (generous) timeout passes; returns cond().
inline bool WaitFor(const std::function<bool()>& cond, int timeoutMs = 20000) { return PumpUntil(cond, timeoutMs); }

}  // namespace maptest

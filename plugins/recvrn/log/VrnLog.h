#pragma once
// The AVI reader's diagnostic lines. They go to the plug-in's log writer at the debug level, below
// the level LOG.INI asks for by default, so nobody sees them unless the log is turned up; a host
// program's standard output is no place for them (a player started from a terminal would fill it).

#include <LogFile.h>

namespace recvrn {

inline constexpr int kLogLevelDebug = 1;

// printf-style; nothing is formatted when the writer's level is above the debug level.
void DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The writer the lines go to (default: the plug-in's own, module "recvrn"); null
// restores the default. Returns the previous one. For tests.
CLogFile* SetDebugLogWriter(CLogFile* writer);

}  // namespace recvrn

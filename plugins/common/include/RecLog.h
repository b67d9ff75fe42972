// Diagnostic lines of the code both plug-ins share (skipped paths, files that do not open).
//
// They go to the plug-in's own log writer at the debug level, below the level LOG.INI asks for by
// default, so nobody sees them unless the log is turned up. Never to standard error: the host
// program's terminal or the desktop's journal is no place for them.
#pragma once

#include <LogFile.h>

inline constexpr int kRecLogLevelDebug = 1;

// printf-style, one line; nothing is formatted when the writer's level is above the debug level.
void RecDebugLog(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

// The writer the lines go to (default: the plug-in's own, named after the plug-in's file); null
// restores the default. Returns the previous one. For tests.
CLogFile* SetRecLogWriter(CLogFile* pWriter);

// Diagnostics of the base layer: errors a caller cannot tell from a return value alone (why a
// settings file was not written). They go to standard error unless the program routes them
// into its own log.
#pragma once

namespace winbase {

// Receives one finished line (no line end). Called on the thread that reports.
using DiagnosticSink = void (*)(const char* line);

// nullptr restores standard error. Returns the previous sink.
DiagnosticSink SetDiagnosticSink(DiagnosticSink sink);
void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace winbase

/*
 * Formats a report into a 1024-byte buffer (longer text is cut), escapes control characters so it
 * stays one line, and hands it to the sink set last, or else writes it with a newline to stderr.
 */
#include "win/diag.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "win/text.h"

namespace winbase {
namespace {

std::atomic<DiagnosticSink> g_sink{nullptr};

}  // namespace

DiagnosticSink SetDiagnosticSink(DiagnosticSink sink) { return g_sink.exchange(sink); }

void LogError(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // One report is one line, whatever the names in it hold.
    const std::string escaped = EscapeControlChars(line);
    if (DiagnosticSink sink = g_sink.load()) {
        sink(escaped.c_str());
        return;
    }
    const std::string text = escaped + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace winbase

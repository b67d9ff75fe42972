// The base layer's diagnostics: one report is one line, whatever the names in it hold.
#include "win/diag.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string g_last;
void Keep(const char* line) { g_last = line; }

TEST(Diag, ControlCharactersInAReportAreEscaped)
{
    struct Case {
        const char* name;
        const char* written;
    };
    const Case cases[] = {
        {"a\nforged line", "a\\nforged line"},
        {"\r\t\x01\x1f\x7f", "\\r\\t\\x01\\x1f\\x7f"},
        {"\xE4\xB8\xAD ~ \\n", "\xE4\xB8\xAD ~ \\n"},  // anything else as it is
    };
    const winbase::DiagnosticSink previous = winbase::SetDiagnosticSink(Keep);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        winbase::LogError("Settings file not written: %s", c.name);
        EXPECT_EQ(std::string("Settings file not written: ") + c.written, g_last);
    }
    winbase::SetDiagnosticSink(previous);
}

}  // namespace

/*
 * Checks xls::Utf8ToUtf16 against a table: well-formed sequences of one to four bytes, with four
 * bytes becoming a surrogate pair, and malformed input that must give U+FFFD, as each case's
 * expected output shows.
 */
#include <gtest/gtest.h>

#include "xls/Utf16.h"

namespace {

// `what` labels a failing case; `in` holds UTF-8 bytes and `out` the expected UTF-16 units.
struct Case {
    const char* what;
    std::string in;
    std::u16string out;
};

TEST(XlsUtf16, ConvertsAndReplacesMalformedInput)
{
    const Case cases[] = {
        {"ascii", "GPS 1,2", u"GPS 1,2"},
        {"two and three bytes", "\xC3\xA9\xE6\x96\x87", u"\u00E9\u6587"},
        {"four bytes become a surrogate pair", "\xF0\x9F\x9A\x97", u"\U0001F697"},
        {"stray continuation byte",
         "a\x80"
         "b",
         u"a\uFFFD"
         "b"},
        {"truncated at the end", "a\xE6\x96", u"a\uFFFD"},
        {"sequence cut by ascii",
         "\xE6"
         "A",
         u"\uFFFD"
         "A"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD"},
        {"invalid lead byte", "\xFF", u"\uFFFD"},
        {"embedded NUL kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    // The last case uses explicit lengths so the embedded NUL is kept on both sides.
    for (const auto& c : cases)
        EXPECT_EQ(xls::Utf8ToUtf16(c.in), c.out) << c.what;
}

}  // namespace

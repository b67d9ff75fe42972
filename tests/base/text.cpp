#include <gtest/gtest.h>

#include "win/error.h"
#include "win/text.h"

TEST(Text, Utf8RoundTripAndReplacement)
{
    const std::wstring samples[] = {L"", L"plain", L"\u00E9\u4E2D\u6587", L"\U0001F600 astral",
                                    std::wstring(L"nul\0in", 6)};
    for (const auto& w : samples)
        EXPECT_EQ(winbase::Utf8ToWide(winbase::WideToUtf8(w)), w);

    struct Row {
        std::string bytes;
        std::wstring want;
    };
    const Row bad[] = {
        {"a\xFF"
         "b",
         L"a\uFFFDb"},                                      // byte never valid
        {"\xC3", L"\uFFFD"},                                // sequence cut at the end
        {"\xC0\xAF", L"\uFFFD\uFFFD"},                      // overlong '/'
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
        {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
    };
    for (const Row& r : bad) {
        EXPECT_FALSE(winbase::IsValidUtf8(r.bytes));
        EXPECT_EQ(winbase::Utf8ToWide(r.bytes), r.want);
    }
    // A lone surrogate in wide text cannot be encoded.
    EXPECT_EQ(winbase::WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
}

TEST(Text, MultiByteToWideCharWindowsRules)
{
    const char* src = "h\xC3\xA9";                                       // "hé": 3 bytes, 2 characters
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, src, -1, nullptr, 0), 3);  // with the terminator
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, src, 3, nullptr, 0), 2);    // without
    wchar_t buf[8];
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, src, -1, buf, 8), 3);
    EXPECT_STREQ(buf, L"h\u00E9");
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, src, -1, buf, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, buf, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xFF", 2, buf, 8), 2);
    EXPECT_EQ(buf[1], L'\uFFFD');
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, src, 0, buf, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    char nb[8];
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"h\u00E9", -1, nullptr, 0), 4);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"h\u00E9", -1, nb, 8), 4);
    EXPECT_STREQ(nb, "h\xC3\xA9");
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"h\u00E9", -1, nb, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    // Code page 936 goes through GB18030.
    EXPECT_EQ(MultiByteToWideChar(CP_GB, 0, "\xD6\xD0\xCE\xC4", 4, buf, 8), 2);
    EXPECT_EQ(std::wstring(buf, 2), L"\u4E2D\u6587");
    EXPECT_EQ(WideCharToMultiByte(CP_GB, 0, L"\u4E2D\u6587", 2, nb, 8), 4);
    EXPECT_EQ(std::string(nb, 4), "\xD6\xD0\xCE\xC4");
}

TEST(Text, RecordingTextFallsBackToGb18030)
{
    struct Row {
        std::string field;  // fixed-size field as stored
        std::wstring want;
    };
    const Row rows[] = {
        {std::string("\xE4\xB8\xAD\xE6\x96\x87", 6), L"\u4E2D\u6587"},  // valid UTF-8 stays
        {std::string("\xD6\xD0\xCE\xC4", 4), L"\u4E2D\u6587"},          // GBK/GB18030 bytes
        {std::string("\xBE\xA9"
                     "A12345\0junk\xFF",
                     13),
         L"\u4EAC"
         L"A12345"},                                      // plate: stops at NUL
        {std::string("ABC\0\xFF\xFF", 6), L"ABC"},        // junk after NUL ignored
        {std::string("\x81\x30\x81\x30", 4), L"\u0080"},  // four-byte GB18030
        {std::string(), L""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(winbase::DecodeRecordingText(r.field.data(), r.field.size()), r.want);
        EXPECT_EQ(winbase::RecordingTextToUtf8(r.field.data(), r.field.size()), winbase::WideToUtf8(r.want));
    }
    // A field without a terminator is read to its size only.
    const char field[4] = {'A', 'B', 'C', 'D'};
    EXPECT_EQ(winbase::DecodeRecordingText(field, 3), L"ABC");
    EXPECT_EQ(winbase::DecodeRecordingText(nullptr, 10), L"");
    // Bytes that are neither UTF-8 nor GB18030 do not stop the rest from decoding.
    std::wstring mixed = winbase::DecodeRecordingText("\xFF"
                                                      "ok",
                                                      3);
    EXPECT_NE(mixed.find(L"ok"), std::wstring::npos);
}

TEST(Text, XmlEscapeTable)
{
    struct Row {
        const char* in;
        const char* out;
    };
    const Row rows[] = {
        {"plain", "plain"},
        {"a&b", "a&amp;b"},
        {"<script>", "&lt;script&gt;"},
        {"say \"hi\" 'there'", "say &quot;hi&quot; &apos;there&apos;"},
        {"tab\tnl\ncr\r", "tab\tnl\ncr\r"},
        {"bell\x07"
         "esc\x1b",
         "bell esc "},
        {"\xe4\xba\xac"
         "A",
         "\xe4\xba\xac"
         "A"},  // UTF-8 passes unchanged
    };
    for (const Row& r : rows) {
        EXPECT_EQ(winbase::XmlEscape(r.in), r.out) << r.in;
    }
}

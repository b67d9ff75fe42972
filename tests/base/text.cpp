#include <gtest/gtest.h>

#include "win/error.h"
#include "win/text.h"

TEST(Text, Utf8RoundTripAndByteEscapes)
{
    const std::wstring samples[] = {L"", L"plain", L"\u00E9\u4E2D\u6587", L"\U0001F600 astral",
                                    std::wstring(L"nul\0in", 6)};
    for (const auto& w : samples)
        EXPECT_EQ(winbase::Utf8ToWide(winbase::WideToUtf8(w)), w);

    // Each byte of an invalid sequence is kept as U+DC00 + the byte; as valid UTF-8 it is U+FFFD.
    struct Row {
        std::string bytes;
        std::wstring want;
    };
    const Row bad[] = {
        {"a\xFF"
         "b",
         L"a\xDCFF"
         L"b"},                                                     // byte never valid
        {"\xC3", L"\xDCC3"},                                        // sequence cut at the end
        {"\xC0\xAF", L"\xDCC0\xDCAF"},                              // overlong '/'
        {"\xED\xA0\x80", L"\xDCED\xDCA0\xDC80"},                    // encoded surrogate
        {"\xF4\x90\x80\x80", L"\xDCF4\xDC90\xDC80\xDC80"},          // above U+10FFFF
        {"\xD6\xD0\xCE\xC4.avi", L"\xDCD6\xDCD0\xDCCE\xDCC4.avi"},  // a GBK name
    };
    for (const Row& r : bad) {
        SCOPED_TRACE(r.bytes);
        EXPECT_FALSE(winbase::IsValidUtf8(r.bytes));
        EXPECT_EQ(winbase::Utf8ToWide(r.bytes), r.want);
        EXPECT_EQ(winbase::WideToUtf8(r.want), r.bytes);
        EXPECT_TRUE(winbase::IsValidUtf8(winbase::ValidUtf8(r.bytes)));
    }
    // Surrogates other than the escapes cannot be encoded.
    EXPECT_EQ(winbase::WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(winbase::WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xDC7F))), "\xEF\xBF\xBD");
}

// File names are bytes: every byte sequence comes back unchanged from wide text. All sequences of
// one and two bytes, and of three bytes from a set that covers every kind of lead and follow byte.
TEST(Text, EveryByteSequenceRoundTrips)
{
    int failures = 0;
    const auto check = [&](const std::string& bytes) {
        if (winbase::WideToUtf8(winbase::Utf8ToWide(bytes)) != bytes && ++failures <= 5)
            ADD_FAILURE() << "bytes of length " << bytes.size() << " starting "
                          << int(static_cast<unsigned char>(bytes[0]));
    };
    for (int a = 1; a < 256; ++a) {
        check(std::string(1, static_cast<char>(a)));
        for (int b = 1; b < 256; ++b)
            check(std::string{static_cast<char>(a), static_cast<char>(b)});
    }
    const unsigned char kinds[] = {0x2F, 0x41, 0x7F, 0x80, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2,
                                   0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    for (unsigned char a : kinds)
        for (unsigned char b : kinds)
            for (unsigned char c : kinds)
                for (unsigned char d : kinds)
                    check(std::string{char(a), char(b), char(c), char(d)});
    EXPECT_EQ(failures, 0);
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
        {"Stra\xDF"
         "e&",
         "Stra\xEF\xBF\xBD"
         "e&amp;"},  // a Latin-1 file name: the document stays UTF-8
    };
    for (const Row& r : rows) {
        EXPECT_EQ(winbase::XmlEscape(r.in), r.out) << r.in;
    }
}

/*
 * Checks the Windows-style string layer: CString, CStringA, the FormatWide and FormatNarrow
 * helpers, and the tchar functions. Formatting follows the Windows printf conventions, where the
 * meaning of %s and %S depends on whether the format is wide or narrow. Narrow text going into or
 * out of a CString is UTF-8. Indexes, counts and start positions outside the string are clamped or
 * ignored rather than read past the end, and the _s copy functions truncate and terminate.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "win/cstring.h"
#include "win/tchar.h"

TEST(CString, FormatFollowsWindowsConversions)
{
    CString s;
    struct Row {
        std::wstring got;
        const wchar_t* want;
    };
    const char* utf8 = "\xE4\xB8\xAD\xE6\x96\x87";  // two CJK characters
    int64_t big = -1234567890123LL;
    uint64_t ubig = 0xFFFFFFFFFFFFULL;
    DWORD dw = 0xFFFFFFFFu;
    LONG neg = -5;
    const Row rows[] = {
        {winbase::FormatWide(L"%s|%S", L"wide", "narrow"), L"wide|narrow"},
        {winbase::FormatWide(L"%S", utf8), L"\u4E2D\u6587"},
        {winbase::FormatWide(L"%hs|%ls|%ws", "h", L"l", L"w"), L"h|l|w"},
        {winbase::FormatWide(L"%d %u %x %X %o", -7, 7u, 255, 255, 8), L"-7 7 ff FF 10"},
        {winbase::FormatWide(L"%02d:%02d:%04d", 5, 12, 7), L"05:12:0007"},
        {winbase::FormatWide(L"%ld %lu %lx", neg, dw, dw), L"-5 4294967295 ffffffff"},
        {winbase::FormatWide(L"%lld %I64d %I64u %I64x", big, big, ubig, ubig),
         L"-1234567890123 -1234567890123 281474976710655 ffffffffffff"},
        {winbase::FormatWide(L"%.2f %f %e", 3.14159, 0.5, 1500.0), L"3.14 0.500000 1.500000e+03"},
        {winbase::FormatWide(L"[%5s][%-5s][%.2s]", L"ab", L"ab", L"abcdef"), L"[   ab][ab   ][ab]"},
        {winbase::FormatWide(L"%c%c %C", L'\u00E9', L'x', 'y'), L"\u00E9x y"},
        {winbase::FormatWide(L"100%% %*d|%-*d|", 4, 7, 3, 1), L"100%    7|1  |"},
        {winbase::FormatWide(L"%s", static_cast<const wchar_t*>(nullptr)), L"(null)"},
        {winbase::FormatWide(L"%Iu %zu", static_cast<size_t>(42), static_cast<size_t>(43)), L"42 43"},
        {winbase::FormatWide(L"trailing %"), L"trailing %"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.got, r.want);

    // The narrow helper mirrors this: %S there takes a wide string and writes it as UTF-8, while
    // %s takes narrow text unchanged.
    EXPECT_EQ(winbase::FormatNarrow("%s|%S|%d", "n", L"\u4E2D", 3), "n|\xE4\xB8\xAD|3");
    // A wide field wider than any fixed buffer is kept whole.
    EXPECT_EQ(winbase::FormatWide(L"%700d", 1).size(), 700u);

    // Format replaces the contents; AppendFormat adds the formatted text to the end.
    s.Format(L"%s-%d", L"a", 1);
    s.AppendFormat(L"+%s", L"b");
    EXPECT_EQ(s, L"a-1+b");
}

TEST(CString, ConstructionConversionAndOperators)
{
    // A narrow literal is read as UTF-8 when a wide CString is built from it, and CStringA turns
    // the wide text back into the same UTF-8 bytes.
    CString fromUtf8("gr\xC3\xBC\xC3\x9F");
    EXPECT_EQ(fromUtf8, L"gr\u00FC\u00DF");
    CStringA back(fromUtf8);
    EXPECT_STREQ(back, "gr\xC3\xBC\xC3\x9F");

    CString a(L"abc"), b(L"abd");
    // Comparison is by character code, so "abc" sorts before "abd" at the third character.
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(L"abc" == a);
    EXPECT_EQ(a + L"-" + b + L'!', L"abc-abd!");
    CString c;
    EXPECT_TRUE(c.IsEmpty());
    c += L"x";
    c += L'y';
    EXPECT_EQ(c.GetLength(), 2);
    EXPECT_EQ(c[1], L'y');
    EXPECT_EQ(c[5], L'\0');  // out of range reads give 0, never memory past the end
    c.SetAt(9, L'z');        // and out of range writes do nothing
    EXPECT_EQ(c, L"xy");
    c.Empty();
    EXPECT_TRUE(c.IsEmpty());
    // The character-and-count constructor repeats the character; a null pointer gives an empty
    // string.
    EXPECT_EQ(CString(L'-', 3), L"---");
    EXPECT_EQ(CString(static_cast<const wchar_t*>(nullptr)), L"");
}

TEST(CString, SubstringsAndSearchStayInBounds)
{
    CString s(L"C:/Tools/Viewer.exe");
    struct Row {
        CString got;
        const wchar_t* want;
    };
    // With indexes C=0, :=1, /=2, T=3 and V=9: a negative count gives empty, a count past the end
    // gives the whole string, and Mid(-3, 2) moves the start up to 0 and so gives "C:".
    const Row rows[] = {
        {s.Left(2), L"C:"}, {s.Left(-1), L""},     {s.Left(100), s},          {s.Right(3), L"exe"},
        {s.Right(100), s},  {s.Right(0), L""},     {s.Mid(9), L"Viewer.exe"}, {s.Mid(9, 6), L"Viewer"},
        {s.Mid(100), L""},  {s.Mid(-3, 2), L"C:"}, {s.Mid(3, -1), L""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.got, r.want);
    EXPECT_EQ(s.Find(L'/'), 2);
    // Starting at index 3 skips the '/' at 2 and finds the one at 8; a start past the end gives
    // -1.
    EXPECT_EQ(s.Find(L'/', 3), 8);
    EXPECT_EQ(s.Find(L"Viewer"), 9);
    EXPECT_EQ(s.Find(L"zzz"), -1);
    EXPECT_EQ(s.Find(L"C", 100), -1);
    EXPECT_EQ(s.ReverseFind(L'/'), 8);
    EXPECT_EQ(s.ReverseFind(L'#'), -1);
    // FindOneOf gives the first index holding any of the listed characters (':' at 1).
    // SpanExcluding gives the prefix before the first listed character, or the whole string when
    // there is none.
    EXPECT_EQ(s.FindOneOf(L".:"), 1);
    EXPECT_EQ(s.SpanExcluding(L"/"), L"C:");
    EXPECT_EQ(CString(L"abc").SpanExcluding(L"/"), L"abc");
}

TEST(CString, EditingMembers)
{
    CString s(L"  a-b--c  ");
    // Each trim works on a copy, so s stays the same for the next line; given a character or a
    // set, only those characters are trimmed, not whitespace.
    EXPECT_EQ(CString(s).Trim(), L"a-b--c");
    EXPECT_EQ(CString(s).TrimLeft(), L"a-b--c  ");
    EXPECT_EQ(CString(s).TrimRight(), L"  a-b--c");
    EXPECT_EQ(CString(L"xxaxx").Trim(L'x'), L"a");
    EXPECT_EQ(CString(L"\"q\"").Trim(L"\""), L"q");

    CString r(L"a-b--c");
    // Replace returns how many it replaced: three '-' here. An empty search string replaces
    // nothing and returns 0. Remove likewise counts the three '=' it drops.
    EXPECT_EQ(r.Replace(L"-", L"+="), 3);
    EXPECT_EQ(r, L"a+=b+=+=c");
    EXPECT_EQ(r.Replace(L"", L"x"), 0);
    EXPECT_EQ(r.Remove(L'='), 3);
    EXPECT_EQ(r, L"a+b++c");
    EXPECT_EQ(r.Replace(L'+', L'/'), 3);

    CString m(L"MiXeD \u00C4");
    // Case mapping goes beyond ASCII: lowering turns Ä into ä. In the no-case comparisons, equal
    // strings give 0 and a string that is a prefix of the other sorts first.
    EXPECT_EQ(CString(m).MakeUpper(), L"MIXED \u00C4");
    EXPECT_EQ(CString(m).MakeLower(), L"mixed \u00E4");
    EXPECT_EQ(m.CompareNoCase(L"mixed \u00E4"), 0);
    EXPECT_LT(m.CompareNoCase(L"mixed \u00E4z"), 0);
    EXPECT_GT(m.CompareNoCase(L"mixed"), 0);
    // Compare returns exactly 1 here, not just some positive value.
    EXPECT_EQ(CString(L"b").Compare(L"a"), 1);

    CString ins(L"ac");
    // Inserting past the end appends. Delete(1, 2) then removes "bc", and deleting past the end
    // changes nothing.
    ins.Insert(1, L'b');
    ins.Insert(100, L"de");
    EXPECT_EQ(ins, L"abcde");
    ins.Delete(1, 2);
    EXPECT_EQ(ins, L"ade");
    ins.Delete(10);
    EXPECT_EQ(ins, L"ade");

    CStringA n("MiX");
    EXPECT_STREQ(n.MakeUpper(), "MIX");
}

TEST(CString, TokenizeSkipsEmptyTokens)
{
    // Empty tokens between adjacent or leading delimiters are skipped. pos becomes -1 on the call
    // that finds no more tokens, and the loop tests pos before pushing, so that final empty result
    // is never kept.
    CString s(L";a;;bb; c;");
    std::vector<CString> got;
    int pos = 0;
    for (CString t = s.Tokenize(L";", pos); pos != -1; t = s.Tokenize(L";", pos))
        got.push_back(t);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], L"a");
    EXPECT_EQ(got[1], L"bb");
    EXPECT_EQ(got[2], L" c");
    int end = 100;
    // A start past the end gives an empty token and sets the position to -1.
    EXPECT_EQ(s.Tokenize(L";", end), L"");
    EXPECT_EQ(end, -1);
}

TEST(CString, BufferRoundTrip)
{
    CString s(L"abc");
    // GetBuffer(10) gives room for at least ten characters. ReleaseBuffer() with no length takes
    // the length from the terminating null, while ReleaseBuffer(3) cuts "hEllo" to "hEl".
    wchar_t* p = s.GetBuffer(10);
    wcscpy(p, L"hello");
    s.ReleaseBuffer();
    EXPECT_EQ(s, L"hello");
    EXPECT_EQ(s.GetLength(), 5);
    p = s.GetBuffer(0);
    p[1] = L'E';
    s.ReleaseBuffer(3);
    EXPECT_EQ(s, L"hEl");
    // GetBufferSetLength(2) leaves a terminator at index 2, so the plain ReleaseBuffer that
    // follows measures "hE".
    s.GetBufferSetLength(2);
    s.ReleaseBuffer();
    EXPECT_EQ(s, L"hE");
}

TEST(TChar, SafeCopiesTruncateAndTerminate)
{
    // small holds four characters, so three plus the terminator fit. An overlong copy or append
    // returns nonzero but still leaves the truncated, terminated "abc".
    wchar_t small[4];
    EXPECT_NE(wcscpy_s(small, L"abcdef"), 0);
    EXPECT_STREQ(small, L"abc");
    EXPECT_EQ(wcscpy_s(small, L"ab"), 0);
    EXPECT_NE(wcscat_s(small, L"cd"), 0);
    EXPECT_STREQ(small, L"abc");
    char nb[5];
    // The printf forms return the characters kept: "123456" into four wide characters keeps three,
    // and "hello" into five bytes keeps four.
    EXPECT_EQ(_stprintf_s(small, 4, L"%d", 123456), 3);
    EXPECT_STREQ(small, L"123");
    EXPECT_EQ(sprintf_s(nb, sizeof nb, "%s", "hello"), 4);
    EXPECT_STREQ(nb, "hell");
    EXPECT_EQ(_wcsicmp(L"ABC", L"abc"), 0);
    EXPECT_LT(_stricmp("abc", "ABD"), 0);
    struct {
        const wchar_t* text;
        int want;
    } nums[] = {{L"42", 42}, {L"  -17x", -17}, {L"+3", 3}, {L"x1", 0}, {L"", 0}, {L"99999999999", INT32_MAX}};
    for (auto& n : nums)
        EXPECT_EQ(_wtoi(n.text), n.want) << n.text;
    EXPECT_DOUBLE_EQ(_wtof(L" 1.5e2"), 150.0);
}

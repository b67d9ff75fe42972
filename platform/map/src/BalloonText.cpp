/*
 * Turns a balloon's source text into lines of bold and plain runs. ParseBalloon walks the source
 * once: at '<' MatchTag tries the three tag shapes (break, bold-opening span, closing span), at
 * '&' MatchEntity tries named and numeric references, and anything unmatched is appended as
 * literal text, so stray markup shows as typed. A bold flag set by the opening span and cleared by
 * the closing one decides which run each character joins; spans do not nest. PlainText joins the
 * runs back into one flat string.
 */
#include "BalloonText.h"

#include <cwchar>
#include <cwctype>

namespace corda {
namespace {

// Only the source character is lowered, so word must be written in lower case; a word that runs
// past the end of s fails rather than matching a prefix.
bool StartsWithNoCase(const std::wstring& s, size_t pos, const wchar_t* word)
{
    for (size_t i = 0; word[i]; ++i) {
        if (pos + i >= s.size() || static_cast<wchar_t>(std::towlower(s[pos + i])) != word[i]) return false;
    }
    return true;
}

size_t SkipBlanks(const std::wstring& s, size_t pos)
{
    while (pos < s.size() && (s[pos] == L' ' || s[pos] == L'\t'))
        ++pos;
    return pos;
}

enum class Tag { None, Break, BoldOpen, SpanClose };

// Recognises exactly the tags the program writes; returns the position after the tag.
Tag MatchTag(const std::wstring& s, size_t pos, size_t* end)
{
    // pos is the '<', so names are matched from the next character. Blanks are allowed around '/'
    // and before '>', so '<br>', '<br/>' and '<BR / >' all count as breaks, while '<brx>' stays
    // literal.
    size_t p = pos + 1;
    if (StartsWithNoCase(s, p, L"br")) {
        p = SkipBlanks(s, p + 2);
        if (p < s.size() && s[p] == L'/') p = SkipBlanks(s, p + 1);
        if (p < s.size() && s[p] == L'>') {
            *end = p + 1;
            return Tag::Break;
        }
        return Tag::None;
    }
    if (StartsWithNoCase(s, p, L"/span")) {
        p = SkipBlanks(s, p + 5);
        if (p < s.size() && s[p] == L'>') {
            *end = p + 1;
            return Tag::SpanClose;
        }
        return Tag::None;
    }
    if (StartsWithNoCase(s, p, L"span")) {
        p += 4;
        const size_t afterName = p;
        p = SkipBlanks(s, p);
        // At least one blank must separate span from class, so '<spanclass=...>' stays literal.
        // The value must be a lower-case b between matching quotes: "<span class='b'>" opens bold,
        // "<span class='B'>" does not.
        if (p == afterName || !StartsWithNoCase(s, p, L"class")) return Tag::None;
        p = SkipBlanks(s, p + 5);
        if (p >= s.size() || s[p] != L'=') return Tag::None;
        p = SkipBlanks(s, p + 1);
        // The quote, the b and the closing quote must all exist before they are read.
        if (p + 2 >= s.size()) return Tag::None;
        const wchar_t quote = s[p];
        if ((quote != L'\'' && quote != L'"') || s[p + 1] != L'b' || s[p + 2] != quote) return Tag::None;
        p = SkipBlanks(s, p + 3);
        if (p < s.size() && s[p] == L'>') {
            *end = p + 1;
            return Tag::BoldOpen;
        }
    }
    return Tag::None;
}

// Decodes an entity at s[pos] == '&'; returns 0 when it is none we know.
wchar_t MatchEntity(const std::wstring& s, size_t pos, size_t* end)
{
    // Named entities match case-insensitively, semicolon included. &nbsp; becomes a plain space,
    // which is why trailing blank lines are dropped later.
    static const struct {
        const wchar_t* name;
        wchar_t ch;
    } kNamed[] = {{L"&nbsp;", L' '}, {L"&amp;", L'&'},  {L"&lt;", L'<'},
                  {L"&gt;", L'>'},   {L"&quot;", L'"'}, {L"&apos;", L'\''}};
    for (const auto& e : kNamed) {
        if (StartsWithNoCase(s, pos, e.name)) {
            *end = pos + std::wcslen(e.name);
            return e.ch;
        }
    }
    if (pos + 2 < s.size() && s[pos + 1] == L'#') {
        size_t p = pos + 2;
        const bool hex = p < s.size() && (s[p] == L'x' || s[p] == L'X');
        if (hex) ++p;
        unsigned long value = 0;
        size_t digits = 0;
        // At most seven digits are read, which bounds value; an eighth digit stops the loop, and
        // because it is not ';' the reference stays literal. Example: '&#x41;' reads 4 and 1 as
        // hex, giving 0x41, so 'A' is returned and end points past the ';'.
        while (p < s.size() && digits < 7) {
            const wchar_t c = s[p];
            int d = -1;
            if (c >= L'0' && c <= L'9')
                d = c - L'0';
            else if (hex && c >= L'a' && c <= L'f')
                d = c - L'a' + 10;
            else if (hex && c >= L'A' && c <= L'F')
                d = c - L'A' + 10;
            if (d < 0) break;
            value = value * (hex ? 16 : 10) + static_cast<unsigned long>(d);
            ++digits;
            ++p;
        }
        // Control characters and surrogates are not text; leave such a reference literal.
        const bool printable =
            value >= 0x20 && value != 0x7F && !(value >= 0xD800 && value <= 0xDFFF) && value <= 0x10FFFF;
        // With no digits ('&#;'), no closing ';' or a non-printable value, 0 is returned, so the
        // caller appends the '&' literally and carries on at the next character.
        if (digits > 0 && p < s.size() && s[p] == L';' && printable) {
            *end = p + 1;
            return static_cast<wchar_t>(value);
        }
    }
    return 0;
}

}  // namespace

std::wstring BalloonDoc::PlainText() const
{
    std::wstring out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += L'\n';
        for (const auto& run : lines[i])
            out += run.text;
    }
    return out;
}

BalloonDoc ParseBalloon(const std::wstring& source)
{
    BalloonDoc doc;
    BalloonLine line;
    bool bold = false;
    // Characters reach the line only through append. CR, LF and tab become spaces, other control
    // characters are dropped, and a new run starts whenever the bold state differs from that of
    // the last run.
    auto append = [&](wchar_t c) {
        // Line breaks and tabs in the source are layout of the source, not of the balloon.
        if (c == L'\r' || c == L'\n' || c == L'\t')
            c = L' ';
        else if (c < 0x20 || c == 0x7F)
            return;
        if (line.empty() || line.back().bold != bold) line.push_back({std::wstring(), bold});
        line.back().text += c;
    };
    size_t i = 0;
    while (i < source.size()) {
        const wchar_t c = source[i];
        size_t end = 0;
        if (c == L'<') {
            switch (MatchTag(source, i, &end)) {
            case Tag::Break:
                // A break closes the current line even when it is empty, so 'a<br/><br/>b' gives
                // the lines 'a', '' and 'b'.
                doc.lines.push_back(std::move(line));
                line.clear();
                i = end;
                continue;
            case Tag::BoldOpen:
                bold = true;
                i = end;
                continue;
            case Tag::SpanClose:
                bold = false;
                i = end;
                continue;
            case Tag::None:
                break;
            }
        } else if (c == L'&') {
            const wchar_t decoded = MatchEntity(source, i, &end);
            if (decoded) {
                append(decoded);
                i = end;
                continue;
            }
        }
        append(c);
        ++i;
    }
    // The last line is pushed even when empty; the loop below removes it if it is blank.
    doc.lines.push_back(std::move(line));
    // A line of blanks (the closing &nbsp;) carries nothing to show.
    while (!doc.lines.empty()) {
        bool blank = true;
        for (const auto& run : doc.lines.back())
            blank = blank && run.text.find_first_not_of(L' ') == std::wstring::npos;
        if (!blank) break;
        doc.lines.pop_back();
    }
    return doc;
}

}  // namespace corda

/*
 * Converts text between UTF-8, wide strings and GB18030, and emulates MultiByteToWideChar and
 * WideCharToMultiByte for the UTF-8 code pages and CP_GB. A hand-written decoder and encoder treat
 * each wchar_t as one whole code point; GB18030 goes through iconv, with a replacement for each
 * unit it cannot convert. Utf8ToWide and WideToUtf8 run in escape mode, so invalid bytes travel as
 * U+DC80-U+DCFF and come back as the same bytes. ValidUtf8 and the Win32 functions put U+FFFD in
 * their place and report it. DecodeRecordingText picks UTF-8 when the bytes are valid and GB18030
 * otherwise.
 */
#include "win/text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "win/error.h"

namespace winbase {
namespace {

constexpr wchar_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at s[i]; returns the code point or -1 for an invalid sequence (then
// *len is the number of bytes to skip: 1).
long DecodeOne(std::string_view s, size_t i, size_t* len)
{
    // Lead bytes 0xC0, 0xC1 and 0xF5-0xFF reach the final else. The first two could only start
    // overlong forms, and the rest would start code points past U+10FFFF.
    unsigned char c = static_cast<unsigned char>(s[i]);
    *len = 1;
    if (c < 0x80) return c;
    int extra;
    long cp;
    long min;
    if (c >= 0xC2 && c <= 0xDF) {
        extra = 1;
        cp = c & 0x1F;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2;
        cp = c & 0x0F;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3;
        cp = c & 0x07;
        min = 0x10000;
    } else
        return -1;
    // The sequence needs extra more bytes after i. For example, "\xE2\x82" (size 2, extra 2) ends
    // short and is invalid.
    if (i + static_cast<size_t>(extra) >= s.size()) return -1;
    for (int k = 1; k <= extra; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((cc & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // min rejects overlong forms: E0 80 80 decodes to 0, which is below 0x800. UTF-16 surrogate
    // values are refused as well.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    *len = static_cast<size_t>(extra) + 1;
    return cp;
}

// Byte b (0x80-0xFF) of an invalid sequence as a wide character and back: the low surrogates
// U+DC80-U+DCFF, which valid UTF-8 never yields, so that any bytes (a file name on Linux is bytes)
// come back unchanged from wide text.
constexpr wchar_t kEscapeBase = 0xDC00;
// Bytes below 0x80 always decode, so only 0x80-0xFF ever become escapes, and U+DC00-U+DC7F are not
// treated as escapes.
bool IsEscape(unsigned long cp) { return cp >= 0xDC80 && cp <= 0xDCFF; }

// bad: set when an invalid sequence was met. escape: invalid bytes become escapes instead of
// U+FFFD.
std::wstring Utf8Decode(std::string_view s, bool* bad, bool escape = false)
{
    std::wstring out;
    // Each pass consumes at least one byte and pushes one unit, so the result is never longer than
    // s.
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        size_t len;
        long cp = DecodeOne(s, i, &len);
        if (cp < 0) {
            // Only the first byte is consumed (len stays 1), so the bytes after it are tried again
            // as a new sequence. In escape mode, byte 0xFF becomes U+DCFF.
            out.push_back(escape ? static_cast<wchar_t>(kEscapeBase + static_cast<unsigned char>(s[i])) : kReplacement);
            if (bad) *bad = true;
        } else {
            out.push_back(static_cast<wchar_t>(cp));
        }
        i += len;
    }
    return out;
}

// escape: the escapes of Utf8Decode become their bytes again instead of U+FFFD.
std::string Utf8Encode(std::wstring_view s, bool* bad, bool escape = false)
{
    std::string out;
    out.reserve(s.size());
    for (wchar_t wc : s) {
        // Going through uint32_t keeps a signed wchar_t from sign-extending.
        unsigned long cp = static_cast<unsigned long>(static_cast<uint32_t>(wc));
        // Escapes are tested before the surrogate check below, which would otherwise turn them
        // into U+FFFD.
        if (escape && IsEscape(cp)) {
            out.push_back(static_cast<char>(cp - kEscapeBase));
            continue;
        }
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            cp = kReplacement;
            if (bad) *bad = true;
        }
        // Example: U+20AC takes the three-byte branch, giving 0xE0|0x2, 0x80|0x02 and 0x80|0x2C,
        // that is E2 82 AC.
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// Converts with iconv; bytes (or characters) it cannot convert are replaced and skipped.
template <typename In, typename Out>
std::basic_string<Out> IconvConvert(const char* to, const char* from, const In* data, size_t count,
                                    const Out* replacement, size_t replacementLen, bool* bad)
{
    std::basic_string<Out> out;
    // If iconv does not know the pair of encodings, the result is empty and bad is set.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        if (bad) *bad = true;
        return out;
    }
    // iconv takes a non-const char**, but the input is only read through it.
    char* in = const_cast<char*>(reinterpret_cast<const char*>(data));
    size_t inLeft = count * sizeof(In);
    // The 4096-byte buffer is reused, and each call's output is appended before the next call.
    std::string buf(4096, '\0');
    while (inLeft > 0) {
        char* o = buf.data();
        size_t oLeft = buf.size();
        size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        size_t produced = buf.size() - oLeft;
        out.append(reinterpret_cast<const Out*>(buf.data()), produced / sizeof(Out));
        // Any result other than (size_t)-1 means all the input was converted.
        if (r != static_cast<size_t>(-1)) break;
        // E2BIG means the buffer filled. Its contents are already appended, so the loop goes on
        // for the rest.
        if (errno == E2BIG) continue;
        // EILSEQ (invalid) or EINVAL (incomplete at the end): replace one unit and go on.
        out.append(replacement, replacementLen);
        if (bad) *bad = true;
        // One input unit is skipped: a byte for narrow input or one wchar_t for wide input, capped
        // at what remains.
        size_t skip = sizeof(In) < inLeft ? sizeof(In) : inLeft;
        in += skip;
        inLeft -= skip;
        // Resets the conversion state after the skip, so the next call starts fresh.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

// The ANSI and OEM pages are treated as UTF-8.
bool IsUtf8Page(UINT cp) { return cp == CP_ACP || cp == CP_OEMCP || cp == CP_UTF8; }

}  // namespace

std::wstring Utf8ToWide(std::string_view s) { return Utf8Decode(s, nullptr, true); }
std::string WideToUtf8(std::wstring_view s) { return Utf8Encode(s, nullptr, true); }

// Decoding with U+FFFD and encoding again turns each invalid sequence into EF BF BD.
std::string ValidUtf8(std::string_view s) { return Utf8Encode(Utf8Decode(s, nullptr), nullptr); }

bool IsValidUtf8(std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        size_t len;
        if (DecodeOne(s, i, &len) < 0) return false;
        i += len;
    }
    return true;
}

std::wstring Gb18030ToWide(std::string_view s)
{
    const wchar_t rep = kReplacement;
    // No bad flag is passed, so failures show only as U+FFFD.
    return IconvConvert<char, wchar_t>("WCHAR_T", "GB18030", s.data(), s.size(), &rep, 1, nullptr);
}

std::string WideToGb18030(std::wstring_view s)
{
    const char rep = '?';
    return IconvConvert<wchar_t, char>("GB18030", "WCHAR_T", s.data(), s.size(), &rep, 1, nullptr);
}

std::wstring DecodeRecordingText(const char* p, size_t n)
{
    if (!p) return std::wstring();
    size_t len = 0;
    // Reads at most n bytes and stops at the first NUL, so a fixed-size field needs no terminator.
    while (len < n && p[len] != '\0')
        ++len;
    std::string_view s(p, len);
    // Pure ASCII is valid UTF-8 and takes this path.
    if (IsValidUtf8(s)) return Utf8ToWide(s);
    return Gb18030ToWide(s);
}

std::string RecordingTextToUtf8(const char* p, size_t n) { return WideToUtf8(DecodeRecordingText(p, n)); }

std::string EscapeControlChars(std::string_view s, size_t maxBytes)
{
    std::string out;
    out.reserve(std::min(s.size(), maxBytes));
    char escape[8];
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::string_view piece;
        size_t used = 1;
        if (c == '\n') {
            piece = "\\n";
        } else if (c == '\r') {
            piece = "\\r";
        } else if (c == '\t') {
            piece = "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            // Example: 0x1B becomes \x1b, which is four bytes plus the NUL in escape[8].
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            piece = escape;
        } else {
            // A character with its continuation bytes, kept whole by a cut.
            while (i + used < s.size() && (static_cast<unsigned char>(s[i + used]) & 0xC0) == 0x80)
                ++used;
            piece = s.substr(i, used);
        }
        // A piece that does not fit ends the output, so an escape or a multi-byte character is
        // never split. out.size() never exceeds maxBytes, so the subtraction cannot wrap. Example:
        // maxBytes 3 with "ab\n" gives "ab", because the escaped newline needs 2 bytes and only 1
        // is left.
        if (piece.size() > maxBytes - out.size()) break;
        out += piece;
        i += used;
    }
    return out;
}

std::string XmlEscape(std::string_view text)
{
    // An XML file is UTF-8 throughout: bytes of another encoding (a file name's) are replaced.
    const std::string valid = IsValidUtf8(text) ? std::string() : ValidUtf8(text);
    // When text was already valid, valid stays empty and s views text itself.
    const std::string_view s = valid.empty() ? text : std::string_view(valid);
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            // XML 1.0 allows no other control characters, so they become spaces.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                out += ' ';
            else
                out += c;
        }
    }
    return out;
}

}  // namespace winbase

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int cbMultiByte, LPWSTR dst, int cchWideChar)
{
    // cbMultiByte -1 means a NUL-terminated source. Other negative values, 0 and a null src are
    // refused.
    if (!src || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 || (cchWideChar > 0 && !dst)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is counted, so the result includes it.
    size_t n = cbMultiByte == -1 ? std::strlen(src) + 1 : static_cast<size_t>(cbMultiByte);
    std::string_view in(src, n);
    bool bad = false;
    std::wstring w;
    if (winbase::IsUtf8Page(codePage)) {
        w = winbase::Utf8Decode(in, &bad);
    } else if (codePage == CP_GB) {
        const wchar_t rep = winbase::kReplacement;
        w = winbase::IconvConvert<char, wchar_t>("WCHAR_T", "GB18030", in.data(), in.size(), &rep, 1, &bad);
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With MB_ERR_INVALID_CHARS, any replaced sequence fails the whole call.
    if (bad && (flags & MB_ERR_INVALID_CHARS)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // cchWideChar 0 asks only for the size, and nothing is written.
    if (cchWideChar == 0) return static_cast<int>(w.size());
    // A buffer that is too small gets nothing, not a partial copy.
    if (w.size() > static_cast<size_t>(cchWideChar)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dst, w.data(), w.size() * sizeof(wchar_t));
    return static_cast<int>(w.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int cchWideChar, LPSTR dst, int cbMultiByte,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar)
{
    (void)flags;
    (void)defaultChar;
    // flags and defaultChar play no part. GB18030 uses '?' and UTF-8 uses U+FFFD.
    if (!src || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 || (cbMultiByte > 0 && !dst)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = cchWideChar == -1 ? std::wcslen(src) + 1 : static_cast<size_t>(cchWideChar);
    std::wstring_view in(src, n);
    bool bad = false;
    std::string s;
    if (winbase::IsUtf8Page(codePage)) {
        s = winbase::Utf8Encode(in, &bad);
    } else if (codePage == CP_GB) {
        const char rep = '?';
        s = winbase::IconvConvert<wchar_t, char>("GB18030", "WCHAR_T", in.data(), in.size(), &rep, 1, &bad);
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // usedDefaultChar is set on size queries too, and is TRUE whenever any character was replaced.
    if (usedDefaultChar) *usedDefaultChar = bad ? TRUE : FALSE;
    // Example: L"é" with CP_UTF8 and count -1 needs 3 bytes: C3 A9 and the terminator.
    if (cbMultiByte == 0) return static_cast<int>(s.size());
    if (s.size() > static_cast<size_t>(cbMultiByte)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dst, s.data(), s.size());
    return static_cast<int>(s.size());
}

// printf-style formatting with the Windows meanings of the conversions:
//   %s  string of the format's own width, %S the other width (%hs narrow, %ls/%ws wide),
//   %c  character of the format's own width, %C the other width,
//   %ld %lu %lx  32-bit (LONG, DWORD), %lld %I64d %I64u %I64x 64-bit, %Id %zu pointer-sized.
// Narrow text is UTF-8. Every argument is taken by its exact type, so mismatched locales never make
// the output fail as the C library's wide printf does with non-ASCII narrow strings.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "win/cstring.h"
#include "win/text.h"

namespace winbase {
namespace {

// A printf conversion spec: '%', flags, width, precision, length, conversion; at most a few dozen
// characters, so it lives in a fixed buffer (no allocation per conversion).
struct PrintfSpec {
    char text[48] = {};
    size_t size = 0;
    void Put(char ch)
    {
        // Characters past the 47th are dropped instead of overflowing, and text stays
        // NUL-terminated because it starts zeroed and the last byte is never written, so c_str can
        // go straight to snprintf.
        if (size + 1 < sizeof(text)) text[size++] = ch;
    }
    void PutNumber(int value)
    {
        char digits[16];
        // snprintf returns the digit count it produced, e.g. 3 for 523; the loop also stops at the
        // buffer size.
        const int n = std::snprintf(digits, sizeof(digits), "%d", value);
        for (int i = 0; i < n && i < static_cast<int>(sizeof(digits)); ++i)
            Put(digits[i]);
    }
    const char* c_str() const { return text; }
};

// Len::I32 and Len::l both fall to the 32-bit integer default, and Len::L matters only for
// floating conversions.
enum class Len { None, hh, h, l, ll, z, j, t, L, I32 };

// Widens each byte of snprintf output to T without decoding; numeric output is ASCII, so copying
// byte for byte gives the same text in either width.
template <typename T> void AppendNarrowAscii(std::basic_string<T>* out, const char* s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out->push_back(static_cast<T>(static_cast<unsigned char>(s[i])));
}

template <typename T>
void AppendPadded(std::basic_string<T>* out, const std::basic_string<T>& text, int width, bool left)
{
    // Padding is counted in code units of T: "ab" with width 5 gets 3 spaces; an unset width (-1)
    // or one not larger than the text adds none.
    size_t pad = (width > 0 && static_cast<size_t>(width) > text.size()) ? static_cast<size_t>(width) - text.size() : 0;
    if (!left) out->append(pad, T(' '));
    out->append(text);
    if (left) out->append(pad, T(' '));
}

// The unused pointer picks the overload by output width: callers pass a null T*, so the result
// matches the format's string type and conversion happens only when the widths differ.
std::wstring ToOwn(const char* s, wchar_t*) { return Utf8ToWide(s); }
std::string ToOwn(const wchar_t* s, char*) { return WideToUtf8(s); }
std::wstring ToOwn(const wchar_t* s, wchar_t*) { return s; }
std::string ToOwn(const char* s, char*) { return s; }

// Walks the format once, copying literal text and expanding each conversion in place; args is read
// in order, so each conversion must read exactly the type the caller passed.
template <typename T> std::basic_string<T> FormatImpl(const T* fmt, va_list args)
{
    std::basic_string<T> out;
    // A null format yields an empty string instead of being dereferenced.
    if (!fmt) return out;
    const T* p = fmt;
    while (*p) {
        if (*p != T('%')) {
            out.push_back(*p++);
            continue;
        }
        // start marks the '%' so an unknown or truncated spec can be copied out verbatim.
        const T* start = p++;
        if (*p == T('%')) {
            out.push_back(T('%'));
            ++p;
            continue;
        }
        std::string flags;
        // Flags are kept in the order written, repeats included; they are collapsed when the
        // numeric spec is rebuilt.
        while (*p && std::strchr("-+ #0", static_cast<char>(*p)) && *p < 128)
            flags.push_back(static_cast<char>(*p++));
        int width = -1;
        if (*p == T('*')) {
            width = va_arg(args, int);
            // As in printf, a negative '*' width means left-justify: -5 becomes flag '-' and width
            // 5.
            if (width < 0) {
                flags.push_back('-');
                width = -width;
            }
            ++p;
        } else {
            while (*p >= T('0') && *p <= T('9'))
                width = (width < 0 ? 0 : width) * 10 + static_cast<int>(*p++ - T('0'));
        }
        int prec = -1;
        if (*p == T('.')) {
            ++p;
            // A bare '.' means precision zero, so "%.s" prints none of the string.
            prec = 0;
            if (*p == T('*')) {
                // A negative precision from '*' stays negative and is then handled as if no
                // precision were given.
                prec = va_arg(args, int);
                ++p;
            } else {
                while (*p >= T('0') && *p <= T('9'))
                    prec = prec * 10 + static_cast<int>(*p++ - T('0'));
            }
        }
        Len len = Len::None;
        bool wideForced = false, narrowForced = false;
        if (*p == T('h')) {
            ++p;
            len = Len::h;
            narrowForced = true;
            if (*p == T('h')) {
                ++p;
                len = Len::hh;
            }
        } else if (*p == T('l')) {
            ++p;
            len = Len::l;
            wideForced = true;
            if (*p == T('l')) {
                ++p;
                len = Len::ll;
                // "ll" names a 64-bit integer only, so it no longer forces the string or character
                // argument to wide.
                wideForced = false;
            }
        } else if (*p == T('w')) {
            ++p;
            wideForced = true;
        } else if (*p == T('I')) {
            // Recognises I64 and I32; a lone 'I' is the pointer-sized modifier and shares Len::z,
            // so "%Iu" reads a uintptr_t.
            if (p[1] == T('6') && p[2] == T('4')) {
                p += 3;
                len = Len::ll;
            } else if (p[1] == T('3') && p[2] == T('2')) {
                p += 3;
                len = Len::I32;
            } else {
                ++p;
                len = Len::z;
            }
        } else if (*p == T('z')) {
            ++p;
            len = Len::z;
        } else if (*p == T('j')) {
            ++p;
            len = Len::j;
        } else if (*p == T('t')) {
            ++p;
            len = Len::t;
        } else if (*p == T('L')) {
            ++p;
            len = Len::L;
        }
        T conv = *p;
        if (!conv) {  // a lone '%' at the end: keep it as text
            out.append(start, p);
            break;
        }
        ++p;
        // Only '-' affects s and c output; the other flags reach numeric conversions only.
        bool left = flags.find('-') != std::string::npos;
        constexpr bool kWideFmt = std::is_same_v<T, wchar_t>;
        switch (conv) {
        case T('s'):
        case T('S'): {
            // Which width is the argument?
            bool argWide = kWideFmt;
            // %S takes the other width: a narrow format reads a wchar_t*, a wide one a char*; h, l
            // and w then override both.
            if (conv == T('S')) argWide = !kWideFmt;
            if (wideForced) argWide = true;
            if (narrowForced) argWide = false;
            std::basic_string<T> text;
            if (argWide) {
                const wchar_t* s = va_arg(args, const wchar_t*);
                // A null string prints as "(null)", converted to the output's width.
                text = ToOwn(s ? s : L"(null)", static_cast<T*>(nullptr));
            } else {
                const char* s = va_arg(args, const char*);
                text = ToOwn(s ? s : "(null)", static_cast<T*>(nullptr));
            }
            // Precision cuts in output code units after conversion: UTF-16 units in a wide format,
            // UTF-8 bytes in a narrow one.
            if (prec >= 0 && static_cast<size_t>(prec) < text.size()) text.resize(static_cast<size_t>(prec));
            AppendPadded(&out, text, width, left);
            break;
        }
        case T('c'):
        case T('C'): {
            bool argWide = kWideFmt;
            if (conv == T('C')) argWide = !kWideFmt;
            if (wideForced) argWide = true;
            if (narrowForced) argWide = false;
            // A character arrives promoted to int whatever its width, so one int is read for both
            // cases.
            int v = va_arg(args, int);
            std::basic_string<T> text;
            if (argWide) {
                wchar_t w[2] = {static_cast<wchar_t>(v), 0};
                text = ToOwn(w, static_cast<T*>(nullptr));
            } else {
                char c[2] = {static_cast<char>(v), 0};
                unsigned char uc = static_cast<unsigned char>(c[0]);
                // A lone byte at or above 0x80 is no complete UTF-8 sequence, so a wide format
                // shows U+FFFD instead.
                if (kWideFmt && uc >= 0x80)
                    text.assign(1, static_cast<T>(0xFFFD));
                else
                    text = ToOwn(c, static_cast<T*>(nullptr));
            }
            AppendPadded(&out, text, width, left);
            break;
        }
        case T('d'):
        case T('i'):
        case T('u'):
        case T('o'):
        case T('x'):
        case T('X'):
        case T('p'):
        case T('f'):
        case T('F'):
        case T('e'):
        case T('E'):
        case T('g'):
        case T('G'):
        case T('a'):
        case T('A'): {
            // The printf spec is built in a small fixed buffer: every flag at most once, then the
            // numbers, the length and the conversion always fit.
            PrintfSpec spec;
            spec.Put('%');
            // Flags go out in a fixed order, once each, so "%00++8d" becomes "%+08lld", which fits
            // the spec buffer.
            for (char f : {'-', '+', ' ', '#', '0'}) {
                if (flags.find(f) != std::string::npos) spec.Put(f);
            }
            if (width >= 0) spec.PutNumber(width);
            if (prec >= 0) {
                spec.Put('.');
                spec.PutNumber(prec);
            }
            // Sized from width and precision plus 512, e.g. width 8 and precision 3 give 523
            // bytes; snprintf writes no more than bufSize.
            std::string bufStore(static_cast<size_t>(std::max(width, 0)) + static_cast<size_t>(std::max(prec, 0)) + 512,
                                 '\0');
            char* buf = bufStore.data();
            const size_t bufSize = bufStore.size();
            int n = 0;
            char c = static_cast<char>(conv);
            bool isSigned = (c == 'd' || c == 'i');
            // %p reads a void* whatever length modifier was parsed, keeping any flags, width and
            // precision.
            if (c == 'p') {
                spec.Put('p');
                n = std::snprintf(buf, bufSize, spec.c_str(), va_arg(args, void*));
            } else if (std::strchr("fFeEgGaA", c)) {
                if (len == Len::L) {
                    spec.Put('L');
                    spec.Put(c);
                    n = std::snprintf(buf, bufSize, spec.c_str(), va_arg(args, long double));
                } else {
                    spec.Put(c);
                    n = std::snprintf(buf, bufSize, spec.c_str(), va_arg(args, double));
                }
            } else {
                // Integers: take the argument at its Windows width, print as long long.
                spec.Put('l');
                // Every integer is widened and printed through "ll", so the length only decides
                // what va_arg reads: %hd of 70000 reads an int, narrows to short 4464 and prints
                // 4464.
                spec.Put('l');
                spec.Put(c);
                long long sv = 0;
                unsigned long long uv = 0;
                switch (len) {
                case Len::ll:
                case Len::j:
                    if (isSigned)
                        sv = va_arg(args, long long);
                    else
                        uv = va_arg(args, unsigned long long);
                    break;
                case Len::z:
                case Len::t:
                    if (isSigned)
                        sv = static_cast<long long>(va_arg(args, intptr_t));
                    else
                        uv = static_cast<unsigned long long>(va_arg(args, uintptr_t));
                    break;
                case Len::h:
                    if (isSigned)
                        sv = static_cast<short>(va_arg(args, int));
                    else
                        uv = static_cast<unsigned short>(va_arg(args, unsigned));
                    break;
                case Len::hh:
                    if (isSigned)
                        sv = static_cast<signed char>(va_arg(args, int));
                    else
                        uv = static_cast<unsigned char>(va_arg(args, unsigned));
                    break;
                default:  // none, l, I32: 32-bit as on Windows
                    if (isSigned)
                        sv = va_arg(args, int);
                    else
                        uv = va_arg(args, unsigned);
                    break;
                }
                n = isSigned ? std::snprintf(buf, bufSize, spec.c_str(), sv)
                             : std::snprintf(buf, bufSize, spec.c_str(), uv);
            }
            // n is the length snprintf wanted to write; clamping to bufSize - 1 copies only what
            // landed in buf, and a negative n appends nothing.
            if (n > 0) AppendNarrowAscii(&out, buf, std::min(static_cast<size_t>(n), bufSize - 1));
            break;
        }
        case T('n'):
            (void)va_arg(args, void*);  // never written through: a format must not store into memory
            break;
        default:
            // No argument is read for an unknown conversion, so the following conversions read the
            // arguments after it.
            out.append(start, p);  // unknown conversion: keep the text
            break;
        }
    }
    return out;
}

}  // namespace

std::wstring FormatWideV(const wchar_t* fmt, va_list args)
{
    // Formatting uses a copy, so the caller's va_list is not advanced and the caller still ends it
    // as usual.
    va_list copy;
    va_copy(copy, args);
    std::wstring r = FormatImpl<wchar_t>(fmt, copy);
    va_end(copy);
    return r;
}

std::string FormatNarrowV(const char* fmt, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    std::string r = FormatImpl<char>(fmt, copy);
    va_end(copy);
    return r;
}

std::wstring FormatWide(const wchar_t* fmt, ...)
{
    // Collects the arguments and forwards them to the V form, which copies the list again before
    // formatting.
    va_list args;
    va_start(args, fmt);
    std::wstring r = FormatWideV(fmt, args);
    va_end(args);
    return r;
}

std::string FormatNarrow(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string r = FormatNarrowV(fmt, args);
    va_end(args);
    return r;
}

}  // namespace winbase

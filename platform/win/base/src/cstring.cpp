/*
 * Case mapping, space tests and the out-of-line members of CStringT, built here for char and
 * wchar_t through the explicit instantiations at the end, so that other files link against this
 * code. Wide letters outside ASCII change case through a C.UTF-8 locale made once; narrow text
 * changes only ASCII letters. Format and AppendFormat pick FormatWideV or FormatNarrowV by
 * overload on the character type. The trims, Replace and Tokenize all work directly on the stored
 * string m_str.
 */
#include "win/cstring.h"

#include <locale.h>
#include <wctype.h>

namespace winbase {
namespace {
// Case mapping must not depend on the process locale (the C locale maps only ASCII).
locale_t UnicodeLocale()
{
    // Made once, thread-safely, and never freed; when neither locale name exists it stays null and
    // non-ASCII characters keep their case.
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (!l) l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(0));
        return l;
    }();
    return loc;
}
}  // namespace

wchar_t ToUpperChar(wchar_t c)
{
    if (c < 0x80) return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
    locale_t l = UnicodeLocale();
    return l ? static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), l)) : c;
}
wchar_t ToLowerChar(wchar_t c)
{
    if (c < 0x80) return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
    locale_t l = UnicodeLocale();
    return l ? static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), l)) : c;
}
// Narrow text is UTF-8: only ASCII letters change case, bytes of longer sequences stay.
char ToUpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char ToLowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsSpaceChar(wchar_t c)
{
    // Wide text also counts U+3000 and U+00A0 as space; in narrow UTF-8 these are several bytes
    // each, so the narrow overload cannot match them.
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f' || c == 0x3000 || c == 0xA0;
}
bool IsSpaceChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace winbase

namespace {
std::wstring FormatOwnV(const wchar_t* fmt, va_list args) { return winbase::FormatWideV(fmt, args); }
std::string FormatOwnV(const char* fmt, va_list args) { return winbase::FormatNarrowV(fmt, args); }

template <typename T> bool InSet(const T* set, T c)
{
    // A null set holds nothing, so TrimLeft and TrimRight given a null set remove nothing.
    for (; set && *set; ++set)
        if (*set == c) return true;
    return false;
}
}  // namespace

template <typename T> int CStringT<T>::CompareNoCase(const T* s) const
{
    if (!s) s = EmptyLiteral();
    // Past its end this string reads as 0, so a prefix sorts first: "ab" against "abc" meets 0 and
    // 'c' at i = 2 and gives -1. Values compare as T, so for char the signedness of char decides
    // where bytes above 0x7F fall.
    for (size_t i = 0;; ++i) {
        T a = i < m_str.size() ? winbase::ToLowerChar(m_str[i]) : T(0);
        T b = winbase::ToLowerChar(s[i]);
        if (a != b) return a < b ? -1 : 1;
        if (a == T(0)) return 0;
    }
}

template <typename T> int CStringT<T>::FormatV(const T* fmt, va_list args)
{
    m_str = FormatOwnV(fmt, args);
    return GetLength();
}

template <typename T> int CStringT<T>::AppendFormatV(const T* fmt, va_list args)
{
    m_str += FormatOwnV(fmt, args);
    return GetLength();
}

template <typename T> int CStringT<T>::Format(const T* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    FormatV(fmt, args);
    va_end(args);
    return GetLength();
}

template <typename T> int CStringT<T>::AppendFormat(const T* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    AppendFormatV(fmt, args);
    va_end(args);
    return GetLength();
}

template <typename T> int CStringT<T>::Replace(const T* oldS, const T* newS)
{
    // An empty search text would be found at every position without end, so it replaces nothing; a
    // null newS deletes each match.
    if (!oldS || !*oldS) return 0;
    string_type from(oldS), to(newS ? newS : EmptyLiteral());
    int n = 0;
    size_t pos = 0;
    while ((pos = m_str.find(from, pos)) != string_type::npos) {
        m_str.replace(pos, from.size(), to);
        // Searching on after the inserted text keeps it from being matched again: replacing "a"
        // with "aa" in "a" gives "aa" and a count of 1.
        pos += to.size();
        ++n;
    }
    return n;
}

template <typename T> CStringT<T>& CStringT<T>::TrimLeft()
{
    size_t i = 0;
    while (i < m_str.size() && winbase::IsSpaceChar(m_str[i]))
        ++i;
    m_str.erase(0, i);
    return *this;
}

template <typename T> CStringT<T>& CStringT<T>::TrimLeft(T ch)
{
    size_t i = 0;
    while (i < m_str.size() && m_str[i] == ch)
        ++i;
    m_str.erase(0, i);
    return *this;
}

template <typename T> CStringT<T>& CStringT<T>::TrimLeft(const T* set)
{
    size_t i = 0;
    while (i < m_str.size() && InSet(set, m_str[i]))
        ++i;
    m_str.erase(0, i);
    return *this;
}

template <typename T> CStringT<T>& CStringT<T>::TrimRight()
{
    size_t n = m_str.size();
    while (n > 0 && winbase::IsSpaceChar(m_str[n - 1]))
        --n;
    m_str.resize(n);
    return *this;
}

template <typename T> CStringT<T>& CStringT<T>::TrimRight(T ch)
{
    size_t n = m_str.size();
    while (n > 0 && m_str[n - 1] == ch)
        --n;
    m_str.resize(n);
    return *this;
}

template <typename T> CStringT<T>& CStringT<T>::TrimRight(const T* set)
{
    size_t n = m_str.size();
    while (n > 0 && InSet(set, m_str[n - 1]))
        --n;
    m_str.resize(n);
    return *this;
}

template <typename T> CStringT<T> CStringT<T>::Tokenize(const T* tokens, int& iStart) const
{
    if (iStart < 0 || static_cast<size_t>(iStart) >= m_str.size()) {
        iStart = -1;
        return CStringT();
    }
    if (!tokens || !*tokens) {  // no delimiters: the rest is one token
        CStringT r(m_str.substr(static_cast<size_t>(iStart)));
        iStart = GetLength();
        return r;
    }
    // Leading delimiters are skipped, so runs collapse: in "a,,b" with "," the calls give "a"
    // (iStart 2), then "b" (iStart 4), then an empty string with iStart -1.
    size_t from = m_str.find_first_not_of(tokens, static_cast<size_t>(iStart));
    if (from == string_type::npos) {
        iStart = -1;
        return CStringT();
    }
    size_t to = m_str.find_first_of(tokens, from);
    if (to == string_type::npos) to = m_str.size();
    iStart = static_cast<int>(to < m_str.size() ? to + 1 : to);
    return CStringT(m_str.substr(from, to - from));
}

template class CStringT<wchar_t>;
template class CStringT<char>;

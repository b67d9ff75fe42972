// CString (wide) and CStringA (narrow, UTF-8) on std::basic_string.
//
// Format follows the Windows conventions of the character width: in CString::Format "%s" is a wide
// string and "%S" a narrow (UTF-8) one; in CStringA::Format "%s" is narrow and "%S" wide. "%I64d",
// "%I64u", "%I64x" are 64-bit. A CString object cannot be passed to "..." itself: cast it to LPCTSTR.
#pragma once

#include <algorithm>
#include <cstdarg>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

#include "win/types.h"

// The forward declarations let each width name the other width's type in its conversions.
template <typename T> class CStringT;
typedef CStringT<wchar_t> CString;
typedef CStringT<char> CStringA;
typedef CStringT<wchar_t> CStringW;

namespace winbase {
std::wstring Utf8ToWide(std::string_view s);
std::string WideToUtf8(std::wstring_view s);
// printf-style formatting with the Windows meaning of %s/%S/%c/%C/%I64 (see above).
std::wstring FormatWideV(const wchar_t* fmt, va_list args);
std::string FormatNarrowV(const char* fmt, va_list args);
std::wstring FormatWide(const wchar_t* fmt, ...);
std::string FormatNarrow(const char* fmt, ...);

// The unused pointer argument only picks the target width. A null source becomes an empty string.
inline std::basic_string<wchar_t> ConvertFrom(const char* s, wchar_t*) { return Utf8ToWide(s ? s : ""); }
inline std::basic_string<char> ConvertFrom(const wchar_t* s, char*) { return WideToUtf8(s ? s : L""); }
wchar_t ToUpperChar(wchar_t c);
wchar_t ToLowerChar(wchar_t c);
char ToUpperChar(char c);
char ToLowerChar(char c);
bool IsSpaceChar(wchar_t c);
bool IsSpaceChar(char c);
}  // namespace winbase

template <typename T> class CStringT {
public:
    typedef T XCHAR;
    // YCHAR is the other character width, used by the converting constructors and operators.
    typedef std::conditional_t<std::is_same_v<T, wchar_t>, char, wchar_t> YCHAR;
    typedef const T* PCXSTR;
    typedef T* PXSTR;
    typedef std::basic_string<T> string_type;

    CStringT() = default;
    CStringT(const CStringT&) = default;
    CStringT(CStringT&&) noexcept = default;
    CStringT& operator=(const CStringT&) = default;
    CStringT& operator=(CStringT&&) noexcept = default;
    // A null pointer gives an empty string instead of being handed to std::basic_string.
    CStringT(const T* s) : m_str(s ? s : EmptyLiteral()) {}
    // A null pointer, or a len of zero or less, gives an empty string. Otherwise s must hold len
    // characters, since embedded zeros are copied too.
    CStringT(const T* s, int len) : m_str(s ? string_type(s, len > 0 ? static_cast<size_t>(len) : 0) : string_type()) {}
    CStringT(const YCHAR* s) : m_str(winbase::ConvertFrom(s, static_cast<T*>(nullptr))) {}
    // Exactly len characters are copied before conversion. The conversion then stops at the first
    // zero among them.
    CStringT(const YCHAR* s, int len)
        : m_str(s ? winbase::ConvertFrom(std::basic_string<YCHAR>(s, len > 0 ? static_cast<size_t>(len) : 0).c_str(),
                                         static_cast<T*>(nullptr))
                  : string_type())
    {
    }
    CStringT(const CStringT<YCHAR>& other) : CStringT(other.GetString()) {}
    // It is explicit, so a single character never converts silently. A repeat of zero or less
    // gives an empty string.
    explicit CStringT(T ch, int repeat = 1) : m_str(repeat > 0 ? static_cast<size_t>(repeat) : 0, ch) {}
    CStringT(const string_type& s) : m_str(s) {}
    CStringT(string_type&& s) : m_str(std::move(s)) {}
    CStringT(std::basic_string_view<T> s) : m_str(s) {}

    CStringT& operator=(const T* s)
    {
        // Assigning null empties the string.
        m_str = s ? s : EmptyLiteral();
        return *this;
    }
    CStringT& operator=(const YCHAR* s)
    {
        m_str = winbase::ConvertFrom(s, static_cast<T*>(nullptr));
        return *this;
    }
    CStringT& operator=(const CStringT<YCHAR>& s) { return *this = s.GetString(); }
    CStringT& operator=(T ch)
    {
        m_str.assign(1, ch);
        return *this;
    }
    CStringT& operator=(const string_type& s)
    {
        m_str = s;
        return *this;
    }

    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    const T* GetString() const { return m_str.c_str(); }
    // The pointer stays valid only until the string is next changed.
    operator const T*() const { return m_str.c_str(); }
    const string_type& str() const { return m_str; }
    string_type& str() { return m_str; }

    // A writable buffer of at least nMinLength characters (plus the terminator); the length is
    // fixed again by ReleaseBuffer.
    T* GetBuffer(int nMinLength = 0)
    {
        // The buffer only grows, and new characters are zero. A request below the current length
        // keeps the length, so the caller must end the text with ReleaseBuffer.
        if (nMinLength > 0 && static_cast<size_t>(nMinLength) > m_str.size())
            m_str.resize(static_cast<size_t>(nMinLength));
        return m_str.data();
    }
    T* GetBufferSetLength(int nLength)
    {
        // The length is set exactly, shrinking as well as growing. A negative value gives an empty
        // string.
        m_str.resize(nLength > 0 ? static_cast<size_t>(nLength) : 0);
        return m_str.data();
    }
    // nNewLength -1: the length up to the first terminator inside the buffer.
    void ReleaseBuffer(int nNewLength = -1)
    {
        if (nNewLength < 0) {
            // For example, a buffer "ab\0\0" of size 4 becomes "ab". Without a zero, the whole
            // size is kept.
            const T* z = std::char_traits<T>::find(m_str.data(), m_str.size(), T(0));
            m_str.resize(z ? static_cast<size_t>(z - m_str.data()) : m_str.size());
        } else if (static_cast<size_t>(nNewLength) <= m_str.size()) {
            m_str.resize(static_cast<size_t>(nNewLength));
        }
    }
    void ReleaseBufferSetLength(int nNewLength) { ReleaseBuffer(nNewLength); }
    void Preallocate(int n)
    {
        if (n > 0) m_str.reserve(static_cast<size_t>(n));
    }

    // An index outside 0..length-1 reads as 0 instead of failing.
    T GetAt(int i) const { return InRange(i) ? m_str[static_cast<size_t>(i)] : T(0); }
    void SetAt(int i, T ch)
    {
        // A write outside the string is ignored.
        if (InRange(i)) m_str[static_cast<size_t>(i)] = ch;
    }
    T operator[](int i) const { return GetAt(i); }

    CStringT& operator+=(const CStringT& s)
    {
        m_str += s.m_str;
        return *this;
    }
    CStringT& operator+=(const T* s)
    {
        // Appending null changes nothing.
        if (s) m_str += s;
        return *this;
    }
    CStringT& operator+=(const YCHAR* s)
    {
        m_str += winbase::ConvertFrom(s, static_cast<T*>(nullptr));
        return *this;
    }
    CStringT& operator+=(T ch)
    {
        m_str += ch;
        return *this;
    }
    void Append(const T* s) { *this += s; }
    void Append(const T* s, int n)
    {
        // A null pointer or a count of zero or less appends nothing. Otherwise n characters are
        // taken as they are.
        if (s && n > 0) m_str.append(s, static_cast<size_t>(n));
    }
    void AppendChar(T ch) { m_str += ch; }

    friend CStringT operator+(const CStringT& a, const CStringT& b)
    {
        // Each operator+ copies the left side and appends the right through operator+=, so nulls
        // are handled the same way.
        CStringT r(a);
        r += b;
        return r;
    }
    friend CStringT operator+(const CStringT& a, const T* b)
    {
        CStringT r(a);
        r += b;
        return r;
    }
    friend CStringT operator+(const T* a, const CStringT& b)
    {
        CStringT r(a);
        r += b;
        return r;
    }
    friend CStringT operator+(const CStringT& a, T b)
    {
        CStringT r(a);
        r += b;
        return r;
    }
    friend CStringT operator+(T a, const CStringT& b)
    {
        CStringT r(a);
        r += b;
        return r;
    }

    friend bool operator==(const CStringT& a, const CStringT& b) { return a.m_str == b.m_str; }
    // A null pointer compares equal to an empty string.
    friend bool operator==(const CStringT& a, const T* b) { return a.m_str == (b ? b : EmptyLiteral()); }
    friend bool operator<(const CStringT& a, const CStringT& b) { return a.m_str < b.m_str; }
    friend bool operator>(const CStringT& a, const CStringT& b) { return b.m_str < a.m_str; }
    // The relational operators are all built on operator<, a plain character-code order.
    friend bool operator<=(const CStringT& a, const CStringT& b) { return !(b.m_str < a.m_str); }
    friend bool operator>=(const CStringT& a, const CStringT& b) { return !(a.m_str < b.m_str); }

    int Compare(const T* s) const
    {
        // The result is brought to exactly -1, 0 or 1. A null argument compares as an empty
        // string.
        return m_str.compare(s ? s : EmptyLiteral()) < 0 ? -1 : (m_str.compare(s ? s : EmptyLiteral()) > 0 ? 1 : 0);
    }
    int CompareNoCase(const T* s) const;

    int Format(const T* fmt, ...);
    int AppendFormat(const T* fmt, ...);
    int FormatV(const T* fmt, va_list args);
    int AppendFormatV(const T* fmt, va_list args);

    CStringT Left(int n) const
    {
        // A count past the end returns the whole string, since substr stops at the end.
        if (n <= 0) return CStringT();
        return CStringT(m_str.substr(0, static_cast<size_t>(n)));
    }
    CStringT Right(int n) const
    {
        if (n <= 0) return CStringT();
        // The count is capped at the length: "abcdef".Right(2) is "ef", and Right(10) is the whole
        // string.
        size_t k = static_cast<size_t>(n) > m_str.size() ? m_str.size() : static_cast<size_t>(n);
        return CStringT(m_str.substr(m_str.size() - k));
    }
    // The length is passed as the count, which is always enough to reach the end.
    CStringT Mid(int first) const { return Mid(first, GetLength()); }
    CStringT Mid(int first, int count) const
    {
        // A negative first counts as 0, and a count past the end is cut there: "abcdef".Mid(2, 3)
        // is "cde", and Mid(4, 9) is "ef".
        if (first < 0) first = 0;
        if (count <= 0 || static_cast<size_t>(first) >= m_str.size()) return CStringT();
        return CStringT(m_str.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
    }

    // -1 when not found.
    int Find(T ch, int start = 0) const
    {
        // A negative start gives -1 without searching.
        return Pos(start < 0 ? string_type::npos : m_str.find(ch, static_cast<size_t>(start)));
    }
    int Find(const T* s, int start = 0) const
    {
        // A start equal to the length is allowed. There only an empty s matches, at that position.
        if (!s || start < 0 || static_cast<size_t>(start) > m_str.size()) return -1;
        return Pos(m_str.find(s, static_cast<size_t>(start)));
    }
    int ReverseFind(T ch) const { return Pos(m_str.rfind(ch)); }
    int FindOneOf(const T* set) const { return set ? Pos(m_str.find_first_of(set)) : -1; }

    int Replace(T oldCh, T newCh)
    {
        int n = 0;
        // Every occurrence is replaced in place, and the number replaced is returned.
        for (auto& c : m_str)
            if (c == oldCh) {
                c = newCh;
                ++n;
            }
        return n;
    }
    int Replace(const T* oldS, const T* newS);
    int Remove(T ch)
    {
        size_t before = m_str.size();
        // std::erase on a string needs C++20. The count is the drop in length.
        std::erase(m_str, ch);
        return static_cast<int>(before - m_str.size());
    }
    int Insert(int index, T ch)
    {
        if (index < 0) index = 0;
        // The index is clamped to 0..length, so an insertion past the end appends. The new length
        // is returned.
        if (static_cast<size_t>(index) > m_str.size()) index = GetLength();
        m_str.insert(static_cast<size_t>(index), 1, ch);
        return GetLength();
    }
    int Insert(int index, const T* s)
    {
        if (index < 0) index = 0;
        if (static_cast<size_t>(index) > m_str.size()) index = GetLength();
        if (s) m_str.insert(static_cast<size_t>(index), s);
        return GetLength();
    }
    int Delete(int index, int count = 1)
    {
        if (index < 0) index = 0;
        // A count past the end erases up to the end. An index at or past the end changes nothing.
        if (count > 0 && static_cast<size_t>(index) < m_str.size())
            m_str.erase(static_cast<size_t>(index), static_cast<size_t>(count));
        return GetLength();
    }

    // Each Trim trims the right end first and then the left, and returns this string for chaining.
    CStringT& Trim() { return TrimRight().TrimLeft(); }
    CStringT& Trim(T ch) { return TrimRight(ch).TrimLeft(ch); }
    CStringT& Trim(const T* set) { return TrimRight(set).TrimLeft(set); }
    CStringT& TrimLeft();
    CStringT& TrimLeft(T ch);
    CStringT& TrimLeft(const T* set);
    CStringT& TrimRight();
    CStringT& TrimRight(T ch);
    CStringT& TrimRight(const T* set);

    CStringT& MakeUpper()
    {
        for (auto& c : m_str)
            c = winbase::ToUpperChar(c);
        return *this;
    }
    CStringT& MakeLower()
    {
        for (auto& c : m_str)
            c = winbase::ToLowerChar(c);
        return *this;
    }
    CStringT& MakeReverse()
    {
        std::reverse(m_str.begin(), m_str.end());
        return *this;
    }

    // Next token delimited by any of the characters of 'tokens', starting at iStart; empty tokens are
    // skipped. At the end: an empty string and iStart = -1.
    CStringT Tokenize(const T* tokens, int& iStart) const;
    // This returns the prefix before the first character found in set: "ab,cd" with "," gives
    // "ab". When no character of set is found, or set is null, the whole string is returned.
    CStringT SpanExcluding(const T* set) const { return Left(set ? Pos0(m_str.find_first_of(set)) : GetLength()); }
    // This returns the prefix made only of characters in set: "aab!" with "ab" gives "aab". A null
    // set gives an empty string.
    CStringT SpanIncluding(const T* set) const { return Left(set ? Pos0(m_str.find_first_not_of(set)) : 0); }

private:
    static const T* EmptyLiteral()
    {
        // The array is static, so the returned pointer stays valid for every caller.
        static const T e[1] = {T(0)};
        return e;
    }
    bool InRange(int i) const { return i >= 0 && static_cast<size_t>(i) < m_str.size(); }
    // Pos maps npos to -1, the "not found" value of Find.
    static int Pos(size_t p) { return p == string_type::npos ? -1 : static_cast<int>(p); }
    // Pos0 maps npos to the length, so "not found" means "up to the end".
    int Pos0(size_t p) const { return p == string_type::npos ? GetLength() : static_cast<int>(p); }

    string_type m_str;
};

// These extern template declarations stop each including unit from instantiating both widths
// itself.
extern template class CStringT<wchar_t>;
extern template class CStringT<char>;

// Streams as UTF-8 (readable test failure messages, diagnostics).
inline std::ostream& operator<<(std::ostream& os, const CStringT<wchar_t>& s)
{
    // A wide string is written as UTF-8, so both widths give the same bytes on a narrow stream.
    return os << winbase::WideToUtf8(s.str());
}
inline std::ostream& operator<<(std::ostream& os, const CStringT<char>& s) { return os << s.str(); }

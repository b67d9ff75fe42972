// Text conversion between UTF-8 (the narrow text of this build) and wide text, and the decoder for
// text read from recordings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "win/cstring.h"
#include "win/types.h"

// Flags of MultiByteToWideChar: fail (0, ERROR_NO_UNICODE_TRANSLATION) on invalid input instead of
// replacing it with U+FFFD.
#define MB_ERR_INVALID_CHARS 0x00000008u
#define MB_PRECOMPOSED 0x00000001u
#define WC_NO_BEST_FIT_CHARS 0x00000400u

// Windows semantics: cbMultiByte / cchWideChar -1 = NUL-terminated input (the count then includes the
// terminator); a destination size of 0 returns the size needed; a destination too small fails with 0
// and ERROR_INSUFFICIENT_BUFFER. CP_ACP, CP_OEMCP and CP_UTF8 are UTF-8; CP_GB (936) is GB18030.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int cbMultiByte, LPWSTR dst, int cchWideChar);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int cchWideChar, LPSTR dst, int cbMultiByte,
                        LPCSTR defaultChar = nullptr, LPBOOL usedDefaultChar = nullptr);

namespace winbase {
// Narrow text is also a file name, and a file name on Linux is any bytes: the two round-trip every
// byte sequence. Each byte of an invalid sequence becomes one of U+DC80-U+DCFF (0x80 + n becomes
// U+DC80 + n), which WideToUtf8 turns back into that byte; other characters that cannot be encoded
// (other surrogates, out of range) become U+FFFD. Shown, an escape is an unpaired surrogate, which
// the window system draws as a replacement character.
std::wstring Utf8ToWide(std::string_view s);
std::string WideToUtf8(std::wstring_view s);
// The bytes as valid UTF-8: invalid sequences become U+FFFD.
std::string ValidUtf8(std::string_view s);
bool IsValidUtf8(std::string_view s);
// GB18030 bytes to wide text through iconv; undecodable bytes become U+FFFD.
std::wstring Gb18030ToWide(std::string_view s);
std::string WideToGb18030(std::wstring_view s);

// Text from a recording (fixed-size fields): read up to the first NUL or n bytes; valid UTF-8 is
// taken as it is, anything else is decoded as GB18030.
std::wstring DecodeRecordingText(const char* p, size_t n);
// The same, returned as UTF-8.
std::string RecordingTextToUtf8(const char* p, size_t n);
// UTF-8 text made safe for XML element text and quoted attributes: & < > " ' escaped, control
// characters other than tab and line ends (not allowed in XML 1.0) become spaces, invalid UTF-8
// becomes U+FFFD.
std::string XmlEscape(std::string_view s);
// Text for one line of a log: control characters (below 0x20, and 0x7F) written as \n, \r, \t or
// \xhh, so that nothing in it (a file name's line break) can end the line and start another. Cut to
// at most maxBytes without splitting a character or an escape.
std::string EscapeControlChars(std::string_view s, size_t maxBytes = std::string_view::npos);
}  // namespace winbase

// Short helpers for code that moves between CString and narrow UTF-8 text.
inline CString Utf8ToCString(const char* s) { return CString(winbase::Utf8ToWide(s ? s : "")); }
inline CStringA CStringToUtf8(const wchar_t* s) { return CStringA(winbase::WideToUtf8(s ? s : L"")); }

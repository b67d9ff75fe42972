// Private profile (INI) files.
//
// Section and key names are case-insensitive; values are trimmed and one pair of matching outer quotes
// ('...' or "...") is removed. Files are read as UTF-8 line by line: a line that is not valid UTF-8 is
// read as GB18030 (a UTF-8 BOM is skipped; a UTF-16 LE/BE BOM makes the file UTF-16). A write puts
// the lines it does not change back byte for byte and writes changed ones as UTF-8. Every write
// replaces the file atomically (temporary file in the same folder + rename), and only a regular file:
// a symbolic link or anything else in its place is refused (FALSE, ERROR_ACCESS_DENIED, logged). Only
// regular files of at most 4 MiB are read; anything else reads as unreadable, and an unreadable file
// is never rewritten. All calls share one process-wide lock; parsed files are cached by path and
// modification time, so a file changed by someone else is read again.
#pragma once

#include "win/types.h"

// lpAppName NULL: all section names; lpKeyName NULL: all key names of the section; both as a list of
// NUL-terminated names ending with an extra NUL. Truncation as on Windows: a value that does not fit
// is cut to nSize-1 characters and nSize-1 is returned; a list that does not fit returns nSize-2.
// A missing key gives lpDefault (trailing blanks removed).
DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                               DWORD nSize, LPCWSTR lpFileName);
DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName);
// Signed decimal up to the first non-digit ("-12x" = -12, "x" = 0); a missing or empty value gives nDefault.
UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName);
UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);
// lpString NULL deletes the key; lpKeyName NULL deletes the section. The file is created when missing
// (its folder must exist). lpAppName NULL only flushes the cache (TRUE). Names or values holding a
// line break, a key holding '=' or beginning with '[', ';' or '#', a section name holding ']', and
// names with leading or trailing blanks are refused (FALSE, ERROR_INVALID_PARAMETER): they could not
// be read back as written.
BOOL WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString, LPCWSTR lpFileName);
BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName);
// The "key=value" lines of a section as a double-NUL-terminated list.
DWORD GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName);
DWORD GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName);

#define GetPrivateProfileString GetPrivateProfileStringW
#define GetPrivateProfileInt GetPrivateProfileIntW
#define WritePrivateProfileString WritePrivateProfileStringW
#define GetPrivateProfileSection GetPrivateProfileSectionW
#define GetPrivateProfileSectionNames GetPrivateProfileSectionNamesW

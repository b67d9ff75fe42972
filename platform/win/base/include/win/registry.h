// The registry: a per-user file store behind the Windows registry calls.
//
// Every key and value lives in one file, "registry" in $XDG_CONFIG_HOME/player/ (default
// ~/.config/player/). HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER both open it: there is no machine-wide
// store a user may write. Key names are case-insensitive, value names are kept and compared exactly
// (two names that differ only in case are two values); values enumerate in character-code order.
//
// The file is UTF-8 text, mode 0600 whatever the umask, replaced atomically on every change
// (temporary file, fsync, rename). Names and data of any characters read back as written. A store
// file that exists but cannot be read or parsed is never overwritten: every call then fails with
// ERROR_REGISTRY_CORRUPT (or the error of the read) and leaves the file alone. A file larger than
// winbase::kMaxWholeFileBytes is such a file (ERROR_FILE_TOO_LARGE, refused without reading it), and
// a change that would make the store larger fails with that error and writes nothing.
#pragma once

#include <string>

#include "win/error.h"
#include "win/types.h"

struct HKEY__;
typedef HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;
typedef LONG LSTATUS;

#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

#define REG_OPTION_NON_VOLATILE 0u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

#ifndef ERROR_MORE_DATA
#define ERROR_MORE_DATA 234u
#endif
#ifndef ERROR_NO_MORE_ITEMS
#define ERROR_NO_MORE_ITEMS 259u
#endif
#ifndef ERROR_CANTWRITE
#define ERROR_CANTWRITE 1013u
#endif
#ifndef ERROR_REGISTRY_CORRUPT
#define ERROR_REGISTRY_CORRUPT 1015u
#endif

// Sub-keys separate with '\\'; empty parts ("Software\\KORVANE\\") are ignored.
LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
// Creates the key and the keys above it when missing (written to the store at once).
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions, REGSAM samDesired,
                        LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult, LPDWORD lpdwDisposition);
LSTATUS RegCloseKey(HKEY hKey);
// Counts and longest lengths: names in characters without the terminator, data in bytes.
LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                         PFILETIME lpftLastWriteTime);
// *lpcchValueName: the buffer's size in characters on entry, the name's length without the
// terminator on return. A buffer too small for the name or the data: ERROR_MORE_DATA (with the
// sizes needed). Past the last value: ERROR_NO_MORE_ITEMS.
LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// String data is wchar_t units (cbData = characters x sizeof(wchar_t)), stored exactly as given.
LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData);
// lpData null: *lpcbData gets the size. A missing value: ERROR_FILE_NOT_FOUND.
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData);
LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);

#define RegOpenKeyEx RegOpenKeyExW
#define RegCreateKeyEx RegCreateKeyExW
#define RegQueryInfoKey RegQueryInfoKeyW
#define RegEnumValue RegEnumValueW
#define RegSetValueEx RegSetValueExW
#define RegQueryValueEx RegQueryValueExW
#define RegDeleteValue RegDeleteValueW

namespace winbase {
// The store file of the current environment ($XDG_CONFIG_HOME is read on every call); empty when the
// user has no home folder.
std::string RegistryStorePath();
// Test seam: the call that moves the finished temporary file over the store (rename(2) by default).
using RegistryRenameFn = int (*)(const char* from, const char* to);
RegistryRenameFn SetRegistryRenameForTest(RegistryRenameFn fn);
}  // namespace winbase

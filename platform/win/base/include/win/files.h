// Files and folders with Windows-style calls on POSIX.
//
// Paths are used as given: '/' separates folders and a backslash is an ordinary character of a name,
// in FindFirstFile patterns too (a folder listed from disk may hold one in its name).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "win/types.h"

struct stat;

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
// Neither a regular file nor a folder: a named pipe, socket, device or broken link.
#define FILE_ATTRIBUTE_DEVICE 0x00000040u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

typedef struct _WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW, *PWIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;

typedef struct _WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *PWIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;

typedef WIN32_FIND_DATAW WIN32_FIND_DATA;
typedef LPWIN32_FIND_DATAW LPWIN32_FIND_DATA;

// Enumerates the entries of the pattern's folder whose names match its last part: '*' any run, '?'
// any one character, case-insensitive; a pattern ending in ".*" also matches names without that dot
// part, so "*.*" and "*" match every name. "." and ".." are never returned. Results come sorted by
// name (case-insensitive, then ordinal). A name longer than MAX_PATH-1 characters is skipped.
// No match: INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND (ERROR_PATH_NOT_FOUND without the folder).
HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData);
// FALSE with ERROR_NO_MORE_FILES at the end.
BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData);
BOOL FindClose(HANDLE hFindFile);
// Windows wildcard match of one name (the rule FindFirstFile uses).
bool WildcardMatch(LPCWSTR pattern, LPCWSTR name);

// READONLY when the owner cannot write, HIDDEN for names beginning with '.', DIRECTORY for folders,
// DEVICE for whatever is neither a folder nor a regular file, NORMAL when no other attribute applies.
DWORD GetFileAttributesW(LPCWSTR lpFileName);
DWORD GetFileAttributesA(LPCSTR lpFileName);
BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes = nullptr);
BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes = nullptr);
BOOL RemoveDirectoryW(LPCWSTR lpPathName);
BOOL RemoveDirectoryA(LPCSTR lpPathName);
BOOL DeleteFileW(LPCWSTR lpFileName);
BOOL DeleteFileA(LPCSTR lpFileName);
// Copies contents and permission bits; the copy is written to a temporary name and renamed into place.
BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists);
BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);
// Fails when the target exists; moves across file systems by copy and delete.
BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName);
BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName);
BOOL PathFileExistsW(LPCWSTR pszPath);
BOOL PathFileExistsA(LPCSTR pszPath);
// Size of a file by path; FALSE when it is missing or a folder.
BOOL GetFileSizeByPathW(LPCWSTR path, ULONGLONG* size);
BOOL GetFileSizeByPathA(LPCSTR path, ULONGLONG* size);

// The process's private temporary folder (created with mode 0700 below $TMPDIR or /tmp on first use,
// removed with its contents when the process exits normally), with a trailing '/'. Returns the
// length written, or the size needed (with the terminator) when nBufferLength is too small.
DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);
DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer);
// lpPathName + up to three characters of lpPrefixString + a hex number + ".tmp". uUnique 0: a free
// name is chosen and the file created empty (returns the number used); otherwise only the name is
// made from uUnique. lpTempFileName needs MAX_PATH characters.
UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName);
UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName);

namespace winbase {

// Opens path for reading when it is a regular file (a symbolic link to one is followed). A named
// pipe, device, socket or folder is refused at once: the open never waits for a writer and nothing
// is read from a device. Returns a blocking, close-on-exec descriptor, or -1 with errno set (EISDIR
// for a folder, EINVAL for anything else that is not a regular file). opened, when given, receives
// the status of the file opened.
int OpenRegularFile(const char* path, struct stat* opened = nullptr);
// The limit of a file read whole into memory that the user or another program can change (settings,
// stores, lists, desktop entries, theme pictures): such files are small, and one larger than this is
// not what its name says, or is still growing, and is refused rather than read.
constexpr size_t kMaxWholeFileBytes = 4u << 20;
// The whole contents of a regular file of at most maxBytes. false with errno set when it does not
// open (see above), cannot be read, or is larger (EFBIG). st, when given, receives the file's status
// as opened, before reading: a change while it is read leaves the file newer than that status.
bool ReadRegularFile(const char* path, size_t maxBytes, std::string* out, struct stat* st = nullptr);
// The one way files are replaced, in object form for writes that take a while (a conversion): Open
// makes a temporary file in path's folder (close-on-exec, mode exactly as given, whatever the
// umask), without a name where the file system allows (so it vanishes however the process ends,
// even killed), else with a unique name beside path; the caller writes through Fd(); Commit flushes
// it to disk, puts it in place of path (with noReplace an existing path is never replaced: errno
// EEXIST) and flushes the folder. Whatever does not end in a successful Commit (a failed step,
// Discard, destruction) leaves path as it was and no temporary file. rename is a seam for tests of
// a failed last step.
// A named temporary file is ".NAME.korvane-PID-XXXXXX" (hidden, the writer's process id, six
// random characters; NAME shortened where the whole would be too long), locked (flock) by its
// writer while it has it. One that a killed writer left behind is removed by the next Open in that
// folder: a regular file of this user with such a name whose writer is gone (no process has its
// id, nobody holds its lock); a link or another user's file is never touched.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // false with errno set; an open file is discarded first.
    bool Open(const std::string& path, unsigned mode);
    // Open for a document the user saves, as an editor saves: a symbolic link is followed to the file
    // it names (also one not made yet), so the link stays; an existing file keeps its permissions and
    // one the user may not write is refused (EACCES); a folder (EISDIR) or any other file that is not
    // regular (EINVAL) is refused; a new file gets a new document's mode.
    bool OpenDocument(const std::string& path);
    // The temporary file's descriptor, -1 when none is open.
    int Fd() const { return m_fd; }
    // false with errno set (EBADF when nothing is open); the temporary file is gone either way.
    bool Commit(bool noReplace = false, int (*rename)(const char*, const char*) = nullptr);
    // Removes the temporary file; errno is kept.
    void Discard();

private:
    std::string m_path, m_tmp;
    int m_fd = -1;
};
// For tests: false makes AtomicFile use named temporary files, as on a file system without unnamed
// ones. Returns the setting before.
bool SetUnnamedTemporariesForTest(bool on);
// The whole of a file written through an AtomicFile: write fills it through its descriptor (returns
// false with errno set to give up). With noReplace an existing path is never replaced (errno EEXIST). Any
// failure leaves path as it was and no temporary file: false with errno set. rename is a seam for
// tests of a failed last step.
bool WriteFileAtomic(const std::string& path, unsigned mode, const std::function<bool(int fd)>& write,
                     bool noReplace = false, int (*rename)(const char*, const char*) = nullptr);
// The same with the bytes of data.
bool WriteFileAtomic(const std::string& path, std::string_view data, unsigned mode,
                     int (*rename)(const char*, const char*) = nullptr);
// The file a symbolic link at path names, through a chain of links (also one not made yet), so that
// a file replaced there keeps the link; path itself when it is no link or the chain is too long.
std::string LinkTarget(const std::string& path);
// A document the user saves (a picture, a printout), written whole through AtomicFile::OpenDocument.
// false with errno set, the old file as it was.
bool SaveDocument(const std::string& path, std::string_view data);
// Writes all n bytes at data to fd (a short write is continued); false with errno set.
bool WriteAll(int fd, const void* data, size_t n);
// mode without the bits the process's umask takes away: the mode a new document gets from open.
unsigned ModeUnderUmask(unsigned mode);
// The user's home folder: $HOME when it is an absolute path, else the account's entry; empty when
// neither names one (callers then keep nothing rather than fall back on a folder others share).
std::string HomeFolder();
// Makes path and the missing folders above it, each of mode 0700 whatever the umask: what the
// program keeps is its user's alone. Folders that exist are left as they are. false with errno set
// when path is no folder at the end.
bool MakePrivateFolders(const std::string& path);
// A base folder of the user: the XDG variable's value when it is an absolute path, else underHome
// (".config", ".local/share", ...) below the home folder; empty when neither names one.
std::string UserBaseFolder(const char* variable, const char* underHome);
// Makes the user's XDG base folders (configuration, cache, data, state) that are missing, with
// MakePrivateFolders: before a library makes one with the mode the umask leaves.
void MakeUserBaseFolders();

}  // namespace winbase

#define FindFirstFile FindFirstFileW
#define FindNextFile FindNextFileW
#define GetFileAttributes GetFileAttributesW
#define CreateDirectory CreateDirectoryW
#define RemoveDirectory RemoveDirectoryW
#define DeleteFile DeleteFileW
#define CopyFile CopyFileW
#define MoveFile MoveFileW
#define PathFileExists PathFileExistsW
#define GetTempPath GetTempPathW
#define GetTempFileName GetTempFileNameW

/*
 * Checks the POSIX implementation of Windows-style file calls: wildcard enumeration, attributes,
 * copy, move and delete, the temporary folder and temporary names, readers that take regular files
 * only, atomic replacement through a temporary file and a rename, saving documents through links,
 * and making private folders. Tests that change the umask or $HOME put the old value back before
 * they end. The temporary folder is made once per process, so the tests that depend on how it is
 * chosen or cleaned up run each case in a forked child and read the child's folder back through a
 * pipe.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <atomic>
#include <filesystem>
#include <functional>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "EnvScope.h"
#include "FileSizeLimit.h"
#include "Watchdog.h"
#include "tempdir.h"
#include "win/error.h"
#include "win/files.h"
#include "win/sync.h"
#include "win/text.h"

namespace {
// Collects every name a pattern matches, in the order FindFirstFileW and FindNextFileW return
// them; an empty vector means the first call failed. It also checks that the loop ended with
// ERROR_NO_MORE_FILES and that the handle closes.
std::vector<std::wstring> Enumerate(const std::wstring& pattern)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(fd.cFileName);
    } while (FindNextFileW(h, &fd));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    return names;
}
}  // namespace

// '*' matches any run of characters, including none, and '?' exactly one; case is ignored
// (CH01.H264). "*.*" also matches a name with no dot, and a trailing ".*" matches "abc" but not
// "abcd". The last row checks that many stars against a long run of one letter with no 'b' is
// answered false.
TEST(Files, WildcardMatchTable)
{
    struct Row {
        const wchar_t* pattern;
        const wchar_t* name;
        bool match;
    };
    const Row rows[] = {
        {L"*", L"anything.x", true},
        {L"*.*", L"noext", true},
        {L"*.*", L"a.b.c", true},
        {L"*.h264", L"CH01.H264", true},
        {L"*.h264", L"a.h264.bak", false},
        {L"ch??.avi", L"ch01.avi", true},
        {L"ch??.avi", L"ch1.avi", false},
        {L"a*b*c", L"aXXbYYc", true},
        {L"a*b*c", L"aXXbYY", false},
        {L"*.avi", L"avi", false},
        {L"abc.*", L"abc", true},
        {L"abc.*", L"abcd", false},
        {L"?", L"", false},
        {L"*", L"", true},
        {L"A*", L"abc", true},
        {L"***a", L"bbba", true},
        {L"*a*a*a*a*a*b", L"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(WildcardMatch(r.pattern, r.name), r.match) << r.pattern << L" ~ " << r.name;
}

TEST(Files, EnumerationIsSortedAndSkipsDotEntries)
{
    ScratchDir dir;
    for (const char* n : {"b.AVI", "a.avi", "C.avi", "notes.txt", "noext", ".hidden"})
        dir.Write(n, "x");
    std::filesystem::create_directory(dir.Path("Sub.avi"));

    // Names are sorted without regard to case (a, b.AVI, C.avi), and a folder whose name matches
    // is listed too. "." and ".." are left out, but ".hidden" is listed by "*.*".
    EXPECT_EQ(Enumerate(dir.WDir() + L"*.avi"), (std::vector<std::wstring>{L"a.avi", L"b.AVI", L"C.avi", L"Sub.avi"}));
    EXPECT_EQ(Enumerate(dir.WDir() + L"*.*"), (std::vector<std::wstring>{L".hidden", L"a.avi", L"b.AVI", L"C.avi",
                                                                         L"noext", L"notes.txt", L"Sub.avi"}));
    // A backslash is part of a name, never a separator.
    std::wstring back = dir.WDir();
    // The final '/' becomes '\\', so the pattern is a single name in the parent folder and matches
    // nothing.
    back.back() = L'\\';
    EXPECT_EQ(Enumerate(back + L"NOTES.*"), std::vector<std::wstring>{});

    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir.WDir() + L"Sub*").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    FindClose(h);
    h = FindFirstFileW((dir.WDir() + L"notes.txt").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The file holds the single byte "x"; a plain writable file reports exactly
    // FILE_ATTRIBUTE_NORMAL.
    EXPECT_EQ(fd.nFileSizeLow, 1u);
    EXPECT_EQ(fd.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    FindClose(h);

    // No match in an existing folder gives ERROR_FILE_NOT_FOUND, while a missing folder gives
    // ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(FindFirstFileW((dir.WDir() + L"*.mp4").c_str(), &fd), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirstFileW((dir.WDir() + L"missing/*.*").c_str(), &fd), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(FindNextFileW(nullptr, &fd));
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));

    WIN32_FIND_DATAA fa;
    // The narrow form matches "*.AVI" without regard to case and returns the first name in sorted
    // order.
    h = FindFirstFileA((dir.Dir() + "*.AVI").c_str(), &fa);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(fa.cFileName, "a.avi");
    FindClose(h);
}

TEST(Files, AttributesCopyMoveDelete)
{
    ScratchDir dir;
    dir.Write("src.bin", "payload");
    std::wstring src = dir.WPath("src.bin"), dst = dir.WPath("dst.bin"), moved = dir.WPath("moved.bin");

    EXPECT_EQ(GetFileAttributesW(dir.WPath("none").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(GetFileAttributesW(dir.WDir().c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    // Mode 0444 shows as the read-only attribute. The mode is put back to 0644 so the later writes
    // to src.bin succeed.
    chmod(dir.Path("src.bin").c_str(), 0444);
    EXPECT_TRUE(GetFileAttributesW(src.c_str()) & FILE_ATTRIBUTE_READONLY);
    chmod(dir.Path("src.bin").c_str(), 0644);

    ASSERT_TRUE(CopyFileW(src.c_str(), dst.c_str(), TRUE));
    EXPECT_EQ(dir.Read("dst.bin"), "payload");
    // src.bin is changed so the checks can tell whether dst.bin was overwritten.
    dir.Write("src.bin", "changed");
    EXPECT_FALSE(CopyFileW(src.c_str(), dst.c_str(), TRUE));  // fail if exists
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(dir.Read("dst.bin"), "payload");
    ASSERT_TRUE(CopyFileW(src.c_str(), dst.c_str(), FALSE));
    EXPECT_EQ(dir.Read("dst.bin"), "changed");
    EXPECT_FALSE(CopyFileW(dir.WPath("none").c_str(), dst.c_str(), FALSE));

    // Moving does not replace an existing target; dst.bin exists from the copies above.
    EXPECT_FALSE(MoveFileW(src.c_str(), dst.c_str()));  // target exists
    ASSERT_TRUE(MoveFileW(src.c_str(), moved.c_str()));
    EXPECT_FALSE(PathFileExistsW(src.c_str()));
    EXPECT_TRUE(PathFileExistsW(moved.c_str()));
    ULONGLONG size = 0;
    ASSERT_TRUE(GetFileSizeByPathW(moved.c_str(), &size));
    EXPECT_EQ(size, 7u);
    // A folder has no size here, so the call fails on the folder path.
    EXPECT_FALSE(GetFileSizeByPathW(dir.WDir().c_str(), &size));

    std::wstring sub = dir.WPath("sub");
    ASSERT_TRUE(CreateDirectoryW(sub.c_str()));
    // A second create of the same folder fails with ERROR_ALREADY_EXISTS.
    EXPECT_FALSE(CreateDirectoryW(sub.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(DeleteFileW(sub.c_str()));  // a folder is not a file
    EXPECT_TRUE(RemoveDirectoryW(sub.c_str()));
    EXPECT_TRUE(DeleteFileW(moved.c_str()));
    EXPECT_FALSE(DeleteFileW(moved.c_str()));
}

TEST(Files, PrivateTemporaryFolder)
{
    wchar_t tmp[MAX_PATH];
    // The returned length leaves out the terminator and includes the trailing '/'. The folder must
    // be mode 0700 and owned by the user.
    DWORD n = GetTempPathW(MAX_PATH, tmp);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(tmp[n - 1], L'/');
    struct stat st;
    ASSERT_EQ(stat(winbase::WideToUtf8(tmp).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());
    wchar_t tiny[2];
    // When the buffer is too small, the result is the size needed including the terminator: n + 1.
    EXPECT_EQ(GetTempPathW(2, tiny), n + 1);  // size needed

    std::set<std::wstring> names;
    for (int i = 0; i < 20; ++i) {
        wchar_t name[MAX_PATH];
        // With unique 0, a fresh name is made and the file is created. Only the first three
        // characters of the prefix are used, and twenty calls give twenty different names.
        ASSERT_NE(GetTempFileNameW(tmp, L"preview", 0, name), 0u);
        EXPECT_TRUE(PathFileExistsW(name));
        std::wstring s(name);
        EXPECT_EQ(s.rfind(tmp, 0), 0u);
        EXPECT_NE(s.find(L"pre"), std::wstring::npos);
        EXPECT_EQ(s.find(L"prev"), std::wstring::npos);  // three characters of the prefix
        names.insert(s);
    }
    EXPECT_EQ(names.size(), 20u);
    wchar_t fixed[MAX_PATH];
    // A nonzero unique number is returned as it is and written in upper-case hex before ".tmp":
    // 0x1F gives "ab1F.tmp".
    EXPECT_EQ(GetTempFileNameW(tmp, L"ab", 0x1F, fixed), 0x1Fu);
    EXPECT_EQ(std::wstring(fixed), std::wstring(tmp) + L"ab1F.tmp");
}

// The temporary folder (preview pictures and other passing files) is a private folder of the process
// in the user's cache folder, $XDG_CACHE_HOME/korvane or ~/.cache/korvane; only where that cannot be
// made or is not the user's own does it go to $TMPDIR. Each case runs in a child process, as the
// folder is made once per process.
TEST(Files, TemporaryFolderIsInTheUsersCache)
{
    ScratchDir dir;
    dir.Write("plainfile", "x");
    std::filesystem::create_directories(dir.Path("tmp"));
    std::filesystem::create_directories(dir.Path("elsewhere"));
    struct Case {
        const char* what;
        std::string cache;  // XDG_CACHE_HOME; empty: unset
        std::string home;
        std::string under;  // where the folder must be
    };
    const Case cases[] = {
        {"XDG_CACHE_HOME", dir.Path("cache"), dir.Path("home"), dir.Path("cache") + "/korvane/"},
        {"no XDG_CACHE_HOME", "", dir.Path("home"), dir.Path("home") + "/.cache/korvane/"},
        {"a relative XDG_CACHE_HOME", "rel", dir.Path("home"), dir.Path("home") + "/.cache/korvane/"},
        {"a cache that cannot be made", dir.Path("plainfile"), dir.Path("home"), dir.Path("tmp") + "/"},
        {"a cache folder that is a link", dir.Path("linkcache"), dir.Path("home"), dir.Path("tmp") + "/"},
    };
    // A symlink takes the place of the subfolder in the link case. Its target, "elsewhere", must
    // stay empty, which the check after the loop uses to show that nothing was made through the
    // link.
    std::filesystem::create_directories(dir.Path("linkcache"));
    std::filesystem::create_symlink(dir.Path("elsewhere"), dir.Path("linkcache/korvane"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        // The child sets its own environment, so the parent's variables are never touched. It
        // reports the folder through the pipe and ends with _exit, which skips the exit handlers
        // and stdio flushing of the copied process.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            if (c.cache.empty()) {
                ::unsetenv("XDG_CACHE_HOME");
            } else {
                ::setenv("XDG_CACHE_HOME", c.cache.c_str(), 1);
            }
            ::setenv("HOME", c.home.c_str(), 1);
            ::setenv("TMPDIR", dir.Path("tmp").c_str(), 1);
            wchar_t folder[MAX_PATH] = {};
            const std::string got = GetTempPathW(MAX_PATH, folder) > 0 ? winbase::WideToUtf8(folder) : std::string();
            const bool written = winbase::WriteAll(fds[1], got.data(), got.size());
            ::_exit(written ? 0 : 1);
        }
        ::close(fds[1]);
        std::string got;
        char buf[512];
        // Reading stops at end of file, which only comes once every write end is closed. That is
        // why the parent closes its own copy before reading.
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof(buf))) > 0;)
            got.append(buf, static_cast<size_t>(n));
        ::close(fds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // The folder must lie directly under the expected parent and its name must begin with the
        // expected run-folder prefix.
        EXPECT_EQ(got.rfind(c.under + "korvane-", 0), 0u) << got;
        struct stat st {};
        ASSERT_EQ(::lstat(c.under.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // Only a cache subfolder the code made is checked for 0700; the TMPDIR fallback folder was
        // made by the test.
        if (c.under.find("/korvane/") != std::string::npos) {
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
        ASSERT_EQ(::lstat(got.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // Each case's run folder is removed so the next case's child starts without it.
        std::filesystem::remove_all(got);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path("elsewhere")));
}

// Each run's temporary folder holds preview pictures; a run that is killed or crashes cannot remove
// its own. The next run removes the folders of runs that are gone, never one of a run still going,
// and nothing outside the cache folder.
TEST(Files, TemporaryFoldersOfEndedRunsAreRemovedByTheNextRun)
{
    ScratchDir dir;
    const std::string cache = dir.Path("cache");
    const std::string root = cache + "/korvane/";
    std::filesystem::create_directories(root);
    ::chmod(root.c_str(), 0700);
    // Not a run's folder: a link with a run's name, to a folder whose file must stay.
    std::filesystem::create_directories(dir.Path("elsewhere"));
    dir.Write("elsewhere/keep", "x");
    // A link that carries a run folder's name and points outside the cache. It must survive, and
    // so must the file in its target.
    std::filesystem::create_directory_symlink(dir.Path("elsewhere"), root + "korvane-linked");
    // A plain file with a run folder's name, which must also be left.
    dir.Write("cache/korvane/korvane-notdir", "x");

    // A run: makes its folder, puts a picture in it, tells its folder and waits (to be killed) or
    // ends at once (a clean run).
    struct Run {
        pid_t pid = -1;
        std::string folder;
    };
    // Starts a run in a child process. It returns pid -1 when the pipe cannot be made, and the
    // folder is empty when the child reports nothing. Exit codes 1, 2 and 3 tell which step in the
    // child failed.
    auto start = [&](bool wait) {
        Run run;
        int fds[2];
        if (::pipe(fds) != 0) return run;
        std::fflush(nullptr);  // the child's exit flushes its copy of the buffers
        run.pid = ::fork();
        if (run.pid == 0) {
            ::close(fds[0]);
            ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
            char folder[MAX_PATH] = {};
            if (GetTempPathA(MAX_PATH, folder) == 0) ::_exit(1);
            const std::string picture = std::string(folder) + "preview.jpg";
            const int fd = ::open(picture.c_str(), O_CREAT | O_WRONLY, 0600);
            if (fd < 0 || !winbase::WriteAll(fd, "jpeg", 4)) ::_exit(2);
            ::close(fd);
            if (!winbase::WriteAll(fds[1], folder, std::strlen(folder))) ::_exit(3);
            ::close(fds[1]);
            if (!wait) std::exit(0);  // as a clean end: its own folder goes at exit
            for (;;)
                ::pause();
        }
        ::close(fds[1]);
        char buf[512];
        // For a waiting child, end of file comes once it closes its write end, even though it
        // keeps running.
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof(buf))) > 0;)
            run.folder.append(buf, static_cast<size_t>(n));
        ::close(fds[0]);
        return run;
    };
    // SIGKILL ends the child without running any of its exit code, so its folder stays. The call
    // is true only when waitpid reaped that child.
    auto stop = [](const Run& run) {
        ::kill(run.pid, SIGKILL);
        int status = 0;
        return ::waitpid(run.pid, &status, 0) == run.pid;
    };

    std::vector<Run> killed;
    // Three killed runs, each leaving a folder with preview.jpg inside.
    for (int i = 0; i < 3; ++i) {
        killed.push_back(start(true));
        ASSERT_GT(killed.back().pid, 0);
        ASSERT_EQ(killed.back().folder.rfind(root + "korvane-", 0), 0u) << killed.back().folder;
        ASSERT_TRUE(stop(killed.back()));
        ASSERT_TRUE(std::filesystem::exists(killed.back().folder + "preview.jpg"));
    }
    // A run that is still alive, paused, while the next one starts.
    const Run going = start(true);
    ASSERT_GT(going.pid, 0);
    ASSERT_FALSE(going.folder.empty());

    // The clean run starts while the killed folders and the live one are present, and the test
    // waits for it to exit normally.
    const Run next = start(false);
    ASSERT_GT(next.pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(next.pid, &status, 0), next.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    for (const Run& run : killed)
        EXPECT_FALSE(std::filesystem::exists(run.folder)) << "a killed run's folder is left: " << run.folder;
    EXPECT_TRUE(std::filesystem::exists(going.folder + "preview.jpg")) << "a running run's folder was removed";
    EXPECT_FALSE(std::filesystem::exists(next.folder)) << "a clean run's folder is left";
    EXPECT_TRUE(std::filesystem::is_symlink(root + "korvane-linked"));
    EXPECT_TRUE(std::filesystem::exists(dir.Path("elsewhere/keep")));
    EXPECT_TRUE(std::filesystem::exists(root + "korvane-notdir"));
    EXPECT_TRUE(stop(going));
}

// A folder whose name holds backslashes and dots is listed as the one folder it is: its contents,
// not those of the folders the name would lead to if a backslash were a separator.
TEST(Files, BackslashNamesAreNotSeparators)
{
    ScratchDir dir;
    // One folder whose name holds backslashes and ".." literally; on POSIX only '/' separates.
    std::filesystem::create_directories(dir.Path("root/2016-05-06\\..\\..\\outside"));
    std::filesystem::create_directories(dir.Path("outside"));
    dir.Write("outside/secret.avi", "x");
    dir.Write("root/2016-05-06\\..\\..\\outside/inside.avi", "x");
    // Listing root shows exactly that one folder.
    EXPECT_EQ(Enumerate(dir.WDir() + L"root/*"), std::vector<std::wstring>{L"2016-05-06\\..\\..\\outside"});
    // Listing inside it gives inside.avi, never outside/secret.avi.
    EXPECT_EQ(Enumerate(dir.WDir() + L"root/2016-05-06\\..\\..\\outside/*.avi"),
              std::vector<std::wstring>{L"inside.avi"});
    // "root\\*.*" is read as one name in the scratch folder, so nothing matches.
    EXPECT_EQ(Enumerate(dir.WDir() + L"root\\*.*"), std::vector<std::wstring>{});
}

// Named pipes, devices and broken links are marked, and a reader of a path refuses them at once.
TEST(Files, ReadersTakeRegularFilesOnly)
{
    ScratchDir dir;
    dir.Write("plain.bin", "payload");
    ASSERT_EQ(mkfifo(dir.Path("pipe.avi").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.Path("zero.avi").c_str()), 0);
    ASSERT_EQ(symlink(dir.Path("plain.bin").c_str(), dir.Path("link.bin").c_str()), 0);
    ASSERT_EQ(symlink(dir.Path("gone").c_str(), dir.Path("broken.avi").c_str()), 0);
    std::filesystem::create_directory(dir.Path("sub"));

    struct Case {
        const char* name;
        DWORD attributes;  // as listed
        int openErrno;     // 0: opens
    };
    // A FIFO, a link to /dev/zero and a broken link are all listed as FILE_ATTRIBUTE_DEVICE. A
    // link to a regular file is listed as normal. Opening fails with EINVAL for a non-regular
    // file, ENOENT for a broken link and EISDIR for a folder.
    const Case cases[] = {
        {"plain.bin", FILE_ATTRIBUTE_NORMAL, 0},       {"link.bin", FILE_ATTRIBUTE_NORMAL, 0},
        {"pipe.avi", FILE_ATTRIBUTE_DEVICE, EINVAL},   {"zero.avi", FILE_ATTRIBUTE_DEVICE, EINVAL},
        {"broken.avi", FILE_ATTRIBUTE_DEVICE, ENOENT}, {"sub", FILE_ATTRIBUTE_DIRECTORY, EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA(dir.Path(c.name).c_str(), &fd);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        EXPECT_EQ(fd.dwFileAttributes & (FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_DIRECTORY),
                  c.attributes);
        FindClose(h);

        const std::string path = dir.Path(c.name);
        // errno belongs to the thread that made the call.
        auto [f, err] = RunWithDeadline("OpenRegularFile", [&] {
            errno = 0;
            int fd = winbase::OpenRegularFile(path.c_str());
            return std::make_pair(fd, errno);
        });
        if (c.openErrno == 0) {
            ASSERT_GE(f, 0);
            // A file that opens is given as an ordinary blocking descriptor, marked close-on-exec.
            EXPECT_EQ(fcntl(f, F_GETFL) & O_NONBLOCK, 0);  // an ordinary blocking descriptor
            EXPECT_NE(fcntl(f, F_GETFD) & FD_CLOEXEC, 0);
            close(f);
        } else {
            EXPECT_EQ(f, -1);
            EXPECT_EQ(err, c.openErrno);
        }
        std::string bytes;
        // A limit of 64 bytes is room enough for "payload"; on refusal, bytes stays empty.
        bool read =
            RunWithDeadline("ReadRegularFile", [&] { return winbase::ReadRegularFile(path.c_str(), 64, &bytes); });
        EXPECT_EQ(read, c.openErrno == 0);
        EXPECT_EQ(bytes, c.openErrno == 0 ? "payload" : "");

        // Copying one is refused too, not a copy of whatever it yields.
        std::wstring copy = dir.WPath("copy.bin");
        std::wstring src = dir.WPath(c.name);
        BOOL copied = RunWithDeadline("CopyFileW", [&] { return CopyFileW(src.c_str(), copy.c_str(), FALSE); });
        EXPECT_EQ(copied != FALSE, c.openErrno == 0);
        std::filesystem::remove(dir.Path("copy.bin"));
    }
    std::string bytes;
    // The limit includes its end: six bytes refuses the seven-byte file with EFBIG, and seven
    // reads it.
    EXPECT_FALSE(winbase::ReadRegularFile(dir.Path("plain.bin").c_str(), 6, &bytes));  // larger than allowed
    EXPECT_EQ(errno, EFBIG);
    EXPECT_TRUE(winbase::ReadRegularFile(dir.Path("plain.bin").c_str(), 7, &bytes));
}

namespace {
// Rename hook for the atomic writers: it counts its calls and always fails with EXDEV.
int g_failedRenames = 0;
int FailRename(const char*, const char*)
{
    ++g_failedRenames;
    errno = EXDEV;
    return -1;
}
// Counts the entries directly in a folder, so a test can show that no temporary file was left.
size_t EntriesIn(const std::string& folder)
{
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        (void)e;
        ++n;
    }
    return n;
}
}  // namespace

TEST(Files, AtomicWriteReplacesWholeOrNothing)
{
    ScratchDir dir;
    const std::string path = dir.Path("settings.txt");
    // A new file gets the mode asked for, whatever the process's umask allows.
    const mode_t mask = umask(077);
    // Under umask 077, a plain open with 0640 would give 0600; the file must still come out 0640.
    const bool made = winbase::WriteFileAtomic(path, "first", 0640);
    umask(mask);
    ASSERT_TRUE(made);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.Read("settings.txt"), "first");
    ASSERT_TRUE(winbase::WriteFileAtomic(path, "second, longer", 0600));
    EXPECT_EQ(dir.Read("settings.txt"), "second, longer");

    // A failed last step keeps the old contents and leaves no temporary file behind.
    g_failedRenames = 0;
    // The hook is called once and its EXDEV is passed out. The old contents stay, and the folder
    // holds only settings.txt.
    EXPECT_FALSE(winbase::WriteFileAtomic(path, "third", 0600, &FailRename));
    EXPECT_EQ(errno, EXDEV);
    EXPECT_EQ(g_failedRenames, 1);
    EXPECT_EQ(dir.Read("settings.txt"), "second, longer");
    EXPECT_EQ(EntriesIn(dir.Dir()), 1u);

    // No folder to put the temporary file in.
    EXPECT_FALSE(winbase::WriteFileAtomic(dir.Path("missing/settings.txt"), "x", 0600));
    EXPECT_EQ(errno, ENOENT);
}

TEST(Files, AtomicWriteGivesTheModeAskedFor)
{
    ScratchDir dir;
    const struct Case {
        mode_t umask;
        unsigned mode;
        unsigned expected;
    } cases[] = {
        {0, 0600, 0600},  // a private file stays private with no umask at all
        {0, 0644, 0644},
        {077, 0640, 0640},  // the umask takes nothing from the mode asked for
        {022, 0666, 0666},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = dir.Path("mode" + std::to_string(n++));
        const mode_t old = umask(c.umask);
        const bool made = winbase::WriteFileAtomic(path, "x", c.mode);
        umask(old);
        ASSERT_TRUE(made) << std::oct << c.mode;
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected) << "umask " << std::oct << c.umask << " mode " << c.mode;
    }
    // A document's mode is what open would give it under the umask of the moment.
    const struct {
        mode_t umask;
        unsigned expected;
    } docs[] = {{0, 0666}, {022, 0644}, {027, 0640}, {077, 0600}};
    for (const auto& d : docs) {
        const mode_t old = umask(d.umask);
        // ModeUnderUmask gives mode & ~umask: 0666 with 027 gives 0640.
        const unsigned mode = winbase::ModeUnderUmask(0666);
        umask(old);
        EXPECT_EQ(mode, d.expected) << "umask " << std::oct << d.umask;
    }
}

TEST(Files, AtomicWriteFailureKeepsTheOldFile)
{
    ScratchDir dir;
    const std::string path = dir.Path("target.bin");
    ASSERT_TRUE(winbase::WriteFileAtomic(path, "old contents", 0644));
    const struct Case {
        const char* what;
        std::function<bool(int)> write;
        bool noReplace;
        int error;
    } cases[] = {
        {"writer gives up half way",
         [](int fd) {
             EXPECT_TRUE(winbase::WriteAll(fd, "new, half", 9));
             errno = ENOSPC;
             return false;
         },
         false, ENOSPC},
        {"writer throws", [](int) -> bool { throw std::bad_alloc(); }, false, ENOMEM},
        {"no replacing an existing file", [](int fd) { return winbase::WriteAll(fd, "new", 3); }, true, EEXIST},
    };
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_FALSE(winbase::WriteFileAtomic(path, 0644, c.write, c.noReplace)) << c.what;
        EXPECT_EQ(errno, c.error) << c.what;
        EXPECT_EQ(dir.Read("target.bin"), "old contents") << c.what;
        EXPECT_EQ(EntriesIn(dir.Dir()), 1u) << c.what;
    }
    // Without an old file noReplace writes, and a streamed file is whole.
    ASSERT_TRUE(winbase::WriteFileAtomic(
        dir.Path("fresh.bin"), 0600,
        [](int fd) { return winbase::WriteAll(fd, "a", 1) && winbase::WriteAll(fd, "bc", 2); }, true));
    EXPECT_EQ(dir.Read("fresh.bin"), "abc");
    EXPECT_EQ(EntriesIn(dir.Dir()), 2u);
    // A folder path is refused with EINVAL.
    EXPECT_FALSE(winbase::WriteFileAtomic(dir.Dir(), "x", 0600));  // a folder name is no file name
    EXPECT_EQ(errno, EINVAL);
}

// The object form for long writes: until Commit succeeds the old file is untouched and, whichever
// way the write ends, no temporary file stays in the folder.
TEST(Files, AtomicFileCommitsOrLeavesTheOldFile)
{
    const struct Case {
        const char* what;
        std::function<bool(winbase::AtomicFile&)> finish;  // the result Commit would give
        bool replaced;
        int error;
    } cases[] = {
        {"commit", [](winbase::AtomicFile& f) { return f.Commit(); }, true, 0},
        {"discard",
         [](winbase::AtomicFile& f) {
             f.Discard();
             return f.Commit();
         },
         false, EBADF},
        {"destroyed unfinished", [](winbase::AtomicFile&) { return false; }, false, 0},
        {"rename fails", [](winbase::AtomicFile& f) { return f.Commit(false, &FailRename); }, false, EXDEV},
        {"no replacing", [](winbase::AtomicFile& f) { return f.Commit(true); }, false, EEXIST},
        {"second commit", [](winbase::AtomicFile& f) { return f.Commit() && !f.Commit() && errno == EBADF; }, true, 0},
    };
    // Unnamed temporary files, and named ones as on a file system without unnamed files.
    for (const bool unnamed : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(unnamed ? "unnamed" : "named");
            // The setter returns the previous choice, which is restored at the end of each case.
            // Unnamed temporaries do not show in the folder listing (one entry); named ones do
            // (two).
            const bool was = winbase::SetUnnamedTemporariesForTest(unnamed);
            ScratchDir dir;
            const std::string path = dir.Path("out.avi");
            ASSERT_TRUE(winbase::WriteFileAtomic(path, "old recording", 0644));
            bool committed = false;
            {
                winbase::AtomicFile file;
                // Open runs under umask 077, yet a committed file still gets 0640.
                const mode_t mask = umask(077);
                const bool opened = file.Open(path, 0640);
                umask(mask);
                ASSERT_TRUE(opened) << c.what;
                ASSERT_GE(file.Fd(), 0) << c.what;
                ASSERT_TRUE(winbase::WriteAll(file.Fd(), "new", 3)) << c.what;
                // A muxer goes back to patch its header.
                ASSERT_EQ(lseek(file.Fd(), 0, SEEK_SET), 0) << c.what;
                ASSERT_TRUE(winbase::WriteAll(file.Fd(), "N", 1)) << c.what;
                EXPECT_EQ(dir.Read("out.avi"), "old recording") << c.what;
                EXPECT_EQ(EntriesIn(dir.Dir()), unnamed ? 1u : 2u) << c.what;
                errno = 0;
                committed = c.finish(file);
                if (c.error != 0) {
                    EXPECT_EQ(errno, c.error) << c.what;
                }
                // Only the unfinished one is still open, for its destructor to discard.
                EXPECT_EQ(file.Fd() >= 0, std::string(c.what) == "destroyed unfinished") << c.what;
            }
            EXPECT_EQ(committed, c.replaced) << c.what;
            EXPECT_EQ(dir.Read("out.avi"), c.replaced ? "New" : "old recording") << c.what;
            EXPECT_EQ(EntriesIn(dir.Dir()), 1u) << c.what;
            struct stat st {};
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            // A replaced file takes the mode given to Open, 0640; otherwise the old file keeps its
            // 0644.
            EXPECT_EQ(st.st_mode & 07777, c.replaced ? 0640u : 0644u) << c.what;
            winbase::SetUnnamedTemporariesForTest(was);
        }
    // Nowhere to put the temporary file.
    ScratchDir dir;
    winbase::AtomicFile file;
    EXPECT_FALSE(file.Open(dir.Path("missing/out.avi"), 0600));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(file.Fd(), -1);
    EXPECT_FALSE(file.Open(dir.Dir(), 0600));
    EXPECT_EQ(errno, EINVAL);
}

TEST(Files, SavedDocumentFollowsLinksAndKeepsPermissions)
{
    ScratchDir dir;
    std::filesystem::create_directory(dir.Path("pics"));
    auto modeOf = [](const std::string& p) {
        struct stat st {};
        return stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    auto isLink = [](const std::string& p) {
        struct stat st {};
        return lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    };
    // Root can write any file whatever its mode, so the read-only case only saves under root.
    const bool root = geteuid() == 0;  // root may write any file, whatever its mode
    const struct Case {
        const char* what;
        std::function<void()> setUp;
        const char* saveAs;  // the name the user saves under
        const char* writes;  // the file that receives the bytes
        unsigned mode;       // its mode afterwards
        // Under umask 027, a new document gets 0666 & ~027 = 0640. An existing file keeps its own
        // mode, a link stays a link while the file it names is replaced, and a dangling link's
        // target is created at 0640.
        bool saved;
    } cases[] = {
        {"new file: a document's mode under the umask", [] {}, "new.jpg", "new.jpg", 0640, true},
        {"existing file keeps its permissions",
         [&] {
             dir.Write("old.jpg", "old");
             chmod(dir.Path("old.jpg").c_str(), 0604);
         },
         "old.jpg", "old.jpg", 0604, true},
        {"relative link: the file it names is replaced",
         [&] {
             dir.Write("pics/real.jpg", "old");
             chmod(dir.Path("pics/real.jpg").c_str(), 0600);
             ASSERT_EQ(symlink("pics/real.jpg", dir.Path("link.jpg").c_str()), 0);
         },
         "link.jpg", "pics/real.jpg", 0600, true},
        {"dangling link: its file is made",
         [&] { ASSERT_EQ(symlink(dir.Path("pics/later.jpg").c_str(), dir.Path("later.jpg").c_str()), 0); }, "later.jpg",
         "pics/later.jpg", 0640, true},
        {"read-only file",
         [&] {
             dir.Write("locked.jpg", "old");
             chmod(dir.Path("locked.jpg").c_str(), 0444);
         },
         "locked.jpg", "locked.jpg", 0444, root},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.setUp();
        const mode_t mask = umask(027);
        errno = 0;
        const bool saved = winbase::SaveDocument(dir.Path(c.saveAs), "new picture");
        const int err = errno;
        umask(mask);
        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(dir.Read(c.writes), c.saved ? "new picture" : "old");
        if (!c.saved) {
            // A refused save reports EACCES and leaves the old bytes and the 0444 mode in place.
            EXPECT_EQ(err, EACCES);
        }
        EXPECT_EQ(modeOf(dir.Path(c.writes)), c.mode);
        if (std::string(c.saveAs) != c.writes) {
            EXPECT_TRUE(isLink(dir.Path(c.saveAs)));
        }
    }
    // Only the documents and links are left: no temporary file beside any of them.
    EXPECT_EQ(EntriesIn(dir.Dir()), 6u);
    EXPECT_EQ(EntriesIn(dir.Path("pics")), 2u);
}

TEST(Files, FailedSaveOfADocumentKeepsTheOldOne)
{
    ScratchDir dir;
    dir.Write("page.pdf", "the old page");
    std::filesystem::create_directories(dir.Path("taken.pdf/inside"));
    {
        // The disk fills up half way through the new file.
        FileSizeLimit full(4);
        ASSERT_TRUE(full.Armed());
        errno = 0;
        EXPECT_FALSE(winbase::SaveDocument(dir.Path("page.pdf"), "a much longer new page"));
        EXPECT_EQ(errno, EFBIG);
    }
    EXPECT_EQ(dir.Read("page.pdf"), "the old page");
    // A folder stands where the document should go.
    EXPECT_FALSE(winbase::SaveDocument(dir.Path("taken.pdf"), "new"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path("taken.pdf/inside")));
    EXPECT_FALSE(winbase::SaveDocument("", "new"));
    EXPECT_EQ(errno, EINVAL);
    // Only page.pdf and taken.pdf remain.
    EXPECT_EQ(EntriesIn(dir.Dir()), 2u);
}

TEST(Files, ConcurrentAtomicWritersNeverLeaveAMixedFile)
{
    ScratchDir dir;
    const std::string path = dir.Path("shared.bin");
    constexpr size_t kSize = 256 * 1024;  // many write calls' worth, so a torn file would show
    constexpr int kWriters = 4;
    constexpr int kRounds = 15;
    ASSERT_TRUE(winbase::WriteFileAtomic(path, std::string(kSize, 'a'), 0600));
    std::atomic<int> running{kWriters};
    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int r = 0; r < kRounds; ++r) {
                // Four threads each write fifteen files of 256 KiB made of one letter, 'b' + (w *
                // 15 + r) % 24, so successive writes differ.
                const std::string data(kSize, static_cast<char>('b' + (w * kRounds + r) % 24));
                if (!winbase::WriteFileAtomic(path, data, 0600)) ++failures;
            }
            --running;
        });
    }
    int reads = 0;
    std::string bad;
    // Checking reads == 0 makes sure at least one read happens even if every writer finishes
    // first. Every read must be the full size and a single letter; the first read that is not
    // stops the loop.
    while (running > 0 || reads == 0) {
        const std::string now = dir.Read("shared.bin");
        ++reads;
        if (now.size() != kSize || now.find_first_not_of(now[0]) != std::string::npos) {
            bad = "read " + std::to_string(reads) + ": " + std::to_string(now.size()) + " bytes";
            break;
        }
    }
    for (auto& t : writers)
        t.join();
    EXPECT_EQ(bad, "");
    EXPECT_EQ(failures.load(), 0);
    const std::string last = dir.Read("shared.bin");
    EXPECT_EQ(last.size(), kSize);
    EXPECT_EQ(last.find_first_not_of(last[0]), std::string::npos);
    // After all writers finish, only shared.bin is left.
    EXPECT_EQ(EntriesIn(dir.Dir()), 1u);
}

TEST(Files, HomeFolderIsAnAbsolutePath)
{
    const char* saved = std::getenv("HOME");
    const std::string old = saved ? saved : "";
    // The account's entry stands in for a missing or relative $HOME, never a relative name.
    unsetenv("HOME");
    // With $HOME unset, the account entry must already be an absolute path; that path is the
    // expected result for a relative or empty $HOME.
    const std::string account = winbase::HomeFolder();
    ASSERT_FALSE(account.empty());
    EXPECT_EQ(account[0], '/');
    const struct Case {
        const char* home;
        std::string expected;
    } cases[] = {
        {"/srv/someone", "/srv/someone"},
        {"relative/home", account},
        {"", account},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.home);
        setenv("HOME", c.home, 1);
        EXPECT_EQ(winbase::HomeFolder(), c.expected);
    }
    // $HOME is restored as it was, or unset again if it had no value.
    if (saved)
        setenv("HOME", old.c_str(), 1);
    else
        unsetenv("HOME");
}

// Mode of a folder, or -1 when there is none.
static int FolderMode(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? static_cast<int>(st.st_mode & 07777) : -1;
}

TEST(Files, FoldersMadeForTheUserAreTheirsAloneWhateverTheUmask)
{
    // Under each umask, even 0277, which takes away the owner's write bit, every folder made must
    // still be 0700. A second call on an existing path succeeds, a path below a plain file fails,
    // and a path that names a file fails with ENOTDIR.
    for (const mode_t mask : {0000, 0022, 0277}) {
        SCOPED_TRACE(mask);
        ScratchDir dir;
        ASSERT_EQ(mkdir(dir.Path("kept").c_str(), 0755), 0);
        // mkdir's mode is cut by the current umask, so chmod fixes "kept" at exactly 0755 before
        // the checks.
        ASSERT_EQ(chmod(dir.Path("kept").c_str(), 0755), 0);
        dir.Write("file", "x");
        const mode_t before = umask(mask);
        const bool made = winbase::MakePrivateFolders(dir.Path("kept/a/b"));
        const bool again = winbase::MakePrivateFolders(dir.Path("kept/a/b"));
        const bool onFile = winbase::MakePrivateFolders(dir.Path("file/sub"));
        const bool file = winbase::MakePrivateFolders(dir.Path("file"));
        const int fileErr = errno;
        umask(before);
        EXPECT_TRUE(made);
        EXPECT_TRUE(again);
        EXPECT_FALSE(onFile);
        EXPECT_FALSE(file);
        EXPECT_EQ(fileErr, ENOTDIR);
        // Only the folders it made: one that was there keeps its mode.
        EXPECT_EQ(FolderMode(dir.Path("kept")), 0755);
        EXPECT_EQ(FolderMode(dir.Path("kept/a")), 0700);
        EXPECT_EQ(FolderMode(dir.Path("kept/a/b")), 0700);
    }
}

TEST(Files, UserBaseFoldersAreMadeBeforeAnyoneElseMakesThem)
{
    ScratchDir dir;
    EnvScope env;
    env.Set("HOME", dir.Path("home").c_str());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        env.Set(name, nullptr);
    env.Set("XDG_DATA_HOME", dir.Path("data/of/user").c_str());
    // Even under umask 0, each folder made is 0700, including the parents of the data folder
    // ("data" and "data/of").
    const mode_t before = umask(0);
    winbase::MakeUserBaseFolders();
    umask(before);
    for (const char* folder :
         {"home", "home/.config", "home/.cache", "home/.local", "home/.local/state", "data", "data/of", "data/of/user"})
        EXPECT_EQ(FolderMode(dir.Path(folder)), 0700) << folder;
    // The data folder is where its variable says, not below the home folder.
    EXPECT_EQ(FolderMode(dir.Path("home/.local/share")), -1);
}

// Starting programs without a shell, the desktop's file manager, and the program's own restart.

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

#include <win/error.h>
#include <win/text.h>
#include <win/ui/Shell.h>

// Starts other programs with fork and execve and no shell, opens folders and files through
// xdg-open, and restarts the running program. CreateProcess splits a Windows-style command line by
// the quoting rules of ReadCommandLineArg, finds the program on PATH, and hands the UTF-8
// arguments to Spawn. Spawn forks twice so the started process is detached, and it learns the new
// pid or the exec error through two pipes. ShellExecute and AfxShowInFileManager go through
// Launch, which uses the launcher set by AfxSetShellLauncher or else DefaultLauncher.
// AfxRestartProgram reads its own path from /proc/self/exe and starts it through CreateProcess.
extern char** environ;

namespace {

// The base layer's conversion, so that an argument or path naming a file in another encoding
// reaches the new process as its bytes.
std::string Utf8(const std::wstring& s) { return winbase::WideToUtf8(s); }

// A null pointer gives an empty string. Backslashes become slashes so that Windows-style
// separators work as Unix paths.
std::wstring WideSlashes(LPCTSTR p)
{
    std::wstring s(p != nullptr ? p : L"");
    for (wchar_t& c : s)
        if (c == L'\\') c = L'/';
    return s;
}

// The program file for a name: itself when it holds a slash, else the first executable on PATH.
std::string ResolveProgram(const std::string& name)
{
    // An empty result means not found: Spawn then fails with ENOENT, and CreateProcess reports
    // ERROR_FILE_NOT_FOUND.
    if (name.empty()) return std::string();
    if (name.find('/') != std::string::npos) return name;
    const char* env = std::getenv("PATH");
    // When PATH is unset or empty, a fixed default list is searched.
    const std::string path = env != nullptr && *env != '\0' ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // Using <= lets a trailing colon yield one more entry. Empty entries mean ".", so PATH "/bin:"
    // checks "/bin/name" and then "./name".
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::string dir = end > start ? path.substr(start, end - start) : ".";
        const std::string candidate = dir + "/" + name;
        struct stat st {};
        // The candidate must be a regular file that access reports as executable, so a directory
        // with the program's name is skipped.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

// Retries on EINTR and after short reads. It returns false on EOF before n bytes, which is how
// Spawn tells a message that never came from one that did.
bool ReadFull(int fd, void* buf, size_t n)
{
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        const ssize_t r = ::read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// Starts argv detached (the new process is adopted by init, so nobody has to reap it). Returns the
// new process's id, or -1 with errno set.
pid_t Spawn(const std::vector<std::string>& args, const std::string& program, const std::string& cwd)
{
    if (args.empty() || program.empty()) {
        errno = ENOENT;
        return -1;
    }
    // Everything the children need is made before fork: after it only async-signal-safe calls run.
    std::vector<char*> argv;
    // The argv pointers point into the strings in args, which the forked processes see in their
    // own copy of memory.
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // maxFd is used only by the fallback loop when close_range fails. It is computed here because
    // sysconf is not called after fork.
    const long maxFd = ::sysconf(_SC_OPEN_MAX) > 0 ? ::sysconf(_SC_OPEN_MAX) : 65536L;
    int pidPipe[2];
    int errPipe[2];
    // Both pipes close on exec. pidPipe carries the grandchild's pid from the middle process.
    // errPipe's write end vanishes on a successful execve, so the parent reads EOF on success and
    // an errno value on failure.
    if (::pipe2(pidPipe, O_CLOEXEC) != 0) return -1;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(pidPipe[0]);
        ::close(pidPipe[1]);
        return -1;
    }
    const pid_t middle = ::fork();
    if (middle < 0) {
        const int e = errno;
        ::close(pidPipe[0]);
        ::close(pidPipe[1]);
        ::close(errPipe[0]);
        ::close(errPipe[1]);
        errno = e;
        return -1;
    }
    // The middle process starts a new session, forks the real child, writes its pid and exits at
    // once. Once the parent reaps it, the grandchild has no parent to wait for it.
    if (middle == 0) {
        ::setsid();
        const pid_t child = ::fork();
        if (child == 0) {
            // Handles are never inherited: every descriptor above stderr closes on exec, also those
            // opened without O_CLOEXEC by code outside the layer.
            if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
                // This is the fallback where close_range fails. It marks every descriptor from 3
                // up to maxFd one by one.
                for (int fd = 3; fd < maxFd; ++fd)
                    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            }
            int e = 0;
            // The working directory changes only in the grandchild. A chdir failure is reported
            // through errPipe just like an exec failure.
            if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) {
                e = errno;
            } else {
                ::execve(program.c_str(), argv.data(), environ);
                e = errno;
            }
            (void)!::write(errPipe[1], &e, sizeof e);
            ::_exit(127);
        }
        (void)!::write(pidPipe[1], &child, sizeof child);
        ::_exit(child > 0 ? 0 : 1);
    }
    ::close(pidPipe[1]);
    ::close(errPipe[1]);
    int status = 0;
    // This waits only for the short-lived middle process, not for the started program, and retries
    // on EINTR.
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {}
    pid_t child = -1;
    // The parent's write ends were closed above, so these reads end in EOF instead of blocking
    // forever. The middle process writes -1 when its fork fails, and that is reported as EAGAIN.
    const bool havePid = ReadFull(pidPipe[0], &child, sizeof child) && child > 0;
    ::close(pidPipe[0]);
    int childErr = 0;
    // This read blocks until the grandchild either execs, which closes its write end, or writes
    // its errno and exits.
    const bool failed = ReadFull(errPipe[0], &childErr, sizeof childErr);
    ::close(errPipe[0]);
    if (!havePid) {
        errno = EAGAIN;
        return -1;
    }
    if (failed) {
        errno = childErr;
        return -1;
    }
    return child;
}

// Maps errno to Win32 error codes. Anything not listed becomes ERROR_INVALID_PARAMETER.
DWORD ErrorOf(int e)
{
    switch (e) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

std::mutex g_launchMutex;
ShellLauncher g_launcher;

// The program is looked up on PATH and the child keeps the current directory. An empty argv
// returns false without spawning.
bool DefaultLauncher(const std::vector<std::wstring>& argv)
{
    std::vector<std::string> args;
    for (const auto& a : argv)
        args.push_back(Utf8(a));
    if (args.empty()) return false;
    return Spawn(args, ResolveProgram(args[0]), std::string()) > 0;
}

// The launcher is copied under the lock and called outside it, so a launcher may call
// AfxSetShellLauncher itself.
bool Launch(const std::vector<std::wstring>& argv)
{
    ShellLauncher launcher;
    {
        std::lock_guard lock(g_launchMutex);
        launcher = g_launcher;
    }
    return launcher ? launcher(argv) : DefaultLauncher(argv);
}

QString Slashes(LPCTSTR p)
{
    QString s = QString::fromWCharArray(p);
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return s;
}

// Only the final path component is compared, without regard to case, so both
// "C:/Windows/explorer.exe" and "Explorer" match.
bool IsFileManagerName(const QString& file)
{
    const QString name = QFileInfo(file).fileName().toLower();
    return name == QLatin1String("explorer.exe") || name == QLatin1String("explorer");
}

}  // namespace

// Backslashes are literal unless a quote follows them. Before a quote, each pair of backslashes
// gives one backslash, and an odd count also makes the quote literal: a\\\"b reads as a\"b. Inside
// quotes, "" gives one literal quote. On return, i sits at the ending space, tab or end of line.
std::wstring ReadCommandLineArg(const std::wstring& line, size_t& i)
{
    std::wstring cur;
    bool quoted = false;
    while (i < line.size()) {
        const wchar_t c = line[i];
        if (!quoted && (c == L' ' || c == L'\t')) break;
        if (c == L'\\') {
            size_t n = 0;
            while (i < line.size() && line[i] == L'\\') {
                ++n;
                ++i;
            }
            if (i < line.size() && line[i] == L'"') {
                cur.append(n / 2, L'\\');
                if (n % 2 == 1) {
                    cur.push_back(L'"');
                    ++i;
                }
            } else {
                cur.append(n, L'\\');
            }
            continue;
        }
        if (c == L'"') {
            if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
                cur.push_back(L'"');
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        cur.push_back(c);
        ++i;
    }
    return cur;
}

// Runs of spaces and tabs are skipped. An argument written as "" still produces one empty string.
std::vector<std::wstring> SplitCommandLineArgs(const std::wstring& line)
{
    std::vector<std::wstring> args;
    for (size_t i = 0; i < line.size();) {
        if (line[i] == L' ' || line[i] == L'\t') {
            ++i;
            continue;
        }
        args.push_back(ReadCommandLineArg(line, i));
    }
    return args;
}

BOOL CreateProcess(LPCTSTR lpApplicationName, LPTSTR lpCommandLine, SECURITY_ATTRIBUTES*, SECURITY_ATTRIBUTES*, BOOL,
                   DWORD, void*, LPCTSTR lpCurrentDirectory, STARTUPINFO*, PROCESS_INFORMATION* lpProcessInformation)
{
    std::vector<std::wstring> wargs =
        lpCommandLine != nullptr ? SplitCommandLineArgs(lpCommandLine) : std::vector<std::wstring>();
    std::string program;
    // An explicit application name is used as given, with slashes converted and no PATH search. If
    // the command line is empty, that name also becomes argv[0].
    if (lpApplicationName != nullptr && *lpApplicationName != L'\0') {
        program = Utf8(WideSlashes(lpApplicationName));
        if (wargs.empty()) wargs.push_back(lpApplicationName);
    } else if (!wargs.empty()) {
        program = ResolveProgram(Utf8(wargs[0]));
    }
    if (program.empty()) {
        // With no name and no arguments the error is ERROR_INVALID_PARAMETER. A first argument not
        // found on PATH gives ERROR_FILE_NOT_FOUND.
        SetLastError(wargs.empty() ? ERROR_INVALID_PARAMETER : ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    std::vector<std::string> args;
    for (const auto& a : wargs)
        args.push_back(Utf8(a));
    // A null directory leaves cwd empty, so the child keeps the caller's working directory.
    const std::string cwd = lpCurrentDirectory != nullptr ? Utf8(WideSlashes(lpCurrentDirectory)) : std::string();
    const pid_t pid = Spawn(args, program, cwd);
    if (pid <= 0) {
        SetLastError(ErrorOf(errno));
        return FALSE;
    }
    if (lpProcessInformation != nullptr) {
        // The process is detached, so no handles are returned and only the process id is filled
        // in.
        lpProcessInformation->hProcess = nullptr;
        lpProcessInformation->hThread = nullptr;
        lpProcessInformation->dwProcessId = static_cast<DWORD>(pid);
        lpProcessInformation->dwThreadId = 0;
    }
    return TRUE;
}

ShellLauncher AfxSetShellLauncher(ShellLauncher launcher)
{
    std::lock_guard lock(g_launchMutex);
    return std::exchange(g_launcher, std::move(launcher));
}

BOOL AfxShowInFileManager(LPCTSTR lpszPath, BOOL bSelect)
{
    if (lpszPath == nullptr || *lpszPath == L'\0') return FALSE;
    QString path = Slashes(lpszPath);
    // Trailing slashes are trimmed but a lone "/" is kept, so absolutePath of "dir/file/" gives
    // "dir".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // The desktop has no common call to select a file, so the folder that holds it is shown.
    const QString folder = bSelect ? QFileInfo(path).absolutePath() : path;
    // The folder must exist as a directory. Selecting a file whose parent folder is missing
    // returns FALSE without launching anything.
    if (!QFileInfo(folder).isDir()) return FALSE;
    return Launch({L"xdg-open", QDir::cleanPath(folder).toStdWString()}) ? TRUE : FALSE;
}

HINSTANCE ShellExecute(HWND, LPCTSTR lpOperation, LPCTSTR lpFile, LPCTSTR lpParameters, LPCTSTR lpDirectory, int)
{
    // ShellExecute callers treat a result above 32 as success. Here 42 is returned on success and
    // 2 on every failure.
    const auto result = [](bool ok) { return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(ok ? 42 : 2)); };
    // A null operation means "open". Only "open" and "explore" are accepted, without regard to
    // case.
    const QString op = lpOperation != nullptr ? QString::fromWCharArray(lpOperation).toLower() : QStringLiteral("open");
    if (lpFile == nullptr || (op != QLatin1String("open") && op != QLatin1String("explore"))) return result(false);
    const QString file = Slashes(lpFile);
    const QString params = lpParameters != nullptr ? QString::fromWCharArray(lpParameters).trimmed() : QString();
    if (IsFileManagerName(file)) {
        // The "/select," prefix is eight characters long. For /select,"C:\a\b.txt" the target
        // becomes C:\a\b.txt, and AfxShowInFileManager converts its slashes.
        if (params.startsWith(QLatin1String("/select,"), Qt::CaseInsensitive)) {
            QString target = params.mid(8).trimmed();
            if (target.size() >= 2 && target.startsWith(QLatin1Char('"')) && target.endsWith(QLatin1Char('"'))) {
                target = target.mid(1, target.size() - 2);
            }
            return result(AfxShowInFileManager(target.toStdWString().c_str(), TRUE) != FALSE);
        }
        // The file manager with no parameters opens the home directory.
        const QString folder = params.isEmpty() ? QDir::homePath() : params;
        return result(AfxShowInFileManager(folder.toStdWString().c_str(), FALSE) != FALSE);
    }
    QString target = file;
    // A relative file name is resolved against lpDirectory when one is given.
    if (QFileInfo(target).isRelative() && lpDirectory != nullptr && *lpDirectory != L'\0') {
        target = QDir(Slashes(lpDirectory)).filePath(target);
    }
    // A target that does not exist as a path fails before anything is launched.
    if (!QFileInfo::exists(target)) return result(false);
    return result(Launch({L"xdg-open", target.toStdWString()}));
}

std::wstring AfxGetProgramPath()
{
    char buf[PATH_MAX];
    // readlink does not add a terminating null, so n gives the length. Any failure returns an
    // empty string.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::wstring();
    return winbase::Utf8ToWide(std::string_view(buf, static_cast<size_t>(n)));
}

BOOL AfxRestartProgram()
{
    const std::wstring path = AfxGetProgramPath();
    if (path.empty()) return FALSE;
    // The path is quoted so that spaces in it stay one argument when CreateProcess splits the
    // line. The running instance is not ended here.
    std::wstring line = L"\"" + path + L"\"";
    STARTUPINFO si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    return CreateProcess(path.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_DEFAULT_ERROR_MODE, nullptr,
                         nullptr, &si, &pi);
}

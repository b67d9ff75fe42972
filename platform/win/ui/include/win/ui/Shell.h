#pragma once
// System services of the window layer: files dropped on a window, drives and device changes, the
// second-instance channel, starting programs without a shell, the desktop's file manager and the
// program's restart.

#include <functional>
#include <string>
#include <vector>

#include <win/cstring.h>
#include <win/ui/Wnd.h>

// ---- files dropped on a window ----
// A drop handle is a number from the layer's table, like a window handle: once finished it finds
// nothing.
struct HDROP__;
typedef HDROP__* HDROP;

// Windows that accept files get WM_DROPFILES with the HDROP in wParam. The handle is valid while the
// message is handled (DragFinish ends it earlier); later queries on it answer 0.
void DragAcceptFiles(HWND hWnd, BOOL fAccept);
// iFile 0xFFFFFFFF: the number of files. lpszFile nullptr: the length of the name in characters
// (without the terminator). Otherwise copies at most cch - 1 characters and terminates; names of any
// length are kept whole.
UINT DragQueryFile(HDROP hDrop, UINT iFile, LPTSTR lpszFile, UINT cch);
BOOL DragQueryPoint(HDROP hDrop, LPPOINT lppt);
void DragFinish(HDROP hDrop);
namespace win::ui {
// Delivers a drop of files at a client point, as a drop from the desktop does (tests, other input).
void DeliverDroppedFiles(HWND hWnd, const std::vector<std::wstring>& files, POINT pt);
}  // namespace win::ui

#define ON_WM_DROPFILES() AFX_MSG_ENTRY(WM_DROPFILES, P->OnDropFiles(reinterpret_cast<HDROP>(W)))

// ---- drives ----
inline constexpr UINT DRIVE_UNKNOWN = 0;
inline constexpr UINT DRIVE_NO_ROOT_DIR = 1;
inline constexpr UINT DRIVE_REMOVABLE = 2;
inline constexpr UINT DRIVE_FIXED = 3;
inline constexpr UINT DRIVE_REMOTE = 4;
inline constexpr UINT DRIVE_CDROM = 5;
inline constexpr UINT DRIVE_RAMDISK = 6;

// Mounted file systems stand in for drives: the root of each is its mount point with a trailing "/".
// The mount table is read from /proc/self/mounts unless a source is set (tests).
using MountTableSource = std::function<std::string()>;
MountTableSource AfxSetMountTableSource(MountTableSource source);
// Roots as "root1\0root2\0\0". Returns the characters written without the final terminator, or the
// buffer size needed (with it) when the buffer is too small.
DWORD GetLogicalDriveStrings(DWORD nBufferLength, LPTSTR lpBuffer);
std::vector<std::wstring> GetLogicalDriveRoots();
// DRIVE_NO_ROOT_DIR for a path that is not a mount point of the table.
UINT GetDriveType(LPCTSTR lpRootPathName);

// ---- device changes ----
inline constexpr UINT DBT_DEVICEARRIVAL = 0x8000;
inline constexpr UINT DBT_DEVICEREMOVECOMPLETE = 0x8004;
inline constexpr DWORD DBT_DEVTYP_VOLUME = 0x2;
struct DEV_BROADCAST_HDR {
    DWORD dbch_size;
    DWORD dbch_devicetype;
    DWORD dbch_reserved;
};
// The volume that arrived or left; dbcv_root names it (drive letters do not exist here).
struct DEV_BROADCAST_VOLUME {
    DWORD dbcv_size;
    DWORD dbcv_devicetype;
    DWORD dbcv_reserved;
    DWORD dbcv_unitmask;
    WORD dbcv_flags;
    wchar_t dbcv_root[MAX_PATH];
};
#define ON_WM_DEVICECHANGE()                                                                                           \
    AFX_MSG_ENTRY(WM_DEVICECHANGE, *R = P->OnDeviceChange(static_cast<UINT>(W), static_cast<DWORD_PTR>(L)))

// The window gets WM_DEVICECHANGE (DBT_DEVICEARRIVAL / DBT_DEVICEREMOVECOMPLETE, lParam a
// DEV_BROADCAST_VOLUME valid during the message) when a drive is mounted or unmounted. The table is
// looked at every nIntervalMs (default 1000). With no window (nullptr) every top-level window of the
// layer gets the changes, as the system broadcasts them; the program starts this once.
BOOL AfxWatchDeviceChanges(HWND hWnd, UINT nIntervalMs = 1000);
void AfxStopWatchingDeviceChanges(HWND hWnd);

// ---- the second-instance channel ----
// Bytes handed to another window: sent (never posted), valid during the call only.
inline constexpr UINT WM_COPYDATA = 0x004A;
struct COPYDATASTRUCT {
    ULONG_PTR dwData;
    DWORD cbData;
    void* lpData;
};
using PCOPYDATASTRUCT = COPYDATASTRUCT*;
#define ON_WM_COPYDATA()                                                                                               \
    AFX_MSG_ENTRY(WM_COPYDATA, *R = P->OnCopyData(CWnd::FromHandle(reinterpret_cast<HWND>(W)),                         \
                                                  reinterpret_cast<COPYDATASTRUCT*>(L)))
// Most bytes one WM_COPYDATA may carry to another process.
inline constexpr DWORD kMaxRemoteCopyData = 64 * 1024;

// Publishes a window under a class name as a local socket only the same user can reach (in the user's
// runtime folder, or a private folder in the user's cache folder without one). Another process finds
// it with FindWindow and posts to it with PostMessage, or sends it WM_COPYDATA. Only the listed
// messages are delivered, and only application messages (WM_USER .. 0xBFFF) and WM_COPYDATA (whose
// bytes are copied) can be listed: other messages carry pointers, which mean nothing coming from
// another process. Publishing is atomic across processes: FALSE while another live process holds
// the name (a lock file beside the socket is held until AfxUnpublishWindowClass or the end).
BOOL AfxPublishWindowClass(LPCTSTR lpszClassName, HWND hWnd, const std::vector<UINT>& acceptedMessages);
void AfxUnpublishWindowClass(LPCTSTR lpszClassName);
// Connections a published window serves at once; one more ends the oldest.
inline constexpr int kMaxInstanceConnections = 32;
// A connection that sends nothing for this long is ended (a request takes milliseconds).
inline constexpr int kDefaultInstanceIdleMs = 10000;
// Sets the idle time of connections accepted from now on (0 or less: the default); the old one.
int AfxSetInstanceIdleTimeout(int nMilliseconds);
// The socket path of a class name (empty when the runtime folder is not safe to use).
std::wstring AfxInstanceSocketPath(LPCTSTR lpszClassName);
namespace win::ui {
// FindWindow's last resort: a window published under the class by this process, or a handle standing
// for the window of another process that answers on the class's socket; nullptr when none.
HWND FindRemoteWindow(LPCTSTR lpszClassName);
bool IsRemoteWindowHandle(HWND hWnd);
BOOL PostToRemoteWindow(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// WM_COPYDATA to a window of another process: the bytes are copied there and the window's answer
// comes back as 1 (non-zero) or 0; 0 also when the bytes exceed kMaxRemoteCopyData or nobody answers.
LRESULT SendCopyDataToRemoteWindow(HWND hWnd, const COPYDATASTRUCT* pCopyData);
}  // namespace win::ui

// ---- termination signals ----
// SIGTERM, SIGINT and SIGHUP (a logout, a kill, Ctrl+C) reach onSignal with the signal's number on
// the UI thread, in the event loop, instead of ending the process there and then: the program closes
// as its user would close it. UI thread, with the application running; FALSE when they could not be
// taken. A later call replaces the handler.
BOOL AfxHandleTerminationSignals(std::function<void(int)> onSignal);
// The signals' default actions back (end the process).
void AfxStopHandlingTerminationSignals();
// Ends every modal loop that runs, innermost first, as its user would: popup menus close, message
// boxes answer Cancel or No where they have it, file and print dialogs and the layer's modal dialogs
// are cancelled. For a program that must close (a termination signal) while one is open: the main
// window's own loop ends only after every loop above it has.
void AfxEndModalLoops();

// ---- processes ----
struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    void* lpSecurityDescriptor;
    BOOL bInheritHandle;
};
struct STARTUPINFO {
    DWORD cb;
    LPTSTR lpReserved;
    LPTSTR lpDesktop;
    LPTSTR lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput, hStdOutput, hStdError;
};
struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
inline constexpr DWORD CREATE_DEFAULT_ERROR_MODE = 0x04000000;

// Splits a command line as the system's C runtime does (quotes, backslashes before quotes).
std::vector<std::wstring> SplitCommandLineArgs(const std::wstring& commandLine);
// Reads the one argument that starts at i (not a blank) by the same rules, and leaves i at the
// blank outside quotes that ends it, or at the end of the line.
std::wstring ReadCommandLineArg(const std::wstring& commandLine, size_t& i);
// Starts a program directly (no shell): the program is lpApplicationName, or the first word of the
// command line looked up on PATH. The new process runs in lpCurrentDirectory (the caller's when
// null), with the caller's environment, detached from this process. Handles are never inherited
// and the returned handles are null; dwProcessId is the new process's id. FALSE with
// GetLastError() when the program cannot be started.
BOOL CreateProcess(LPCTSTR lpApplicationName, LPTSTR lpCommandLine, SECURITY_ATTRIBUTES* lpProcessAttributes,
                   SECURITY_ATTRIBUTES* lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                   void* lpEnvironment, LPCTSTR lpCurrentDirectory, STARTUPINFO* lpStartupInfo,
                   PROCESS_INFORMATION* lpProcessInformation);

// ---- the desktop's file manager ----
// Starts a program with its arguments, detached; a program or a test may replace the launcher.
using ShellLauncher = std::function<bool(const std::vector<std::wstring>& argv)>;
ShellLauncher AfxSetShellLauncher(ShellLauncher launcher);
// Opens a folder in the file manager, or with bSelect the folder that holds a file.
BOOL AfxShowInFileManager(LPCTSTR lpszPath, BOOL bSelect);
// "open" on a folder or document opens it with the desktop's default program; the file manager of
// the system ("Explorer.exe") takes a folder, or "/select,<path>" for the folder of a file. Returns a
// value above 32 on success.
HINSTANCE ShellExecute(HWND hWnd, LPCTSTR lpOperation, LPCTSTR lpFile, LPCTSTR lpParameters, LPCTSTR lpDirectory,
                       int nShowCmd);

// ---- the program itself ----
// The full path of the running program.
std::wstring AfxGetProgramPath();
// Starts the program again (its path alone as the command line, in the current folder).
BOOL AfxRestartProgram();

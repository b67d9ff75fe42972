// System services: dropped files, drives from a mount table and device changes, starting programs
// without a shell, the file manager, and a frame presented from a worker thread.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <unistd.h>

#include <atomic>
#include <thread>

#include <win/error.h>
#include <win/ui/Shell.h>
#include <win/ui/VideoSurface.h>

#include "Support.h"

namespace {

// W converts a QString to the std::wstring that the Win32-style calls in these tests take, such as
// temporary-folder paths passed to CreateProcess and ShellExecute.
std::wstring W(const QString& s) { return s.toStdWString(); }

// ---------------------------------------------------------------------------------------------
// Dropped files

class CDropWnd : public CWnd {
public:
    // Names from every drop handled so far, appended in order and never cleared, so the tests
    // compare it after exactly one accepted drop.
    std::vector<std::wstring> m_files;
    // Count reported by the 0xFFFFFFFF query of the latest drop, which is the number of local
    // files it carried.
    UINT m_count = 0;
    // Length in characters, without the terminator, that the size query reports for the first
    // name; the test compares it with the full length of a name over 300 characters.
    UINT m_lengthOfFirst = 0;
    // First name as read into a deliberately small six-character buffer, with m_truncatedCopied
    // holding the count that call returned.
    std::wstring m_truncated;
    UINT m_truncatedCopied = 0;
    POINT m_pt{};
    // Handle of the latest drop, kept after DragFinish so the test can show that a finished handle
    // answers 0 instead of reading freed memory.
    HDROP m_last = nullptr;
    // Number of WM_DROPFILES messages handled; the tests check it to see whether a drop was
    // delivered or refused.
    int m_drops = 0;

protected:
    // Reads the count, every name, a truncated copy and the point before calling DragFinish,
    // because the handle is finished at the end and later queries answer nothing.
    afx_msg void OnDropFiles(HDROP hDrop)
    {
        ++m_drops;
        m_last = hDrop;
        // An index of 0xFFFFFFFF asks for the number of files instead of a name.
        m_count = DragQueryFile(hDrop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < m_count; ++i) {
            // With a null buffer the call returns the length without the terminator. The second
            // call then gets len + 1 slots for the name and its terminator, and resize drops the
            // terminator. For example, "/tmp/b c.avi" has length 12 and is read into 13 slots.
            const UINT len = DragQueryFile(hDrop, i, nullptr, 0);
            if (i == 0) m_lengthOfFirst = len;
            std::wstring name(len + 1, L'\0');
            DragQueryFile(hDrop, i, name.data(), len + 1);
            name.resize(len);
            m_files.push_back(name);
        }
        wchar_t small[6];
        // The six slots hold at most five characters plus a terminator, so the call copies five
        // characters and returns 5 even when the name is longer.
        m_truncatedCopied = DragQueryFile(hDrop, 0, small, 6);
        m_truncated = small;
        DragQueryPoint(hDrop, &m_pt);
        // DragFinish must come last: it ends the handle, after which every query returns 0.
        DragFinish(hDrop);
    }
    DECLARE_MESSAGE_MAP()
};
// ON_WM_DROPFILES routes WM_DROPFILES to OnDropFiles through the map declared in the class.
BEGIN_MESSAGE_MAP(CDropWnd, CWnd)
    ON_WM_DROPFILES()
END_MESSAGE_MAP()

void SendDrop(QWidget* w, QMimeData* mime, QPoint at)
{
    // Sends a drag-enter and then a drop synchronously, in the order a real drag delivers them,
    // both at the same point with a copy action.
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &enter);
    QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &drop);
}

// Three URLs are dropped: a local path of 320 characters ("/tmp/" 5 + 300 + "/recording.h264" 15),
// a local path with a space, and a non-file URL that must not appear among the names.
TEST(Winui2DropFiles, DroppedFilesArriveWholeWhateverTheirLength)
{
    CDropWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"drop", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, 0));
    const std::wstring longName = L"/tmp/" + std::wstring(300, L'n') + L"/recording.h264";
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdWString(longName)),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/b c.avi")),
                  QUrl(QStringLiteral("https://example.invalid/not-a-file"))});

    // Not accepting: nothing arrives.
    SendDrop(wnd.GetWidget(), &mime, QPoint(5, 6));
    // Before DragAcceptFiles the window takes no drops, so no WM_DROPFILES arrives.
    EXPECT_EQ(wnd.m_drops, 0);

    DragAcceptFiles(wnd.m_hWnd, TRUE);
    SendDrop(wnd.GetWidget(), &mime, QPoint(5, 6));
    ASSERT_EQ(wnd.m_drops, 1);
    // Only the two local files are counted; the https URL is left out.
    EXPECT_EQ(wnd.m_count, 2u);
    ASSERT_EQ(wnd.m_files.size(), 2u);
    EXPECT_EQ(wnd.m_files[0], longName);
    // The reported length is the full 320 characters, so no fixed path limit shortens the name.
    EXPECT_EQ(wnd.m_lengthOfFirst, longName.size());
    EXPECT_EQ(wnd.m_files[1], L"/tmp/b c.avi");
    // The copy into six slots gives "/tmp/", which is five characters plus the terminator.
    EXPECT_EQ(wnd.m_truncatedCopied, 5u);
    EXPECT_EQ(wnd.m_truncated, L"/tmp/");
    // The drop point comes back as given to SendDrop, (5, 6).
    EXPECT_EQ(wnd.m_pt.x, 5);
    EXPECT_EQ(wnd.m_pt.y, 6);
    // The handle is finished: later queries answer nothing instead of reading freed memory.
    EXPECT_EQ(DragQueryFile(wnd.m_last, 0xFFFFFFFF, nullptr, 0), 0u);

    // A drop without local files is refused; switching off stops the drops.
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    // Text-only data carries no local file URLs, so the drop is refused and the count stays at 1.
    SendDrop(wnd.GetWidget(), &text, QPoint(1, 1));
    EXPECT_EQ(wnd.m_drops, 1);
    // Switching acceptance off stops later drops of the same file list.
    DragAcceptFiles(wnd.m_hWnd, FALSE);
    SendDrop(wnd.GetWidget(), &mime, QPoint(5, 6));
    EXPECT_EQ(wnd.m_drops, 1);
}

// A window with child windows (a dialog) takes drops too; switching off leaves its children alone.
TEST(Winui2DropFiles, AWindowWithChildrenTakesDropsAndKeepsThemWhenSwitchedOff)
{
    CDropWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"drop", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, 0));
    CWnd child;
    // The child lies at 150,150, away from the drop point (5, 6), so the drop lands on the parent
    // itself.
    ASSERT_TRUE(child.CreateEx(0, nullptr, L"child", WS_CHILD | WS_VISIBLE, 150, 150, 20, 20, wnd.m_hWnd, 0));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.avi"))});
    DragAcceptFiles(wnd.m_hWnd, TRUE);
    SendDrop(wnd.GetWidget(), &mime, QPoint(5, 6));
    ASSERT_EQ(wnd.m_drops, 1);
    EXPECT_EQ(wnd.m_files, std::vector<std::wstring>{L"/tmp/a.avi"});
    DragAcceptFiles(wnd.m_hWnd, FALSE);
    // Turning drops off on the parent must not destroy or replace its child window.
    EXPECT_TRUE(::IsWindow(child.m_hWnd));
    SendDrop(wnd.GetWidget(), &mime, QPoint(5, 6));
    EXPECT_EQ(wnd.m_drops, 1);
}

// ---------------------------------------------------------------------------------------------
// Drives and device changes

const char* const kMounts = "/dev/sda1 / ext4 rw,relatime 0 0\n"
                            "proc /proc proc rw 0 0\n"
                            "sysfs /sys sysfs rw 0 0\n"
                            "tmpfs /run tmpfs rw 0 0\n"
                            "/dev/sdb1 /media/user/USB\\040STICK vfat rw 0 0\n"
                            "/dev/sr0 /media/cdrom iso9660 ro 0 0\n"
                            "tmpfs /mnt/ram tmpfs rw 0 0\n"
                            "/dev/sdc1 /data xfs rw 0 0\n"
                            "server:/x /net/x nfs4 rw 0 0\n"
                            "/dev/sdd1 /run/media/me/CARD exfat rw 0 0\n"
                            "short line\n";

// Installs, for its lifetime, a mount-table source that returns the current `table` string, and
// restores the previous source in its destructor. Tests edit `table` to simulate mounts and
// unmounts, and watch `reads` to know how many polls have run.
struct MountScript {
    std::string table = kMounts;
    std::atomic<int> reads{0};  // every read of the table: a watch's poll reads it once
    // The source that was installed before; the destructor puts it back.
    MountTableSource previous;
    MountScript()
    {
        // The lambda captures this, so the object must outlive every read. The destructor restores
        // the previous source before the members are destroyed.
        previous = AfxSetMountTableSource([this] {
            ++reads;
            return table;
        });
    }
    ~MountScript() { AfxSetMountTableSource(previous); }
};

// From the table, proc, sysfs, the tmpfs on /run and the malformed "short line" give no drives,
// while the tmpfs on /mnt/ram does. The octal escape \040 becomes a space in "USB STICK". Every
// root except "/" gains a trailing slash.
TEST(Winui2Drives, MountTableBecomesDrivesWithTheirKinds)
{
    MountScript mounts;
    const std::vector<std::wstring> expected = {
        L"/", L"/media/user/USB STICK/", L"/media/cdrom/", L"/mnt/ram/", L"/data/", L"/net/x/", L"/run/media/me/CARD/"};
    // Roots come back in the order of the mount table.
    EXPECT_EQ(GetLogicalDriveRoots(), expected);
    struct Case {
        const wchar_t* root;
        UINT type;
    };
    // GetDriveType accepts a root without its trailing slash ("/media/cdrom") and one spelled with
    // a backslash ("\data"). Mount points that give no drive, and paths that are not mounted,
    // return DRIVE_NO_ROOT_DIR.
    const Case cases[] = {
        {L"/", DRIVE_FIXED},
        {L"/media/user/USB STICK/", DRIVE_REMOVABLE},
        {L"/media/cdrom", DRIVE_CDROM},
        {L"/mnt/ram/", DRIVE_RAMDISK},
        {L"\\data", DRIVE_FIXED},
        {L"/net/x/", DRIVE_REMOTE},
        {L"/run/media/me/CARD/", DRIVE_REMOVABLE},
        {L"/proc/", DRIVE_NO_ROOT_DIR},
        {L"/run/", DRIVE_NO_ROOT_DIR},
        {L"/nowhere/", DRIVE_NO_ROOT_DIR},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetDriveType(c.root), c.type) << QString::fromWCharArray(c.root).toStdString();
    }

    // Builds the list GetLogicalDriveStrings writes: each root followed by a NUL. The roots take 2
    // + 23 + 14 + 10 + 7 + 8 + 20 = 84 characters, and a final NUL follows.
    std::wstring all;
    for (const auto& r : expected)
        all += r + L'\0';
    wchar_t tiny[4];
    // Too small a buffer returns the size needed, including the final NUL (85).
    EXPECT_EQ(GetLogicalDriveStrings(4, tiny), all.size() + 1);
    std::vector<wchar_t> buf(all.size() + 1, L'x');
    // With 85 slots the call returns 84, not counting the final NUL. Because the buffer was filled
    // with 'x', the check of buf[84] proves that the final NUL was written.
    EXPECT_EQ(GetLogicalDriveStrings(static_cast<DWORD>(buf.size()), buf.data()), all.size());
    EXPECT_EQ(std::wstring(buf.data(), all.size()), all);
    EXPECT_EQ(buf[all.size()], L'\0');
}

// Records every WM_DEVICECHANGE as a pair of event type and volume root. The root is empty when
// dwData is null or is not a volume broadcast.
class CDeviceWnd : public CWnd {
public:
    std::vector<std::pair<UINT, std::wstring>> m_events;

protected:
    afx_msg BOOL OnDeviceChange(UINT nEventType, DWORD_PTR dwData)
    {
        // dwData carries a pointer to the broadcast; dbcv_root is read only after the type check
        // confirms a volume.
        const auto* v = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(dwData);
        m_events.emplace_back(nEventType, v != nullptr && v->dbcv_devicetype == DBT_DEVTYP_VOLUME ? v->dbcv_root : L"");
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CDeviceWnd, CWnd)
    ON_WM_DEVICECHANGE()
END_MESSAGE_MAP()

TEST(Winui2Drives, MountAndUnmountAreReportedAsDeviceChanges)
{
    // The watch polls the mount table with a period of 20, the same value the second watch below
    // uses.
    MountScript mounts;
    CDeviceWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"dev", WS_POPUP, 0, 0, 50, 50, nullptr, 0));
    ASSERT_TRUE(AfxWatchDeviceChanges(wnd.m_hWnd, 20));

    // A new line in the table shows up on a later poll as DBT_DEVICEARRIVAL, with the mount point
    // and a trailing slash as its root.
    mounts.table += "/dev/sde1 /media/user/NEW vfat rw 0 0\n";
    ASSERT_TRUE(PumpUntil([&] { return !wnd.m_events.empty(); }));
    ASSERT_EQ(wnd.m_events.size(), 1u);
    EXPECT_EQ(wnd.m_events[0], std::make_pair(DBT_DEVICEARRIVAL, std::wstring(L"/media/user/NEW/")));

    // Putting the original table back removes the new mount, which is reported as
    // DBT_DEVICEREMOVECOMPLETE for the same root.
    mounts.table = kMounts;
    ASSERT_TRUE(PumpUntil([&] { return wnd.m_events.size() >= 2; }));
    EXPECT_EQ(wnd.m_events[1], std::make_pair(DBT_DEVICEREMOVECOMPLETE, std::wstring(L"/media/user/NEW/")));
    // Two more polls of an unchanged table (a poll reports before it returns) report nothing.
    const int polled = mounts.reads;
    // Each poll reads the table once, so two further reads guarantee that at least one complete
    // poll ran after the removal. Any duplicate report would have arrived by then.
    ASSERT_TRUE(PumpUntil([&] { return mounts.reads >= polled + 2; }));
    EXPECT_EQ(wnd.m_events.size(), 2u);

    // A stopped watch reports nothing: another window's watch, polling as often, sees the new mount
    // and polls on after it, while the first window hears nothing.
    AfxStopWatchingDeviceChanges(wnd.m_hWnd);
    CDeviceWnd other;
    ASSERT_TRUE(other.CreateEx(0, nullptr, L"other", WS_POPUP, 60, 0, 50, 50, nullptr, 0));
    // The second watch shows that polling still happens and that new mounts are seen, so the first
    // window's silence comes from its stopped watch.
    ASSERT_TRUE(AfxWatchDeviceChanges(other.m_hWnd, 20));
    mounts.table += "/dev/sdf1 /media/user/LATE vfat rw 0 0\n";
    ASSERT_TRUE(PumpUntil([&] { return !other.m_events.empty(); }));
    EXPECT_EQ(other.m_events[0], std::make_pair(DBT_DEVICEARRIVAL, std::wstring(L"/media/user/LATE/")));
    const int seen = mounts.reads;
    // Two more polls after the arrival pass without any event reaching the stopped window.
    ASSERT_TRUE(PumpUntil([&] { return mounts.reads >= seen + 2; }));
    EXPECT_EQ(wnd.m_events.size(), 2u);
    // The watch is stopped before the window is destroyed at the end of scope.
    AfxStopWatchingDeviceChanges(other.m_hWnd);
}

// A null window makes the watch report to every top-level window, including `first`, which was
// created without WS_VISIBLE.
TEST(Winui2Drives, BroadcastWatchTellsEveryTopLevelWindow)
{
    MountScript mounts;
    CDeviceWnd first;
    CDeviceWnd second;
    ASSERT_TRUE(first.CreateEx(0, nullptr, L"one", WS_POPUP, 0, 0, 50, 50, nullptr, 0));
    ASSERT_TRUE(second.CreateEx(0, nullptr, L"two", WS_POPUP | WS_VISIBLE, 60, 0, 50, 50, nullptr, 0));
    ASSERT_TRUE(AfxWatchDeviceChanges(nullptr, 20));
    mounts.table += "/dev/sdg1 /run/media/me/SD vfat rw 0 0\n";
    ASSERT_TRUE(PumpUntil([&] { return !first.m_events.empty() && !second.m_events.empty(); }));
    const auto arrival = std::make_pair(DBT_DEVICEARRIVAL, std::wstring(L"/run/media/me/SD/"));
    EXPECT_EQ(first.m_events.front(), arrival);
    EXPECT_EQ(second.m_events.front(), arrival);
    // Stopping with nullptr ends the broadcast watch.
    AfxStopWatchingDeviceChanges(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Processes and the file manager

TEST(Winui2Process, CommandLinesSplitAsTheRuntimeDoes)
{
    struct Case {
        const wchar_t* line;
        std::vector<std::wstring> args;
    };
    // Traced cases: a\"b gives a"b, because a backslash before a quote escapes it. a\\"b c" gives
    // a\b c: two backslashes before a quote become one, and the quote opens a quoted part. a\b
    // keeps its backslash because no quote follows. "" gives one empty argument. Inside quotes, ""
    // gives a literal quote. An empty line gives no arguments.
    const std::vector<Case> cases = {
        {L"prog a b", {L"prog", L"a", L"b"}},
        {L"  prog   \"b c\"  d ", {L"prog", L"b c", L"d"}},
        {L"\"/opt/my prog/run\" x", {L"/opt/my prog/run", L"x"}},
        {L"a\\\"b", {L"a\"b"}},
        {L"a\\\\\"b c\"", {L"a\\b c"}},
        {L"a\\b", {L"a\\b"}},
        {L"\"\"", {L""}},
        {L"\"say \"\"hi\"\"\"", {L"say \"hi\""}},
        {L"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitCommandLineArgs(c.line), c.args) << QString::fromWCharArray(c.line).toStdString();
    }
}

// Starts this test program in its write-cwd role (ChildWriteCwd), which writes its working folder
// and one argument to a file that the test then reads.
TEST(Winui2Process, StartsWithoutAShellInTheGivenFolder)
{
    QTemporaryDir dir;
    QTemporaryDir work;
    const QString out = dir.filePath("out.txt");
    const std::wstring exe = AfxGetProgramPath();
    ASSERT_FALSE(exe.empty());
    // Shell characters reach the program as they are.
    std::wstring line = L"\"" + exe + L"\" --child-role write-cwd \"" + W(out) + L"\" \"$HOME;x *\"";
    PROCESS_INFORMATION pi{};
    STARTUPINFO si{};
    ASSERT_TRUE(CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_DEFAULT_ERROR_MODE, nullptr,
                              W(work.path()).c_str(), &si, &pi));
    EXPECT_GT(pi.dwProcessId, 0u);
    // ChildWriteCwd creates the ".done" file only after closing the output, so waiting for both
    // means the output is complete. The wait allows 20000.
    ASSERT_TRUE(PumpUntil([&] { return QFile(out).size() > 0 && QFile::exists(out + ".done"); }, 20000));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2);
    // Both sides are made canonical so that different spellings of the same folder compare equal.
    EXPECT_EQ(QDir(lines[0]).canonicalPath(), QDir(work.path()).canonicalPath());
    EXPECT_EQ(lines[1], QStringLiteral("$HOME;x *"));

    std::wstring missing = L"/nonexistent/program --flag";
    EXPECT_FALSE(CreateProcess(nullptr, missing.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    // A program path that does not exist fails with ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    std::wstring notOnPath = L"korvane-no-such-program-here";
    EXPECT_FALSE(CreateProcess(nullptr, notOnPath.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    // Even an existing program fails when its starting folder does not exist.
    EXPECT_FALSE(
        CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, L"/nonexistent/folder", &si, &pi));
}

TEST(Winui2Process, ProgramPathIsTheRunningExecutable)
{
    // The restart starts this path alone, so it must be the real file, whatever the current folder.
    const QString path = QString::fromStdWString(AfxGetProgramPath());
    // The path must be absolute and executable, and must name the same file as Qt's
    // applicationFilePath.
    EXPECT_TRUE(QFileInfo(path).isAbsolute());
    EXPECT_TRUE(QFileInfo(path).isExecutable());
    EXPECT_EQ(QFileInfo(path).canonicalFilePath(),
              QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
}

// The launcher is replaced by a recorder that returns true without starting anything. Four
// requests are recorded: "/select,file" opens the file's folder, a folder with a trailing slash
// opens the cleaned folder, a backslashed folder opens the same folder, and a document opens by
// its full path. The two refused requests add nothing.
TEST(Winui2Shell, FileManagerRequestsOpenTheRightFolder)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("clip.avi"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    std::vector<std::vector<std::wstring>> launched;
    // The previous launcher is kept and restored at the end of the test.
    ShellLauncher previous = AfxSetShellLauncher([&](const std::vector<std::wstring>& argv) {
        launched.push_back(argv);
        return true;
    });
    const std::wstring folder = W(QDir::cleanPath(dir.path()));
    const std::wstring select = L"/select," + W(dir.filePath("clip.avi"));
    // As in Win32, ShellExecute signals success with a value greater than 32. Here "Explorer.exe"
    // and "explorer.exe" are treated alike.
    EXPECT_GT(
        reinterpret_cast<uintptr_t>(ShellExecute(nullptr, L"open", L"Explorer.exe", select.c_str(), nullptr, SW_SHOW)),
        32u);
    EXPECT_GT(reinterpret_cast<uintptr_t>(
                  ShellExecute(nullptr, L"open", L"explorer.exe", (folder + L"/").c_str(), nullptr, SW_SHOW)),
              32u);
    std::wstring backslashed = folder;
    std::replace(backslashed.begin(), backslashed.end(), L'/', L'\\');
    // Backslashes are turned back into slashes, so this request records the same folder.
    EXPECT_TRUE(AfxShowInFileManager(backslashed.c_str(), FALSE));
    // A bare document name is looked up in the given folder, giving the full path of clip.avi.
    EXPECT_GT(
        reinterpret_cast<uintptr_t>(ShellExecute(nullptr, L"open", L"clip.avi", nullptr, folder.c_str(), SW_SHOW)),
        32u);
    // Missing folders and files are refused without starting anything.
    EXPECT_LE(reinterpret_cast<uintptr_t>(
                  ShellExecute(nullptr, L"open", L"Explorer.exe", L"/nonexistent/dir", nullptr, SW_SHOW)),
              32u);
    EXPECT_LE(
        reinterpret_cast<uintptr_t>(ShellExecute(nullptr, L"open", L"missing.avi", nullptr, folder.c_str(), SW_SHOW)),
        32u);
    const std::vector<std::vector<std::wstring>> expected = {{L"xdg-open", folder},
                                                             {L"xdg-open", folder},
                                                             {L"xdg-open", folder},
                                                             {L"xdg-open", W(dir.filePath("clip.avi"))}};
    EXPECT_EQ(launched, expected);
    AfxSetShellLauncher(previous);
}

// ---------------------------------------------------------------------------------------------
// Video frames from a worker thread

TEST(Winui2VideoSurface, FramePresentedFromAWorkerAppearsInTheWindow)
{
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"video", WS_POPUP | WS_VISIBLE, 0, 0, 160, 120, nullptr, 0));
    // The surface draws into this window; the worker thread below only calls Present on it.
    auto surface = win::ui::VideoSurface::ForWindow(wnd.m_hWnd);
    ASSERT_NE(surface, nullptr);
    std::thread worker([surface] {
        QImage frame(32, 24, QImage::Format_RGB32);
        frame.fill(QColor(10, 200, 30));
        surface->Present(frame);
    });
    worker.join();
    // The frame count shows that the worker's frame was taken in. The following processEvents pass
    // runs before the window is grabbed.
    ASSERT_TRUE(PumpUntil([&] { return surface->FrameCount() >= 1; }));
    QCoreApplication::processEvents();
    // The picture is scaled to the whole window.
    const QImage shot = wnd.GetWidget()->grab().toImage();
    // A 32x24 frame filling the 160x120 window shows the same colour at the centre and near both
    // corners, so it was scaled to the whole window.
    EXPECT_EQ(shot.pixelColor(80, 60), QColor(10, 200, 30));
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(10, 200, 30));
    EXPECT_EQ(shot.pixelColor(157, 117), QColor(10, 200, 30));
}

}  // namespace

// Child side of the process test: argv[0] is the output path and argv[1] the text to copy. It
// writes the working folder, a newline and the text, then creates "<output>.done" last, so the
// parent reads only finished output. Return codes 2 to 5 name the step that failed.
int ChildWriteCwd(int argc, char** argv)
{
    if (argc < 2) return 2;
    char cwd[4096];
    // A working folder longer than the 4096-byte buffer makes getcwd fail, giving 3.
    if (::getcwd(cwd, sizeof cwd) == nullptr) return 3;
    QFile f(QString::fromLocal8Bit(argv[0]));
    if (!f.open(QIODevice::WriteOnly)) return 4;
    f.write(cwd);
    f.write("\n");
    f.write(argv[1]);
    f.close();
    QFile done(QString::fromLocal8Bit(argv[0]) + ".done");
    return done.open(QIODevice::WriteOnly) ? 0 : 5;
}

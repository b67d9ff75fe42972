// Mounted file systems as drives, and WM_DEVICECHANGE when one is mounted or unmounted.

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <map>
#include <mutex>
#include <set>

#include "commctrl/ControlSupport.h"
#include <win/ui/Shell.h>

using namespace win::ui;

namespace {

// Holds the first three fields of a mount-table line. device and point are unescaped; type is kept
// as it is.
struct Mount {
    std::string device;
    std::string point;
    std::string type;
};

// The mutex guards only g_source. ReadMountTable copies the source under the lock and calls it
// after releasing the lock.
std::mutex g_mountMutex;
MountTableSource g_source;

std::string ReadMountTable()
{
    MountTableSource source;
    {
        std::lock_guard lock(g_mountMutex);
        source = g_source;
    }
    // An installed source replaces /proc/self/mounts. A failed open yields an empty text, and
    // therefore no drives.
    if (source) return source();
    QFile f(QStringLiteral("/proc/self/mounts"));
    if (!f.open(QIODevice::ReadOnly)) return std::string();
    // Not readAll: proc files report size 0.
    std::string text;
    // Reads chunks until a read comes back empty.
    for (;;) {
        const QByteArray chunk = f.read(65536);
        if (chunk.isEmpty()) break;
        text.append(chunk.constData(), static_cast<size_t>(chunk.size()));
    }
    return text;
}

// Mount points escape space, tab, newline and backslash as \ooo octal.
std::string Unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash followed by three octal digits, the first between 0 and 3, becomes one byte
        // with value d1*64 + d2*8 + d3. Any other backslash is copied unchanged.
        if (s[i] == '\\' && s.size() - i >= 4 && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' &&
            s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
            out.push_back(static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::vector<Mount> ParseMounts(const std::string& text)
{
    std::vector<Mount> mounts;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        // pos moves past the newline, so a trailing newline adds no empty entry.
        pos = end + 1;
        std::vector<std::string> fields;
        size_t f = 0;
        while (f < line.size() && fields.size() < 3) {
            while (f < line.size() && (line[f] == ' ' || line[f] == '\t'))
                ++f;
            size_t e = f;
            while (e < line.size() && line[e] != ' ' && line[e] != '\t')
                ++e;
            if (e > f) fields.push_back(line.substr(f, e - f));
            f = e;
        }
        // Only the first three whitespace-separated fields are collected. Lines with fewer fields
        // are skipped.
        if (fields.size() < 3) continue;
        mounts.push_back(Mount{Unescape(fields[0]), Unescape(fields[1]), fields[2]});
    }
    return mounts;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
// True for dir itself or a path below it at a component boundary, so "/mediafoo" is not under
// "/media".
bool Under(const std::string& path, const char* dir)
{
    const std::string d(dir);
    return path == d || StartsWith(path, (d + "/").c_str());
}

// The kind of drive a mount stands for; DRIVE_UNKNOWN for the system's own pseudo file systems.
UINT KindOf(const Mount& m)
{
    static const std::set<std::string> pseudo = {"proc",      "sysfs",           "devpts",      "devtmpfs", "cgroup",
                                                 "cgroup2",   "securityfs",      "debugfs",     "tracefs",  "pstore",
                                                 "bpf",       "mqueue",          "hugetlbfs",   "configfs", "fusectl",
                                                 "autofs",    "binfmt_misc",     "rpc_pipefs",  "nsfs",     "efivarfs",
                                                 "selinuxfs", "fuse.gvfsd-fuse", "fuse.portal", "squashfs", "overlay"};
    static const std::set<std::string> remote = {"nfs",   "nfs4",       "cifs", "smb3", "smbfs",
                                                 "sshfs", "fuse.sshfs", "9p",   "afs"};
    static const std::set<std::string> optical = {"iso9660", "udf"};
    // The order of checks decides the result. For example, ext4 at /run/media/u/stick gives
    // DRIVE_REMOVABLE, vfat at /boot/efi gives DRIVE_UNKNOWN, and tmpfs at /mnt/ram gives
    // DRIVE_RAMDISK.
    if (m.point == "/") return DRIVE_FIXED;  // the root is a drive whatever backs it (containers)
    if (pseudo.count(m.type) != 0) return DRIVE_UNKNOWN;
    // System folders are not drives, even when a disk file system is mounted there.
    for (const char* sys :
         {"/proc", "/sys", "/dev", "/run/user", "/run/lock", "/boot/efi", "/snap", "/var/lib/docker"}) {
        if (Under(m.point, sys)) return DRIVE_UNKNOWN;
    }
    if (m.type == "tmpfs" || m.type == "ramfs") {
        if (Under(m.point, "/run") || Under(m.point, "/tmp") || Under(m.point, "/dev")) return DRIVE_UNKNOWN;
        return DRIVE_RAMDISK;
    }
    if (remote.count(m.type) != 0) return DRIVE_REMOTE;
    if (optical.count(m.type) != 0) return DRIVE_CDROM;
    if (Under(m.point, "/run")) {
        return Under(m.point, "/run/media") ? DRIVE_REMOVABLE : DRIVE_UNKNOWN;
    }
    if (Under(m.point, "/media")) return DRIVE_REMOVABLE;
    if (StartsWith(m.device, "/dev/")) return DRIVE_FIXED;
    if (StartsWith(m.type, "fuse")) return DRIVE_REMOVABLE;  // user-mounted volumes (exFAT, NTFS helpers)
    return DRIVE_UNKNOWN;
}

// Drives by root ("/path/"), in mount-table order; a later mount on the same point replaces it.
std::vector<std::pair<std::wstring, UINT>> CurrentDrives()
{
    std::vector<std::pair<std::wstring, UINT>> drives;
    for (const Mount& m : ParseMounts(ReadMountTable())) {
        std::string root = m.point;
        // Relative or empty mount points are skipped. Roots always end in '/', and fromStdString
        // reads the bytes as UTF-8.
        if (root.empty() || root[0] != '/') continue;
        if (root.back() != '/') root.push_back('/');
        const std::wstring wroot = QString::fromStdString(root).toStdWString();
        const UINT kind = KindOf(m);
        auto it = std::find_if(drives.begin(), drives.end(), [&](const auto& d) { return d.first == wroot; });
        // For example, a disk at /x followed by an overlay mount at /x leaves no drive for /x.
        if (kind == DRIVE_UNKNOWN) {
            if (it != drives.end()) drives.erase(it);  // covered by a pseudo file system
            continue;
        }
        // A repeated point keeps its first position and takes the later kind.
        if (it != drives.end()) {
            it->second = kind;
        } else {
            drives.emplace_back(wroot, kind);
        }
    }
    return drives;
}

// ---- device watching ----
struct Watch {
    // The QPointer becomes null if the timer's owner has already deleted the timer. roots is the
    // drive set seen at the last poll.
    QPointer<QTimer> timer;
    std::set<std::wstring> roots;
};
std::map<HWND, Watch>& Watches()
{
    // Keyed by window. The null key is the broadcast watch, which reaches all top-level windows.
    static std::map<HWND, Watch> watches;
    return watches;
}

std::set<std::wstring> RootSet()
{
    std::set<std::wstring> s;
    for (const auto& d : CurrentDrives())
        s.insert(d.first);
    return s;
}

void Announce(HWND hWnd, UINT event, const std::wstring& root)
{
    DEV_BROADCAST_VOLUME v{};
    v.dbcv_size = sizeof(v);
    v.dbcv_devicetype = DBT_DEVTYP_VOLUME;
    // The root is truncated to MAX_PATH - 1 characters and always terminated.
    const size_t n = std::min(root.size(), static_cast<size_t>(MAX_PATH - 1));
    std::copy_n(root.data(), n, v.dbcv_root);
    v.dbcv_root[n] = L'\0';
    ::SendMessage(hWnd, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&v));
}

// The windows a change goes to: the watching window, or for the broadcast watch (no window) every
// top-level window of the layer, as the system tells all top-level windows.
std::vector<HWND> Receivers(HWND hWnd)
{
    if (hWnd != nullptr) return {hWnd};
    std::vector<HWND> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        WindowCore* core = WindowCore::FromWidget(w);
        // Widgets without a window core, without an HWND, or in the middle of destruction receive
        // nothing.
        if (core != nullptr && core->m_hWnd != nullptr && !core->m_bDestroying) out.push_back(core->m_hWnd);
    }
    return out;
}

void Poll(HWND hWnd)
{
    auto it = Watches().find(hWnd);
    if (it == Watches().end()) return;
    // A watched window that no longer exists has its timer scheduled for deletion, since Poll runs
    // inside that timer's timeout, and its entry is dropped.
    if (hWnd != nullptr && !::IsWindow(hWnd)) {
        if (it->second.timer) it->second.timer->deleteLater();
        Watches().erase(it);
        return;
    }
    // Both sets are copied before any message is sent. A handler that stops or restarts this
    // watch, which erases the map entry, does not disturb the loop below.
    const std::set<std::wstring> now = RootSet();
    const std::set<std::wstring> before = it->second.roots;
    it->second.roots = now;
    // Removals go out before arrivals, per receiver. IsWindow is checked before each message
    // because a handler may destroy the target.
    for (HWND target : Receivers(hWnd)) {
        for (const auto& r : before) {
            if (now.count(r) == 0 && ::IsWindow(target)) Announce(target, DBT_DEVICEREMOVECOMPLETE, r);
        }
        for (const auto& r : now) {
            if (before.count(r) == 0 && ::IsWindow(target)) Announce(target, DBT_DEVICEARRIVAL, r);
        }
    }
}

}  // namespace

MountTableSource AfxSetMountTableSource(MountTableSource source)
{
    std::lock_guard lock(g_mountMutex);
    // Returns the previous source. An empty source makes ReadMountTable go back to
    // /proc/self/mounts.
    return std::exchange(g_source, std::move(source));
}

std::vector<std::wstring> GetLogicalDriveRoots()
{
    std::vector<std::wstring> roots;
    for (const auto& d : CurrentDrives())
        roots.push_back(d.first);
    return roots;
}

DWORD GetLogicalDriveStrings(DWORD nBufferLength, LPTSTR lpBuffer)
{
    std::wstring all;
    for (const auto& r : GetLogicalDriveRoots()) {
        all += r;
        all.push_back(L'\0');
    }
    // Roots are joined, each null-terminated, plus a final null. For "/" and "/home/", all holds 9
    // characters and needs a 10-character buffer. A null or short buffer gets the required size
    // including the final null; success returns 9.
    if (lpBuffer == nullptr || all.size() + 1 > nBufferLength) {
        return static_cast<DWORD>(all.size() + 1);
    }
    std::copy(all.begin(), all.end(), lpBuffer);
    lpBuffer[all.size()] = L'\0';
    return static_cast<DWORD>(all.size());
}

UINT GetDriveType(LPCTSTR lpRootPathName)
{
    if (lpRootPathName == nullptr) return DRIVE_NO_ROOT_DIR;
    std::wstring root = lpRootPathName;
    // Backslashes become slashes and a trailing slash is added, so "\home" is looked up as
    // "/home/" and an empty name as "/". Only an exact root matches; a folder below a drive gives
    // DRIVE_NO_ROOT_DIR.
    std::replace(root.begin(), root.end(), L'\\', L'/');
    if (root.empty() || root.back() != L'/') root.push_back(L'/');
    for (const auto& d : CurrentDrives()) {
        if (d.first == root) return d.second;
    }
    return DRIVE_NO_ROOT_DIR;
}

BOOL AfxWatchDeviceChanges(HWND hWnd, UINT nIntervalMs)
{
    // The timer is parented to the window's widget, or to the application for the broadcast watch,
    // so it dies with its owner. Watching only starts on the UI thread.
    QObject* owner = hWnd != nullptr ? static_cast<QObject*>(WidgetFromHwnd(hWnd)) : QCoreApplication::instance();
    if (owner == nullptr || !IsUiThread()) return FALSE;
    // Any earlier watch on the same window is replaced. The baseline is taken now, so drives
    // already mounted are never announced.
    AfxStopWatchingDeviceChanges(hWnd);
    Watch watch;
    watch.roots = RootSet();
    auto* timer = new QTimer(owner);
    // Intervals below 10 ms are raised to 10 ms. The timer is the lambda's context, so polling
    // stops when the timer is deleted.
    timer->setInterval(static_cast<int>(std::max(10u, nIntervalMs)));
    QObject::connect(timer, &QTimer::timeout, timer, [hWnd]() { Poll(hWnd); });
    timer->start();
    watch.timer = timer;
    Watches()[hWnd] = watch;
    return TRUE;
}

void AfxStopWatchingDeviceChanges(HWND hWnd)
{
    auto it = Watches().find(hWnd);
    if (it == Watches().end()) return;
    // The timer is deleted immediately here. A null QPointer means its owner already deleted it.
    if (it->second.timer) delete it->second.timer.data();
    Watches().erase(it);
}

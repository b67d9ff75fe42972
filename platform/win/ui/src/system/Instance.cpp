// The second-instance channel: a window published under a class name listens on a local socket in
// the user's private runtime folder. Another process of the same user finds it by class name and
// posts application messages through it, or sends it bytes with WM_COPYDATA (copied, bounded,
// answered). Other users cannot reach the socket (folder 0700, socket 0600) and a connection from
// another user id is refused anyway. Publishing takes an flock'ed lock file beside the socket: two
// processes can never both believe they own the name, and a process that died leaves no lock.

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <set>
#include <mutex>

#include "commctrl/ControlSupport.h"
#include <win/files.h>
#include <win/ui/Shell.h>

using namespace win::ui;

namespace {

constexpr char kPing = 'P';
constexpr char kPost = 'M';
constexpr char kCopyData = 'C';
constexpr int kConnectMs = 3000;
// A live owner may be busy starting up before its loop answers; it gets longer than a connect.
constexpr int kAnswerMs = 60000;
constexpr qint64 kPostSize = 1 + 4 + 8 + 8;
constexpr qint64 kCopyHead = 1 + 8 + 4;

// A folder of this user's own, made 0700 if missing; false when it is not safe (owned by someone
// else, open to others, or a symbolic link).
bool PrivateFolder(const std::string& path)
{
    struct stat st {};
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

// The private folder for this user's sockets: below $XDG_RUNTIME_DIR when it is the user's own, else
// below the user's cache folder (never a predictable name in a folder others can write); empty when
// neither is safe.
std::string RuntimeFolder()
{
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (xdg != nullptr && *xdg == '/' && ::lstat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
        (st.st_mode & 077) == 0) {
        const std::string base = std::string(xdg) + "/korvane";
        return PrivateFolder(base) ? base : std::string();
    }
    std::string cache;
    const char* xdgCache = std::getenv("XDG_CACHE_HOME");
    if (xdgCache != nullptr && *xdgCache == '/') {
        cache = xdgCache;
    } else {
        const std::string home = winbase::HomeFolder();
        if (home.empty()) return std::string();
        cache = home + "/.cache";
    }
    if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
    if (::stat(cache.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return std::string();
    const std::string base = cache + "/korvane-run";
    return PrivateFolder(base) ? base : std::string();
}

std::string SocketName(LPCTSTR lpszClassName)
{
    // Class names become file names: letters and digits kept, everything else as %XX of its UTF-8.
    const QByteArray utf8 = QString::fromWCharArray(lpszClassName).toUtf8();
    std::string name;
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-') {
            name.push_back(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", u);
            name += buf;
        }
    }
    return name + ".sock";
}

bool PeerIsSameUser(qintptr fd)
{
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == ::getuid();
}

struct Published {
    QPointer<QLocalServer> server;
    HWND hWnd = nullptr;
    std::wstring path;
    int lockFd = -1;  // flock'ed while the class is published
};
using Accepted = std::shared_ptr<const std::set<UINT>>;

std::mutex g_instMutex;
std::map<std::wstring, Published>& PublishedClasses()
{
    static std::map<std::wstring, Published> classes;
    return classes;
}
// Remote handles: ids with the low bits 2 (local handles are multiples of 4), mapped to class names.
std::map<uintptr_t, std::wstring>& RemoteHandles()
{
    static std::map<uintptr_t, std::wstring> handles;
    return handles;
}
uintptr_t g_nextRemote = 0x40000002u;

bool AppMessage(UINT message) { return message >= WM_USER && message <= 0xBFFF; }

void Serve(QLocalSocket* sock, HWND hWnd, const Accepted& accepted)
{
    QObject::connect(sock, &QLocalSocket::readyRead, sock, [sock, hWnd, accepted]() {
        while (sock->bytesAvailable() > 0) {
            char cmd = 0;
            if (!sock->peek(&cmd, 1)) return;
            if (cmd == kPing) {
                sock->read(1);
                const char ok = ::IsWindow(hWnd) ? 1 : 0;
                sock->write(&ok, 1);
                continue;
            }
            if (cmd == kCopyData) {
                if (sock->bytesAvailable() < kCopyHead) return;
                char head[kCopyHead];
                sock->peek(head, kCopyHead);
                quint64 dwData = 0;
                quint32 size = 0;
                std::memcpy(&dwData, head + 1, 8);
                std::memcpy(&size, head + 9, 4);
                if (size > kMaxRemoteCopyData) {
                    sock->abort();
                    return;
                }
                if (sock->bytesAvailable() < kCopyHead + size) return;
                sock->read(head, kCopyHead);
                QByteArray bytes = sock->read(size);
                char answer = 0;
                if (accepted->count(WM_COPYDATA) != 0 && ::IsWindow(hWnd)) {
                    // The bytes are this process's own copy, valid during the call as the message asks.
                    COPYDATASTRUCT cds{static_cast<ULONG_PTR>(dwData), size, bytes.data()};
                    answer = ::SendMessage(hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)) != 0 ? 1 : 0;
                }
                sock->write(&answer, 1);
                continue;
            }
            if (cmd != kPost) {
                sock->abort();
                return;
            }
            if (sock->bytesAvailable() < kPostSize) return;
            char buf[kPostSize];
            sock->read(buf, kPostSize);
            quint32 message = 0;
            quint64 wParam = 0;
            qint64 lParam = 0;
            std::memcpy(&message, buf + 1, 4);
            std::memcpy(&wParam, buf + 5, 8);
            std::memcpy(&lParam, buf + 13, 8);
            const bool ok = AppMessage(message) && accepted->count(message) != 0 &&
                            ::PostMessage(hWnd, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
            const char answer = ok ? 1 : 0;
            sock->write(&answer, 1);
        }
    });
    QObject::connect(sock, &QLocalSocket::disconnected, sock, &QObject::deleteLater);
}

// Connects to a class's socket and exchanges one request; returns the answer byte or -1.
int Exchange(const std::wstring& className, const QByteArray& request)
{
    const std::wstring path = AfxInstanceSocketPath(className.c_str());
    if (path.empty()) return -1;
    QLocalSocket sock;
    sock.connectToServer(QString::fromStdWString(path));
    if (!sock.waitForConnected(kConnectMs)) return -1;
    sock.write(request);
    while (sock.bytesToWrite() > 0) {
        if (!sock.waitForBytesWritten(kAnswerMs)) return -1;
    }
    while (sock.bytesAvailable() < 1) {
        if (!sock.waitForReadyRead(kAnswerMs)) return -1;
    }
    char answer = 0;
    sock.read(&answer, 1);
    sock.disconnectFromServer();
    return answer;
}

}  // namespace

std::wstring AfxInstanceSocketPath(LPCTSTR lpszClassName)
{
    if (lpszClassName == nullptr || *lpszClassName == L'\0') return std::wstring();
    const std::string folder = RuntimeFolder();
    if (folder.empty()) return std::wstring();
    const std::string path = folder + "/" + SocketName(lpszClassName);
    // A socket name must fit the address; a longer one would be cut to another name.
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) return std::wstring();
    return QString::fromStdString(path).toStdWString();
}

BOOL AfxPublishWindowClass(LPCTSTR lpszClassName, HWND hWnd, const std::vector<UINT>& acceptedMessages)
{
    auto accepted = std::make_shared<std::set<UINT>>();
    for (UINT m : acceptedMessages) {
        if (!AppMessage(m) && m != WM_COPYDATA) return FALSE;
        accepted->insert(m);
    }
    if (!IsUiThread() || WidgetFromHwnd(hWnd) == nullptr) return FALSE;
    const std::wstring path = AfxInstanceSocketPath(lpszClassName);
    if (path.empty()) return FALSE;
    AfxUnpublishWindowClass(lpszClassName);
    const QString qpath = QString::fromStdWString(path);
    // The lock decides who owns the name; holding it, a socket file left behind is stale.
    const std::string lockPath = qpath.toLocal8Bit().toStdString() + ".lock";
    const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0) return FALSE;
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd);
        return FALSE;
    }
    QLocalServer::removeServer(qpath);
    auto* server = new QLocalServer(WidgetFromHwnd(hWnd));
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(qpath)) {
        delete server;
        ::close(lockFd);
        return FALSE;
    }
    ::chmod(qpath.toLocal8Bit().constData(), 0600);
    const Accepted shared = accepted;
    QObject::connect(server, &QLocalServer::newConnection, server, [server, hWnd, shared]() {
        while (QLocalSocket* sock = server->nextPendingConnection()) {
            if (!PeerIsSameUser(sock->socketDescriptor())) {
                sock->abort();
                sock->deleteLater();
                continue;
            }
            Serve(sock, hWnd, shared);
        }
    });
    std::lock_guard lock(g_instMutex);
    PublishedClasses()[lpszClassName] = Published{server, hWnd, path, lockFd};
    return TRUE;
}

void AfxUnpublishWindowClass(LPCTSTR lpszClassName)
{
    if (lpszClassName == nullptr) return;
    Published p;
    {
        std::lock_guard lock(g_instMutex);
        auto it = PublishedClasses().find(lpszClassName);
        if (it == PublishedClasses().end()) return;
        p = it->second;
        PublishedClasses().erase(it);
    }
    if (p.server) {
        p.server->close();
        delete p.server.data();
    }
    // The lock goes last: until the socket is closed nobody else may take the name.
    if (p.lockFd >= 0) ::close(p.lockFd);
}

namespace win::ui {

HWND FindRemoteWindow(LPCTSTR lpszClassName)
{
    if (lpszClassName == nullptr || *lpszClassName == L'\0') return nullptr;
    {
        std::lock_guard lock(g_instMutex);
        auto it = PublishedClasses().find(lpszClassName);
        if (it != PublishedClasses().end() && it->second.server && ::IsWindow(it->second.hWnd)) {
            return it->second.hWnd;
        }
    }
    if (Exchange(lpszClassName, QByteArray(1, kPing)) != 1) return nullptr;
    std::lock_guard lock(g_instMutex);
    const uintptr_t id = g_nextRemote;
    g_nextRemote += 4;
    RemoteHandles()[id] = lpszClassName;
    return reinterpret_cast<HWND>(id);
}

bool IsRemoteWindowHandle(HWND hWnd)
{
    const auto id = reinterpret_cast<uintptr_t>(hWnd);
    if ((id & 3u) != 2u) return false;
    std::lock_guard lock(g_instMutex);
    return RemoteHandles().count(id) != 0;
}

BOOL PostToRemoteWindow(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::wstring className;
    {
        std::lock_guard lock(g_instMutex);
        auto it = RemoteHandles().find(reinterpret_cast<uintptr_t>(hWnd));
        if (it == RemoteHandles().end()) return FALSE;
        className = it->second;
    }
    if (!AppMessage(message)) return FALSE;
    QByteArray request(static_cast<int>(kPostSize), '\0');
    request[0] = kPost;
    const quint32 m = message;
    const quint64 w = wParam;
    const qint64 l = lParam;
    std::memcpy(request.data() + 1, &m, 4);
    std::memcpy(request.data() + 5, &w, 8);
    std::memcpy(request.data() + 13, &l, 8);
    return Exchange(className, request) == 1 ? TRUE : FALSE;
}

LRESULT SendCopyDataToRemoteWindow(HWND hWnd, const COPYDATASTRUCT* pCopyData)
{
    if (pCopyData == nullptr || pCopyData->cbData > kMaxRemoteCopyData ||
        (pCopyData->cbData > 0 && pCopyData->lpData == nullptr)) {
        return 0;
    }
    std::wstring className;
    {
        std::lock_guard lock(g_instMutex);
        auto it = RemoteHandles().find(reinterpret_cast<uintptr_t>(hWnd));
        if (it == RemoteHandles().end()) return 0;
        className = it->second;
    }
    QByteArray request(static_cast<int>(kCopyHead), '\0');
    request[0] = kCopyData;
    const quint64 dwData = pCopyData->dwData;
    const quint32 size = pCopyData->cbData;
    std::memcpy(request.data() + 1, &dwData, 8);
    std::memcpy(request.data() + 9, &size, 4);
    request.append(static_cast<const char*>(pCopyData->lpData), static_cast<int>(size));
    return Exchange(className, request) == 1 ? 1 : 0;
}

}  // namespace win::ui

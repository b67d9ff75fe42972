// The second-instance channel: a window published under a class name listens on a local socket in
// the user's private runtime folder. Another process of the same user finds it by class name and
// posts application messages through it. Other users cannot reach the socket (folder 0700, socket
// 0600) and a connection from another user id is refused anyway.

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <set>
#include <mutex>

#include "../controls2/ControlSupport.h"
#include <win/ui/Shell.h>

using namespace winui;

namespace {

constexpr char kPing = 'P';
constexpr char kPost = 'M';
constexpr int kTimeoutMs = 3000;
constexpr qint64 kPostSize = 1 + 4 + 8 + 8;

// The private folder for this user's sockets, made 0700 if missing; empty when it is not safe (owned
// by someone else, open to others, or a symbolic link).
std::string RuntimeFolder()
{
    std::string base;
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (xdg != nullptr && *xdg == '/' && ::lstat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
        (st.st_mode & 077) == 0) {
        base = std::string(xdg) + "/korvane";
    } else {
        base = "/tmp/korvane-" + std::to_string(::getuid());
    }
    if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
    if (::lstat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return std::string();
    if ((st.st_mode & 077) != 0 && ::chmod(base.c_str(), 0700) != 0) return std::string();
    return base;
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
    if (!sock.waitForConnected(kTimeoutMs)) return -1;
    sock.write(request);
    if (!sock.waitForBytesWritten(kTimeoutMs)) return -1;
    while (sock.bytesAvailable() < 1) {
        if (!sock.waitForReadyRead(kTimeoutMs)) return -1;
    }
    char answer = 0;
    sock.read(&answer, 1);
    sock.disconnectFromServer();
    return answer;
}

} // namespace

std::wstring AfxInstanceSocketPath(LPCTSTR lpszClassName)
{
    if (lpszClassName == nullptr || *lpszClassName == L'\0') return std::wstring();
    const std::string folder = RuntimeFolder();
    if (folder.empty()) return std::wstring();
    return QString::fromStdString(folder + "/" + SocketName(lpszClassName)).toStdWString();
}

BOOL AfxPublishWindowClass(LPCTSTR lpszClassName, HWND hWnd, const std::vector<UINT>& acceptedMessages)
{
    auto accepted = std::make_shared<std::set<UINT>>();
    for (UINT m : acceptedMessages) {
        if (!AppMessage(m)) return FALSE;
        accepted->insert(m);
    }
    if (!IsUiThread() || WidgetFromHwnd(hWnd) == nullptr) return FALSE;
    const std::wstring path = AfxInstanceSocketPath(lpszClassName);
    if (path.empty()) return FALSE;
    AfxUnpublishWindowClass(lpszClassName);
    const QString qpath = QString::fromStdWString(path);
    // A socket file left by a process that is gone would block the name; one that answers is live.
    if (QFileInfo::exists(qpath)) {
        QLocalSocket probe;
        probe.connectToServer(qpath);
        if (probe.waitForConnected(500)) return FALSE;
        QLocalServer::removeServer(qpath);
    }
    auto* server = new QLocalServer(WidgetFromHwnd(hWnd));
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(qpath)) {
        delete server;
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
    PublishedClasses()[lpszClassName] = Published{server, hWnd, path};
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
}

namespace winui {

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

} // namespace winui

// The second-instance channel: a window published under a class name listens on a local socket in
// the user's private runtime folder. Another process of the same user finds it by class name and
// posts application messages through it, or sends it bytes with WM_COPYDATA (copied, bounded,
// answered). Other users cannot reach the socket (folder 0700, socket 0600) and a connection from
// another user id is refused anyway. Publishing takes an flock'ed lock file beside the socket: two
// processes can never both believe they own the name, and a process that died leaves no lock.
//
// The listener is never given up while its window is published: a failed accept (no descriptors
// left) ends the oldest connection or waits a moment, at most kMaxInstanceConnections are served at
// once (a new one ends the oldest), and a connection ends after an idle time or a request larger
// than the largest there is.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "commctrl/ControlSupport.h"
#include <win/files.h>
#include <win/ui/Shell.h>

using namespace win::ui;

namespace {

constexpr char kPing = 'P';
constexpr char kPost = 'M';
constexpr char kCopyData = 'C';
constexpr int kConnectMs = 3000;
// A live owner may be busy starting up before its loop answers; it gets longer than a connect, as
// long as it is working. One that is stopped, or has used no processor time for kStillMs, is frozen
// and not waited for: the caller starts alone within seconds instead of a minute.
constexpr int kAnswerMs = 60000;
constexpr int kStillMs = 3000;
constexpr int kWaitSliceMs = 200;
constexpr qint64 kPostSize = 1 + 4 + 8 + 8;
constexpr qint64 kCopyHead = 1 + 8 + 4;
// The largest request there is; a connection that holds more unread bytes is ended.
constexpr qint64 kMaxRequest = kCopyHead + kMaxRemoteCopyData;
// Pause of the listener when no descriptor is left and no connection can be ended for one.
constexpr int kAcceptRetryMs = 100;

std::atomic<int> g_idleMs{kDefaultInstanceIdleMs};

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
    const std::string cache = winbase::UserBaseFolder("XDG_CACHE_HOME", ".cache");
    if (cache.empty()) return std::string();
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

using Accepted = std::shared_ptr<const std::set<UINT>>;

bool PeerIsSameUser(qintptr fd)
{
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == ::getuid();
}

// Remote handles: ids with the low bits 2 (local handles are multiples of 4), mapped to class names.
std::map<uintptr_t, std::wstring>& RemoteHandles()
{
    static std::map<uintptr_t, std::wstring> handles;
    return handles;
}
uintptr_t g_nextRemote = 0x40000002u;

bool AppMessage(UINT message) { return message >= WM_USER && message <= 0xBFFF; }

// Answers the requests of one connection as they come, one after another.
void Serve(QLocalSocket* sock, HWND hWnd, const Accepted& accepted)
{
    QObject::connect(sock, &QLocalSocket::readyRead, sock, [sock, hWnd, accepted]() {
        while (sock->bytesAvailable() > 0) {
            if (sock->bytesAvailable() > kMaxRequest) {
                sock->abort();
                return;
            }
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
}

// The listening socket of one published window and the connections it serves. It belongs to the
// window's widget: it goes, and takes its socket file with it, when the window goes.
class Listener : public QObject {
public:
    Listener(int fd, std::string path, HWND hWnd, Accepted accepted, QObject* parent)
        : QObject(parent), m_fd(fd), m_path(std::move(path)), m_hWnd(hWnd), m_accepted(std::move(accepted)),
          m_notifier(fd, QSocketNotifier::Read, this)
    {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, this, [this] { Accept(); });
        m_retry.setSingleShot(true);
        QObject::connect(&m_retry, &QTimer::timeout, this, [this] {
            m_notifier.setEnabled(true);
            Accept();
        });
    }
    ~Listener() override
    {
        // The connections are children: they go with this object.
        for (QLocalSocket* sock : m_connections) {
            QObject::disconnect(sock, nullptr, this, nullptr);
            sock->abort();
        }
        ::close(m_fd);
        ::unlink(m_path.c_str());
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    const std::string& Path() const { return m_path; }

private:
    void Accept()
    {
        for (;;) {
            const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) return;
                // No descriptor (or memory) left: the oldest connection makes room; without one the
                // listener rests a moment instead of spinning on a socket that stays readable.
                if (!m_connections.empty()) {
                    EndOldest();
                    continue;
                }
                m_notifier.setEnabled(false);
                m_retry.start(kAcceptRetryMs);
                return;
            }
            if (!PeerIsSameUser(fd)) {
                ::close(fd);
                continue;
            }
            if (m_connections.size() >= static_cast<size_t>(kMaxInstanceConnections)) EndOldest();
            auto* sock = new QLocalSocket(this);
            if (!sock->setSocketDescriptor(fd)) {
                ::close(fd);
                delete sock;
                continue;
            }
            sock->setReadBufferSize(kMaxRequest + 1);
            Track(sock);
            Serve(sock, m_hWnd, m_accepted);
        }
    }
    void Track(QLocalSocket* sock)
    {
        m_connections.push_back(sock);
        auto* idle = new QTimer(sock);
        idle->setSingleShot(true);
        QObject::connect(idle, &QTimer::timeout, sock, [sock, idle] {
            // Bytes the loop has not read yet are activity too (a busy loop is not an idle peer).
            int pending = 0;
            if (::ioctl(static_cast<int>(sock->socketDescriptor()), FIONREAD, &pending) == 0 && pending > 0) {
                idle->start(g_idleMs.load());
                return;
            }
            sock->abort();
        });
        QObject::connect(sock, &QLocalSocket::readyRead, idle, [idle] { idle->start(g_idleMs.load()); });
        QObject::connect(sock, &QLocalSocket::disconnected, this, [this, sock] { Forget(sock); });
        idle->start(g_idleMs.load());
    }
    void Forget(QLocalSocket* sock)
    {
        const auto it = std::find(m_connections.begin(), m_connections.end(), sock);
        if (it == m_connections.end()) return;
        m_connections.erase(it);
        sock->deleteLater();
    }
    void EndOldest()
    {
        QLocalSocket* oldest = m_connections.front();
        m_connections.pop_front();
        QObject::disconnect(oldest, nullptr, this, nullptr);
        // Its descriptor is closed now, which the next accept needs; the object goes later, as it
        // may be answering a request in a loop further up.
        oldest->abort();
        oldest->deleteLater();
    }

    int m_fd;
    std::string m_path;
    HWND m_hWnd;
    Accepted m_accepted;
    QSocketNotifier m_notifier;
    QTimer m_retry;
    std::deque<QLocalSocket*> m_connections;
};

struct Published {
    QPointer<Listener> server;
    HWND hWnd = nullptr;
    std::wstring path;
    int lockFd = -1;  // flock'ed while the class is published
    pid_t owner = 0;  // a child made by fork does not own its parent's socket
};
std::mutex g_instMutex;
std::map<std::wstring, Published>& PublishedClasses()
{
    static std::map<std::wstring, Published> classes;
    return classes;
}

// The lock file and the folder of a published class's socket go while its lock is still held, so
// nothing of a run is left behind. Another start that opened the lock file before it went finds it
// gone once it holds the lock (see AfxPublishWindowClass); a folder that still holds another
// program's files stays.
void RemoveLockAndFolder(const std::wstring& socketPath)
{
    const std::string path = QString::fromStdWString(socketPath).toLocal8Bit().toStdString();
    ::unlink((path + ".lock").c_str());
    ::rmdir(path.substr(0, path.rfind('/')).c_str());
}

// At exit: the files of the classes this process still publishes (only the files: the event loop is
// gone).
void RemoveSocketsAtExit()
{
    std::lock_guard lock(g_instMutex);
    for (const auto& [name, p] : PublishedClasses()) {
        if (p.owner != ::getpid()) continue;
        ::unlink(QString::fromStdWString(p.path).toLocal8Bit().constData());
        RemoveLockAndFolder(p.path);
    }
}

// The process listening at the other end of a connected local socket; 0 when not known.
pid_t PeerProcess(const QLocalSocket& sock)
{
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    const int fd = static_cast<int>(sock.socketDescriptor());
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 ? cred.pid : 0;
}

// A process's state letter and processor time (clock ticks); false when it is gone.
bool ProcessProgress(pid_t pid, char* state, unsigned long long* ticks)
{
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(pid));
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray stat = f.read(1024);
    const int close = stat.lastIndexOf(')');  // the name before it may hold anything
    if (close < 0) return false;
    unsigned long long user = 0, system = 0;
    if (std::sscanf(stat.constData() + close + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", state, &user,
                    &system) != 3)
        return false;
    *ticks = user + system;
    return true;
}

// Waits until the request is written (reading false) or an answer is there, while the owner can
// still give one.
bool AwaitOwner(QLocalSocket& sock, pid_t owner, bool reading)
{
    QElapsedTimer total, still;
    total.start();
    still.start();
    unsigned long long lastTicks = 0;
    bool known = false;
    for (;;) {
        if (reading ? sock.bytesAvailable() > 0 : sock.bytesToWrite() == 0) return true;
        if (reading ? sock.waitForReadyRead(kWaitSliceMs) : sock.waitForBytesWritten(kWaitSliceMs)) continue;
        if (sock.state() != QLocalSocket::ConnectedState || total.elapsed() >= kAnswerMs) return false;
        if (owner <= 0) continue;
        char state = 0;
        unsigned long long ticks = 0;
        if (!ProcessProgress(owner, &state, &ticks) || state == 'T' || state == 't' || state == 'Z' || state == 'X')
            return false;
        if (!known || ticks != lastTicks || state == 'D') {  // working, or waiting for its disk
            known = true;
            lastTicks = ticks;
            still.restart();
        } else if (still.elapsed() >= kStillMs) {
            return false;
        }
    }
}

// Connects to a class's socket and exchanges one request; returns the answer byte or -1.
int Exchange(const std::wstring& className, const QByteArray& request)
{
    const std::wstring path = AfxInstanceSocketPath(className.c_str());
    if (path.empty()) return -1;
    QLocalSocket sock;
    sock.connectToServer(QString::fromStdWString(path));
    if (!sock.waitForConnected(kConnectMs)) return -1;
    const pid_t owner = PeerProcess(sock);
    sock.write(request);
    if (!AwaitOwner(sock, owner, false) || !AwaitOwner(sock, owner, true)) return -1;
    char answer = 0;
    sock.read(&answer, 1);
    sock.disconnectFromServer();
    return answer;
}

}  // namespace

int AfxSetInstanceIdleTimeout(int nMilliseconds)
{
    return g_idleMs.exchange(nMilliseconds > 0 ? nMilliseconds : kDefaultInstanceIdleMs);
}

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
    int lockFd = -1;
    for (int attempt = 0;; ++attempt) {
        // The owner before us removes its lock file and the folder on its way out: the folder is made
        // again, and a lock taken on a file that is no longer under its name is no lock.
        if (attempt == 4 || (attempt > 0 && AfxInstanceSocketPath(lpszClassName).empty())) return FALSE;
        lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lockFd < 0) {
            if (errno == ENOENT) continue;
            return FALSE;
        }
        if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
            ::close(lockFd);
            return FALSE;
        }
        struct stat held {
        }, named{};
        if (::fstat(lockFd, &held) == 0 && ::stat(lockPath.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev)
            break;
        ::close(lockFd);
    }
    // Holding the lock, a socket file of that name is a dead owner's.
    const std::string socketPath = qpath.toLocal8Bit().toStdString();
    ::unlink(socketPath.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(socketPath.c_str(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        if (fd >= 0) {
            ::close(fd);
            ::unlink(socketPath.c_str());
        }
        ::close(lockFd);
        return FALSE;
    }
    auto* server = new Listener(fd, socketPath, hWnd, accepted, WidgetFromHwnd(hWnd));
    // A process that ends through exit() (a lost display, a library giving up) takes its socket
    // files with it too.
    static const bool s_atExit = (std::atexit(RemoveSocketsAtExit), true);
    (void)s_atExit;
    std::lock_guard lock(g_instMutex);
    PublishedClasses()[lpszClassName] = Published{server, hWnd, path, lockFd, ::getpid()};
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
    delete p.server.data();
    // The lock goes last: until the socket is closed nobody else may take the name.
    if (p.lockFd >= 0 && p.owner == ::getpid()) RemoveLockAndFolder(p.path);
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

// The second-instance channel under load: a published window keeps its listener when descriptors
// run out, serves a bounded number of connections, and ends idle connections and oversized requests;
// a process that ends without unpublishing leaves no socket file.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <sys/resource.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <filesystem>
#include <vector>

#include <win/ui/Shell.h>

#include "Support.h"

namespace {

constexpr UINT WM_LIMIT_OPEN = WM_USER + 91;

class CLimitWnd : public CWnd {
public:
    int m_opens = 0;

protected:
    afx_msg LRESULT OnOpen(WPARAM, LPARAM)
    {
        ++m_opens;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CLimitWnd, CWnd)
    ON_MESSAGE(WM_LIMIT_OPEN, &CLimitWnd::OnOpen)
END_MESSAGE_MAP()

std::wstring TestClass(const wchar_t* suffix) { return L"KvLimit" + std::to_wstring(::getpid()) + suffix; }

// A raw connection to a class's socket that sends what it is told and reads nothing unasked.
class RawClient {
public:
    explicit RawClient(const std::wstring& cls)
    {
        const std::string path = QString::fromStdWString(AfxInstanceSocketPath(cls.c_str())).toStdString();
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (path.empty() || path.size() >= sizeof addr.sun_path) return;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RawClient()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    bool Connected() const { return m_fd >= 0; }
    bool Send(const QByteArray& bytes) const
    {
        return ::send(m_fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    // True once the other end has closed the connection (answers sent before are skipped).
    bool Ended() const
    {
        char buf[256];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) continue;
            return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        }
    }

private:
    int m_fd = -1;
};

// Restores the default idle time at the end of a test.
struct IdleTime {
    explicit IdleTime(int ms) { AfxSetInstanceIdleTimeout(ms); }
    ~IdleTime() { AfxSetInstanceIdleTimeout(0); }
};

TEST(Winui2InstanceLimits, ListenerOutlivesRunningOutOfDescriptorsAndStillReachesTheFirstStart)
{
    const std::wstring cls = TestClass(L"fd");
    const QString qcls = QString::fromStdWString(cls);
    QProcess first;
    first.setProgram(QString::fromStdWString(AfxGetProgramPath()));
    first.setArguments({QStringLiteral("--child-role"), QStringLiteral("serve-few-descriptors"), qcls});
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start();
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(PumpUntil([&] { return first.canReadLine() || first.state() == QProcess::NotRunning; }, 30000));
    ASSERT_EQ(QByteArray("published\n"), first.readLine());

    // Ten times more idle connections than the first program has descriptors left.
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 200; ++i) {
        idle.push_back(std::make_unique<RawClient>(cls));
        ASSERT_TRUE(idle.back()->Connected()) << i;
    }
    // A second start finds the first and hands its request over.
    HWND remote = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (remote = ::FindWindow(cls.c_str(), nullptr)) != nullptr; }, 30000));
    EXPECT_TRUE(::PostMessage(remote, WM_LIMIT_OPEN, 1, 2));
    ASSERT_TRUE(PumpUntil([&] { return first.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(QProcess::NormalExit, first.exitStatus());
    // 0: the request arrived and the socket was still there.
    EXPECT_EQ(0, first.exitCode());
}

TEST(Winui2InstanceLimits, AtMostAFewDozenConnectionsAtOnceTheOldestMakeRoom)
{
    CLimitWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"limit", WS_POPUP, 0, 0, 50, 50, nullptr, 0));
    const std::wstring cls = TestClass(L"n");
    ASSERT_TRUE(AfxPublishWindowClass(cls.c_str(), wnd.m_hWnd, {WM_LIMIT_OPEN}));
    constexpr int kExtra = 8;
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < kMaxInstanceConnections + kExtra; ++i) {
        clients.push_back(std::make_unique<RawClient>(cls));
        ASSERT_TRUE(clients.back()->Connected());
    }
    // The first ones are ended as the last ones are taken; the newest are kept.
    EXPECT_TRUE(PumpUntil([&] {
        for (int i = 0; i < kExtra; ++i)
            if (!clients[i]->Ended()) return false;
        return true;
    }));
    QCoreApplication::processEvents();
    for (size_t i = kExtra; i < clients.size(); ++i)
        EXPECT_FALSE(clients[i]->Ended()) << i;
    // And another process still gets through.
    EXPECT_EQ(0, RunChild({QStringLiteral("post-limit-open"), QString::fromStdWString(cls)}));
    EXPECT_TRUE(PumpUntil([&] { return wnd.m_opens == 1; }));
    AfxUnpublishWindowClass(cls.c_str());
}

TEST(Winui2InstanceLimits, IdleConnectionsAndOversizedRequestsAreEnded)
{
    IdleTime shortIdle(200);
    CLimitWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"idle", WS_POPUP, 0, 0, 50, 50, nullptr, 0));
    const std::wstring cls = TestClass(L"i");
    ASSERT_TRUE(AfxPublishWindowClass(cls.c_str(), wnd.m_hWnd, {WM_LIMIT_OPEN, WM_COPYDATA}));

    // WM_COPYDATA's head: command, dwData (8 bytes), size (4 bytes).
    auto copyHead = [](quint32 size) {
        QByteArray head(13, '\0');
        head[0] = 'C';
        std::memcpy(head.data() + 9, &size, 4);
        return head;
    };
    struct Case {
        const char* what;
        QByteArray send;
    } cases[] = {
        {"silent", {}},
        {"half a request", copyHead(100) + QByteArray(10, 'x')},
        {"a request larger than any there is", copyHead(kMaxRemoteCopyData + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawClient client(cls);
        ASSERT_TRUE(client.Connected());
        if (!c.send.isEmpty()) {
            ASSERT_TRUE(client.Send(c.send));
        }
        EXPECT_TRUE(PumpUntil([&] { return client.Ended(); }));
    }
    EXPECT_EQ(0, wnd.m_opens);
    AfxUnpublishWindowClass(cls.c_str());
}

TEST(Winui2InstanceLimits, AProcessEndingWithoutUnpublishingLeavesNoSocketFile)
{
    const std::wstring cls = TestClass(L"x");
    EXPECT_EQ(0, RunChild({QStringLiteral("publish-and-exit"), QString::fromStdWString(cls)}));
    EXPECT_FALSE(QFile::exists(QString::fromStdWString(AfxInstanceSocketPath(cls.c_str()))));
}

// A second start waits for a first that is still busy starting (working, not yet in its loop), but
// not for one that is frozen: stopped, or using no processor time. That one is given up within
// seconds, not a minute, and the second start goes on alone.
TEST(Winui2InstanceLimits, AFrozenFirstIsGivenUpInSecondsABusyOneIsWaitedFor)
{
    struct Case {
        const char* what;
        const char* before;  // what the first does after publishing, before its loop runs
        bool stop;           // stopped with SIGSTOP once published
        bool found;
    };
    const Case cases[] = {
        {"stopped", "none", true, false},
        {"not working for longer than a few seconds", "sleep", false, false},
        {"working for a few seconds", "work", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring cls = TestClass(L"frozen");
        QProcess first;
        first.setProgram(QString::fromStdWString(AfxGetProgramPath()));
        first.setArguments({QStringLiteral("--child-role"), QStringLiteral("publish-then-serve"),
                            QString::fromStdWString(cls), QString::fromLatin1(c.before)});
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start();
        ASSERT_TRUE(first.waitForStarted(10000));
        ASSERT_TRUE(PumpUntil([&] { return first.canReadLine() || first.state() == QProcess::NotRunning; }, 30000));
        ASSERT_EQ(QByteArray("published\n"), first.readLine());
        const pid_t pid = static_cast<pid_t>(first.processId());
        if (c.stop) {
            ASSERT_EQ(0, ::kill(pid, SIGSTOP));
        }

        QElapsedTimer took;
        took.start();
        const HWND remote = ::FindWindow(cls.c_str(), nullptr);
        const qint64 ms = took.elapsed();
        EXPECT_EQ(remote != nullptr, c.found) << "after " << ms << " ms";
        // The first's work takes 8 s: waiting for it is seen; giving up on a frozen one takes
        // well under the minute the answer is otherwise given.
        if (c.found) {
            EXPECT_GE(ms, 4000);
        } else {
            EXPECT_LT(ms, 15000);
        }
        if (c.stop) ::kill(pid, SIGCONT);
        first.kill();
        first.waitForFinished(10000);
    }
}

}  // namespace

// Child role: publishes the class named in argv[0] and ends through exit() at once, as a program
// does when its display goes away. 0 when it had published.
int ChildPublishAndExit(int argc, char** argv)
{
    if (argc < 1) return 2;
    const std::wstring cls = QString::fromLocal8Bit(argv[0]).toStdWString();
    CLimitWnd wnd;
    if (!wnd.CreateEx(0, nullptr, L"first", WS_POPUP, 0, 0, 10, 10, nullptr, 0)) return 3;
    if (!AfxPublishWindowClass(cls.c_str(), wnd.m_hWnd, {WM_LIMIT_OPEN})) return 3;
    if (!QFile::exists(QString::fromStdWString(AfxInstanceSocketPath(cls.c_str())))) return 4;
    std::exit(0);
}

// Child role: publishes the class named in argv[0] with few descriptors to spare, says so on its
// output and waits for WM_LIMIT_OPEN. 0 when it came and the socket file is still there; 3 when it
// could not publish, 4 when nothing came, 5 when the socket file is gone.
int ChildServeFewDescriptors(int argc, char** argv)
{
    if (argc < 1) return 2;
    const std::wstring cls = QString::fromLocal8Bit(argv[0]).toStdWString();
    CLimitWnd wnd;
    if (!wnd.CreateEx(0, nullptr, L"first", WS_POPUP, 0, 0, 10, 10, nullptr, 0)) return 3;
    if (!AfxPublishWindowClass(cls.c_str(), wnd.m_hWnd, {WM_LIMIT_OPEN})) return 3;
    // Eight descriptors more than those open now.
    int open = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++open;
    const rlimit limit{static_cast<rlim_t>(open + 8), static_cast<rlim_t>(open + 8)};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 3;
    std::fputs("published\n", stdout);
    std::fflush(stdout);
    if (!PumpUntil([&] { return wnd.m_opens > 0; }, 60000)) return 4;
    const QString path = QString::fromStdWString(AfxInstanceSocketPath(cls.c_str()));
    return QFile::exists(path) ? 0 : 5;
}

// Child role: posts WM_LIMIT_OPEN to the window of the class named in argv[0]; 0 when posted.
int ChildPostLimitOpen(int argc, char** argv)
{
    if (argc < 1) return 2;
    const std::wstring cls = QString::fromLocal8Bit(argv[0]).toStdWString();
    HWND h = ::FindWindow(cls.c_str(), nullptr);
    if (h == nullptr) return 3;
    return ::PostMessage(h, WM_LIMIT_OPEN, 0, 0) ? 0 : 4;
}

// Child role: publishes the class named in argv[0], says so on its output, then does what argv[1]
// says before its loop runs: "work" (8 s of processor work), "sleep" (20 s without working) or
// "none"; then serves until it is ended.
int ChildPublishThenServe(int argc, char** argv)
{
    if (argc < 2) return 2;
    const std::wstring cls = QString::fromLocal8Bit(argv[0]).toStdWString();
    const std::string before = argv[1];
    CLimitWnd wnd;
    if (!wnd.CreateEx(0, nullptr, L"first", WS_POPUP, 0, 0, 10, 10, nullptr, 0)) return 3;
    if (!AfxPublishWindowClass(cls.c_str(), wnd.m_hWnd, {WM_LIMIT_OPEN})) return 3;
    std::fputs("published\n", stdout);
    std::fflush(stdout);
    if (before == "work") {
        QElapsedTimer t;
        t.start();
        volatile unsigned long long spin = 0;
        while (t.elapsed() < 8000)
            spin = spin + 1;
    } else if (before == "sleep") {
        ::sleep(20);
    }
    PumpUntil([] { return false; }, 120000);
    return 0;
}

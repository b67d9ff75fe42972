// The second-instance channel: another process finds a window by its class name and posts to it;
// another user's process cannot reach the socket.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <win/ui/Shell.h>

#include "Support.h"

namespace {

constexpr UINT WM_TEST_OPEN = WM_USER + 77;

class CInstanceWnd : public CWnd {
public:
    std::vector<std::pair<WPARAM, LPARAM>> m_posts;
    int m_closes = 0;

protected:
    afx_msg LRESULT OnTestOpen(WPARAM wParam, LPARAM lParam)
    {
        m_posts.emplace_back(wParam, lParam);
        return 0;
    }
    afx_msg void OnClose() { ++m_closes; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CInstanceWnd, CWnd)
    ON_MESSAGE(WM_TEST_OPEN, &CInstanceWnd::OnTestOpen)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

std::wstring TestClass() { return L"KorvaneTest" + std::to_wstring(::getpid()); }

TEST(Winui2Instance, SecondProcessFindsTheWindowByClassAndPostsToIt)
{
    CInstanceWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"first", WS_POPUP, 0, 0, 50, 50, nullptr, 0));
    const std::wstring cls = TestClass();
    ASSERT_TRUE(AfxPublishWindowClass(cls.c_str(), wnd.m_hWnd, {WM_TEST_OPEN}));
    // In this process the class finds the window itself.
    EXPECT_EQ(FindWindow(cls.c_str(), nullptr), wnd.m_hWnd);
    // Messages that carry pointers cannot be listed.
    EXPECT_FALSE(AfxPublishWindowClass((cls + L"p").c_str(), wnd.m_hWnd, {WM_SETTEXT}));

    const QString qcls = QString::fromStdWString(cls);
    EXPECT_EQ(RunChild({QStringLiteral("find-and-post"), qcls}), 0);
    ASSERT_TRUE(PumpUntil([&] { return !wnd.m_posts.empty(); }));
    ASSERT_EQ(wnd.m_posts.size(), 1u);
    EXPECT_EQ(wnd.m_posts[0].first, 0x1234u);
    EXPECT_EQ(wnd.m_posts[0].second, -5);
    // System messages and application messages the window did not list are not delivered across
    // processes (the child checks they were refused).
    QCoreApplication::processEvents();
    EXPECT_EQ(wnd.m_closes, 0);

    // An unknown class is not found by another process either.
    EXPECT_EQ(RunChild({QStringLiteral("find-and-post"), qcls + QStringLiteral("Other")}), 3);

    // Once unpublished, the class is gone for other processes.
    AfxUnpublishWindowClass(cls.c_str());
    EXPECT_EQ(RunChild({QStringLiteral("find-and-post"), qcls}), 3);
}

TEST(Winui2Instance, AnotherUserCannotConnect)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "switching to another user needs root";
    }
    CInstanceWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"first", WS_POPUP, 0, 0, 50, 50, nullptr, 0));
    const std::wstring cls = TestClass() + L"u";
    ASSERT_TRUE(AfxPublishWindowClass(cls.c_str(), wnd.m_hWnd, {WM_TEST_OPEN}));
    const std::string path = QString::fromStdWString(AfxInstanceSocketPath(cls.c_str())).toStdString();
    ASSERT_FALSE(path.empty());
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof(addr.sun_path));
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Only async-signal-safe calls here: this process was forked from a threaded one.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0) ::_exit(11);
        const int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
        ::_exit(r == 0 ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "another user connected to the instance socket";
    AfxUnpublishWindowClass(cls.c_str());
}

TEST(Winui2Instance, ClassMovesBetweenWindowsAndAnotherProcessCannotTakeIt)
{
    CInstanceWnd a;
    CInstanceWnd b;
    ASSERT_TRUE(a.CreateEx(0, nullptr, L"a", WS_POPUP, 0, 0, 50, 50, nullptr, 0));
    ASSERT_TRUE(b.CreateEx(0, nullptr, L"b", WS_POPUP, 0, 0, 50, 50, nullptr, 0));
    const std::wstring cls = TestClass() + L"x";
    ASSERT_TRUE(AfxPublishWindowClass(cls.c_str(), a.m_hWnd, {WM_TEST_OPEN}));
    // The same process may move its class to another window; the socket follows.
    ASSERT_TRUE(AfxPublishWindowClass(cls.c_str(), b.m_hWnd, {WM_TEST_OPEN}));
    EXPECT_EQ(FindWindow(cls.c_str(), nullptr), b.m_hWnd);
    // A second process cannot publish a name a live window holds.
    EXPECT_EQ(RunChild({QStringLiteral("try-publish"), QString::fromStdWString(cls)}), 0);
    AfxUnpublishWindowClass(cls.c_str());
    EXPECT_EQ(FindWindow(cls.c_str(), nullptr), nullptr);
}

}  // namespace

// Child role: find the window of the class named in argv[0] and post to it.
// 0 posted, 3 not found, 4 a system message was delivered, 5 the post failed, 6 a message the window
// did not list was delivered.
int ChildFindAndPost(int argc, char** argv)
{
    if (argc < 1) return 2;
    const std::wstring cls = QString::fromLocal8Bit(argv[0]).toStdWString();
    HWND h = FindWindow(cls.c_str(), nullptr);
    if (h == nullptr) return 3;
    if (PostMessage(h, WM_CLOSE, 0, 0)) return 4;
    if (PostMessage(h, WM_TEST_OPEN + 1, 0, 0)) return 6;
    return PostMessage(h, WM_TEST_OPEN, 0x1234, -5) ? 0 : 5;
}

// Child role: try to publish the class named in argv[0]; 0 when refused, 1 when it was taken.
int ChildTryPublish(int argc, char** argv)
{
    if (argc < 1) return 2;
    CWnd wnd;
    if (!wnd.CreateEx(0, nullptr, L"second", WS_POPUP, 0, 0, 10, 10, nullptr, 0)) return 3;
    const std::wstring cls = QString::fromLocal8Bit(argv[0]).toStdWString();
    return AfxPublishWindowClass(cls.c_str(), wnd.m_hWnd, {WM_TEST_OPEN}) ? 1 : 0;
}

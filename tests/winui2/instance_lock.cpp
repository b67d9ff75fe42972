// The second-instance channel's newer parts: bytes sent with WM_COPYDATA across processes (copied,
// bounded, answered), publishing as one lock across processes, the private folder when there is no
// runtime folder, and children that inherit no descriptor but the standard three.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <win/ui/Shell.h>

#include "Support.h"
#include <EnvScope.h>

namespace {

constexpr ULONG_PTR kAcceptedData = 7;

class CCopyWnd : public CWnd {
public:
    std::vector<std::pair<ULONG_PTR, QByteArray>> m_received;

protected:
    afx_msg BOOL OnCopyData(CWnd*, COPYDATASTRUCT* pCopyData)
    {
        m_received.emplace_back(pCopyData->dwData, QByteArray(static_cast<const char*>(pCopyData->lpData),
                                                              static_cast<int>(pCopyData->cbData)));
        return pCopyData->dwData == kAcceptedData;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CCopyWnd, CWnd)
    ON_WM_COPYDATA()
END_MESSAGE_MAP()

std::wstring TestClass(const wchar_t* suffix) { return L"KvLock" + std::to_wstring(::getpid()) + suffix; }

TEST(Winui2InstanceCopy, BytesCrossProcessesAndTheAnswerComesBack)
{
    CCopyWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"first", WS_POPUP, 0, 0, 50, 50, nullptr, 0));
    const std::wstring cls = TestClass(L"c");
    ASSERT_TRUE(AfxPublishWindowClass(cls.c_str(), wnd.m_hWnd, {WM_COPYDATA}));
    const QString qcls = QString::fromStdWString(cls);
    const QString text = QStringLiteral("/media/disk/\u5F55\u50CF 2026");
    EXPECT_EQ(RunChild({QStringLiteral("send-copydata"), qcls, QStringLiteral("7"), text}), 0);
    ASSERT_EQ(wnd.m_received.size(), 1u);
    EXPECT_EQ(wnd.m_received[0].first, kAcceptedData);
    EXPECT_EQ(QString::fromUtf8(wnd.m_received[0].second), text);
    // The window's refusal travels back.
    EXPECT_EQ(RunChild({QStringLiteral("send-copydata"), qcls, QStringLiteral("8"), text}), 7);
    EXPECT_EQ(wnd.m_received.size(), 2u);
    // Too many bytes are not sent at all.
    EXPECT_EQ(RunChild({QStringLiteral("send-copydata-big"), qcls}), 7);
    EXPECT_EQ(wnd.m_received.size(), 2u);
    AfxUnpublishWindowClass(cls.c_str());
}

TEST(Winui2InstanceCopy, ReceiverRefusesWhatItDidNotListAndOversizedHeads)
{
    CCopyWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"first", WS_POPUP, 0, 0, 50, 50, nullptr, 0));
    const std::wstring cls = TestClass(L"n");
    ASSERT_TRUE(AfxPublishWindowClass(cls.c_str(), wnd.m_hWnd, {WM_USER + 5}));
    EXPECT_EQ(RunChild({QStringLiteral("send-copydata"), QString::fromStdWString(cls), QStringLiteral("7"),
                        QStringLiteral("x")}),
              7);
    EXPECT_TRUE(wnd.m_received.empty());

    // A peer announcing more than the bound is cut off without an answer.
    QLocalSocket raw;
    raw.connectToServer(QString::fromStdWString(AfxInstanceSocketPath(cls.c_str())));
    ASSERT_TRUE(PumpUntil([&] { return raw.state() == QLocalSocket::ConnectedState; }));
    QByteArray head(13, '\0');
    head[0] = 'C';
    const quint32 size = 10u * 1024u * 1024u;
    std::memcpy(head.data() + 9, &size, 4);
    raw.write(head);
    raw.flush();
    EXPECT_TRUE(PumpUntil([&] { return raw.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(raw.bytesAvailable(), 0);
    EXPECT_TRUE(wnd.m_received.empty());
    AfxUnpublishWindowClass(cls.c_str());
}

TEST(Winui2InstanceLock, PublishingIsOneLockAndAStaleSocketIsNoObstacle)
{
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"w", WS_POPUP, 0, 0, 10, 10, nullptr, 0));
    const std::wstring cls = TestClass(L"l");
    const std::string sock = QString::fromStdWString(AfxInstanceSocketPath(cls.c_str())).toStdString();
    ASSERT_FALSE(sock.empty());
    const std::string lock = sock + ".lock";

    // Another holder of the lock (any open file description) keeps the name, socket file or not.
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(AfxPublishWindowClass(cls.c_str(), wnd.m_hWnd, {WM_USER + 1}));
    ::close(fd);

    // A socket file left by a process that died (nobody holds the lock) is replaced.
    QFile stale(QString::fromStdString(sock));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    EXPECT_TRUE(AfxPublishWindowClass(cls.c_str(), wnd.m_hWnd, {WM_USER + 1}));
    EXPECT_NE(FindWindow(cls.c_str(), nullptr), nullptr);
    // While published, the lock is held.
    const int probe = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);
    AfxUnpublishWindowClass(cls.c_str());
    // Unpublished, it is free again.
    EXPECT_EQ(::flock(probe, LOCK_EX | LOCK_NB), 0);
    ::close(probe);
}

TEST(Winui2InstanceFolder, WithoutRuntimeFolderTheUsersCacheFolderHoldsTheSockets)
{
    QTemporaryDir dir;
    const QString home = dir.path() + QStringLiteral("/home");
    const QString cache = dir.path() + QStringLiteral("/cache");
    QDir().mkpath(home);
    EnvScope env;
    env.Set("XDG_RUNTIME_DIR", nullptr);
    env.Set("HOME", home.toUtf8().constData());
    env.Set("XDG_CACHE_HOME", cache.toUtf8().constData());
    const QString path = QString::fromStdWString(AfxInstanceSocketPath(L"Korvane"));
    EXPECT_TRUE(path.startsWith(cache + QStringLiteral("/korvane-run/"))) << path.toStdString();
    const QFileInfo folder(QFileInfo(path).absolutePath());
    EXPECT_EQ(folder.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());

    // No cache folder named: the one in the home folder.
    env.Set("XDG_CACHE_HOME", nullptr);
    const QString inHome = QString::fromStdWString(AfxInstanceSocketPath(L"Korvane"));
    EXPECT_TRUE(inHome.startsWith(home + QStringLiteral("/.cache/korvane-run/"))) << inHome.toStdString();

    // A runtime folder others can enter is not used either.
    const QString open = dir.path() + QStringLiteral("/openrun");
    QDir().mkpath(open);
    ::chmod(open.toUtf8().constData(), 0755);
    env.Set("XDG_RUNTIME_DIR", open.toUtf8().constData());
    const QString notOpen = QString::fromStdWString(AfxInstanceSocketPath(L"Korvane"));
    EXPECT_FALSE(notOpen.startsWith(open)) << notOpen.toStdString();
    EXPECT_FALSE(notOpen.startsWith(QStringLiteral("/tmp/korvane"))) << notOpen.toStdString();
}

TEST(Winui2Process, ChildInheritsOnlyTheStandardDescriptors)
{
    // Descriptors opened without close-on-exec, as code outside the layer may leave them.
    const int plain = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(plain, 0);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    QTemporaryDir dir;
    const QString out = dir.path() + QStringLiteral("/fds");
    // The shell lists its own open descriptors (the one it reads the listing through is gone by then).
    // Output goes through exec so the shell keeps no saved copy of its standard output.
    const QString script = QStringLiteral("exec > '%1.tmp'; for f in /proc/$$/fd/*; do [ -e \"$f\" ] && echo ${f##*/}; "
                                          "done; exec > /dev/null; mv '%1.tmp' '%1'")
                               .arg(out);
    std::wstring line = L"/bin/sh -c \"" + script.toStdWString() + L"\"";
    STARTUPINFO si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcess(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi));
    ASSERT_TRUE(PumpUntil([&] { return QFileInfo::exists(out); }, 20000));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList fds = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    fds.sort();
    EXPECT_EQ(fds, (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
    ::close(plain);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

}  // namespace

// Child role: send argv[2] as WM_COPYDATA with dwData argv[1] to the class argv[0].
// 0 answered TRUE, 7 answered FALSE (or refused), 3 not found.
int ChildSendCopyData(int argc, char** argv)
{
    if (argc < 3) return 2;
    const std::wstring cls = QString::fromLocal8Bit(argv[0]).toStdWString();
    HWND h = FindWindow(cls.c_str(), nullptr);
    if (h == nullptr) return 3;
    QByteArray bytes = QString::fromLocal8Bit(argv[2]).toUtf8();
    COPYDATASTRUCT cds{static_cast<ULONG_PTR>(std::atoi(argv[1])), static_cast<DWORD>(bytes.size()), bytes.data()};
    return SendMessage(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)) != 0 ? 0 : 7;
}

// Child role: send one byte more than a copy may carry.
int ChildSendCopyDataBig(int argc, char** argv)
{
    if (argc < 1) return 2;
    const std::wstring cls = QString::fromLocal8Bit(argv[0]).toStdWString();
    HWND h = FindWindow(cls.c_str(), nullptr);
    if (h == nullptr) return 3;
    QByteArray bytes(static_cast<int>(kMaxRemoteCopyData) + 1, 'x');
    COPYDATASTRUCT cds{kAcceptedData, static_cast<DWORD>(bytes.size()), bytes.data()};
    return SendMessage(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)) != 0 ? 0 : 7;
}

// The real program from start to end: it starts with a user store in place, and it goes without
// leaving its socket, its lock file or its temporary folder behind.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "EnvScope.h"
#include "UserMgr.h"
#include "program_process.h"
#include "recgen/QelsWriter.h"
#include "win/ui/Shell.h"

namespace {

// Whether the program's main window came up; false as soon as the program ended instead.
bool MainWindowCameUp(const Korvane& k)
{
    const QString line = QStringLiteral("Step (%1): main window").arg(k.Pid());
    bool up = false;
    PumpUntil(
        [&] {
            up = !LogsWith({line}, k.Started()).isEmpty();
            return up || !k.Running();
        },
        60000);
    return up;
}

// The preview pictures in the programs' temporary folders (korvane-XXXXXX) below a folder.
QStringList Previews(const QString& root)
{
    QStringList found;
    for (const QString& folder : QDir(root).entryList({QStringLiteral("korvane-*")}, QDir::Dirs))
        for (const QString& file : QDir(root + QLatin1Char('/') + folder).entryList({QStringLiteral("preview*")}))
            found << folder + QLatin1Char('/') + file;
    return found;
}

// Everything in a folder, hidden names included.
QStringList Contents(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// The folders below root whose mode is not 0700, a line each with its mode, leaving out those below
// skip.
std::string FoldersOpenToOthers(const QString& root, const QString& skip)
{
    QStringList open;
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        if (path.startsWith(skip + QLatin1Char('/')) || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        if ((st.st_mode & 07777) != 0700) open << QStringLiteral("%1 %2").arg(st.st_mode & 07777, 0, 8).arg(path);
    }
    return open.join(QLatin1Char('\n')).toStdString();
}

class ProgramLifetimeTest : public ::testing::Test {
protected:
    // No offer of the file associations at start: it would stand before the main window.
    void SetUp() override { home.WritePlayerIni("[SYSTEM]\nAUTOCHK=0\n"); }
    // Where the programs make their temporary folders: the user's cache folder.
    QString CacheFolder() const { return QString::fromStdString(home.Path("cache")) + QStringLiteral("/korvane"); }
    // A day with one small one-channel recording below the scratch folder.
    std::string Recordings()
    {
        const std::string root = home.Path("rec");
        recgen::QelsDayPlan plan;
        plan.channels = 1;
        plan.video.width = 64;
        plan.video.height = 48;
        plan.video.fps = 5;
        plan.video.gop = 5;
        plan.clips.push_back(recgen::QelsClip{10, 0, 0, 1.0, false});
        std::string error;
        EXPECT_FALSE(recgen::WriteQelsDay(root, plan, &error).empty()) << error;
        return root;
    }
    static QString Socket() { return QString::fromStdWString(AfxInstanceSocketPath(L"Korvane")); }

    PrivateHome home;
};

TEST_F(ProgramLifetimeTest, StartsWithAUserStoreOfAnAdministratorAndTwoUsers)
{
    {
        CUserMgr users;
        ASSERT_TRUE(users.SetAdminPassword(L"admin-Pass1"));
        ASSERT_TRUE(users.SetUser(L"driver one", L"pass-One"));
        ASSERT_TRUE(users.SetUser(L"driver two", L"pass-Two"));
    }
    ASSERT_TRUE(QFile::exists(QString::fromStdString(home.Path("config") + "/player/registry")));
    Korvane k({});
    EXPECT_TRUE(MainWindowCameUp(k)) << "exit code " << k.ExitCode();
    EXPECT_TRUE(k.Running());
    // What it started with: an administrator and two users.
    CUserMgr again;
    std::map<CString, CString> stored;
    again.GetUsers(stored);
    EXPECT_EQ(2u, stored.size());
    EXPECT_TRUE(again.HasAdminPassword());
}

TEST_F(ProgramLifetimeTest, TerminationSignalsCloseItAsItsCloseButtonDoes)
{
    const std::string rec = Recordings();
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::strsignal(sig));
        const QString cache = CacheFolder();
        const QString socket = Socket();
        const QString runtime = QFileInfo(socket).path();
        Korvane k({QString::fromStdString(rec)});
        ASSERT_TRUE(MainWindowCameUp(k));
        // The folder opened at start shows its previews: the temporary folder holds pictures.
        ASSERT_TRUE(PumpUntil([&] { return !Previews(cache).isEmpty(); }, 60000));
        ASSERT_TRUE(QFile::exists(socket));
        ASSERT_TRUE(QFile::exists(socket + QStringLiteral(".lock")));
        ASSERT_EQ(0, ::kill(static_cast<pid_t>(k.Pid()), sig));
        ASSERT_TRUE(k.WaitEnd());
        EXPECT_EQ(0, k.ExitCode());
        // Nothing of the run is left: the socket, its lock file, their folder, the cache folder.
        EXPECT_FALSE(QFileInfo::exists(runtime)) << Contents(runtime).join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(QFileInfo::exists(cache)) << Contents(cache).join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(LogsWith({QStringLiteral("Step (%1): log end").arg(k.Pid())}, k.Started()).isEmpty());
    }
}

TEST_F(ProgramLifetimeTest, AStartEndedBeforeItsMainWindowLeavesNoSocket)
{
    // The association offer stands before the main window: the start is still in its settings.
    home.WritePlayerIni("[SYSTEM]\nAUTOCHK=1\n");
    Korvane k({});
    const QString settings = QStringLiteral("Step (%1): settings").arg(k.Pid());
    ASSERT_TRUE(PumpUntil([&] { return !LogsWith({settings}, k.Started()).isEmpty(); }, 60000));
    ASSERT_TRUE(QFile::exists(Socket()));
    ASSERT_EQ(0, ::kill(static_cast<pid_t>(k.Pid()), SIGTERM));
    ASSERT_TRUE(k.WaitEnd());
    EXPECT_EQ(0, k.ExitCode());
    EXPECT_FALSE(QFile::exists(Socket()));
    const QStringList logs = LogsWith({settings}, k.Started());
    ASSERT_EQ(1, logs.size());
    QFile log(logs.first());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_FALSE(text.contains(QStringLiteral("Step (%1): main window").arg(k.Pid())));
    EXPECT_TRUE(text.contains(QStringLiteral("Step (%1): log end").arg(k.Pid())));
}

// A start under umask 000 with an empty home folder makes every folder it makes there the user's
// alone: the XDG base folders and those above them, before Qt or the map library would make them
// with the umask's mode, and its own below them. The map library's folders inside its own (0700)
// folder are the library's.
TEST_F(ProgramLifetimeTest, FoldersItMakesAreTheUsersAloneWhateverTheUmask)
{
    const std::string rec = Recordings();
    const QString empty = QString::fromStdString(home.Path("empty"));
    ASSERT_TRUE(QDir().mkpath(empty));
    EnvScope env;
    env.Set("HOME", QFile::encodeName(empty).constData());
    // The sockets' folder stays in the tests' runtime folder: the cache folder is then first made
    // for the previews.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        env.Set(name, nullptr);
    const mode_t before = ::umask(0);
    Korvane k({QString::fromStdString(rec)});
    ::umask(before);
    ASSERT_TRUE(MainWindowCameUp(k));
    ASSERT_TRUE(PumpUntil([&] { return !Previews(empty + QStringLiteral("/.cache/korvane")).isEmpty(); }, 60000));
    const QString marble = empty + QStringLiteral("/.local/share/marble");
    EXPECT_TRUE(QFileInfo(marble).isDir());
    EXPECT_EQ(FoldersOpenToOthers(empty, marble), "");
    ASSERT_EQ(0, ::kill(static_cast<pid_t>(k.Pid()), SIGTERM));
    ASSERT_TRUE(k.WaitEnd());
    EXPECT_EQ(FoldersOpenToOthers(empty, marble), "");
}

}  // namespace

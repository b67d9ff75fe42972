// The program as users get it: installed with `cmake --install` into a scratch prefix, and from the
// Debian package CPack makes, unpacked into a scratch folder. Each copy starts offscreen on a folder
// of recordings, as root without being told to drop the web engine's sandbox, and reaches its main
// window without writing anything below its own folders; the menu entry of a scratch prefix starts
// it as a desktop does.

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "QtTestSupport.h"

namespace {

struct Result {
    int code = -1;
    QString output;
};

// A command run to its end (or killed after `ms`), with its output.
Result RunCommand(const QString& program, const QStringList& args, int ms = 300000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Result r;
    if (!p.waitForStarted(10000)) {
        r.output = QStringLiteral("cannot start ") + program;
        return r;
    }
    if (!p.waitForFinished(ms)) p.kill();
    p.waitForFinished(10000);
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromLocal8Bit(p.readAll());
    return r;
}

// Every file and folder below `root` with its size and modification time.
std::map<QString, QString> Tree(const QString& root)
{
    std::map<QString, QString> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        tree[fi.filePath()] =
            QString::number(fi.size()) + QLatin1Char(' ') + QString::number(fi.lastModified().toMSecsSinceEpoch());
    }
    return tree;
}

// Paths added, removed or changed between two looks at a tree.
QStringList Changes(const std::map<QString, QString>& before, const std::map<QString, QString>& after)
{
    QStringList changed;
    for (const auto& [path, stamp] : after) {
        const auto it = before.find(path);
        if (it == before.end() || it->second != stamp) changed << path;
    }
    for (const auto& [path, stamp] : before) {
        if (after.count(path) == 0) changed << path + QStringLiteral(" (removed)");
    }
    return changed;
}

// A program a test starts ends with the test, also when the test itself is killed.
class ChildProcess : public QProcess {
protected:
    void setupChildProcess() override { ::prctl(PR_SET_PDEATHSIG, SIGKILL); }
};

class InstalledProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        for (const char* sub : {"home", "config", "cache", "state", "data", "runtime", "prefix", "recordings"})
            ASSERT_TRUE(QDir().mkpath(Path(sub)));
        QFile::setPermissions(Path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const Result rec = RunCommand(QStringLiteral(KORVANE_RECGEN), {QStringLiteral("demo"), Path("recordings")});
        ASSERT_EQ(rec.code, 0) << rec.output.toStdString();
    }
    void TearDown() override
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(10000);
        }
        // A program a desktop launcher started is not our child: found by where it runs from.
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
            if (pid.toInt() > 0 && exe.startsWith(m_dir.path() + QLatin1Char('/'))) ::kill(pid.toInt(), SIGKILL);
        }
    }
    QString Path(const char* sub) const { return m_dir.path() + QLatin1Char('/') + QString::fromUtf8(sub); }

    // The scratch user folders, offscreen, and the sandbox switch left out.
    QProcessEnvironment UserEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const std::pair<const char*, const char*> folders[] = {{"HOME", "home"},
                                                               {"XDG_CONFIG_HOME", "config"},
                                                               {"XDG_CACHE_HOME", "cache"},
                                                               {"XDG_STATE_HOME", "state"},
                                                               {"XDG_DATA_HOME", "data"},
                                                               {"XDG_RUNTIME_DIR", "runtime"}};
        for (const auto& [name, sub] : folders)
            env.insert(QString::fromUtf8(name), Path(sub));
        return env;
    }

    // The text of the first log that has a line `step` matches, waiting while `running` holds; empty
    // when none did in time.
    QString LogWithLine(const QRegularExpression& step, const std::function<bool()>& running)
    {
        QString log;
        PumpUntil(
            [&] {
                QDirIterator it(Path("state") + QStringLiteral("/korvane/Log"), {QStringLiteral("*.log")}, QDir::Files);
                while (it.hasNext()) {
                    QFile f(it.next());
                    if (!f.open(QIODevice::ReadOnly)) continue;
                    const QString text = QString::fromUtf8(f.readAll());
                    if (step.match(text).hasMatch()) {
                        log = text;
                        return true;
                    }
                }
                return !running();
            },
            120000);
        return log;
    }

    // Starts the program with the user environment and waits for the log line of its main window;
    // returns that log's text, empty when it did not get there.
    QString StartToMainWindow(const QString& program)
    {
        m_proc.setProcessEnvironment(UserEnvironment());
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.setStandardOutputFile(QProcess::nullDevice());
        m_proc.start(program, {Path("recordings")});
        if (!m_proc.waitForStarted(10000)) return QString();
        const QRegularExpression line(
            QRegularExpression::escape(QStringLiteral("Step (%1): main window").arg(m_proc.processId())));
        return LogWithLine(line, [&] { return m_proc.state() != QProcess::NotRunning; });
    }

    // A program started by us that reached its main window, as the effective user it runs as sees it.
    void ExpectStarted(const QString& log)
    {
        EXPECT_TRUE(m_proc.state() == QProcess::Running);
        ExpectStartLog(log);
    }

    void ExpectStartLog(const QString& log)
    {
        ASSERT_FALSE(log.isEmpty()) << "no main window";
        // The map's web engine runs only without its sandbox as root: the program says so.
        EXPECT_EQ(log.contains(QStringLiteral("the web engine's sandbox is switched off")), ::geteuid() == 0);
        EXPECT_FALSE(log.contains(QStringLiteral("loaded no recording plug-in")));
        EXPECT_FALSE(log.contains(QStringLiteral("failed to start")));
    }

    // The menu entry, the MIME definition of the recording types and the program's title below an
    // installed share/ folder: the entry lists the types the definition gives the recording extensions
    // (as the shared MIME database reads it), and its names make up the program's title of each language.
    // The entry runs `exec`, and the manual page names the run-time files' folder below `installed`,
    // the share/ folder as the installed program sees it.
    void ExpectRecordingTypesAndNames(const QString& share, const QString& exec, const QString& installed)
    {
        QFile entryFile(share + QStringLiteral("/applications/korvane.desktop"));
        ASSERT_TRUE(entryFile.open(QIODevice::ReadOnly));
        std::map<QString, QString> entry;
        for (const QString& line : QString::fromUtf8(entryFile.readAll()).split(QLatin1Char('\n'))) {
            const int eq = line.indexOf(QLatin1Char('='));
            if (eq > 0) entry[line.left(eq)] = line.mid(eq + 1);
        }
        EXPECT_EQ(entry[QStringLiteral("Exec")].toStdString(), exec.toStdString());
        const QStringList listed = entry[QStringLiteral("MimeType")].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        EXPECT_TRUE(listed.contains(QStringLiteral("video/x-msvideo"))) << listed.join(QLatin1Char(';')).toStdString();

        // The definition as the desktop's database reads it: compiled by update-mime-database.
        const QString mime = Path("mime-db") + QStringLiteral("/mime");
        ASSERT_TRUE(QDir().mkpath(mime + QStringLiteral("/packages")));
        ASSERT_TRUE(QFile::copy(share + QStringLiteral("/mime/packages/korvane.xml"),
                                mime + QStringLiteral("/packages/korvane.xml")));
        const Result update = RunCommand(QStringLiteral("update-mime-database"), {mime});
        ASSERT_EQ(update.code, 0) << update.output.toStdString();
        QFile globs(mime + QStringLiteral("/globs2"));
        ASSERT_TRUE(globs.open(QIODevice::ReadOnly));
        const QString globText = QString::fromUtf8(globs.readAll());
        for (const char* ext : {"264", "h264", "grec", "kvd", "kvdx"}) {
            const QString type = QStringLiteral("video/x-korvane-") + QString::fromUtf8(ext);
            EXPECT_TRUE(globText.contains(QStringLiteral(":%1:*.%2\n").arg(type, QString::fromUtf8(ext))))
                << ext << "\n"
                << globText.toStdString();
            EXPECT_TRUE(listed.contains(type)) << ext;
        }

        // The menu's names and the program's title (text 10005) say the same in each language.
        const std::pair<const char*, const char*> languages[] = {{"english", ""}, {"chinese", "[zh_CN]"}};
        for (const auto& [file, key] : languages) {
            QFile language(share + QStringLiteral("/korvane/language/") + QString::fromUtf8(file));
            ASSERT_TRUE(language.open(QIODevice::ReadOnly)) << file;
            QString title;
            for (const QString& line : QString::fromUtf8(language.readAll()).split(QLatin1Char('\n')))
                if (line.startsWith(QStringLiteral("10005="))) title = line.mid(6).trimmed();
            const QString names = entry[QStringLiteral("Name") + QString::fromUtf8(key)] + QLatin1Char(' ') +
                                  entry[QStringLiteral("GenericName") + QString::fromUtf8(key)];
            EXPECT_FALSE(title.isEmpty()) << file;
            EXPECT_EQ(names.toStdString(), title.toStdString()) << file;
        }
        const Result manual = RunCommand(QStringLiteral("gzip"),
                                         {QStringLiteral("-dc"), share + QStringLiteral("/man/man1/korvane.1.gz")});
        ASSERT_EQ(manual.code, 0) << manual.output.toStdString();
        EXPECT_TRUE(manual.output.contains(QStringLiteral("\n.I %1/korvane/\n").arg(installed)))
            << manual.output.toStdString();
    }

    QTemporaryDir m_dir;
    ChildProcess m_proc;
};

TEST_F(InstalledProgram, StartsFromThePrefixAndWritesNothingThere)
{
    const QString prefix = Path("prefix");
    const Result install =
        RunCommand(QStringLiteral(KORVANE_CMAKE), {QStringLiteral("--install"), QStringLiteral(KORVANE_BUILD_DIR),
                                                   QStringLiteral("--prefix"), prefix});
    ASSERT_EQ(install.code, 0) << install.output.toStdString();
    for (const char* file :
         {"bin/korvane", "lib/korvane/libkwinui.so", "lib/korvane/libvexor.so", "lib/korvane/plugins/recqels.so",
          "lib/korvane/plugins/recvrn.so", "share/korvane/ver.ini", "share/korvane/Player.ini",
          "share/korvane/language/chinese", "share/korvane/language/english", "share/korvane/Theme/icon_128.png",
          "share/applications/korvane.desktop", "share/icons/hicolor/48x48/apps/korvane.png"})
        EXPECT_TRUE(QFileInfo::exists(prefix + QLatin1Char('/') + QString::fromUtf8(file))) << file;

    const auto before = Tree(prefix);
    ExpectStarted(StartToMainWindow(prefix + QStringLiteral("/bin/korvane")));
    // Its settings were seeded from the installed ones, in the user's folder.
    EXPECT_TRUE(QFileInfo::exists(Path("config") + QStringLiteral("/player/Player.ini")));
    m_proc.kill();
    m_proc.waitForFinished(10000);
    EXPECT_EQ(Changes(before, Tree(prefix)).join(QLatin1Char('\n')).toStdString(), "");
}

// Outside /usr (~/.local, /usr/local, /opt/...) the prefix's bin/ may not be on the PATH a desktop
// starts programs with (~/.local/bin joins it only at the next login, and only if it existed then):
// the menu entry names the program by its full path, which a desktop launcher (gio launch, as
// xdg-open and file managers start an associated file) starts with any PATH. A space and a '$' in
// the prefix's name must be quoted and escaped for the launcher to read the path back.
TEST_F(InstalledProgram, MenuEntryOfAPrefixStartsThatPrefixsProgram)
{
    if (QStringLiteral(KORVANE_GIO).isEmpty() || QStringLiteral(KORVANE_GIO).endsWith(QStringLiteral("NOTFOUND")))
        FAIL() << "no gio: tools/install-deps.sh installs it";
    const QString prefix = Path("prefix") + QStringLiteral("/a b$c");
    const Result install =
        RunCommand(QStringLiteral(KORVANE_CMAKE), {QStringLiteral("--install"), QStringLiteral(KORVANE_BUILD_DIR),
                                                   QStringLiteral("--prefix"), prefix});
    ASSERT_EQ(install.code, 0) << install.output.toStdString();
    const QString share = prefix + QStringLiteral("/share");
    ExpectRecordingTypesAndNames(share,
                                 QStringLiteral("\"%1/bin/korvane\" %f")
                                     .arg(QString(prefix).replace(QStringLiteral("$"), QStringLiteral("\\\\$"))),
                                 share);

    QProcess gio;
    QProcessEnvironment env = UserEnvironment();
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    gio.setProcessEnvironment(env);
    gio.setProcessChannelMode(QProcess::MergedChannels);
    gio.start(QStringLiteral(KORVANE_GIO),
              {QStringLiteral("launch"), share + QStringLiteral("/applications/korvane.desktop"), Path("recordings")});
    ASSERT_TRUE(gio.waitForFinished(60000));
    ASSERT_EQ(gio.exitCode(), 0) << gio.readAll().toStdString();

    const QRegularExpression step(QStringLiteral("Step \\((\\d+)\\): main window"));
    const QString log = LogWithLine(step, [] { return true; });
    ExpectStartLog(log);
    const QString pid = step.match(log).captured(1);
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(),
              prefix + QStringLiteral("/bin/korvane"));
}

TEST_F(InstalledProgram, DebianPackageListsDeclaresAndRunsUnpacked)
{
    if (QStringLiteral(KORVANE_DPKG_DEB).isEmpty() ||
        QStringLiteral(KORVANE_DPKG_DEB).endsWith(QStringLiteral("NOTFOUND")))
        GTEST_SKIP() << "no dpkg-deb";
    const QString out = Path("package");
    const Result pack = RunCommand(QStringLiteral(KORVANE_CPACK),
                                   {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                                    QStringLiteral(KORVANE_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), out});
    ASSERT_EQ(pack.code, 0) << pack.output.toStdString();
    const QStringList debs = QDir(out).entryList({QStringLiteral("korvane_*.deb")}, QDir::Files);
    ASSERT_EQ(debs.size(), 1) << debs.join(QLatin1Char(' ')).toStdString();
    const QString deb = out + QLatin1Char('/') + debs.first();

    const QString dpkgDeb = QStringLiteral(KORVANE_DPKG_DEB);
    const Result list = RunCommand(dpkgDeb, {QStringLiteral("-c"), deb});
    ASSERT_EQ(list.code, 0) << list.output.toStdString();
    for (const char* file :
         {"./usr/bin/korvane", "./usr/lib/korvane/libkwinui.so", "./usr/lib/korvane/plugins/recvrn.so",
          "./usr/share/korvane/language/chinese", "./usr/share/korvane/Theme/icon_128.png",
          "./usr/share/applications/korvane.desktop", "./usr/share/icons/hicolor/256x256/apps/korvane.png"})
        EXPECT_TRUE(list.output.contains(QLatin1Char(' ') + QString::fromUtf8(file) + QLatin1Char('\n'))) << file;
    // Nothing of the build or the tests goes along.
    EXPECT_FALSE(list.output.contains(QStringLiteral("_tests"))) << list.output.toStdString();
    EXPECT_FALSE(list.output.contains(QStringLiteral("recgen"))) << list.output.toStdString();

    // The libraries the binaries link, found from them, and what is only loaded at run time.
    const Result depends = RunCommand(dpkgDeb, {QStringLiteral("-f"), deb, QStringLiteral("Depends")});
    ASSERT_EQ(depends.code, 0) << depends.output.toStdString();
    for (const char* package : {"libqt5widgets5", "libqt5gui5", "libavcodec", "libavformat", "libswscale",
                                "libmarblewidget-qt5", "libsodium", "libc6", "marble-data", "marble-plugins"})
        EXPECT_TRUE(depends.output.contains(QString::fromUtf8(package)))
            << package << " in " << depends.output.toStdString();

    // What a file manager needs to offer the program for recordings at once.
    const Result recommends = RunCommand(dpkgDeb, {QStringLiteral("-f"), deb, QStringLiteral("Recommends")});
    EXPECT_TRUE(recommends.output.contains(QStringLiteral("desktop-file-utils"))) << recommends.output.toStdString();

    const QString root = Path("unpacked");
    const Result unpack = RunCommand(dpkgDeb, {QStringLiteral("-x"), deb, root});
    ASSERT_EQ(unpack.code, 0) << unpack.output.toStdString();
    // Under /usr, on every desktop's PATH, the entry runs the program by its name, and the manual
    // page names the folders the package installs.
    ExpectRecordingTypesAndNames(root + QStringLiteral("/usr/share"), QStringLiteral("korvane %f"),
                                 QStringLiteral("/usr/share"));

    // Debian's checks of a package: no error and no warning (lintian comes with the install script).
    if (!QStringLiteral(KORVANE_LINTIAN).isEmpty() &&
        !QStringLiteral(KORVANE_LINTIAN).endsWith(QStringLiteral("NOTFOUND"))) {
        const Result lintian = RunCommand(QStringLiteral(KORVANE_LINTIAN),
                                          {QStringLiteral("--fail-on"), QStringLiteral("error,warning"), deb});
        EXPECT_EQ(lintian.code, 0) << lintian.output.toStdString();
        for (const QString& line : lintian.output.split(QLatin1Char('\n')))
            EXPECT_FALSE(line.startsWith(QStringLiteral("E: ")) || line.startsWith(QStringLiteral("W: ")))
                << line.toStdString();
    } else {
        ADD_FAILURE() << "no lintian: tools/install-deps.sh installs it";
    }
    const auto before = Tree(root);
    ExpectStarted(StartToMainWindow(root + QStringLiteral("/usr/bin/korvane")));
    m_proc.kill();
    m_proc.waitForFinished(10000);
    EXPECT_EQ(Changes(before, Tree(root)).join(QLatin1Char('\n')).toStdString(), "");
}

}  // namespace

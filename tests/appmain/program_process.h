#pragma once
// Real korvane programs started by tests: the program of the build folder with the test's HOME and
// XDG folders, and the log files the programs of that user write.

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>

#include "AppMainSupport.h"
#include "LogFile.h"

inline QString Program() { return QString::fromStdString(ProgramFolder() + "korvane"); }

// The program's log files written since `since` that contain every one of the texts, in the log
// folder of the user the tests' HOME and XDG folders make. Process ids come round again (the folder
// may keep the logs of many runs), so older files never count.
inline QStringList LogsWith(const QStringList& texts, const QDateTime& since)
{
    QStringList found;
    // Modification times may be kept in whole seconds.
    const QDateTime from = since.addSecs(-1);
    QDirIterator it(QString::fromStdWString(CLogFile::UserLogDir()), {QStringLiteral("korvane----*.log")}, QDir::Files);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().lastModified() < from) continue;
        QFile f(it.filePath());
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(f.readAll());
        bool all = true;
        for (const QString& t : texts)
            all = all && text.contains(t);
        if (all) found << f.fileName();
    }
    return found;
}

// A program a test starts ends with the test, also when the test itself is killed (a timeout),
// so that no program is left holding a port or a settings file.
class TestChildProcess : public QProcess {
protected:
    void setupChildProcess() override { ::prctl(PR_SET_PDEATHSIG, SIGKILL); }
};

// One program, killed at the end of the test if it still runs. The platform is offscreen unless
// the test needs another (the VNC platform lets a test see the screen and send input).
class Korvane {
public:
    explicit Korvane(const QStringList& args, const QString& platform = QStringLiteral("offscreen"))
    {
        m_proc.setProgram(Program());
        m_proc.setArguments(args);
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.setStandardOutputFile(QProcess::nullDevice());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        m_proc.setProcessEnvironment(env);
        m_started = QDateTime::currentDateTime();
        m_proc.start();
        EXPECT_TRUE(m_proc.waitForStarted(10000));
        m_pid = m_proc.processId();
    }
    ~Korvane()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(10000);
        }
    }
    Korvane(const Korvane&) = delete;
    Korvane& operator=(const Korvane&) = delete;
    bool Running() const { return m_proc.state() != QProcess::NotRunning; }
    bool WaitEnd(int ms = 60000)
    {
        return PumpUntil([this] { return !Running(); }, ms);
    }
    int ExitCode() const { return m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -1; }
    void Kill()
    {
        m_proc.kill();
        m_proc.waitForFinished(10000);
    }
    // Kept from the start: QProcess forgets it once the process ended.
    qint64 Pid() const { return m_pid; }
    QDateTime Started() const { return m_started; }

private:
    TestChildProcess m_proc;
    qint64 m_pid = 0;
    QDateTime m_started;
};

// The log of a program started at or after `since`, once its main window runs; empty when it did
// not get there.
inline QString WaitMainWindow(qint64 pid, const QDateTime& since, int ms = 60000)
{
    const QString line = QStringLiteral("Step (%1): main window").arg(pid);
    QString log;
    PumpUntil(
        [&] {
            const QStringList logs = LogsWith({line}, since);
            if (logs.isEmpty()) return false;
            log = logs.first();
            return true;
        },
        ms);
    return log;
}

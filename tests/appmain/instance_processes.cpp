// Two real korvane programs: a second start hands its request to the first and ends, Multi 1 runs
// a second program, two starts at once make one first program, and a killed first leaves the name
// to the next start.

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

#include "program_process.h"
#include "win/ui/Shell.h"

namespace {

int Count(const QString& file, const QString& text)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return QString::fromUtf8(f.readAll()).count(text);
}

class InstanceTest : public ::testing::Test {
protected:
    // A path of this test's own, so that its lines are found among the logs of other runs.
    QString Unique(const char* name) const
    {
        return QString::fromStdString(home.Path()) + QLatin1Char('/') + QString::fromUtf8(name);
    }
    QString MakeFolder(const char* name) const
    {
        QDir().mkpath(Unique(name));
        return Unique(name);
    }
    QString MakeFile(const char* name) const
    {
        QFile f(Unique(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return Unique(name);
    }
    // The log of a program, once its main window runs.
    static QString WaitMainWindow(const Korvane& k) { return ::WaitMainWindow(k.Pid(), k.Started()); }
    PrivateHome home;
};

TEST_F(InstanceTest, SecondStartHandsItsRequestToTheFirstAndEnds)
{
    const QString first = MakeFolder("first start");
    Korvane a({first});
    const QString log = WaitMainWindow(a);
    ASSERT_FALSE(log.isEmpty());
    const QString folder = MakeFolder("\u5F55\u50CF \u76EE\u5F55 with blanks");
    const QString file = MakeFile("clip 01.h264");
    const QString head = QStringLiteral("Second start (%1): ").arg(a.Pid());
    const struct {
        const char* what;
        QStringList args;
        QString expected;  // the first program's log line
    } cases[] = {
        {"folder", {folder}, head + QStringLiteral("open 2: ") + folder},
        {"file", {file}, head + QStringLiteral("open 1: ") + file},
        {"missing path", {Unique("gone")}, head + QStringLiteral("show")},
        {"nothing", {}, head + QStringLiteral("show")},
    };
    int shows = 0;
    for (const auto& c : cases) {
        Korvane b(c.args);
        ASSERT_TRUE(b.WaitEnd()) << c.what;
        EXPECT_EQ(b.ExitCode(), 0) << c.what;
        const bool show = c.expected == head + QStringLiteral("show");
        if (show) ++shows;
        const int want = show ? shows : 1;
        EXPECT_TRUE(PumpUntil([&] { return Count(log, c.expected) == want; }, 20000))
            << c.what << ": " << c.expected.toStdString();
        if (!c.args.isEmpty()) {
            // The second start handed over (it ended before any step of a running program: log
            // files are shared by the programs started in the same second, so only its own line
            // is looked for).
            EXPECT_FALSE(LogsWith({QStringLiteral("Step (%1): handed over").arg(b.Pid())}, b.Started()).isEmpty())
                << c.what;
        }
    }
    EXPECT_TRUE(a.Running());
}

TEST_F(InstanceTest, MultiOneRunsASecondProgram)
{
    home.WritePlayerIni("[CONFIG]\nMulti=1\n");
    const QString one = MakeFolder("multi one");
    const QString two = MakeFolder("multi two");
    Korvane a({one});
    ASSERT_FALSE(WaitMainWindow(a).isEmpty());
    Korvane b({two});
    EXPECT_FALSE(WaitMainWindow(b).isEmpty());
    EXPECT_TRUE(a.Running());
    EXPECT_TRUE(b.Running());
}

TEST_F(InstanceTest, TwoStartsAtOnceMakeOneFirstProgram)
{
    const QString fileA = MakeFile("a.h264");
    const QString fileB = MakeFile("b.h264");
    Korvane a({fileA});
    Korvane b({fileB});
    // One of them hands over and ends; the other is the first program and takes the request.
    ASSERT_TRUE(PumpUntil([&] { return !a.Running() || !b.Running(); }, 90000));
    Korvane& ended = a.Running() ? b : a;
    Korvane& first = a.Running() ? a : b;
    const QString endedFile = &ended == &a ? fileA : fileB;
    EXPECT_EQ(ended.ExitCode(), 0);
    const QString log = WaitMainWindow(first);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(PumpUntil(
        [&] { return Count(log, QStringLiteral("Second start (%1): open 1: ").arg(first.Pid()) + endedFile) == 1; },
        30000));
    EXPECT_TRUE(first.Running());
}

TEST_F(InstanceTest, AfterTheFirstWasKilledTheNextStartIsFirst)
{
    const QString one = MakeFolder("killed first");
    const QString two = MakeFolder("next first");
    Korvane a({one});
    ASSERT_FALSE(WaitMainWindow(a).isEmpty());
    a.Kill();
    // Its socket file is left behind; the lock went with the process.
    EXPECT_TRUE(QFile::exists(QString::fromStdWString(AfxInstanceSocketPath(L"Korvane"))));
    Korvane b({two});
    EXPECT_FALSE(WaitMainWindow(b).isEmpty());
    EXPECT_TRUE(b.Running());
    EXPECT_NE(::FindWindow(L"Korvane", nullptr), nullptr);
}

}  // namespace

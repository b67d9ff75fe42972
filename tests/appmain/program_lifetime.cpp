// The real program from start to end: it starts with a user store in place, and it goes without
// leaving its socket or its temporary folder behind.

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <signal.h>

#include "UserMgr.h"
#include "program_process.h"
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

class ProgramLifetimeTest : public ::testing::Test {
protected:
    // No offer of the file associations at start: it would stand before the main window.
    void SetUp() override { home.WritePlayerIni("[SYSTEM]\nAUTOCHK=0\n"); }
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

}  // namespace
